# The fuzzing build: the readers of outside input and the libFuzzer targets of fuzz/,
# compiled with clang's fuzzer instrumentation and the address and undefined-behaviour
# sanitizers. Configured into its own build folder by scripts/fuzz.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VANTOREL_FUZZ needs clang (e.g. -DCMAKE_CXX_COMPILER=clang++-14)")
endif()

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

# Only the source files the targets exercise (fuzz/CMakeLists.txt), so that the
# sanitized build stays short.
add_subdirectory(fuzz)
