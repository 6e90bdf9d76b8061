# Run by cmake --install after cmake/ConsoleLibrary.cmake's install(CODE) has set
# pkg_config_template and pkg_config_file (relative to the prefix): writes the pkg-config file
# with the prefix of this install, under DESTDIR when one is given, and lists it among the
# installed files.
string(REGEX REPLACE "/$" "" pkg_config_prefix "${CMAKE_INSTALL_PREFIX}")
set(pkg_config_destination "$ENV{DESTDIR}${pkg_config_prefix}/${pkg_config_file}")
# A blank in the prefix is escaped, as pkg-config reads it and gives it back.
string(REPLACE " " "\\ " install_prefix "${pkg_config_prefix}")
message(STATUS "Installing: ${pkg_config_destination}")
configure_file("${pkg_config_template}" "${pkg_config_destination}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${pkg_config_destination}")
