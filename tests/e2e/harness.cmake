# The end-to-end harness: a library that runs programs on a pseudo-terminal and reads their
# output back through libvterm. It needs no test framework, so the benchmark driver can use it
# too.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)

add_library(e2e_harness STATIC ${CMAKE_CURRENT_LIST_DIR}/harness.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/pty_launcher.cpp)
target_include_directories(e2e_harness PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(e2e_harness PUBLIC PkgConfig::VTERM)
project_set_options(e2e_harness)
