# Windows-only build pieces: the icons made from the desktop icons, and each
# program's resources (icon and version information, packaging/windows/).
if(NOT WIN32)
  function(zorvex_windows_resources)
  endfunction()
  return()
endif()

find_program(ZORVEX_PYTHON python3 REQUIRED)
set(zorvex_hicolor ${PROJECT_SOURCE_DIR}/packaging/linux/icons/hicolor)
set(ZORVEX_WINDOWS_ICON_DIR ${PROJECT_BINARY_DIR}/windows-icons)
# program.ico: the program's; setup-file.ico: the .zvcf files' (the
# installer gives it to them). The sizes Windows asks for.
foreach(icon IN ITEMS "program;apps/br.com.zorvexracing.ZorvexConnect.png"
                      "setup-file;mimetypes/application-x-zorvex-setup.png")
  list(GET icon 0 icon_name)
  list(GET icon 1 icon_png)
  set(pictures)
  foreach(size IN ITEMS 16 24 32 48 64 128 256)
    list(APPEND pictures "${zorvex_hicolor}/${size}x${size}/${icon_png}")
  endforeach()
  add_custom_command(OUTPUT ${ZORVEX_WINDOWS_ICON_DIR}/${icon_name}.ico
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZORVEX_WINDOWS_ICON_DIR}
    COMMAND ${ZORVEX_PYTHON} ${PROJECT_SOURCE_DIR}/packaging/windows/make_ico.py
            ${ZORVEX_WINDOWS_ICON_DIR}/${icon_name}.ico ${pictures}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/make_ico.py ${pictures}
    COMMENT "Windows icon ${icon_name}.ico"
    VERBATIM)
endforeach()
add_custom_target(zorvex_windows_icons ALL DEPENDS
  ${ZORVEX_WINDOWS_ICON_DIR}/program.ico ${ZORVEX_WINDOWS_ICON_DIR}/setup-file.ico)

# zorvex_windows_resources(TARGET DESCRIPTION): compiles the icon and the
# version information into TARGET's executable, and makes it a windowed
# program: started from the Start menu or Explorer it opens no console window
# beside its own (what it writes for a console also goes to its support log).
function(zorvex_windows_resources target description)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE TRUE)
  set(ZORVEX_RC_TARGET ${target})
  set(ZORVEX_RC_DESCRIPTION "${description}")
  set(ZORVEX_RC_ICON ${ZORVEX_WINDOWS_ICON_DIR}/program.ico)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${ZORVEX_RC_ICON})
  target_sources(${target} PRIVATE ${rc})
  add_dependencies(${target} zorvex_windows_icons)
endfunction()
