#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every fuzz target of a fuzz build (see tests/fuzz/CMakeLists.txt) for the given number of
# seconds each, starting from its seed corpus in tests/fuzz/corpus/<rule>, and reports how many
# inputs each one ran. A target that breaks one of its properties, crashes, leaks or stalls fails
# the run; the input that did it is kept under <build>/fuzz-run/artifacts.
#
# Usage: scripts/run-fuzzers.sh BUILD_DIR SECONDS [JOBS]
# JOBS targets run side by side (default 1). What a run finds beyond the seeds is kept in
# <build>/fuzz-run/corpus, so later runs start from it; the seed folders are only read.
set -euo pipefail

build=$(cd "$1" && pwd)
seconds=$2
jobs=${3:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
work="$build/fuzz-run"
mkdir -p "$work/corpus" "$work/artifacts"
mapfile -t targets <"$build/fuzz/targets.txt"

run_one() {
  local target=$1 rule=${1%_fuzz}
  local seeds="$root/tests/fuzz/corpus/$rule" corpus="$work/corpus/$rule" log="$work/$rule.log"
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$work/artifacts/$rule-")
  [[ -f "$root/tests/fuzz/$rule.dict" ]] && options+=(-dict="$root/tests/fuzz/$rule.dict")
  mkdir -p "$corpus"
  # Scratch space for targets that work on files, in memory where the machine has /dev/shm.
  local scratch
  scratch=$(mktemp -d "$([[ -d /dev/shm ]] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/tarnu-fuzz-XXXXXX")
  local status=passed
  TARNU_FUZZ_SCRATCH=$scratch "$build/fuzz/$target" "${options[@]}" "$corpus" "$seeds" \
    >"$log" 2>&1 || status=failed
  rm -rf "$scratch"
  local executions coverage
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  coverage=$(grep -o 'DONE *cov: [0-9]* ft: [0-9]* corp: [0-9]*' "$log" | tail -1 |
    sed 's/DONE *//' || true)
  printf '%-20s %-6s %12s executions in %ss  %s\n' "$rule" "$status" "${executions:-?}" \
    "$seconds" "$coverage" >"$work/$rule.result"
  if [[ $status == failed ]]; then
    {
      echo "---- $rule: $log"
      grep -E 'property broken|ERROR|runtime error|SUMMARY|Test unit written|Base64' "$log" || true
      tail -n 40 "$log"
    } >>"$work/$rule.result"
  fi
}

rm -f "$work"/*.result
running=0
for target in "${targets[@]}"; do
  [[ -n "$target" ]] || continue
  run_one "$target" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

passed=0 failed=0
for target in "${targets[@]}"; do
  [[ -n "$target" ]] || continue
  result="$work/${target%_fuzz}.result"
  if [[ -f "$result" ]]; then cat "$result"; fi
  if [[ -f "$result" ]] && head -1 "$result" | grep -q ' passed '; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
