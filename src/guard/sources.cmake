# Sources of src/guard: the single-client guard (no Qt).
list(APPEND ZORV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/alert_sender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/census.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csv_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exit_cleanup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grace_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/guard_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sticky_lock.cpp
)
