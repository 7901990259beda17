// Stage throughput of the pipeline over a set of files: parse, semantic
// analysis, transform, print, and print with a source map, each in MB/s,
// median of several runs. Every file goes through `run_transform` with the
// options `transformSync(file, text, { sourcemap })` passes, and the pipeline
// times its own stages. Single-threaded. Used by bench/run.mjs, which picks
// the files of each corpus set.
//
//   nuv_bench_pipeline [--runs N] FILE...
//
// Prints one JSON object: {"files":…,"bytes":…,"parse":…,"semantic":…,
// "transform":…,"print":…,"print_map":…} (MB/s, where 1 MB is 10^6 bytes;
// null for a stage that took no time, since none runs yet). A file whose
// call is fatal stops the benchmark: its later stages would not be measured.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nuv_pipeline/driver/driver.h"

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

// The stage times of one pass over every file.
nuv::pipeline::StageTimings run_files(const std::vector<File>& files, bool sourcemap) {
  nuv::pipeline::StageTimings timings;
  for (const File& file : files) {
    nuv::pipeline::TransformOptions options;
    options.sourcemap = sourcemap;
    const nuv::pipeline::TransformResult result =
        nuv::pipeline::run_transform(file.path, file.text, std::move(options), timings);
    if (result.fatal) {
      std::fprintf(stderr, "%s: %s\n", file.path.c_str(),
                   result.errors.empty() ? "fatal" : result.errors[0].message.c_str());
      std::exit(1);
    }
  }
  return timings;
}

// "12.34", or "null" for a stage that took no time.
std::string rate(double megabytes, const std::vector<double>& seconds) {
  const double s = median(seconds);
  if (s <= 0) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", megabytes / s);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::vector<File> files;
  size_t bytes = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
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
    std::fprintf(stderr, "usage: nuv_bench_pipeline [--runs N] FILE...\n");
    return 2;
  }

  const double mb = double(bytes) / 1e6;
  std::vector<double> parse, semantic, transform, print, print_map;
  for (int r = 0; r < runs; ++r) {
    const nuv::pipeline::StageTimings plain = run_files(files, false);
    parse.push_back(plain.parse);
    semantic.push_back(plain.semantic);
    transform.push_back(plain.transform);
    print.push_back(plain.print);
    print_map.push_back(run_files(files, true).print);
  }
  std::printf(
      "{\"files\":%zu,\"bytes\":%zu,\"parse\":%s,\"semantic\":%s,\"transform\":%s,\"print\":%s,"
      "\"print_map\":%s}\n",
      files.size(), bytes, rate(mb, parse).c_str(), rate(mb, semantic).c_str(),
      rate(mb, transform).c_str(), rate(mb, print).c_str(), rate(mb, print_map).c_str());
  return 0;
}
