# Sources of src/addons: the Qt-free Shortkeys logic (zorv_addons) and the
# windows (zorv_addons_qt).
set(ZORV_ADDONS_SOURCES
  instant_engine.cpp
  shortkeys_config.cpp
  shortkeys_model.cpp
)
set(ZORV_ADDONS_QT_SOURCES
  menu_window.cpp
  shortkeys_window.cpp
)
