# Sources of src/platform: the seam, with one backend per host family. The
# Qt-free part is zorv_platform; the pieces the single-instance claim needs
# from the system, written on Qt's types, are zorv_platform_qt.
set(ZORV_PLATFORM_SOURCES
  base64.cpp
  clock.cpp
  command_runner.cpp
  desktop_shortcut.cpp
  elevation.cpp
  file_io.cpp
  http_post.cpp
  keyboard.cpp
  process_args.cpp
  running_marker.cpp
  text.cpp
  user_folders.cpp
  utf8.cpp
  utf8_path.cpp
  win_paths.cpp
  window_focus.cpp
  windows_cmdline.cpp
)
set(ZORV_PLATFORM_QT_SOURCES
  local_socket_qt.h  # for moc: its implementation is a backend's
)
if(WIN32)
  list(APPEND ZORV_PLATFORM_SOURCES
    win32/desktop_shortcut_win32.cpp
    win32/file_sync_win32.cpp
    win32/http_post_winhttp.cpp
    win32/no_follow_folder_win32.cpp
    win32/wide_text.cpp
    win32/win32_clipboard.cpp
    win32/win32_keyboard.cpp
    win32/win32_runner.cpp
    win32/win32_window_focus.cpp
  )
  list(APPEND ZORV_PLATFORM_QT_SOURCES
    win32/instance_lock_win32.cpp
    win32/local_socket_win32.cpp
  )
else()
  list(APPEND ZORV_PLATFORM_SOURCES
    posix/child_spawn.cpp
    posix/desktop_shortcut_posix.cpp
    posix/file_sync_posix.cpp
    posix/http_post_curl.cpp
    posix/native_clipboard_posix.cpp
    posix/no_follow_folder_posix.cpp
    posix/posix_runner.cpp
    posix/sigpipe_guard.cpp
    posix/system_runner_posix.cpp
    posix/x11_errors.cpp
    posix/x11_key_events.cpp
    posix/x11_keyboard.cpp
    posix/x11_keymap.cpp
    posix/x11_listener.cpp
    posix/x11_trace.cpp
    posix/x11_window_focus.cpp
  )
  list(APPEND ZORV_PLATFORM_QT_SOURCES
    posix/instance_lock_posix.cpp
    posix/local_socket_posix.cpp
  )
endif()
