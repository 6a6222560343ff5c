# Cross-compiling loomrun.exe for 64-bit Windows with MinGW-w64 on Debian.
# The posix-thread variants of the compilers are used so that std::thread
# and std::mutex work; the top-level CMakeLists.txt links libgcc and
# libstdc++ statically so the .exe needs nothing but Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LOOMRUN_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LOOMRUN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LOOMRUN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LOOMRUN_MINGW_TRIPLET}-windres)

# Libraries and headers only from the MinGW sysroot and from
# LOOMRUN_CROSS_PREFIX, a prefix of cross-built extras (GoogleTest), so that
# the host's /usr/include never reaches the compiler; programs (python3,
# wine) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${LOOMRUN_MINGW_TRIPLET})
if(LOOMRUN_CROSS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${LOOMRUN_CROSS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables cannot run on the build machine: list GoogleTest cases
# when CTest runs (under wine), not after linking.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
find_program(LOOMRUN_WINE wine)
if(LOOMRUN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LOOMRUN_WINE})
endif()

# Every executable of the cross build (the unit-test binary and the test
# doubles too) runs on a bare Windows: the MinGW runtime goes inside.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
