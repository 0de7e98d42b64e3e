# Sources of src/guard: the single-client guard (no Qt).
set(ZORV_GUARD_SOURCES
  alert_sender.cpp
  census.cpp
  exit_cleanup.cpp
  grace_windows.cpp
  guard_loop.cpp
  sticky_lock.cpp
)
