# Sources of src/launch: launching, installing and setting up (no Qt).
set(ZORV_LAUNCH_SOURCES
  dink_import.cpp
  jagex_handover.cpp
  profile_lockdown.cpp
  provisioning.cpp
  runelite_install.cpp
  runelite_launch.cpp
  unfinished_setups.cpp
)
