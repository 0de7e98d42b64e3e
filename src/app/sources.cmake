# Sources of src/app: start-up, the main window and the wiring of the features.
# main.cpp belongs to the executable alone.
list(APPEND ZORV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line_actions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launch_setup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_trace.cpp
)
list(APPEND ZORV_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/feature_deps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/single_instance_qt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_socket.h  # for moc: no local_socket.cpp beside it
)
if(WIN32)
  list(APPEND ZORV_UI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/local_socket_win32.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/instance_lock_win32.cpp)
else()
  list(APPEND ZORV_UI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/local_socket_posix.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/instance_lock_posix.cpp)
endif()
