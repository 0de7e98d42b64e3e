# Sources of src/platform: the seam, with one backend per host family.
list(APPEND ZORV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/base64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_runner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_shortcut.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_post.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_args.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/user_folders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utf8.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utf8_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_focus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows_cmdline.cpp
)
if(WIN32)
  list(APPEND ZORV_CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/win32/desktop_shortcut_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/file_sync_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/http_post_winhttp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/wide_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/win32_clipboard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/win32_keyboard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/win32_runner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/win32_window_focus.cpp
  )
else()
  list(APPEND ZORV_CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/posix/child_spawn.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/desktop_shortcut_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/file_sync_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/http_post_curl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/native_clipboard_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/posix_runner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/sigpipe_guard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/system_runner_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/x11_errors.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/x11_keyboard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/x11_window_focus.cpp
  )
endif()
