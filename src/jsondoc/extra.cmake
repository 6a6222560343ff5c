# JSON mode needs the bridge script and the document schema compiled in, and RapidJSON's headers
# (header-only, so the Windows cross build uses the same ones).

set(_loomrun_bridge_source "${CMAKE_SOURCE_DIR}/scripts/fromjson.js")
set(_loomrun_bridge_header "${CMAKE_BINARY_DIR}/generated/jsondoc/fromjson_script.h")
add_custom_command(
  OUTPUT "${_loomrun_bridge_header}"
  COMMAND "${CMAKE_COMMAND}" "-DINPUT=${_loomrun_bridge_source}" "-DOUTPUT=${_loomrun_bridge_header}"
          -P "${CMAKE_SOURCE_DIR}/src/jsondoc/embed_script.cmake"
  DEPENDS "${_loomrun_bridge_source}" "${CMAKE_SOURCE_DIR}/src/jsondoc/embed_script.cmake"
  COMMENT "Embedding scripts/fromjson.js"
  VERBATIM)
set(_loomrun_schema_source "${CMAKE_SOURCE_DIR}/docs/document.schema.json")
set(_loomrun_schema_header "${CMAKE_BINARY_DIR}/generated/jsondoc/document_schema.h")
add_custom_command(
  OUTPUT "${_loomrun_schema_header}"
  COMMAND "${CMAKE_COMMAND}" "-DINPUT=${_loomrun_schema_source}" "-DOUTPUT=${_loomrun_schema_header}"
          -DVARIABLE=kDocumentSchemaBytes -P "${CMAKE_SOURCE_DIR}/src/jsondoc/embed_script.cmake"
  DEPENDS "${_loomrun_schema_source}" "${CMAKE_SOURCE_DIR}/src/jsondoc/embed_script.cmake"
  COMMENT "Embedding docs/document.schema.json"
  VERBATIM)
target_sources(loomrun_core PRIVATE "${_loomrun_bridge_header}" "${_loomrun_schema_header}")

if(CMAKE_CROSSCOMPILING)
  # Only RapidJSON's own folder is copied beside the generated code: putting
  # the build machine's whole include directory on the path would shadow
  # the cross compiler's system headers.
  find_path(LOOMRUN_RAPIDJSON_INCLUDE_DIR rapidjson/reader.h
            PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH)
  if(NOT LOOMRUN_RAPIDJSON_INCLUDE_DIR)
    message(FATAL_ERROR "RapidJSON headers not found (Debian: rapidjson-dev)")
  endif()
  file(COPY "${LOOMRUN_RAPIDJSON_INCLUDE_DIR}/rapidjson" DESTINATION "${CMAKE_BINARY_DIR}/generated")
else()
  find_path(LOOMRUN_RAPIDJSON_INCLUDE_DIR rapidjson/reader.h)
  if(NOT LOOMRUN_RAPIDJSON_INCLUDE_DIR)
    message(FATAL_ERROR "RapidJSON headers not found (Debian: rapidjson-dev)")
  endif()
  target_include_directories(loomrun_core SYSTEM PRIVATE "${LOOMRUN_RAPIDJSON_INCLUDE_DIR}")
endif()

# GCC 12 sees std::function inside <regex> as maybe uninitialized at -O1 (the
# sanitizer build), a false positive in the library's own code; the schema
# check compiles the schema's patterns with it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties("${CMAKE_SOURCE_DIR}/src/jsondoc/schema_check.cc"
    PROPERTIES COMPILE_OPTIONS "-Wno-maybe-uninitialized")
endif()
