# Sources of the sandbox tool.
set(WINSIM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/account_scripts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/client_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_tool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/create_scripts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exit_cleanup_sim.cpp
  ${CMAKE_CURRENT_LIST_DIR}/faults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_tools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/installer_standin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launch_programs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launch_scripts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_accounts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/powershell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_tools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_marker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ps_call_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ps_json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ps_scripts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/real_powershell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reg_tool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remove_rename_scripts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sandbox_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seed.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sha256.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standin_ops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wine_client.cpp
)
# The PowerShell stand-ins, loaded by real PowerShell as its profile
# (real_powershell.h): copied to winsim_ps/powershell/ beside winsim.
file(GLOB WINSIM_PS_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/ps/*.ps1)
# The PowerShell version the set-up installs, one line.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/powershell_version ZORV_PWSH_VERSION LIMIT_COUNT 1)
# The stand-in client window (Qt), started by `winsim client start`.
set(WINSIM_CLIENT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/stand_in_client_window.cpp
)
