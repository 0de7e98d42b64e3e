# Sources of src/ui: the Qt pieces the features share.
list(APPEND ZORV_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_worker_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modal_support_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/own_focus_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/password_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/theme_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_port_qt.cpp
)
