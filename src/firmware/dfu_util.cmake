# dfu-util where the DFU update looks for it: tools/dfu-util (".exe" on
# Windows) in the folder of the executable, beside zorvex-connect and beside
# the tests in the build tree.
# ZORVEX_DFU_UTIL names the binary; empty means the one found on PATH, or on
# Windows the dfu-util.exe of the libraries' prefixes (a cross build never
# takes the build machine's own). There the DLLs it needs go beside it:
# ZORVEX_DFU_UTIL_LIBRARIES, by default libusb-1.0.dll of the same prefixes
# and the compiler's thread library (Windows looks for a program's DLLs in
# its own folder, tools\, not in the folder of the program that started it).
if(ZORVEX_DFU_UTIL)
  set(zorvex_dfu_util_source "${ZORVEX_DFU_UTIL}")
elseif(WIN32)
  find_file(ZORVEX_DFU_UTIL_EXE dfu-util.exe HINTS ${CMAKE_PREFIX_PATH} PATH_SUFFIXES bin
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  set(zorvex_dfu_util_source "${ZORVEX_DFU_UTIL_EXE}")
else()
  find_program(ZORVEX_DFU_UTIL_ON_PATH dfu-util)
  set(zorvex_dfu_util_source "${ZORVEX_DFU_UTIL_ON_PATH}")
endif()
set(zorvex_dfu_util_name "dfu-util${CMAKE_EXECUTABLE_SUFFIX}")
set(zorvex_dfu_util_libraries)
if(WIN32)
  find_file(ZORVEX_LIBUSB_DLL libusb-1.0.dll HINTS ${CMAKE_PREFIX_PATH} PATH_SUFFIXES bin
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
                  OUTPUT_VARIABLE zorvex_winpthread_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REAL_PATH "${zorvex_winpthread_dll}" zorvex_winpthread_dll)
  set(ZORVEX_DFU_UTIL_LIBRARIES "${ZORVEX_LIBUSB_DLL};${zorvex_winpthread_dll}" CACHE STRING
      "DLLs placed beside tools/dfu-util.exe")
  set(zorvex_dfu_util_libraries ${ZORVEX_DFU_UTIL_LIBRARIES})
endif()

if(NOT zorvex_dfu_util_source OR NOT EXISTS "${zorvex_dfu_util_source}")
  message(WARNING "dfu-util not found: the DFU update needs tools/${zorvex_dfu_util_name} "
                  "beside the executable (set ZORVEX_DFU_UTIL)")
  return()
endif()

# Plain folders, not $<TARGET_FILE_DIR:...>: that would make this target
# depend on executables that themselves depend on it through the gauge library.
get_target_property(zorvex_app_dir zorvex-connect RUNTIME_OUTPUT_DIRECTORY)
if(NOT zorvex_app_dir)
  set(zorvex_app_dir "${CMAKE_CURRENT_BINARY_DIR}")
endif()
set(zorvex_dfu_util_dirs "${zorvex_app_dir}/tools")
if(ZORVEX_TESTS)
  if(CMAKE_RUNTIME_OUTPUT_DIRECTORY)
    list(APPEND zorvex_dfu_util_dirs "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/tools")
  else()
    list(APPEND zorvex_dfu_util_dirs "${PROJECT_BINARY_DIR}/tests/tools")
  endif()
endif()
list(REMOVE_DUPLICATES zorvex_dfu_util_dirs)

if(WIN32)
  set(zorvex_dfu_util_place copy_if_different)
else()
  set(zorvex_dfu_util_place create_symlink)
endif()
set(zorvex_dfu_util_commands)
foreach(dir IN LISTS zorvex_dfu_util_dirs)
  list(APPEND zorvex_dfu_util_commands
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND ${CMAKE_COMMAND} -E ${zorvex_dfu_util_place} "${zorvex_dfu_util_source}"
            "${dir}/${zorvex_dfu_util_name}")
  foreach(library IN LISTS zorvex_dfu_util_libraries)
    list(APPEND zorvex_dfu_util_commands
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${library}" "${dir}/")
  endforeach()
endforeach()
add_custom_target(zorvex_dfu_util ALL ${zorvex_dfu_util_commands}
  COMMENT "Placing ${zorvex_dfu_util_name} beside the executables"
  VERBATIM)
# Everything that can run the DFU update links the gauge library.
add_dependencies(zorvex_gauge zorvex_dfu_util)

# An install carries no copy on Linux: tools/dfu-util is a link to the
# packaged dfu-util (see packaging/CMakeLists.txt). Windows ships the
# executable itself in the program folder.
if(WIN32)
  file(REAL_PATH "${zorvex_dfu_util_source}" zorvex_dfu_util_binary)
  install(PROGRAMS "${zorvex_dfu_util_binary}" DESTINATION ${ZORVEX_INSTALL_APP_DIR}/tools
          RENAME "${zorvex_dfu_util_name}")
  if(zorvex_dfu_util_libraries)
    install(PROGRAMS ${zorvex_dfu_util_libraries} DESTINATION ${ZORVEX_INSTALL_APP_DIR}/tools)
  endif()
endif()
