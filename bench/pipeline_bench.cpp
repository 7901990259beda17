// Stage throughput of the pipeline over a set of files: parse, semantic
// analysis, transform, print, print with a source map and the whole call
// with and without a map, each in MB/s and as a multiple of a byte pass (one
// 256-entry table lookup per byte over the same files, timed in the same
// runs), median of the thread's CPU time over several runs. Every file goes
// through `run_transform` with the options `transformSync(file, text,
// { sourcemap, vavuvCompiler: false })` passes, and the pipeline times its
// own stages. Single-threaded. Used by bench/run.mjs, which picks
// the files of each corpus set.
//
//   nuv_bench_pipeline [--runs N] FILE...
//   nuv_bench_pipeline [--runs N] --set NAME [--skip-fatal] FILE...
//
// With `--set`, only the calls through the test bench's `run_lowered` are
// timed, with the named lowering switch set ("none": the driver's switches;
// "check-patterns": those with the parser's pattern check on), and the object
// holds "set", "call", "parse" and "transform" beside the byte pass. With
// `--skip-fatal` as well, files whose lowered call is fatal are left out (and
// counted as "skipped") instead of stopping the benchmark: for feature-dense
// sets such as conformance tests, where some files need what the set lacks.
//
// Prints one JSON object: {"files":…,"bytes":…,"byte_pass":…,"parse":…,
// "semantic":…,"transform":…,"print":…,"print_map":…,"call":…,"call_map":…}
// where each stage is {"mbps":…,"ratio":…} (1 MB is 10^6 bytes; the ratio is
// the stage's time over the byte pass's) or null for a stage that took no
// time, and byte_pass is its MB/s. A file whose
// call is fatal stops the benchmark: its later stages would not be measured.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_pipeline/driver/driver.h"
#include "nuv_pipeline/testing/lowering_switches.h"

namespace {

struct File {
  std::string path;
  std::string text;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The least a lexer's dispatch does: one table lookup per byte, folded into
// a value the compiler cannot drop.
constexpr std::array<uint8_t, 256> kByteClass = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = uint8_t((c * 7 + 3) & 0x1F);
  return table;
}();

volatile uint64_t g_byte_pass_sum;

double byte_pass(const std::vector<File>& files) {
  const double start = thread_cpu_seconds();
  uint64_t sum = 0;
  for (const File& file : files) {
    for (unsigned char c : file.text) sum += kByteClass[c];
  }
  const double seconds = thread_cpu_seconds() - start;
  g_byte_pass_sum = sum;
  return seconds;
}

// The stage times of one pass over every file; `call` gets the whole pass.
nuv::pipeline::StageTimings run_files(const std::vector<File>& files, bool sourcemap,
                                      double& call) {
  const double start = thread_cpu_seconds();
  nuv::pipeline::StageTimings timings;
  for (const File& file : files) {
    nuv::pipeline::TransformOptions options;
    options.sourcemap = sourcemap;
    // The compiler's own cost is measured apart (bench/compiler.mjs).
    options.vavuv_compiler = false;
    const nuv::pipeline::TransformResult result =
        nuv::pipeline::run_transform(file.path, file.text, std::move(options), timings);
    if (result.fatal) {
      std::fprintf(stderr, "%s: %s\n", file.path.c_str(),
                   result.errors.empty() ? "fatal" : result.errors[0].message.c_str());
      std::exit(1);
    }
  }
  call = thread_cpu_seconds() - start;
  return timings;
}

// One pass over every file with a lowering switch set; returns its seconds
// and adds its stages to `timings`.
double run_files_lowered(const std::vector<File>& files,
                         const nuv::pipeline::testing::LoweringSwitches& switches,
                         nuv::pipeline::StageTimings& timings) {
  const double start = thread_cpu_seconds();
  for (const File& file : files) {
    const nuv::pipeline::TransformResult result =
        nuv::pipeline::testing::run_lowered(file.path, file.text, switches, timings);
    if (result.fatal) {
      std::fprintf(stderr, "%s: %s\n", file.path.c_str(),
                   result.errors.empty() ? "fatal" : result.errors[0].message.c_str());
      std::exit(1);
    }
  }
  return thread_cpu_seconds() - start;
}

std::optional<nuv::pipeline::testing::LoweringSwitches> bench_switches(std::string_view name) {
  if (name == "none") return nuv::pipeline::testing::driver_switches();
  if (name == "check-patterns") {
    nuv::pipeline::testing::LoweringSwitches switches = nuv::pipeline::testing::driver_switches();
    switches.parse_regular_expression = true;
    return switches;
  }
  return nuv::pipeline::testing::lowering_switch_set(name);
}

// {"mbps":12.34,"ratio":5.6}, or null for a stage that took no time.
std::string rate(double megabytes, const std::vector<double>& seconds, double reference) {
  const double s = median(seconds);
  if (s <= 0) return "null";
  char text[64];
  std::snprintf(text, sizeof text, "{\"mbps\":%.2f,\"ratio\":%.2f}", megabytes / s,
                reference > 0 ? s / reference : 0.0);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::vector<File> files;
  size_t bytes = 0;
  std::string set_name;
  bool skip_fatal = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
      continue;
    }
    if (arg == "--set" && i + 1 < argc) {
      set_name = argv[++i];
      continue;
    }
    if (arg == "--skip-fatal") {
      skip_fatal = true;
      continue;
    }
    std::ifstream in(arg, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", arg.c_str());
      return 2;
    }
    File file;
    file.path = arg;
    file.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    bytes += file.text.size();
    files.push_back(std::move(file));
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: nuv_bench_pipeline [--runs N] [--set NAME] FILE...\n");
    return 2;
  }

  const double mb = double(bytes) / 1e6;
  if (!set_name.empty()) {
    const std::optional<nuv::pipeline::testing::LoweringSwitches> switches =
        bench_switches(set_name);
    if (!switches) {
      std::fprintf(stderr, "no lowering switch set named %s\n", set_name.c_str());
      return 2;
    }
    size_t skipped = 0;
    if (skip_fatal) {
      std::vector<File> kept;
      bytes = 0;
      for (File& file : files) {
        if (nuv::pipeline::testing::run_lowered(file.path, file.text, *switches).fatal) {
          ++skipped;
          continue;
        }
        bytes += file.text.size();
        kept.push_back(std::move(file));
      }
      files = std::move(kept);
    }
    const double lowered_mb = double(bytes) / 1e6;
    std::vector<double> bytes_pass, call, parse, transform;
    nuv::pipeline::StageTimings warm;
    run_files_lowered(files, *switches, warm);
    for (int r = 0; r < runs; ++r) {
      bytes_pass.push_back(byte_pass(files));
      nuv::pipeline::StageTimings timings;
      call.push_back(run_files_lowered(files, *switches, timings));
      parse.push_back(timings.parse);
      transform.push_back(timings.transform);
    }
    const double reference = median(bytes_pass);
    std::printf(
        "{\"files\":%zu,\"bytes\":%zu,\"skipped\":%zu,\"byte_pass\":%.2f,\"set\":\"%s\","
        "\"call\":%s,\"parse\":%s,\"transform\":%s}\n",
        files.size(), bytes, skipped, reference > 0 ? lowered_mb / reference : 0.0,
        set_name.c_str(), rate(lowered_mb, call, reference).c_str(),
        rate(lowered_mb, parse, reference).c_str(), rate(lowered_mb, transform, reference).c_str());
    return 0;
  }
  std::vector<double> bytes_pass, parse, semantic, transform, print, print_map, call, call_map;
  // One untimed pass warms the caches and the arena's kept chunks.
  double unused = 0;
  run_files(files, true, unused);
  for (int r = 0; r < runs; ++r) {
    bytes_pass.push_back(byte_pass(files));
    double whole = 0;
    const nuv::pipeline::StageTimings plain = run_files(files, false, whole);
    parse.push_back(plain.parse);
    semantic.push_back(plain.semantic);
    transform.push_back(plain.transform);
    print.push_back(plain.print);
    call.push_back(whole);
    print_map.push_back(run_files(files, true, whole).print);
    call_map.push_back(whole);
  }
  const double reference = median(bytes_pass);
  std::printf(
      "{\"files\":%zu,\"bytes\":%zu,\"byte_pass\":%.2f,\"parse\":%s,\"semantic\":%s,"
      "\"transform\":%s,\"print\":%s,\"print_map\":%s,\"call\":%s,\"call_map\":%s}\n",
      files.size(), bytes, reference > 0 ? mb / reference : 0.0,
      rate(mb, parse, reference).c_str(), rate(mb, semantic, reference).c_str(),
      rate(mb, transform, reference).c_str(), rate(mb, print, reference).c_str(),
      rate(mb, print_map, reference).c_str(), rate(mb, call, reference).c_str(),
      rate(mb, call_map, reference).c_str());
  return 0;
}
