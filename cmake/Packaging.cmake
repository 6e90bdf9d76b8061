# What an install puts in place, and the Debian package made of it (make package).
include(GNUInstallDirs)
set(package_name pc-text-programs)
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
# the package (the debian component, which make install leaves out).
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package_name})
install(FILES ${compressed_changelog} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package_name}
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME ${package_name} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${package_name})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_CONTACT ${PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text-file viewer and box demo for an 80 x 25 PC text screen")
# Each line of the description becomes a line of the package's extended description.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "read shows a DOS text file on the PC text screen of 25 rows by 80 columns:\n"
       "a status line and 24 rows of the file, moved with the cursor and paging\n"
       "keys. boxdemo paints one of 21 background patterns, asks for the rows, width\n"
       "and colours of a box and draws it with a drop shadow over the pattern.\n"
       "\n"
       "Both programs show the screen cell for cell and colour for colour on a Linux\n"
       "terminal of at least 80 x 25, with the code page 437 glyphs in a UTF-8 locale.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The package is built from the project's own tree: Debian revision 1 of its version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The package holds the normal install and the debian component.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
                                 "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
