# Writes the language catalogues (every i18n/*.json) as a C++ source: one byte array per file and
# the table core/catalogue_files.h declares, named by the file's tag ("zh-CN" for zh-CN.json).
# Run with cmake -P by tovika_catalogue_source (cmake/catalogues.cmake):
#
#   cmake -DDIR=<i18n folder> -DOUTPUT=<catalogues.cpp> -P embed_catalogues.cmake
#
# The output is rewritten only when it changes, so an unchanged catalogue compiles nothing again.
foreach(var DIR OUTPUT)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "embed_catalogues.cmake: ${var} is not set")
  endif()
endforeach()

file(GLOB files "${DIR}/*.json")
list(SORT files)
if(NOT EXISTS "${DIR}/en.json")
  message(FATAL_ERROR "embed_catalogues.cmake: ${DIR}/en.json, the fallback catalogue, is missing")
endif()

set(arrays "")
set(table "")
set(i 0)
foreach(f ${files})
  get_filename_component(tag "${f}" NAME_WLE)
  if(NOT tag MATCHES "^[A-Za-z0-9]+(-[A-Za-z0-9]+)*$")
    message(FATAL_ERROR "embed_catalogues.cmake: ${f}: the file's name is not a language tag")
  endif()
  file(READ "${f}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # Eight bytes a line.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],))" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "const unsigned char k${i}[] = {\n    ${bytes}0};\n")
  string(APPEND table "    {\"${tag}\", reinterpret_cast<const char*>(k${i}), ${size}},\n")
  math(EXPR i "${i} + 1")
endforeach()

set(content "// Generated from the i18n/*.json files by cmake/embed_catalogues.cmake; do not edit.
#include \"core/catalogue_files.h\"

namespace tovika {
namespace {
${arrays}}  // namespace

const CatalogueFile kCatalogueFiles[] = {
${table}};
const std::size_t kCatalogueFileCount = ${i};

}  // namespace tovika
")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
