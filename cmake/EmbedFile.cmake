# Files compiled into a target as bytes, made again from the file whenever it changes, so no
# generated array is kept in the sources.
#
#   zade_embed_file(<target> <file> <symbol>)
#
# gives the target `const unsigned char zade::<symbol>[]` and `const std::size_t
# zade::<symbol>Len`; code that uses them declares them extern. Run with cmake -P (IN, OUT,
# SYMBOL), this same file writes that source.

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${IN}" hex HEX)
  string(LENGTH "${hex}" digits)
  if(digits EQUAL 0)
    message(FATAL_ERROR "${IN} is empty: there is nothing to embed")
  endif()
  set(rows "")
  math(EXPR last "${digits} - 1")
  foreach(at RANGE 0 ${last} 32)
    string(SUBSTRING "${hex}" ${at} 32 row)
    string(REGEX REPLACE "(..)" "0x\\1, " row "${row}")
    string(STRIP "${row}" row)
    string(APPEND rows "    ${row}\n")
  endforeach()
  file(WRITE "${OUT}"
    "// Made at build time from ${IN} by cmake/EmbedFile.cmake; not kept in the sources.\n"
    "#include <cstddef>\n\n"
    "namespace zade {\n\n"
    "extern const unsigned char ${SYMBOL}[];\n"
    "extern const std::size_t ${SYMBOL}Len;\n\n"
    "const unsigned char ${SYMBOL}[] = {\n${rows}};\n"
    "const std::size_t ${SYMBOL}Len = sizeof ${SYMBOL};\n\n"
    "}  // namespace zade\n")
  return()
endif()

function(zade_embed_file target file symbol)
  get_filename_component(input "${file}" ABSOLUTE)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -DIN=${input} -DOUT=${output} -DSYMBOL=${symbol} -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    DEPENDS "${input}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
