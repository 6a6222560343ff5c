#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehavior-
# Sanitizer) and runs each one for a short, bounded and repeatable time:
# a fixed seed, a fixed number of runs (capped in time), the seed corpus of
# fuzz/corpus/<target> copied to a scratch folder so the repository's copy
# is never written. Targets run in parallel, up to one per core.
#
# Prints one line per target (executions, seconds, executions per second)
# and fails when any target finds a crash, a leak, a timeout or an
# out-of-memory; the reproducer is kept under <build>/fuzz-findings/.
#
#   tools/fuzz.sh                 build and run every target
#   tools/fuzz.sh json_check ...  only the named targets
# Environment: LOOMRUN_FUZZ_BUILD_DIR (default build-fuzz, relative to the
# source tree), LOOMRUN_FUZZ_JOBS (parallel targets; default: the cores
# this process may use), LOOMRUN_FUZZ_BUILD_JOBS (parallel compile jobs;
# default the same), LOOMRUN_FUZZ_RUNS_SCALE (multiplies every run count
# and the time cap; default 1).
set -euo pipefail

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${LOOMRUN_FUZZ_BUILD_DIR:-build-fuzz}"
[[ "$build_dir" = /* ]] || build_dir="$source_dir/$build_dir"
cores="$(nproc)"
jobs="${LOOMRUN_FUZZ_JOBS:-$cores}"
build_jobs="${LOOMRUN_FUZZ_BUILD_JOBS:-$cores}"
scale="${LOOMRUN_FUZZ_RUNS_SCALE:-1}"

bash "$source_dir/tools/install-deps.sh" --tests

# name  runs  max_len  dictionary (fuzz/<name>.dict, or -): runs
# calibrated to about 35 seconds each on one core of a busy machine here;
# the time cap below bounds a slower one.
targets=(
  "image_inlining 140000 4096 -"
  "json_string 800000 4096 -"
  "json_check 600000 4096 -"
  "text_lines 30000 4096 -"
  "ignore_entries 150000 4096 -"
  "affix_check 500000 8192 aff"
  "docx_reader 50000 16384 docx"
  "odt_reader 28000 16384 odt"
  "html_reader 4500 8192 html"
  "html_writer 6000 16384 html"
)
seed=20261222
time_cap=60

cxx=""
for candidate in clang++ clang++-14; do
  if command -v "$candidate" >/dev/null; then
    cxx="$candidate"
    break
  fi
done
if [[ -z "$cxx" ]]; then
  echo "fuzz: clang++ not found (Debian: clang-14 libclang-rt-14-dev)" >&2
  exit 1
fi
cc="${cxx/clang++/clang}"

mkdir -p "$build_dir"
build_log="$build_dir/fuzz-build.log"
if [[ ! -f "$build_dir/build.ninja" && ! -f "$build_dir/Makefile" ]]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  if ! CC="$cc" CXX="$cxx" cmake -S "$source_dir" -B "$build_dir" "${generator[@]}" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLOOMRUN_BUILD_TESTS=OFF -DLOOMRUN_BUILD_FUZZERS=ON \
      >"$build_log" 2>&1; then
    tail -30 "$build_log" >&2
    echo "fuzz: configuring $build_dir failed (log: $build_log)" >&2
    exit 1
  fi
fi
# Only the targets: the tool and the engine library do not link in a tree
# whose libraries carry fuzzing instrumentation.
if ! cmake --build "$build_dir" --target loomrun_fuzzers -j "$build_jobs" >"$build_log" 2>&1; then
  grep -E 'error|FAILED' "$build_log" | head -30 >&2
  echo "fuzz: building the fuzz targets failed (log: $build_log)" >&2
  exit 1
fi

selected=()
if (( $# > 0 )); then
  for wanted in "$@"; do
    found=0
    for entry in "${targets[@]}"; do
      [[ "${entry%% *}" == "$wanted" ]] && { selected+=("$entry"); found=1; }
    done
    (( found )) || { echo "fuzz: no target named $wanted" >&2; exit 1; }
  done
else
  selected=("${targets[@]}")
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/loomrun-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
findings="$build_dir/fuzz-findings"
mkdir -p "$findings"

# One target: its own scratch corpus and temporary folder; the log and a
# result line "<name> <status> <executions> <seconds> <exec/s>" in the
# scratch folder.
run_target() {
  local name="$1" runs="$2" max_len="$3" dictionary="$4"
  local work="$scratch/$name"
  local options=()
  [[ "$dictionary" == - ]] || options+=(-dict="$source_dir/fuzz/$dictionary.dict")
  mkdir -p "$work/corpus" "$work/tmp"
  cp -R "$source_dir/fuzz/corpus/$name/." "$work/corpus/"
  chmod -R u+w "$work/corpus"
  local start end status=0
  start="$(date +%s.%N)"
  TMPDIR="$work/tmp" "$build_dir/fuzz/${name}_fuzzer" \
    -seed="$seed" -runs="$(( runs * scale ))" -max_total_time="$(( time_cap * scale ))" \
    -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -print_final_stats=1 -artifact_prefix="$findings/$name-" "${options[@]}" \
    "$work/corpus" >"$work/log" 2>&1 || status=$?
  end="$(date +%s.%N)"
  local executions rate
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log" | tail -1)"
  printf '%s %s %s %s %s\n' "$name" "$status" "${executions:-0}" \
    "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')" "${rate:-0}" >"$work/result"
}

running=0
for entry in "${selected[@]}"; do
  read -r name runs max_len dictionary <<<"$entry"
  run_target "$name" "$runs" "$max_len" "$dictionary" &
  running=$(( running + 1 ))
  if (( running >= jobs )); then
    wait -n || true
    running=$(( running - 1 ))
  fi
done
wait || true

failed=0
printf '%-16s %12s %9s %10s  %s\n' target executions seconds exec/s result
for entry in "${selected[@]}"; do
  name="${entry%% *}"
  work="$scratch/$name"
  if [[ ! -f "$work/result" ]]; then
    printf '%-16s %12s %9s %10s  %s\n' "$name" - - - "did not run"
    failed=1
    continue
  fi
  read -r _ status executions seconds rate <"$work/result"
  outcome=ok
  if [[ "$status" != 0 ]]; then
    outcome="FAILED (status $status)"
    failed=1
  fi
  printf '%-16s %12s %9s %10s  %s\n' "$name" "$executions" "$seconds" "$rate" "$outcome"
  if [[ "$status" != 0 ]]; then
    cp "$work/log" "$findings/$name.log"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|expectation failed|.*runtime error)' "$work/log" | head -5 | sed 's/^/    /'
    reproducer="$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$work/log" | tail -1)"
    echo "    reproducer: ${reproducer:-none written} (log: $findings/$name.log)"
    echo "    replay: $build_dir/fuzz/${name}_fuzzer ${reproducer:-<input>}"
  fi
done
exit "$failed"
