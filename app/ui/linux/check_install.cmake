# Installs the build tree into a fresh temporary prefix and checks the program's layout there:
# the program with the scanner, the core library and the licences page beside it, the command
# in bin/ leading to it, the desktop file (which desktop-file-validate accepts), the MIME type
# of project files and the 256 x 256 icon; the installed program finds its libraries.
#
#   cmake -DBUILD=<build tree> -DPREFIX=<empty folder> -P check_install.cmake

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(failures "")
foreach(executable lib/corvane/corvane lib/corvane/CorvanePluginScanner)
  if(NOT EXISTS "${PREFIX}/${executable}" OR IS_DIRECTORY "${PREFIX}/${executable}")
    list(APPEND failures "missing ${executable}")
  else()
    file(READ "${PREFIX}/${executable}" magic LIMIT 4 HEX)
    execute_process(COMMAND test -x "${PREFIX}/${executable}" RESULT_VARIABLE not_executable)
    if(NOT magic STREQUAL "7f454c46" OR NOT not_executable EQUAL 0)
      list(APPEND failures "${executable} is not an executable program")
    endif()
  endif()
endforeach()
foreach(file lib/corvane/libcorvane_core.so "lib/corvane/Open Source Licenses.html"
    share/applications/corvane.desktop share/mime/packages/corvane.xml share/icons/hicolor/256x256/apps/corvane.png
    share/corvane/licenses/Apache-2.0.txt)
  if(NOT EXISTS "${PREFIX}/${file}")
    list(APPEND failures "missing ${file}")
  endif()
endforeach()

if(NOT IS_SYMLINK "${PREFIX}/bin/corvane")
  list(APPEND failures "bin/corvane is not a link")
else()
  file(REAL_PATH "${PREFIX}/bin/corvane" target)
  file(REAL_PATH "${PREFIX}/lib/corvane/corvane" program)
  if(NOT target STREQUAL program)
    list(APPEND failures "bin/corvane leads to ${target}")
  endif()
endif()

execute_process(COMMAND desktop-file-validate "${PREFIX}/share/applications/corvane.desktop"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
  list(APPEND failures "desktop-file-validate: ${output}")
endif()

file(READ "${PREFIX}/share/icons/hicolor/256x256/apps/corvane.png" header LIMIT 24 HEX)
string(SUBSTRING "${header}" 32 16 size)
if(NOT size STREQUAL "0000010000000100")
  list(APPEND failures "the icon is not 256 x 256 (IHDR size ${size})")
endif()

file(READ "${PREFIX}/lib/corvane/Open Source Licenses.html" page)
foreach(name "Qt 6" "JUCE 7" "LAME" "libmpg123" "libcurl" "OpenSSL" "Roboto" "Roboto Mono"
    "Apache License" "SIL OPEN FONT LICENSE" "GNU GENERAL PUBLIC LICENSE")
  string(FIND "${page}" "${name}" at)
  if(at EQUAL -1)
    list(APPEND failures "the licences page does not name ${name}")
  endif()
endforeach()

# The installed program and scanner find every library they link (the core beside them).
foreach(executable lib/corvane/corvane lib/corvane/CorvanePluginScanner)
  execute_process(COMMAND ldd "${PREFIX}/${executable}" OUTPUT_VARIABLE libraries ERROR_VARIABLE libraries)
  if(libraries MATCHES "not found")
    list(APPEND failures "${executable} misses libraries:\n${libraries}")
  endif()
  if(executable MATCHES "corvane$" AND NOT libraries MATCHES "${PREFIX}/lib/corvane/libcorvane_core.so")
    list(APPEND failures "${executable} does not load the core beside it:\n${libraries}")
  endif()
endforeach()

if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "the installed layout under ${PREFIX} is complete")
file(REMOVE_RECURSE "${PREFIX}")
