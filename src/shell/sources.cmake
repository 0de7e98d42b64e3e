# Sources of src/shell: Qt-free core files and Qt files, listed by hand.
list(APPEND ZORV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ps_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_tools.cpp
)
list(APPEND ZORV_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modal_support_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/password_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/single_instance_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/theme_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_port_qt.cpp
)
