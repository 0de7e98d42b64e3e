# Sources of src/widgets: the Qt-free maths (zorv_widgets) and the widgets
# built on it (zorv_widgets_qt).
set(ZORV_WIDGETS_SOURCES
  code_rain.cpp
  scroll_math.cpp
  thumb_image.cpp
  tooltip_fade.cpp
  view_axis.cpp
)
set(ZORV_WIDGETS_QT_SOURCES
  aqua_scrollbar_widget.cpp
  background_qt.cpp
  code_rain_widget.cpp
  drawable_text_qt.cpp
  fady_tooltip_widget.cpp
  mono_glyph_label_widget.cpp
  scrollable_frame_widget.cpp
  wheel_router_widget.cpp
)
