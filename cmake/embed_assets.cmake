# Compresses every file of the page build with Brotli into a C++ table (run at build time with cmake -P).
# Inputs: DIST (the page build folder), OUTPUT (the .cpp to write), BROTLI (the brotli program).
file(GLOB_RECURSE files RELATIVE "${DIST}" "${DIST}/*")
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "no page assets in ${DIST}: build the page first (make page)")
endif()
set(arrays "")
set(entries "")
set(index 0)
foreach(relative IN LISTS files)
  set(source "${DIST}/${relative}")
  set(compressed "${OUTPUT}.${index}.br")
  execute_process(COMMAND "${BROTLI}" --best --force --output=${compressed} ${source} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "brotli failed on ${source}")
  endif()
  file(SIZE "${source}" size)
  file(SIZE "${compressed}" compressed_size)
  file(READ "${compressed}" hex HEX)
  file(REMOVE "${compressed}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  if(relative MATCHES "\\.html$")
    set(mime "text/html")
  elseif(relative MATCHES "\\.js$")
    set(mime "text/javascript")
  elseif(relative MATCHES "\\.css$")
    set(mime "text/css")
  elseif(relative MATCHES "\\.svg$")
    set(mime "image/svg+xml")
  else()
    set(mime "application/octet-stream")
  endif()
  string(APPEND arrays "const unsigned char asset_${index}[] = {${bytes}};\n")
  string(APPEND entries "    {\"/${relative}\", \"${mime}\", asset_${index}, ${compressed_size}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Generated from the page build; do not edit.
#include \"assets.hpp\"

namespace velarin {
namespace {
${arrays}
const EmbeddedAsset table[] = {
${entries}};
}  // namespace

std::span<const EmbeddedAsset> embedded_assets() { return table; }

}  // namespace velarin
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
