# AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer for
# every target: the tool, its unit tests, the suite's libraries, the engine
# library, the converter and the test helper programs. Included before any
# target is defined, so the directory-wide options reach them all. Any
# finding stops the program (no recovery), so a test that triggers one fails.
if(MSVC OR WIN32)
  message(FATAL_ERROR "LOOMRUN_SANITIZE is for the native GCC or Clang build")
endif()

# GCC leaves the conversion of an out-of-range floating-point value to an
# integer (undefined, and easy to reach with sizes read from documents) out
# of "undefined"; it is asked for by name.
set(LOOMRUN_SANITIZERS address,undefined,float-cast-overflow)
add_compile_options(-fsanitize=${LOOMRUN_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=${LOOMRUN_SANITIZERS})
