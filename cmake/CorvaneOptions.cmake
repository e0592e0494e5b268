# Compile options for Corvane's own targets, and helpers that every folder uses.

add_library(corvane_options INTERFACE)
target_compile_options(corvane_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
if(CORVANE_WERROR)
  target_compile_options(corvane_options INTERFACE -Werror)
endif()

# The sanitizer builds keep line tables only (-g1): their reports still name file and line, and
# their trees take a fraction of the disk that full debug information does.
if(CORVANE_SANITIZER STREQUAL "address")
  add_compile_options(-g1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(CORVANE_SANITIZER STREQUAL "thread")
  # -O1 after the build type's -O2: the race detector's tree compiles about a fifth faster, and
  # the programs it checks run the same code paths.
  add_compile_options(-O1 -g1 -fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT CORVANE_SANITIZER STREQUAL "")
  message(FATAL_ERROR "CORVANE_SANITIZER must be empty, 'address' or 'thread'")
endif()

# corvane_test_folders(<target> <source> <data folder>)
# Gives a test program CORVANE_TEST_DATA_DIR (its data folder) and CORVANE_BINARY_DIR (the build
# tree) when its source, or a header of its own folder that it includes, names them, and
# CORVANE_HTTPS_TEST_SERVER_SCRIPT when one of them includes the loopback HTTPS server; only
# then: a definition that holds the checkout's path makes the compile cache miss in every other
# clone of the same commit.
function(corvane_test_folders target source data_dir)
  get_filename_component(folder "${source}" DIRECTORY)
  set(files "${source}")
  file(STRINGS "${source}" includes REGEX "^#include \"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
    if(EXISTS "${folder}/${header}")
      list(APPEND files "${folder}/${header}")
    endif()
  endforeach()
  set(uses "")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" found REGEX "CORVANE_(TEST_DATA|BINARY)_DIR|https_test_server\\.h")
    string(APPEND uses "${found}")
    # CMake reads them again when they change, so a new use is seen.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  endforeach()
  if(uses MATCHES "CORVANE_TEST_DATA_DIR")
    target_compile_definitions(${target} PRIVATE CORVANE_TEST_DATA_DIR="${data_dir}")
  endif()
  if(uses MATCHES "CORVANE_BINARY_DIR")
    target_compile_definitions(${target} PRIVATE CORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  endif()
  if(uses MATCHES "https_test_server\\.h")
    target_compile_definitions(${target} PRIVATE
      CORVANE_HTTPS_TEST_SERVER_SCRIPT="${PROJECT_SOURCE_DIR}/support/testing/data/https_test_server.py")
  endif()
endfunction()

# corvane_add_gtests(DIR <dir> PREFIX <prefix> LIBS <libs...> [LABELS <labels...>] [MAIN <source>]
#                    [RESOURCE_LOCK <name>] [TIMEOUT <seconds>])
# One test executable per *_test.cpp file in DIR, labelled PREFIX and LABELS. MAIN names a
# source holding main() in place of gtest's own. Tests that hold the same RESOURCE_LOCK never
# run at the same time. Each test may take TIMEOUT seconds (300 when not given). Every program
# gets the shared test helpers of support/testing.
#
# The programs of one call are compiled with the same flags, so MAIN is compiled once, as an
# object that each of them links.
function(corvane_add_gtests)
  cmake_parse_arguments(ARG "" "DIR;PREFIX;MAIN;RESOURCE_LOCK;TIMEOUT" "LIBS;LABELS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS "${ARG_DIR}/*_test.cpp")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(ARG_MAIN)
    set(gtest_libs GTest::gtest GTest::gmock)
  else()
    set(gtest_libs GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  set(extra_properties "")
  if(ARG_RESOURCE_LOCK)
    set(extra_properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  set(common_libs ${ARG_LIBS} corvane_options corvane_test_support ${gtest_libs})

  set(main_objects "")
  if(ARG_MAIN)
    get_filename_component(dir_name "${ARG_DIR}" NAME)
    set(main_target ${ARG_PREFIX}_${dir_name}_main)
    add_library(${main_target} OBJECT ${ARG_MAIN})
    target_link_libraries(${main_target} PRIVATE ${common_libs})
    set(main_objects $<TARGET_OBJECTS:${main_target}>)
  endif()

  foreach(src IN LISTS test_sources)
    get_filename_component(name "${src}" NAME_WE)
    set(target "${ARG_PREFIX}_${name}")
    add_executable(${target} "${src}" ${main_objects})
    target_link_libraries(${target} PRIVATE ${common_libs})
    corvane_test_folders(${target} "${src}" "${ARG_DIR}/data")
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_LIST ${target}_TESTS
      PROPERTIES LABELS "${ARG_PREFIX}" TIMEOUT ${ARG_TIMEOUT} ${extra_properties})
    if(ARG_LABELS)
      # gtest_discover_tests splits a list-valued property on its way to ctest; the labels are
      # set by a file that ctest reads after the discovered tests.
      set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
      file(WRITE "${labels_file}"
        "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${ARG_PREFIX};${ARG_LABELS}\")\nendif()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
    endif()
  endforeach()
endfunction()

# corvane_add_qt_tests(DIR <dir> LIBS <libs...> [PREFIX <prefix>] [LABELS <labels...>]
#                      [RESOURCE_LOCK <name>])
# One Qt Test program per *_test.cpp file in DIR, run as one test each (Qt Test lists no cases
# to discover), labelled PREFIX (default "ui") and LABELS. The program's main comes from the
# source (the UI test main macro). Every program gets the shared test helpers of
# support/testing, whose gtest library TempHome and run_tool use.
function(corvane_add_qt_tests)
  cmake_parse_arguments(ARG "" "DIR;PREFIX;RESOURCE_LOCK" "LIBS;LABELS" ${ARGN})
  if(NOT ARG_PREFIX)
    set(ARG_PREFIX ui)
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS "${ARG_DIR}/*_test.cpp")
  foreach(src IN LISTS test_sources)
    get_filename_component(name "${src}" NAME_WE)
    set(target "${ARG_PREFIX}_${name}")
    add_executable(${target} "${src}")
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} corvane_options corvane_test_support Qt6::Test)
    corvane_test_folders(${target} "${src}" "${ARG_DIR}/data")
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT 300 LABELS "${ARG_PREFIX};${ARG_LABELS}")
    if(ARG_RESOURCE_LOCK)
      set_tests_properties(${target} PROPERTIES RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
  endforeach()
endfunction()

# corvane_add_qml_tests(DIR <dir> [IMPORTS <folders...>])
# One test per tst_*.qml file in DIR, run by the stock qmltestrunner on the offscreen platform
# through corvane_qml_test_wrapper (a fresh temporary home, software painting, any warning
# fails). Every .qml file of DIR is copied to the same place under the build tree first, beside
# the copy of the resource tree (app/ui/qml), so a test's relative import finds the fonts and the
# images; IMPORTS adds import paths. Labelled qml and qtquick. The runner is uninstrumented and
# loads none of Corvane's code, so the tests are registered only in builds without a sanitizer.
function(corvane_add_qml_tests)
  cmake_parse_arguments(ARG "" "DIR" "IMPORTS" ${ARGN})
  if(NOT CORVANE_SANITIZER STREQUAL "")
    return()
  endif()
  find_program(CORVANE_QMLTESTRUNNER qmltestrunner HINTS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}" REQUIRED)
  file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${ARG_DIR}")
  set(mirror "${PROJECT_BINARY_DIR}/${relative}")
  string(REPLACE "/" "_" mirror_name "${relative}")
  set(import_arguments "")
  foreach(folder IN LISTS ARG_IMPORTS)
    list(APPEND import_arguments -import "${folder}")
  endforeach()
  file(GLOB documents CONFIGURE_DEPENDS "${ARG_DIR}/*.qml")
  set(copies "")
  foreach(document IN LISTS documents)
    get_filename_component(file_name "${document}" NAME)
    get_filename_component(name "${document}" NAME_WE)
    add_custom_command(OUTPUT "${mirror}/${file_name}"
      COMMAND ${CMAKE_COMMAND} -E copy "${document}" "${mirror}/${file_name}"
      DEPENDS "${document}" VERBATIM)
    list(APPEND copies "${mirror}/${file_name}")
    if(file_name MATCHES "^tst_")
      get_filename_component(folder_name "${ARG_DIR}" NAME)
      set(test_name "qml_${folder_name}_${name}")
      add_test(NAME ${test_name}
        COMMAND corvane_qml_test_wrapper "${CORVANE_QMLTESTRUNNER}" -platform offscreen ${import_arguments}
          -input "${mirror}/${file_name}")
      set_tests_properties(${test_name} PROPERTIES LABELS "qml;qtquick" TIMEOUT 120)
    endif()
  endforeach()
  add_custom_target(${mirror_name}_copies ALL DEPENDS ${copies})
  add_dependencies(${mirror_name}_copies corvane_qml_mirror)
endfunction()
