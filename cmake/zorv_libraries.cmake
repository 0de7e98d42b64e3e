# The libraries of src/: one per folder, two where a folder holds Qt-free
# logic beside Qt views (zorv_<folder> without Qt, zorv_<folder>_qt with it).
#
# A library sees the headers of the folders it links and of no other: each
# folder is exposed through an include root of its own in the build tree,
# <build>/include_roots/<folder>/<folder> being a link to src/<folder>, and a
# library's root is a PUBLIC include directory. So "#include "guard/census.h""
# resolves only where zorv_guard is linked, directly or through the libraries
# linked, and target_link_libraries states the arrows the code may follow.
# src/ itself is on no include path. Includes with ".." or absolute paths
# would step around this; zorv_include_check refuses them.

set(ZORV_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include_roots)

# Run again whenever a file of src/ changes; every library waits for it.
file(GLOB_RECURSE ZORV_SRC_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/src/*.cpp)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/include_check.stamp
  COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${CMAKE_SOURCE_DIR}/src -DSTAMP=${CMAKE_BINARY_DIR}/include_check.stamp
          -P ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
  DEPENDS ${ZORV_SRC_FILES} ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
  COMMENT "Checking that every include of src/ goes through the include roots")
add_custom_target(zorv_include_check DEPENDS ${CMAKE_BINARY_DIR}/include_check.stamp)

# Makes link a symbolic link to target, unless it is one already.
function(zorv_link target link)
  set(current "")
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
  endif()
  if(NOT current STREQUAL target)
    file(REMOVE ${link})
    get_filename_component(folder ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${target} ${link} SYMBOLIC RESULT failed)
    if(failed)
      message(FATAL_ERROR "Cannot make the include root's link ${link} -> ${target}: ${failed}")
    endif()
  endif()
endfunction()

# Sets out_var to the include root of src/<folder>, making it when needed.
function(zorv_include_root folder out_var)
  zorv_link(${CMAKE_SOURCE_DIR}/src/${folder} ${ZORV_INCLUDE_ROOTS}/${folder}/${folder})
  set(${out_var} ${ZORV_INCLUDE_ROOTS}/${folder} PARENT_SCOPE)
endfunction()

# The failure type of core/result.h is every library's, the platform's too:
# zorv_result exposes that one header of core (a root holding a link to the
# file alone), so the platform sees core/result.h and nothing else of core.
function(zorv_result_library)
  zorv_link(${CMAKE_SOURCE_DIR}/src/core/result.h ${ZORV_INCLUDE_ROOTS}/result/core/result.h)
  add_library(zorv_result INTERFACE)
  target_include_directories(zorv_result INTERFACE ${ZORV_INCLUDE_ROOTS}/result)
endfunction()

# zorv_library(<name> <folder> SOURCES <files of src/<folder>> LINKS <libraries>)
# One static library of src/<folder>: it sees that folder's headers and, through
# LINKS (all PUBLIC), those of the libraries it may use.
function(zorv_library name folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;LINKS")
  list(TRANSFORM arg_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/src/${folder}/)
  add_library(${name} STATIC ${arg_SOURCES})
  zorv_include_root(${folder} root)
  target_include_directories(${name} PUBLIC ${root})
  add_dependencies(${name} zorv_include_check)
  if(arg_LINKS)
    target_link_libraries(${name} PUBLIC ${arg_LINKS})
  endif()
endfunction()

foreach(folder platform core widgets accounts addons guard launch ui app)
  include(${CMAKE_SOURCE_DIR}/src/${folder}/sources.cmake)
endforeach()

# The Qt-free libraries: the MinGW cross-compile builds these alone.
zorv_result_library()
# nlohmann_json: the webhook answer's JSON body is read here (retry_after).
zorv_library(zorv_platform platform SOURCES ${ZORV_PLATFORM_SOURCES} LINKS zorv_result Threads::Threads
  nlohmann_json::nlohmann_json)
if(WIN32)
  target_compile_definitions(zorv_platform PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  if(ZORV_KEY_TRACE)
    target_compile_definitions(zorv_platform PRIVATE ZORV_KEY_TRACE)
  endif()
  target_link_libraries(zorv_platform PUBLIC user32 shell32 advapi32 winhttp ole32 uuid)
else()
  find_package(X11 REQUIRED)
  find_package(CURL REQUIRED)
  # libcurl is loaded when the first alert is posted (dlopen): only its
  # header is needed to build.
  target_include_directories(zorv_platform PRIVATE ${CURL_INCLUDE_DIRS})
  target_link_libraries(zorv_platform PUBLIC X11::X11 X11::Xtst ${CMAKE_DL_LIBS})
endif()
zorv_library(zorv_core core SOURCES ${ZORV_CORE_SOURCES} LINKS zorv_platform nlohmann_json::nlohmann_json)
zorv_library(zorv_widgets widgets SOURCES ${ZORV_WIDGETS_SOURCES} LINKS zorv_core)
zorv_library(zorv_accounts accounts SOURCES ${ZORV_ACCOUNTS_SOURCES} LINKS zorv_core)
zorv_library(zorv_addons addons SOURCES ${ZORV_ADDONS_SOURCES} LINKS zorv_core)
zorv_library(zorv_guard guard SOURCES ${ZORV_GUARD_SOURCES} LINKS zorv_core)
zorv_library(zorv_launch launch SOURCES ${ZORV_LAUNCH_SOURCES} LINKS zorv_core)
zorv_library(zorv_app app SOURCES ${ZORV_APP_SOURCES}
  LINKS zorv_accounts zorv_addons zorv_guard zorv_launch)

# Every Qt-free library, for the builds that want them all.
set(ZORV_QT_FREE_LIBRARIES zorv_platform zorv_core zorv_widgets zorv_accounts zorv_addons zorv_guard zorv_launch
  zorv_app)
add_custom_target(zorv_qt_free)
add_dependencies(zorv_qt_free ${ZORV_QT_FREE_LIBRARIES})

# The Qt libraries (called once Qt is found and AUTOMOC is on).
macro(zorv_qt_libraries)
  zorv_library(zorv_platform_qt platform SOURCES ${ZORV_PLATFORM_QT_SOURCES} LINKS zorv_platform Qt6::Core)
  # The single-instance pipe on Windows is Qt's; elsewhere the program has a
  # Unix socket of its own and loads no network library (the tests use Qt's
  # to play the other side).
  if(WIN32)
    target_link_libraries(zorv_platform_qt PUBLIC Qt6::Network)
  endif()
  zorv_library(zorv_widgets_qt widgets SOURCES ${ZORV_WIDGETS_QT_SOURCES} LINKS zorv_widgets Qt6::Widgets)
  # The shared dialog pieces take their colours from the widgets' palette,
  # and their texts' drawable form from the widgets' text rule.
  zorv_library(zorv_ui ui SOURCES ${ZORV_UI_QT_SOURCES} LINKS zorv_core zorv_widgets zorv_widgets_qt Qt6::Widgets)
  zorv_library(zorv_accounts_qt accounts SOURCES ${ZORV_ACCOUNTS_QT_SOURCES}
    LINKS zorv_accounts zorv_ui zorv_widgets_qt)
  zorv_library(zorv_addons_qt addons SOURCES ${ZORV_ADDONS_QT_SOURCES} LINKS zorv_addons zorv_ui zorv_widgets_qt)
  zorv_library(zorv_app_qt app SOURCES ${ZORV_APP_QT_SOURCES}
    LINKS zorv_app zorv_accounts_qt zorv_addons_qt zorv_guard zorv_launch zorv_ui zorv_widgets_qt zorv_platform_qt)
endmacro()
