# Writes INPUT (a UTF-8 script) into OUTPUT as a C++ character array:
# a first line "//# sourceURL=<file name>" names the script in the engine's
# error messages with the file's own line numbers, CR LF line ends become
# LF, a final line feed is added when missing, and the terminating NUL is
# not part of the text. With -DVARIABLE=<name> the array takes that name and
# the text gets no first line (a data file such as a JSON schema).
get_filename_component(_name "${INPUT}" NAME)
if(DEFINED VARIABLE)
  set(_variable "${VARIABLE}")
  set(_first_line "")
else()
  set(_variable "kFromJsonScriptBytes")
  set(_first_line "//# sourceURL=${_name}\n")
endif()
string(TOUPPER "${_variable}" _guard)
file(READ "${INPUT}" _hex HEX)
if(_first_line)
  string(HEX "${_first_line}" _name_hex)
  string(PREPEND _hex "${_name_hex}")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _bytes "${_hex}")
string(REPLACE "'\\x0d','\\x0a'," "'\\x0a'," _bytes "${_bytes}")
if(NOT _bytes MATCHES "'\\\\x0a',$")
  string(APPEND _bytes "'\\x0a',")
endif()
# One line per 64 bytes or so keeps the header readable in an editor.
string(REGEX REPLACE "(('[^']+',){64})" "\\1\n  " _bytes "${_bytes}")
set(_text "// Generated at build time from ${_name}; do not edit.
#ifndef LOOMRUN_GENERATED_${_guard}_H_
#define LOOMRUN_GENERATED_${_guard}_H_

namespace loomrun {

inline constexpr char ${_variable}[] = {
  ${_bytes}'\\0'};

}  // namespace loomrun

#endif  // LOOMRUN_GENERATED_${_guard}_H_
")
# Rewritten only when it changes, so that an untouched script rebuilds nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" _old)
  if(_old STREQUAL _text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${_text}")
