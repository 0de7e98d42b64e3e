# The build's include check (CHECK) against a small tree of its own in
# WORK_DIR: it refuses each include that names a path around the include
# roots, naming it, and passes a tree without one.
#
#   cmake -DCHECK=<check_includes.cmake> -DWORK_DIR=<folder> -P include_check_test.cmake
cmake_minimum_required(VERSION 3.21)
file(REMOVE_RECURSE ${WORK_DIR})
file(WRITE ${WORK_DIR}/good/accounts/a.cpp "#include \"accounts/a.h\"\n#include \"core/result.h\"\n#include <vector>\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${WORK_DIR}/good -P ${CHECK}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "A tree of plain includes was refused:\n${out}")
endif()

set(bad_includes
  "#include \"../guard/census.h\""
  "  #  include \"accounts/../guard/census.h\""
  "#include <guard/..\\\\launch/provisioning.h>"
  "#include \"/work/src/guard/census.h\""
  "#include \"C:/src/guard/census.h\"")
foreach(line IN LISTS bad_includes)
  file(REMOVE_RECURSE ${WORK_DIR}/bad)
  file(WRITE ${WORK_DIR}/bad/accounts/a.h "#pragma once\n#include \"core/result.h\"\n${line}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${WORK_DIR}/bad -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0)
    message(FATAL_ERROR "Not refused: ${line}")
  endif()
  string(FIND "${out}" "accounts/a.h: ${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "Refused without naming the include '${line}':\n${out}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
