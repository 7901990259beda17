#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ and runs each one for a bounded
# time, starting from the committed seed corpus and regression inputs.
#
#   NUV_FUZZ_SECONDS   seconds per target (default 60)
#   NUV_FUZZ_JOBS      parallel fuzzing processes per target (default 1)
#
# Findings are written to build-fuzz/findings/; any finding fails the run.
# Copy a fixed finding into fuzz/regressions/ so the normal tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${NUV_FUZZ_SECONDS:-60}"
jobs="${NUV_FUZZ_JOBS:-1}"
build=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNUV_BUILD_FUZZERS=ON -DNUV_BUILD_TESTS=OFF -DNUV_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target nuv_fuzz_pipeline nuv_fuzz_roundtrip

mkdir -p "$build/findings"
status=0
for target in pipeline roundtrip; do
  # The working corpus grows during the run; the committed seeds stay as
  # they are.
  work="$build/corpus-$target"
  mkdir -p "$work"
  echo "fuzzing $target for ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$build/fuzz/nuv_fuzz_$target" "$work" fuzz/corpus fuzz/regressions \
      -seed="${NUV_FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -max_len=8192 \
      -jobs="$jobs" -workers="$jobs" -print_final_stats=1 \
      -artifact_prefix="$build/findings/$target-" 2>"$build/fuzz-$target.log"; then
    status=1
    echo "fuzz target $target found a problem:" >&2
    tail -n 60 "$build/fuzz-$target.log" >&2
  else
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$build/fuzz-$target.log" || true
  fi
done
exit $status
