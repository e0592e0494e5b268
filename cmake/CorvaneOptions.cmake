# Compile options for Corvane's own targets, and helpers that every folder uses.

add_library(corvane_options INTERFACE)
target_compile_options(corvane_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
if(CORVANE_WERROR)
  target_compile_options(corvane_options INTERFACE -Werror)
endif()

if(CORVANE_SANITIZER STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(CORVANE_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT CORVANE_SANITIZER STREQUAL "")
  message(FATAL_ERROR "CORVANE_SANITIZER must be empty, 'address' or 'thread'")
endif()

# corvane_add_gtests(<target> LIBS <libs...>)
# One test executable per *_test.cpp file in the calling folder's tests/ directory, each with
# the shared test helpers of support/testing.
function(corvane_add_gtests)
  cmake_parse_arguments(ARG "" "DIR;PREFIX" "LIBS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS "${ARG_DIR}/*_test.cpp")
  foreach(src IN LISTS test_sources)
    get_filename_component(name "${src}" NAME_WE)
    set(target "${ARG_PREFIX}_${name}")
    add_executable(${target} "${src}")
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} corvane_options corvane_test_support GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
      CORVANE_TEST_DATA_DIR="${ARG_DIR}/data"
      CORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${ARG_PREFIX}" TIMEOUT 300)
  endforeach()
endfunction()
