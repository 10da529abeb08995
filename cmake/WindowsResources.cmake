# On Windows a program carries its version and the icon in its resources, where Explorer shows
# them (file properties, the task bar, the desktop link).
function(morv_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(MORV_RC_DESCRIPTION "${description}")
  set(MORV_RC_NAME "${target}")
  set(MORV_RC_ICON "${PROJECT_SOURCE_DIR}/src/shell/resources/morvtoorb.ico")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc
    @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
