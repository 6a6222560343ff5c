# AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer for
# every target: the tool, its unit tests, the suite's libraries, the engine
# library, the converter and the test helper programs. Included before any
# target is defined, so the directory-wide options reach them all. Any
# finding stops the program (no recovery), so a test that triggers one fails.
if(MSVC OR WIN32)
  message(FATAL_ERROR "LOOMRUN_SANITIZE is for the native GCC or Clang build")
endif()

set(LOOMRUN_SANITIZER_FLAGS
  -fsanitize=address,undefined
  -fno-sanitize-recover=all
  -fno-omit-frame-pointer)
add_compile_options(${LOOMRUN_SANITIZER_FLAGS})
add_link_options(-fsanitize=address,undefined)
