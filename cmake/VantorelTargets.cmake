# Shared target conventions: warnings for our own code, one library per crate folder,
# one GoogleTest program per crate discovered by CTest, benchmarks gathered in bench/.

function(vantorel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
  if(VANTOREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# vantorel_library(<target> DEPS <libs...>)
# Builds crates/<folder>/src/*.cpp into <target> with include/ as its public headers.
function(vantorel_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
  if(NOT sources)
    # A crate with headers only so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
                                       PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  vantorel_warnings(${target})
endfunction()

# vantorel_tests(<target> DEPS <libs...>): tests/*.cpp of the current crate (nothing
# when VANTOREL_BUILD_TESTS is off).
function(vantorel_tests target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT VANTOREL_BUILD_TESTS)
    return()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  # Tests may reach a library's internal headers (src/) as well as its public ones.
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} vantorel_testing GTest::gmock GTest::gtest_main)
  if(VANTOREL_SANITIZE STREQUAL "thread")
    target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/testing/src/tbb_one_thread.cpp")
    target_link_libraries(${target} PRIVATE TBB::tbb)
  endif()
  target_compile_definitions(${target} PRIVATE
    VANTOREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VANTOREL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  vantorel_warnings(${target})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# vantorel_benchmark(<target>): every benchmark program lands in <build>/bench/, wherever
# its source lives.
function(vantorel_benchmark target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
  vantorel_warnings(${target})
endfunction()
