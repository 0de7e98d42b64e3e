# Sources of src/launch: Qt-free core files and Qt files, listed by hand.
list(APPEND ZORV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/dink_import.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jagex_handover.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile_lockdown.cpp
  ${CMAKE_CURRENT_LIST_DIR}/provisioning.cpp
  ${CMAKE_CURRENT_LIST_DIR}/runelite_install.cpp
  ${CMAKE_CURRENT_LIST_DIR}/runelite_launch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unfinished_setups.cpp
)
