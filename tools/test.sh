#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds loomrun with its stand-in suite,
# and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${LOOMRUN_BUILD_DIR:-$root/build}"

bash tools/install-deps.sh
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLOOMRUN_WERROR=ON
cmake --build "$build" --parallel
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600
