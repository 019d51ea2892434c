# Install layout. The executables, the modules they load at run time and
# tools/dfu-util sit together in one private folder, because the program finds
# all of them from its own path (QCoreApplication::applicationDirPath(), which
# follows the link in bin/ to the real file). On Linux bin/ holds relative
# links to the executables, so `cmake --install --prefix P` puts a working
# program in P/bin and nothing outside P. On Windows the program folder is
# bin/ itself (docs/windows.md).
if(WIN32)
  set(ZORVEX_INSTALL_APP_DIR "bin")
else()
  set(ZORVEX_INSTALL_APP_DIR "lib/zorvex-connect")
endif()

# zorvex_install_program(TARGET): installs an executable into the program
# folder and, on Linux, its link in bin/.
function(zorvex_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${ZORVEX_INSTALL_APP_DIR})
  if(NOT WIN32)
    zorvex_install_link("../${ZORVEX_INSTALL_APP_DIR}/${target}" "bin/${target}")
  endif()
endfunction()

# zorvex_install_link(TARGET_TEXT LINK): a symbolic link LINK (relative to the
# install prefix) that reads TARGET_TEXT.
function(zorvex_install_link target_text link)
  install(CODE "
    set(zorvex_link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${link}\")
    get_filename_component(zorvex_link_dir \"\${zorvex_link}\" DIRECTORY)
    file(MAKE_DIRECTORY \"\${zorvex_link_dir}\")
    message(STATUS \"Installing: \${zorvex_link} -> ${target_text}\")
    file(CREATE_LINK \"${target_text}\" \"\${zorvex_link}\" SYMBOLIC)
  ")
endfunction()
