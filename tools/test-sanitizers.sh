#!/usr/bin/env bash
# Builds the whole project (tool, suite, unit and end-to-end tests) with
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer and runs
# every test under them. The options are exported, so every process a test
# starts (loomrun, morphex, the engine library inside loomrun) reports a
# finding and exits with a failure status.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${LOOMRUN_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
jobs="${LOOMRUN_SANITIZE_JOBS:-$(nproc)}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:detect_invalid_pointer_pairs=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DLOOMRUN_SANITIZE=ON -DLOOMRUN_WERROR=ON
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900
