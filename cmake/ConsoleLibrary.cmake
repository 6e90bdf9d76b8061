# The console library for programs of their own: what an install puts in place so that a
# program can be built on it through CMake (find_package(PcTextConsole), the target
# PcTextConsole::console) or through pkg-config (pc-text-console):
#   PREFIX/LIB/libpc-text-console.a
#   PREFIX/include/pc-text-console/console/...   the public headers, by their paths in the tree
#   PREFIX/LIB/cmake/PcTextConsole/               the CMake package: config, version, target
#   PREFIX/LIB/pkgconfig/pc-text-console.pc
#   PREFIX/share/man/man3/pc-text-console.3.gz    how to write a program on it
# The headers keep the include paths the programs use ("console/screen/screen.h") below a
# directory of the library's own name, so that no other package's "console" can clash.
# All of it is the install component `library`, which make install puts in place with the
# programs and which becomes the package libpc-text-console-dev (cmake/Packaging.cmake).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# LIB: on a multiarch system lib/<triplet> (lib/x86_64-linux-gnu), as Debian lays out /usr, the
# package's prefix: its pkg-config file is then found when cross-compiling too. CMake and
# pkg-config look there under any prefix. Elsewhere lib.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(console_lib_dir lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(console_lib_dir ${CMAKE_INSTALL_LIBDIR})
endif()
set(console_package PcTextConsole)
set(console_pkg_config pc-text-console)
set(console_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/pc-text-console)
set(console_cmake_dir ${console_lib_dir}/cmake/${console_package})

# The library's face: the headers a program includes for start and end, the argument text, the
# string store and its operations, the screen and its colours, the display that shows it (and
# the one without a terminal, for tests), the keys, line entry, text files, and --help and
# --version. Each one includes only headers of this list (tests/install/check_library.sh
# compiles every installed header alone). The other headers, the terminal device among them,
# stay inside the library. A header that moves or is renamed is changed here.
set(console_public_headers
    console/runtime/runtime.h
    console/runtime/command_line.h
    console/runtime/string_store.h
    console/runtime/string_ops.h
    console/screen/screen.h
    console/tty/display.h
    console/input/key_press.h
    console/input/keyboard.h
    console/entry/line_entry.h
    console/files/text_file.h
    console/program/standard_options.h)

# libpc-text-console.a; the programs link the same target as `console`. The archive holds the
# ordinary code beside GCC's LTO data (fat objects), so it links without -flto too.
set_target_properties(console PROPERTIES OUTPUT_NAME pc-text-console EXPORT_NAME console)
target_compile_features(console PUBLIC cxx_std_20)
target_include_directories(console INTERFACE $<INSTALL_INTERFACE:${console_include_dir}>)

install(TARGETS console EXPORT ${console_package}Targets
        ARCHIVE DESTINATION ${console_lib_dir} COMPONENT library)
foreach(header ${console_public_headers})
  get_filename_component(directory ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${console_include_dir}/${directory}
          COMPONENT library)
endforeach()

# The CMake package: the imported target with its include directory and C++20, the version
# (a program asking for 1.x takes any 1.y with y >= x).
install(EXPORT ${console_package}Targets NAMESPACE ${console_package}::
        DESTINATION ${console_cmake_dir} COMPONENT library)
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/${console_package}Config.cmake.in
  ${CMAKE_BINARY_DIR}/console-library/${console_package}Config.cmake
  INSTALL_DESTINATION ${console_cmake_dir})
write_basic_package_version_file(
  ${CMAKE_BINARY_DIR}/console-library/${console_package}ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/console-library/${console_package}Config.cmake
              ${CMAKE_BINARY_DIR}/console-library/${console_package}ConfigVersion.cmake
        DESTINATION ${console_cmake_dir} COMPONENT library)

# The pkg-config file names its prefix, which only the install knows (cmake --install
# --prefix P): the rest is filled in now, the prefix as the install writes the file.
set(install_prefix @install_prefix@)
configure_file(${PROJECT_SOURCE_DIR}/cmake/${console_pkg_config}.pc.in
               ${CMAKE_BINARY_DIR}/console-library/${console_pkg_config}.pc.in @ONLY)
install(CODE "set(pkg_config_template [[${CMAKE_BINARY_DIR}/console-library/${console_pkg_config}.pc.in]])
set(pkg_config_file [[${console_lib_dir}/pkgconfig/${console_pkg_config}.pc]])"
        COMPONENT library)
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallPkgConfig.cmake COMPONENT library)

# The overview manual page, compressed as the section 1 pages are.
find_program(GZIP gzip REQUIRED)
set(console_page ${console_pkg_config}.3)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${console_page}.gz
                   COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/man/${console_page}
                           ${CMAKE_BINARY_DIR}/man/${console_page}
                   COMMAND ${GZIP} -9nf ${CMAKE_BINARY_DIR}/man/${console_page}
                   DEPENDS ${PROJECT_SOURCE_DIR}/man/${console_page} VERBATIM)
add_custom_target(console_manual_page ALL DEPENDS ${CMAKE_BINARY_DIR}/man/${console_page}.gz)
install(FILES ${CMAKE_BINARY_DIR}/man/${console_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
        COMPONENT library)
