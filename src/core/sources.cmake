# Sources of src/core: the Qt-free services every feature uses.
set(ZORV_CORE_SOURCES
  app_paths.cpp
  background.cpp
  csv_reader.cpp
  json_form.cpp
  json_read.cpp
  log_text.cpp
  ps_command.cpp
  redact_secret.cpp
  system_tools.cpp
  unfinished_work.cpp
  user_key.cpp
)
