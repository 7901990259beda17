#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ and runs each one for a bounded
# time, starting from the committed seed corpus, the regression inputs and
# seeds drawn from the conformance sets.
#
#   NUV_FUZZ_SECONDS   seconds per target (default 60)
#   NUV_FUZZ_JOBS      parallel fuzzing processes per target (default 1)
#   NUV_FUZZ_SEED      the fuzzing engine's random seed (default 1, so that a run
#                      can be repeated)
#   NUV_WERROR         ON: compiler warnings are errors (CI)
#   NUV_FUZZ_TARGETS   the targets to run (default "pipeline roundtrip printer")
#   NUV_FUZZ_BENCH_SEEDS  1: seed from the benchmark corpus too (default 0)
#   NUV_FUZZ_ARGS      more arguments for the fuzzing engine, e.g.
#                      "-fork=1 -ignore_crashes=1" to go on past a finding
#
# Findings are written to build-fuzz/findings/; any finding fails the run.
# Copy a fixed finding into fuzz/regressions/ so the normal tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${NUV_FUZZ_SECONDS:-60}"
jobs="${NUV_FUZZ_JOBS:-1}"
build=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNUV_BUILD_FUZZERS=ON -DNUV_BUILD_TESTS=OFF -DNUV_BUILD_BENCH=OFF \
  -DNUV_WERROR="${NUV_WERROR:-OFF}" >/dev/null
cmake --build "$build" --target nuv_fuzz_pipeline nuv_fuzz_roundtrip nuv_fuzz_printer

# Seeds drawn from the conformance sets: the TypeScript and JSX fixtures and,
# when test262 is present, every 16th language test of at most 6 KB. Each
# file gets the first byte that selects its language (see fuzz/input.h).
# The lowering seeds follow below.
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"
add_seed() {  # selector byte (octal), file
  local name
  name=$(printf '%s' "$2" | sha1sum | cut -c1-16)
  { printf "\\$1"; cat "$2"; } >"$seeds/$name"
}
for f in $(find test/conformance/typescript test/conformance/jsx -type f | sort); do
  case "$f" in
    *.tsx) add_seed 005 "$f" ;;
    *.jsx) add_seed 003 "$f" ;;
    *.d.ts) add_seed 006 "$f" ;;
    *.ts) add_seed 004 "$f" ;;
  esac
done
test262="${NUV_TEST262_DIR:-../shared/test262}"
if [ -d "$test262/test/language" ]; then
  i=0
  while IFS= read -r f; do
    i=$((i + 1))
    [ $((i % 16)) -eq 0 ] || continue
    [ "$(stat -c %s "$f")" -le 6144 ] || continue
    if grep -q "flags:.*module" "$f"; then add_seed 001 "$f"; else add_seed 000 "$f"; fi
  done < <(find "$test262/test/language" -name '*.js' ! -name '*_FIXTURE.js' | LC_ALL=C sort)
fi
# With NUV_FUZZ_BENCH_SEEDS=1, the benchmark's real-world sources as well
# (bench/fetch_corpus.sh): every file of at most 8 KB, the largest input the
# engine makes. For long runs: their shapes reach the open findings of
# fuzz/open/ within minutes, which a short run must not stop on.
if [ "${NUV_FUZZ_BENCH_SEEDS:-0}" = 1 ] && [ -d bench/corpus ]; then
  while IFS= read -r f; do
    [ "$(stat -c %s "$f")" -le 8192 ] || continue
    case "$f" in
      *.d.ts) add_seed 006 "$f" ;;
      *.tsx) add_seed 005 "$f" ;;
      *.mts) add_seed 007 "$f" ;;
      *.ts | *.cts) add_seed 004 "$f" ;;
      *.jsx) add_seed 003 "$f" ;;
      *.mjs) add_seed 001 "$f" ;;
      *.cjs) add_seed 002 "$f" ;;
      *.js) add_seed 000 "$f" ;;
    esac
  done < <(find bench/corpus -type f \( -name '*.js' -o -name '*.mjs' -o -name '*.cjs' -o -name '*.ts' \
    -o -name '*.mts' -o -name '*.cts' -o -name '*.jsx' -o -name '*.tsx' \) -not -path '*/node_modules/*' |
    LC_ALL=C sort)
fi
# Seeds that aim the lowered call at each switch set: the lowering fixtures,
# each family's test262 positives and the decorator fixtures.
if command -v node >/dev/null; then node fuzz/lowering_seeds.mjs "$seeds"; fi
# Seeds that run the Vavuv compiler (fuzz/pipeline_target.cpp: bit 6 of the
# first option byte, bit 7 for lint mode): the compiler's fixtures (the
# diagnostic ones and the rendered components) and the JSX and TSX inputs,
# each in client and in lint mode.
add_compiler_seed() {  # selector byte (octal), first option byte (octal), file
  local name
  name=$(printf 'compiler-%s-%s' "$2" "$3" | sha1sum | cut -c1-16)
  { printf "\\$1\\$2\\0\\0\\0\\0\\0\\0\\0"; cat "$3"; } >"$seeds/compiler-$name"
}
for f in $(find test/fixtures -path '*vavuv*' -name '*.input' -type f | sort) \
    $(find test/fixtures/vavuv-compiler test/fixtures/vavuv-harness test/fixtures/vavuv-outlining -type f \( -name '*.jsx' -o -name '*.tsx' \) | sort) \
    $(find test/conformance/jsx test/conformance/typescript fuzz/corpus/jsx fuzz/corpus/tsx \
      -type f \( -name '*.jsx' -o -name '*.tsx' -o -path '*corpus/jsx/*' -o -path '*corpus/tsx/*' \) | sort); do
  case "$f" in
    *.tsx | *.tsx.input | */corpus/tsx/*) selector=025 ;;
    *) selector=023 ;;
  esac
  # 0x2e leaves lang and sourceType to the file name, 0x40 turns the
  # compiler on, 0x80 picks lint mode.
  add_compiler_seed "$selector" 156 "$f"
  add_compiler_seed "$selector" 356 "$f"
done
echo "$(ls "$seeds" | wc -l) seeds from the conformance sets and the compiler's fixtures"

mkdir -p "$build/findings"
# One process fuzzes in place; more are separate jobs, each logging to a
# fuzz-N.log in the working directory, which is then the build directory.
parallel=()
[ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
root="$PWD"
status=0
# The printer target reads its inputs as the generator's choices, not as source.
for target in ${NUV_FUZZ_TARGETS:-pipeline roundtrip printer}; do
  # The working corpus grows during the run; the committed seeds stay as
  # they are.
  work="$build/corpus-$target"
  # The pipeline target mutates with the compiler's words: hook names,
  # directives and JSX tokens.
  dict=()
  [ "$target" = pipeline ] && dict=(-dict="$root/fuzz/vavuv.dict")
  mkdir -p "$work"
  echo "fuzzing $target for ${seconds}s"
  if ! (cd "$build" && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "fuzz/nuv_fuzz_$target" "corpus-$target" "$root/fuzz/corpus" "$root/fuzz/regressions" seeds \
      "${dict[@]}" ${NUV_FUZZ_ARGS:-} \
      -seed="${NUV_FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -max_len=8192 \
      "${parallel[@]}" -print_final_stats=1 \
      -artifact_prefix="findings/$target-" 2>"fuzz-$target.log"); then
    status=1
    echo "fuzz target $target found a problem:" >&2
    tail -n 60 "$build/fuzz-$target.log" >&2
  else
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$build/fuzz-$target.log" || true
  fi
done
exit $status
