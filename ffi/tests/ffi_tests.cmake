# Tests of the flat interface: C++ unit tests, the header compiled alone as C99 and C++,
# the exported symbol list, and the plain C harness programs (also under valgrind).

corvane_add_gtests(DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests PREFIX ffi LIBS corvane_core)

set(ffi_header "${CMAKE_CURRENT_SOURCE_DIR}/include/corvane_ffi.h")
add_test(NAME ffi_header_compiles_as_c99
  COMMAND ${CMAKE_C_COMPILER} -std=c99 -Wall -Wextra -Werror -pedantic -fsyntax-only
          -x c ${ffi_header})
add_test(NAME ffi_header_compiles_as_cxx
  COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -Wall -Wextra -Werror -pedantic -fsyntax-only
          -x c++ ${ffi_header})

add_test(NAME ffi_exported_symbols
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_exports.sh $<TARGET_FILE:corvane_core>
          ${CMAKE_CURRENT_SOURCE_DIR}/exports)

# One plain C program per file in tests/c, each linked against the shared library.
file(GLOB c_harness_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/c/*.c)
find_program(VALGRIND_PROGRAM valgrind)
find_package(Threads REQUIRED)
foreach(src IN LISTS c_harness_sources)
  get_filename_component(name "${src}" NAME_WE)
  set(target "c_harness_${name}")
  add_executable(${target} "${src}")
  set_target_properties(${target} PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
  target_compile_options(${target} PRIVATE -Wall -Wextra -pedantic)
  if(CORVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/c)
  target_link_libraries(${target} PRIVATE corvane_core m Threads::Threads)
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES LABELS "c_harness" TIMEOUT 300)
  if(VALGRIND_PROGRAM AND CORVANE_SANITIZER STREQUAL "")
    # A forked child whose exec fails would run valgrind's leak check on a copy of the
    # parent that has only one thread left: --child-silent-after-fork keeps it quiet.
    add_test(NAME ${target}_valgrind
      COMMAND ${VALGRIND_PROGRAM} --quiet --child-silent-after-fork=yes --leak-check=full
              --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect
              --error-exitcode=1 $<TARGET_FILE:${target}>)
    set_tests_properties(${target}_valgrind PROPERTIES LABELS "valgrind" TIMEOUT 600)
  endif()
endforeach()

# The boundary helpers are hidden inside the library; their test compiles them itself.
target_sources(ffi_ffi_support_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/ffi_support.cpp)
target_include_directories(ffi_ffi_support_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(ffi_ffi_support_test PRIVATE corvane_support)

# The dispatcher's harness runs the helper program that reports its arguments.
target_compile_definitions(c_harness_ipc_dispatcher PRIVATE
  CORVANE_ARGV_DUMP="$<TARGET_FILE:ipc_argv_dump>")
add_dependencies(c_harness_ipc_dispatcher ipc_argv_dump)

# The device callback under the real-time checker, which sees into the shared library by
# symbol interposition.
target_include_directories(ffi_engine_process_allocation_test PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(ffi_engine_process_allocation_test PRIVATE ${CMAKE_DL_LIBS})

# The export harness reads the MP3 chapter tag back with mutagen through a small script.
target_compile_definitions(c_harness_clip_list_export PRIVATE
  CORVANE_ID3_CHAPTERS_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/tests/data/id3_chapters.py")

# The project harness compares a saved new document with the golden file.
target_compile_definitions(c_harness_project_document PRIVATE
  CORVANE_NEW_PROJECT_FILE="${PROJECT_SOURCE_DIR}/drune/tests/data/new_project.corvane")

# The services test waits for the controller's detached workers with the helper of its tests.
set(drune_tests_dir "${PROJECT_SOURCE_DIR}/drune/tests")
target_include_directories(ffi_services_test PRIVATE ${drune_tests_dir})

# The chapter, slot and source functions in the cases that need the rest of the controller
# reach the controller inside the handle, so this test builds the controller's code too.
target_include_directories(ffi_project_chapters_slots_test PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src ${drune_tests_dir})
target_link_libraries(ffi_project_chapters_slots_test PRIVATE drune)
