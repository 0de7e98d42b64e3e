# Sources of the sandbox tool.
set(WINSIM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/account_scripts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/faults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_tools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/powershell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ps_json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ps_scripts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reg_tool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remove_rename_scripts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sandbox_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seed.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sha256.cpp
)
