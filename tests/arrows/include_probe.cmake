# One include tried in one library's include context: a small file that
# includes HEADER is compiled (syntax only) with the include directories and
# definitions that LIBRARY's own files get.
#
#   cmake -DCONTEXT=<arrow_context.cmake> -DLIBRARY=<target> -DHEADER=<folder/file.h or QtName>
#         -DEXPECT=refused|seen -DWORK_DIR=<folder for the probe> -P include_probe.cmake
#
# refused: the compile must fail because HEADER itself is not found (any other
# failure is reported as one); seen: the compile must succeed.
cmake_minimum_required(VERSION 3.21)
foreach(v CONTEXT LIBRARY HEADER EXPECT WORK_DIR)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "include_probe.cmake: ${v} is not set")
  endif()
endforeach()
include(${CONTEXT})
if(NOT DEFINED ARROW_INCLUDES_${LIBRARY})
  message(FATAL_ERROR "No include context for ${LIBRARY} in ${CONTEXT}")
endif()

string(MAKE_C_IDENTIFIER "${LIBRARY}_${HEADER}" stem)
set(probe ${WORK_DIR}/${stem}.cpp)
file(MAKE_DIRECTORY ${WORK_DIR})
if(HEADER MATCHES "/")
  file(WRITE ${probe} "#include \"${HEADER}\"\n")
else()
  file(WRITE ${probe} "#include <${HEADER}>\n")
endif()

set(args -std=c++20 -fsyntax-only -fPIC)
set(dirs ${ARROW_INCLUDES_${LIBRARY}})
list(REMOVE_DUPLICATES dirs)
foreach(dir IN LISTS dirs)
  if(NOT dir IN_LIST ARROW_IMPLICIT_INCLUDES)
    list(APPEND args -I${dir})
  endif()
endforeach()
foreach(def IN LISTS ARROW_DEFINES_${LIBRARY})
  if(def)
    list(APPEND args -D${def})
  endif()
endforeach()
execute_process(COMMAND ${ARROW_CXX} ${args} ${probe} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)

string(REPLACE "." "\\." header_re "${HEADER}")
set(not_found "(${header_re}: No such file or directory|'${header_re}' file not found)")
if(EXPECT STREQUAL "refused")
  if(rc EQUAL 0)
    message(FATAL_ERROR "${LIBRARY} can include ${HEADER}: the arrow is not enforced")
  endif()
  if(NOT out MATCHES "${not_found}")
    message(FATAL_ERROR "${LIBRARY} including ${HEADER} failed, but not because the header is out of sight:\n${out}")
  endif()
  message(STATUS "${LIBRARY} does not see ${HEADER}")
elseif(EXPECT STREQUAL "seen")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${LIBRARY} cannot include ${HEADER}:\n${out}")
  endif()
  message(STATUS "${LIBRARY} sees ${HEADER}")
else()
  message(FATAL_ERROR "EXPECT is refused or seen, not '${EXPECT}'")
endif()
file(REMOVE ${probe})
