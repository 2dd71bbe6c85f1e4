# Writes a header holding the text of one file as a string constant, so that
# the page's stylesheet and scripts live in .css and .js files of their own.
# Run at build time: -DIN=<file> -DOUT=<header> -DNAME=<constant> -DNAMESPACE=<namespace>.
file(READ ${IN} text)
set(delimiter "EMBED")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} contains the raw string's closing sequence )${delimiter}\"")
endif()
file(WRITE ${OUT}.tmp "#pragma once\n// Generated from ${IN}. Do not edit.\n#include <string_view>\nnamespace ${NAMESPACE} {\ninline constexpr std::string_view ${NAME} = R\"${delimiter}(${text})${delimiter}\";\n}\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
