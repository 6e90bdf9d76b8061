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

# Options for the two programs: the C++ run-time linked in, so a start needs no dynamic
# symbol look-ups for it and its pages are not mapped whole, and unused code dropped.
# Sanitizer builds keep the shared run-time, which the sanitizers expect.
function(project_program_options target)
  if(NOT ENABLE_SANITIZERS)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections
                        -Wl,--as-needed)
  endif()
endfunction()
