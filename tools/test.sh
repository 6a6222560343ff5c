#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds loomrun with its stand-in suite,
# and runs every test: the Windows build under Wine first (skip it with
# LOOMRUN_SKIP_WINDOWS=1), then the native unit and end-to-end tests, the
# same tests under the sanitizers (LOOMRUN_SKIP_SANITIZERS=1 skips them),
# and a bounded run of every fuzz target (LOOMRUN_SKIP_FUZZ=1 skips it).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${LOOMRUN_BUILD_DIR:-$root/build}"

if [[ "${LOOMRUN_SKIP_WINDOWS:-0}" != 1 ]]; then
  LOOMRUN_WINDOWS=1 bash tools/install-deps.sh --tests
  bash tools/test-windows.sh
else
  bash tools/install-deps.sh --tests
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLOOMRUN_WERROR=ON
cmake --build "$build" --parallel
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600

if [[ "${LOOMRUN_SKIP_SANITIZERS:-0}" != 1 ]]; then
  bash tools/test-sanitizers.sh
fi
if [[ "${LOOMRUN_SKIP_FUZZ:-0}" != 1 ]]; then
  bash tools/fuzz.sh
fi
