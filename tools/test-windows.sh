#!/usr/bin/env bash
# Cross-builds loomrun.exe and the unit-test binary for 64-bit Windows with
# MinGW-w64, then runs the unit tests and the end-to-end tests of
# tests/wine/ under Wine, in a scratch Wine prefix. Exits non-zero when the
# build or any test fails. Needs no display; works as root.
#
#   LOOMRUN_WINDOWS_BUILD_DIR  build folder (default: build-windows)
#   LOOMRUN_WINDOWS_BUILD_TYPE CMake build type (default: Release)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${LOOMRUN_WINDOWS_BUILD_DIR:-$root/build-windows}"
build_type="${LOOMRUN_WINDOWS_BUILD_TYPE:-Release}"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
prefix="$build/cross-prefix"
started=$SECONDS

LOOMRUN_WINDOWS=1 bash tools/install-deps.sh --tests

# GoogleTest built from Debian's sources, found by the cross build through
# the toolchain's LOOMRUN_CROSS_PREFIX (the host's /usr/include stays off
# the include path; src/jsondoc copies RapidJSON's headers on its own).
if [[ ! -f "$prefix/lib/libgtest.a" ]]; then
  echo "== building GoogleTest for Windows" >&2
  cmake -S /usr/src/googletest -B "$build/googletest" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$build/googletest" --parallel >/dev/null
  cmake --install "$build/googletest" >/dev/null
fi

echo "== cross-building loomrun.exe and loomrun_tests.exe" >&2
# -O2 for Release: at -O3, GCC 12 warns falsely (-Wrestrict) inside
# libstdc++'s string concatenation, which -Werror would turn into failures.
cmake -S "$root" -B "$build/loomrun" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE="$build_type" \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DLOOMRUN_CROSS_PREFIX="$prefix" -DLOOMRUN_BUILD_SUITE=OFF -DLOOMRUN_WERROR=ON >/dev/null
cmake --build "$build/loomrun" --parallel

echo "== cross-building the Wine test doubles" >&2
cmake -S "$root/tests/wine" -B "$build/doubles" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/doubles" --parallel

# A fresh prefix for every run. The first wine call starts Wine's own
# services, which keep the standard streams they inherit: start them here
# with /dev/null, under a persistent server that later calls reuse.
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
if [[ -d "$WINEPREFIX" ]]; then
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
fi
echo "== preparing the Wine prefix" >&2
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w </dev/null >/dev/null 2>&1 || true
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
# No crash debugger: a program that crashes ends with a failure status
# instead of waiting in winedbg (which would report success).
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
  /v Debugger /t REG_SZ /d '' /f </dev/null >/dev/null 2>&1

status=0
echo "== unit tests under Wine" >&2
# Passing needs both a zero status and the report that only a run that got
# to its end writes.
report="$build/unit-tests.xml"
rm -f "$report"
if ! wine "$build/loomrun/tests/loomrun_tests.exe" --gtest_brief=1 \
       --gtest_output="xml:$(winepath -w "$report")" </dev/null ||
   [[ ! -f "$report" ]]; then
  echo "unit tests failed" >&2
  status=1
fi

echo "== end-to-end tests under Wine" >&2
if ! LOOMRUN_WINDOWS_BIN_DIR="$build/loomrun/bin" LOOMRUN_WINDOWS_DOUBLES_DIR="$build/doubles" \
     LOOMRUN_SOURCE_DIR="$root" \
     /usr/bin/python3 -m unittest discover -s "$root/tests/wine" -p 'test_*.py' -t "$root/tests/wine" </dev/null; then
  echo "end-to-end tests under Wine failed" >&2
  status=1
fi

echo "== Windows build and tests took $((SECONDS - started)) s" >&2
exit "$status"
