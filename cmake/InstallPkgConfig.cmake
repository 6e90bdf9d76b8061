# Run by cmake --install after cmake/ConsoleLibrary.cmake's install(CODE) has set
# pkg_config_template and pkg_config_file (relative to the prefix): writes the pkg-config file
# with the prefix of this install, under DESTDIR when one is given, and lists it among the
# installed files.
string(REGEX REPLACE "/$" "" install_prefix "${CMAKE_INSTALL_PREFIX}")
set(destination "$ENV{DESTDIR}${install_prefix}/${pkg_config_file}")
message(STATUS "Installing: ${destination}")
configure_file("${pkg_config_template}" "${destination}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${destination}")
