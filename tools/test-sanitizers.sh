#!/usr/bin/env bash
# Builds the whole project (tool, suite, unit and end-to-end tests) with
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer and runs
# every test under them.
#
# The options are exported, so every process a test starts (loomrun,
# morphex, the engine library inside loomrun, the test helpers) stops at its
# first finding with exit status 86, which no test takes for one of the
# tool's own statuses. Reports are written to files in the build directory,
# one per process, and any report fails the run after ctest, so a finding in
# a process whose status a test does not look at still counts.
#
# Environment: LOOMRUN_SANITIZE_BUILD_DIR (default build-sanitize),
# LOOMRUN_SANITIZE_JOBS (default: the cores this process may use).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${LOOMRUN_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
jobs="${LOOMRUN_SANITIZE_JOBS:-$(nproc)}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"
reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"

common="halt_on_error=1:exitcode=86:log_path=$reports/report"
# The leak check does not follow the dynamic thread-local storage of
# libraries loaded at run time (intercept_tls_get_addr=0): GCC 12's runtime
# misreads such a block under this glibc and its leak-check thread dies of
# SIGSEGV at the exit of a spell check that loaded Hunspell.
# The script engine's collector finds the values a native frame holds by
# scanning the machine stack, so frames must stay on it: no fake stacks
# for use-after-return detection (detect_stack_use_after_return=0).
export ASAN_OPTIONS="$common:detect_leaks=1:intercept_tls_get_addr=0:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$root/tools/sanitizer/leaks.supp:print_suppressions=0"
export UBSAN_OPTIONS="$common:print_stacktrace=1"

bash tools/install-deps.sh --tests
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DLOOMRUN_SANITIZE=ON -DLOOMRUN_WERROR=ON
cmake --build "$build" --parallel "$jobs"
status=0
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900 || status=$?

shopt -s nullglob
# An empty report holds no finding: the leak checker's helper process opens
# its report file first, and a test that kills a run at random (SIGKILL) can
# end it between that and the first line. Such files are named, not counted.
found=()
for report in "$reports"/report.*; do
  if [[ -s "$report" ]]; then
    found+=("$report")
  else
    echo "empty sanitizer report, left out: $report" >&2
  fi
done
if (( ${#found[@]} > 0 )); then
  echo "sanitizer reports (${#found[@]}):" >&2
  for report in "${found[@]}"; do
    echo "---- $report" >&2
    cat "$report" >&2
  done
  status=1
fi
exit "$status"
