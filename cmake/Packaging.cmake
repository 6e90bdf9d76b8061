# What an install puts in place, and the Debian packages made of it (make package): the
# programs in pc-text-programs, the console library for programs of their own (the install
# component `library`, cmake/ConsoleLibrary.cmake) in libpc-text-console-dev.
include(GNUInstallDirs)
set(package_name pc-text-programs)
set(library_package_name libpc-text-console-dev)
set(PACKAGE_MAINTAINER "PC Text Programs Maintainers <maintainers@pc-text-programs.org>"
    CACHE STRING "The Maintainer field of the .deb")

install(TARGETS read boxdemo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual pages compressed, as Debian keeps them; gzip -n leaves out the name and time, so
# every build gives the same bytes.
find_program(GZIP gzip REQUIRED)
set(compressed_pages)
foreach(page read.1 boxdemo.1)
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/man/${page}
                             ${CMAKE_BINARY_DIR}/man/${page}
                     COMMAND ${GZIP} -9nf ${CMAKE_BINARY_DIR}/man/${page}
                     DEPENDS ${PROJECT_SOURCE_DIR}/man/${page} VERBATIM)
  list(APPEND compressed_pages ${compressed})
endforeach()
set(compressed_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(OUTPUT ${compressed_changelog}
                   COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog
                           ${CMAKE_BINARY_DIR}/packaging/changelog.Debian
                   COMMAND ${GZIP} -9nf ${CMAKE_BINARY_DIR}/packaging/changelog.Debian
                   DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(compressed_documents ALL DEPENDS ${compressed_pages} ${compressed_changelog})
install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# READ, the name the viewer's usage message tells the user to type (in a shell "read" is a
# builtin): a link to the same program, and its manual page a link to read's.
set(link_directory ${CMAKE_BINARY_DIR}/links)
file(MAKE_DIRECTORY ${link_directory})
file(CREATE_LINK read ${link_directory}/READ SYMBOLIC)
file(CREATE_LINK read.1.gz ${link_directory}/READ.1.gz SYMBOLIC)
install(FILES ${link_directory}/READ DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${link_directory}/READ.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The licence goes with every install; the Debian changelog and lintian's overrides only into
# the packages (the debian components, which make install leaves out). Each package has its
# own copy of the three.
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package_name})
install(FILES ${compressed_changelog} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package_name}
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME ${package_name} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/copyright ${compressed_changelog}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${library_package_name}
        COMPONENT library_debian EXCLUDE_FROM_ALL)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME ${library_package_name} COMPONENT library_debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${package_name})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_CONTACT ${PACKAGE_MAINTAINER})
# Each package's description: its summary, then each line a line of the extended description.
string(CONCAT CPACK_DEBIAN_PROGRAMS_DESCRIPTION
       "text-file viewer and box demo for an 80 x 25 PC text screen\n"
       "read shows a DOS text file on the PC text screen of 25 rows by 80 columns:\n"
       "a status line and 24 rows of the file, moved with the cursor and paging\n"
       "keys. boxdemo paints one of 21 background patterns, asks for the rows, width\n"
       "and colours of a box and draws it with a drop shadow over the pattern.\n"
       "\n"
       "Both programs show the screen cell for cell and colour for colour on a Linux\n"
       "terminal of at least 80 x 25, with the code page 437 glyphs in a UTF-8 locale.")
string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
       "console library of the PC text screen for programs of their own\n"
       "The library that read and boxdemo are built on: the PC text screen of 25\n"
       "rows by 80 columns in code page 437 and 16 colours on a Linux terminal, its\n"
       "keyboard read as a PC's, numeric line entry, DOS-style text files and a\n"
       "fixed string store.\n"
       "\n"
       "This package holds the static library, its headers, the CMake package\n"
       "PcTextConsole, the pkg-config file pc-text-console and the manual page\n"
       "pc-text-console(3).")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# Both are built from the one source, named after the programs' package.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SOURCE ${package_name})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The package is built from the project's own tree: Debian revision 1 of its version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# One package a group of install components: the programs' (the normal install and its
# debian component) and the library's.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL Unspecified debian library library_debian)
set(CPACK_COMPONENT_UNSPECIFIED_GROUP programs)
set(CPACK_COMPONENT_DEBIAN_GROUP programs)
set(CPACK_COMPONENT_LIBRARY_GROUP development)
set(CPACK_COMPONENT_LIBRARY_DEBIAN_GROUP development)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME ${package_name})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${library_package_name})
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "libc6")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
