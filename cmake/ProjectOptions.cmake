# One place for the compiler options every target of the project gets.
function(project_set_options target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -ffunction-sections -fdata-sections)
  if(WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(ENABLE_SANITIZERS)
    target_compile_options(${target} PRIVATE
      -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# The programs are optimised across the files of the library at link time (GCC's LTO): the
# string store's operations, called for every line loaded, then need no call of their own,
# which saves instructions at start-up and on every key (make bench counts both). The
# libraries keep ordinary code beside it (fat objects), so the tests and benchmarks link them
# as before. Not with the sanitizers or clang (the fuzz build), which link as usual.
set(PROGRAM_LTO OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT ENABLE_SANITIZERS)
  set(PROGRAM_LTO ON)
endif()

# Options for the libraries the programs are linked from.
function(project_library_options target)
  if(PROGRAM_LTO)
    target_compile_options(${target} PRIVATE -flto=auto -ffat-lto-objects)
  endif()
endfunction()

# Options for the two programs: the C++ run-time linked in, so a start needs no dynamic
# symbol look-ups for it and its pages are not mapped whole, and unused code dropped.
# Sanitizer builds keep the shared run-time, which the sanitizers expect.
function(project_program_options target)
  project_library_options(${target})
  if(PROGRAM_LTO)
    target_link_options(${target} PRIVATE -flto=auto)
  endif()
  if(NOT ENABLE_SANITIZERS)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections
                        -Wl,--as-needed)
  endif()
endfunction()
