# The Windows resources of the launcher's executable (icon, version,
# manifest), from packaging/windows/, with the project's one version.
function(zorv_add_windows_resources target)
  set(parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH} ${PROJECT_VERSION_TWEAK})
  set(quad "")
  foreach(i RANGE 0 3)
    list(LENGTH parts n)
    set(p 0)
    if(i LESS n)
      list(GET parts ${i} p)
    endif()
    if(p STREQUAL "")
      set(p 0)
    endif()
    list(APPEND quad ${p})
  endforeach()
  list(JOIN quad "." ZORV_VERSION_QUAD)
  list(JOIN quad "," ZORV_VERSION_COMMAS)
  set(dir ${CMAKE_BINARY_DIR}/windows_resources)
  set(ZORV_ICON_FILE ${CMAKE_SOURCE_DIR}/assets/rororev_logo.ico)
  set(ZORV_MANIFEST_FILE ${dir}/zorv_launcher.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/zorv_launcher.manifest ${ZORV_MANIFEST_FILE} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/zorv_launcher.rc.in ${dir}/zorv_launcher.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/zorv_launcher.rc)
  # windres does not see the files the script names: a changed icon or
  # manifest rebuilds the resources all the same.
  set_source_files_properties(${dir}/zorv_launcher.rc PROPERTIES
    OBJECT_DEPENDS "${ZORV_ICON_FILE};${ZORV_MANIFEST_FILE}")
endfunction()
