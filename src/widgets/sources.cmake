# Sources of src/widgets: Qt-free core files and Qt files, listed by hand.
list(APPEND ZORV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/code_rain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scroll_math.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thumb_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tooltip_fade.cpp
  ${CMAKE_CURRENT_LIST_DIR}/view_axis.cpp
)
list(APPEND ZORV_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/aqua_scrollbar_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/background_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/code_rain_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drawable_text_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fady_tooltip_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mono_glyph_label_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scrollable_frame_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wheel_router_widget.cpp
)
