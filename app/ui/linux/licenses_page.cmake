# Writes the page "Open Source Licenses.html" that sits beside the program: what the program
# links or ships, each with its licence's name and either the licence's text (what is compiled
# into the program or shipped with it) or the path of the Debian copyright file of the library
# it loads from the system.
#
#   cmake -DOUTPUT=<page> -DAPACHE=<Apache-2.0 text> -DGPL3=<GPL-3 text> -DOFL=<OFL text> -P licenses_page.cmake

foreach(variable OUTPUT APACHE GPL3 OFL)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "licenses_page.cmake needs -D${variable}=...")
  endif()
endforeach()

function(escaped_text path result)
  file(READ "${path}" text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

escaped_text("${APACHE}" apache_text)
escaped_text("${GPL3}" gpl3_text)
escaped_text("${OFL}" ofl_text)

set(page "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<title>Corvane: Open Source Licenses</title>
<style>
body { font-family: sans-serif; max-width: 60em; margin: 2em auto; line-height: 1.4; }
pre { white-space: pre-wrap; background: #f4f4f4; padding: 1em; font-size: 0.85em; }
td, th { text-align: left; padding: 0.2em 1em 0.2em 0; vertical-align: top; }
</style>
</head>
<body>
<h1>Open Source Licenses</h1>
<p>Corvane is built with the following open source software.</p>

<h2>Libraries of the system</h2>
<p>These libraries are loaded from the system. Each one's copyright and licence texts are in the
file named beside it.</p>
<table>
<tr><th>Software</th><th>Licence</th><th>Copyright file</th></tr>
<tr><td>Qt 6</td><td>GNU Lesser General Public License, version 3</td><td>/usr/share/doc/libqt6core6/copyright</td></tr>
<tr><td>LAME</td><td>GNU Library General Public License, version 2</td><td>/usr/share/doc/libmp3lame0/copyright</td></tr>
<tr><td>libmpg123</td><td>GNU Lesser General Public License, version 2.1</td><td>/usr/share/doc/libmpg123-0/copyright</td></tr>
<tr><td>libcurl</td><td>curl licence (MIT/X derivative)</td><td>/usr/share/doc/libcurl4/copyright</td></tr>
<tr><td>OpenSSL</td><td>Apache License, version 2.0</td><td>/usr/share/doc/libssl3/copyright</td></tr>
</table>

<h2>JUCE 7</h2>
<p>Compiled into the program. Copyright Raw Material Software Ltd. Licence: GNU General Public
License, version 3 (Debian's copyright file: /usr/share/doc/juce-modules-source/copyright).</p>
<pre>${gpl3_text}</pre>

<h2>Roboto</h2>
<p>Shipped with the program. Copyright Google Inc. Licence: Apache License, version 2.0.</p>
<pre>${apache_text}</pre>

<h2>Roboto Mono</h2>
<p>Shipped with the program. Copyright The Roboto Mono Project Authors. Licence: SIL Open Font
License, version 1.1.</p>
<pre>${ofl_text}</pre>
</body>
</html>
")
file(WRITE "${OUTPUT}" "${page}")
