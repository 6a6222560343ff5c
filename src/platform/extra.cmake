# The Hunspell library binds clock() from the executable when the executable
# exports one (process_tuning_posix.cc defines a per-thread one, so that the
# library's time bounds hold per suggestion thread).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  target_link_options(loomrun_core INTERFACE "LINKER:--export-dynamic-symbol=clock")
endif()
