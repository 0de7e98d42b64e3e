# Sources of src/ui: the Qt pieces the features share.
set(ZORV_UI_QT_SOURCES
  clipboard_qt.cpp
  dialog_worker_qt.cpp
  dialogs_qt.cpp
  modal_support_qt.cpp
  own_focus_qt.cpp
  password_dialog.cpp
  theme_qt.cpp
  ui_port_qt.cpp
)
