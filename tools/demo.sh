#!/usr/bin/env bash
# Sets up a fresh Debian machine with what building and running need (no
# test tools), builds loomrun with its stand-in suite (no tests), and
# generates out/report.docx from examples/report.json.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${LOOMRUN_BUILD_DIR:-$root/build}"

bash tools/install-deps.sh
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLOOMRUN_WERROR=OFF \
  -DLOOMRUN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel
mkdir -p "$root/out"
"$build/bin/loomrun" -i "$root/examples/report.json" -o "$root/out/report.docx"
echo "written: $root/out/report.docx"
