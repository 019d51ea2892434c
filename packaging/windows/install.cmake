# What a Windows install puts into the program folder beside the executables
# (ZORVEX_INSTALL_APP_DIR, bin/ of the prefix), which the installer then
# copies whole (packaging/windows/installer.nsi, scripts/package-windows).
# Windows finds a program's DLLs in its own folder, and Qt its plugins in
# folders beside it, so everything the program loads lies there:
#   Qt's libraries and the plugins it loads (the Windows platform, the
#   Windows 10/11 style, ICO and JPEG pictures; PNG and BMP are built in),
#   libcurl, zlib and the compiler's C++ runtime; qt.conf, which points Qt's
#   translations at the program folder, and Qt's Brazilian Portuguese texts;
#   the .zvcf files' icon; LEIA-ME.txt; and the licences of what is shipped,
#   with the source offer of dfu-util and libusb in tools\.
set(app ${ZORVEX_INSTALL_APP_DIR})

install(IMPORTED_RUNTIME_ARTIFACTS Qt6::Core Qt6::Gui Qt6::Widgets Qt6::SerialPort CURL::libcurl
        RUNTIME DESTINATION ${app} LIBRARY DESTINATION ${app})
foreach(plugin IN ITEMS "QWindowsIntegrationPlugin;platforms" "QWindowsVistaStylePlugin;styles"
                        "QICOPlugin;imageformats" "QJpegPlugin;imageformats")
  list(GET plugin 0 plugin_target)
  list(GET plugin 1 plugin_folder)
  install(IMPORTED_RUNTIME_ARTIFACTS Qt6::${plugin_target}
          LIBRARY DESTINATION ${app}/${plugin_folder} RUNTIME DESTINATION ${app}/${plugin_folder})
endforeach()

# zlib of mingw-w64 (libz-mingw-w64: the DLL beside its import library) and
# the compiler's runtime.
find_file(ZORVEX_ZLIB_DLL zlib1.dll HINTS ${ZLIB_INCLUDE_DIRS}/../lib ${ZLIB_INCLUDE_DIRS}/../bin
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(zorvex_runtime_dlls ${ZORVEX_ZLIB_DLL})
foreach(dll IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
    message(FATAL_ERROR "The compiler's ${dll} was not found")
  endif()
  file(REAL_PATH "${dll_path}" dll_path)
  list(APPEND zorvex_runtime_dlls "${dll_path}")
endforeach()
install(PROGRAMS ${zorvex_runtime_dlls} DESTINATION ${app})

# Qt's own texts (buttons, file dialogs) in Brazilian Portuguese: the .qm
# files are the same on every platform, Debian's qt6-translations-l10n.
set(ZORVEX_QT_TRANSLATIONS "/usr/share/qt6/translations/qtbase_pt_BR.qm" CACHE FILEPATH
    "Qt's Brazilian Portuguese translation shipped beside the program")
if(NOT EXISTS "${ZORVEX_QT_TRANSLATIONS}")
  message(FATAL_ERROR "Qt's translation ${ZORVEX_QT_TRANSLATIONS} is missing "
                      "(Debian package qt6-translations-l10n)")
endif()
install(FILES "${ZORVEX_QT_TRANSLATIONS}" windows/qt.conf windows/LEIA-ME.txt
              ${ZORVEX_WINDOWS_ICON_DIR}/setup-file.ico
        DESTINATION ${app})

# The licences, from the source packages the libraries were built from
# (packaging/windows/build-deps.sh keeps them in share/licenses of its
# prefix), and the source offer.
get_target_property(zorvex_qtcore_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(zorvex_deps_prefix "${zorvex_qtcore_dll}/../.." ABSOLUTE)
set(zorvex_licenses "${zorvex_deps_prefix}/share/licenses")
if(NOT IS_DIRECTORY "${zorvex_licenses}")
  message(FATAL_ERROR "No licences in ${zorvex_licenses}: the libraries were not built by "
                      "packaging/windows/build-deps.sh")
endif()
install(DIRECTORY "${zorvex_licenses}/" DESTINATION ${app}/licencas)
install(FILES /usr/share/doc/libz-mingw-w64/copyright DESTINATION ${app}/licencas/zlib)
install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright
        DESTINATION ${app}/licencas/gcc-mingw-w64 RENAME copyright)
install(FILES /usr/share/doc/mingw-w64-common/copyright DESTINATION ${app}/licencas/mingw-w64)

# dfu-util's licence beside it, and the written offer of its source and of
# libusb's, naming the Debian source packages they were built from.
install(FILES "${zorvex_licenses}/dfu-util/COPYING" DESTINATION ${app}/tools
        RENAME COPYING.dfu-util.txt)
file(GLOB zorvex_dsc_files "${zorvex_deps_prefix}/share/sources/*.dsc")
set(ZORVEX_SOURCE_PACKAGES)
foreach(dsc IN LISTS zorvex_dsc_files)
  get_filename_component(name "${dsc}" NAME_WE)
  get_filename_component(file "${dsc}" NAME)
  string(REGEX REPLACE "^([^_]+)_(.*)\\.dsc$" "  \\1 \\2" line "${file}")
  string(APPEND ZORVEX_SOURCE_PACKAGES "${line}\r\n")
endforeach()
configure_file(windows/FONTES.txt.in ${CMAKE_CURRENT_BINARY_DIR}/FONTES.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/FONTES.txt DESTINATION ${app}/tools)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/FONTES.txt DESTINATION ${app}/licencas)
