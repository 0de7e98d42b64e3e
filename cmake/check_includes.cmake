# Refuses the includes that would step around the libraries' include roots:
# a quoted include with ".." in its path, or an absolute one, reaches any
# folder of src/ whatever the including library links.
#
#   cmake -DSOURCE_ROOT=<folder> [-DSTAMP=<file>] -P check_includes.cmake
#
# Fails naming every such include (file and line); touches STAMP when none.
cmake_minimum_required(VERSION 3.21)
if(NOT SOURCE_ROOT)
  message(FATAL_ERROR "check_includes.cmake: SOURCE_ROOT is not set")
endif()
file(GLOB_RECURSE files "${SOURCE_ROOT}/*.h" "${SOURCE_ROOT}/*.cpp")
set(bad "")
foreach(f IN LISTS files)
  file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "[\"<]([^\">]*)[\">]" _ "${line}")
    set(path "${CMAKE_MATCH_1}")
    if(path MATCHES "(^|[/\\\\])\\.\\.([/\\\\]|$)" OR path MATCHES "^[/\\\\]" OR path MATCHES "^[A-Za-z]:")
      file(RELATIVE_PATH rel "${SOURCE_ROOT}" "${f}")
      list(APPEND bad "  ${rel}: ${line}")
    endif()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "Includes that step around the include roots (name a header as \"folder/file.h\"):\n${text}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
