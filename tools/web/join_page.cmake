# join_page.cmake -- cmake -DOUT=FILE -DPARTS="a.js;b.js;..." -P join_page.cmake
# The page's script as one file for emscripten's --pre-js: the parts in
# web/page/ in the order of their names, inside one function, so that they
# share its names and nothing leaks into the program's own scope. Each part
# puts what the program and the tests reach into `page`, which becomes the
# global `introPage`. A new part is a new file there; its number places it.
set(text "// intro's page script, joined at build time from web/page/*.js in the order\n")
string(APPEND text "// of their names (tools/web/join_page.cmake).\n")
string(APPEND text "var introPage = (function () {\n'use strict';\nconst page = {};\n")
foreach(part IN LISTS PARTS)
  get_filename_component(name ${part} NAME)
  file(READ ${part} body)
  string(APPEND text "\n// ---- web/page/${name} ----\n${body}")
endforeach()
string(APPEND text "\nreturn page;\n})();\n")
file(WRITE ${OUT}.new "${text}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
