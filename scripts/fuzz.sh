#!/usr/bin/env bash
# Coverage-guided fuzzing of every target in fuzz/, or of the targets named:
#   scripts/fuzz.sh [seconds per target] [target...]
# Builds with clang, libFuzzer and the address and undefined-behaviour
# sanitizers in build-fuzz/, then runs the targets (FUZZ_PARALLEL at a time,
# default 4) from their seed corpus. New inputs stay in build-fuzz/corpus/;
# an input that faults is saved in fuzz/crashes/<target>/ so that the test
# suite replays it from then on. Exits non-zero when a target faulted.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
parallel=${FUZZ_PARALLEL:-4}

# Only fuzzing needs these; the build and the tests do not.
packages=(clang-19 libclang-rt-19-dev)
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

echo "== fuzz build (build-fuzz) =="
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-19 >/dev/null
cmake --build build-fuzz -j "$parallel"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(find fuzz -maxdepth 1 -name '*_fuzz.cpp' -printf '%f\n' | sed 's/_fuzz\.cpp$//' | sort)
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
if [ -n "$symbolizer" ]; then export ASAN_SYMBOLIZER_PATH=$symbolizer; fi
mkdir -p build-fuzz/logs

run_target() {
  local target=$1
  local corpus=build-fuzz/corpus/$target crashes=fuzz/crashes/$target
  mkdir -p "$corpus" "$crashes"
  local started=$SECONDS status=0
  "build-fuzz/fuzz_$target" "$corpus" "fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$crashes/" >"build-fuzz/logs/$target.log" 2>&1 || status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/logs/$target.log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    printf '%-20s %12s runs %6ss  no fault\n' "$target" "${runs:-?}" "$((SECONDS - started))"
  else
    printf '%-20s %12s runs %6ss  FAULT (exit %s), see build-fuzz/logs/%s.log\n' \
      "$target" "${runs:-?}" "$((SECONDS - started))" "$status" "$target"
  fi
  rmdir "$crashes" 2>/dev/null || true
  return "$status"
}

echo "== fuzzing ${#targets[@]} targets, ${seconds}s each, $parallel at a time =="
failed=0
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
