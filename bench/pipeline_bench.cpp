// Stage throughput of the C++ pipeline over a set of files: parse, semantic
// analysis, print, and print with a source map, each in MB/s, median of
// several runs. Single-threaded. Used by bench/run.mjs, which picks the
// files of each corpus set.
//
//   nuv_bench_pipeline [--runs N] FILE...
//
// Prints one JSON object: {"files":…,"bytes":…,"parse":…,"semantic":…,
// "print":…,"print_map":…} (MB/s, where 1 MB is 10^6 bytes).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_codegen/codegen/codegen.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_span/source_type/source_type.h"

namespace {

struct File {
  std::string path;
  std::string text;
  nuv::SourceType type;
};

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Seconds spent in `stage` over every file (each stage times only itself).
template <typename Stage>
double time_stage(const std::vector<File>& files, Stage stage) {
  double seconds = 0;
  for (const File& file : files) seconds += stage(file);
  return seconds;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double parse_stage(const File& file) {
  nuv::Allocator arena;
  const auto start = Clock::now();
  const auto parsed = nuv::parser::parse_source(arena, file.text, file.type);
  const double s = seconds_since(start);
  if (parsed.program == nullptr) std::abort();
  return s;
}

double semantic_stage(const File& file) {
  nuv::Allocator arena;
  auto parsed = nuv::parser::parse_source(arena, file.text, file.type);
  const auto start = Clock::now();
  auto semantic = nuv::semantic::SemanticBuilder::new_with_checks().build(*parsed.program);
  const double s = seconds_since(start);
  if (semantic.semantic.node_count == 0 && !file.text.empty()) std::abort();
  return s;
}

double print_stage(const File& file, bool with_map) {
  nuv::Allocator arena;
  auto parsed = nuv::parser::parse_source(arena, file.text, file.type);
  nuv::codegen::CodegenOptions options;
  if (with_map) options.source_map_path = file.path;
  const auto start = Clock::now();
  const auto printed = nuv::codegen::Codegen::new_().with_options(options).build(*parsed.program);
  const double s = seconds_since(start);
  if (with_map && !printed.map) std::abort();
  return s;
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
    const auto type = nuv::SourceType::from_path(arg);
    file.type = type ? type.value() : nuv::SourceType();
    bytes += file.text.size();
    files.push_back(std::move(file));
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: nuv_bench_pipeline [--runs N] FILE...\n");
    return 2;
  }

  const double mb = double(bytes) / 1e6;
  std::vector<double> parse, semantic, print, print_map;
  for (int r = 0; r < runs; ++r) {
    parse.push_back(mb / time_stage(files, parse_stage));
    semantic.push_back(mb / time_stage(files, semantic_stage));
    print.push_back(mb / time_stage(files, [](const File& f) { return print_stage(f, false); }));
    print_map.push_back(mb / time_stage(files, [](const File& f) { return print_stage(f, true); }));
  }
  std::printf(
      "{\"files\":%zu,\"bytes\":%zu,\"parse\":%.2f,\"semantic\":%.2f,\"print\":%.2f,"
      "\"print_map\":%.2f}\n",
      files.size(), bytes, median(parse), median(semantic), median(print), median(print_map));
  return 0;
}
