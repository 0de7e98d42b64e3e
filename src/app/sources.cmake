# Sources of src/app: start-up, the main window and the wiring of the
# features. The Qt-free part (the command line, launches by name, the start-up
# trace) is zorv_app; the rest is zorv_app_qt. main.cpp belongs to the
# executable alone.
set(ZORV_APP_SOURCES
  command_line.cpp
  command_line_actions.cpp
  launch_by_name.cpp
  startup_trace.cpp
)
set(ZORV_APP_QT_SOURCES
  application.cpp
  elevation_prompt.cpp
  feature_deps.cpp
  main_window.cpp
  single_instance_qt.cpp
)
