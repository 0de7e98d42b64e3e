# Sources of src/core: the Qt-free services every feature uses.
list(APPEND ZORV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ps_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/redact_secret.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_tools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unfinished_work.cpp
)
