// What the Vavuv compiler does with the functions it selects in a set of
// files, with its default options: how many it compiled, how many it left
// as written with a diagnostic (counted by the first diagnostic's message),
// how many it left as written without any (there must be none), and how
// many files' compiled output no longer parses (there must be none).
// Used by bench/compiler.mjs.
//
//   nuv_bench_compiler_coverage [--verify-each] [--dump-after ROW] FILE...
//
// Prints one JSON object: {"files":…,"unparsed":…,"selected":…,
// "compiled":…,"diagnosed":{"message":count,…},"silent":[…],
// "broken_outputs":[…],"compile_ns":…,"row_ns":[["row",ns],…]} where
// "unparsed" counts inputs that do not parse (left out), "silent" names each
// function left without a diagnostic as "file:offset", "broken_outputs"
// names each file whose output does not parse again, "compile_ns" is the
// time of the compiler's program entry over all files and "row_ns" the time
// of each pipeline row within it, in table order (a row that runs twice is
// listed twice).
//
// The developer aids: `--verify-each` runs the self-checks after every row
// and counts each failure as "verify failed after ROW: message" in
// "diagnosed"; `--dump-after ROW` prints each function after that row to
// stderr.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_diagnostics/graphical/graphical.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_pipeline/driver/driver.h"
#include "nuv_pipeline/driver/vavuv_stage.h"
#include "nuv_pipeline/stage_options/stage_options.h"
#include "vuz_ovozi_vivevozu/entrypoint/pipeline.h"
#include "vuz_ovozi_vivevozu/entrypoint/program.h"

namespace {

struct Figures {
  size_t files = 0;
  size_t unparsed = 0;
  size_t selected = 0;
  size_t compiled = 0;
  std::map<std::string, size_t> diagnosed;
  std::vector<std::string> silent;
  std::vector<std::string> broken_outputs;
  uint64_t compile_ns = 0;
  std::vector<uint64_t> row_ns;
};

nuv::vavuv::PipelineAids g_aids;

bool parses(nuv::Allocator& arena, std::string_view text, nuv::SourceType type) {
  nuv::parser::ParserReturn parsed =
      nuv::parser::parse_source(arena, text, type, nuv::pipeline::parse_options());
  return !nuv::has_error_diagnostic(parsed.errors);
}

void count_file(const std::string& path, const std::string& text, Figures& out) {
  ++out.files;
  const nuv::SourceType type = nuv::pipeline::resolve_source_type(path, std::nullopt, std::nullopt);
  {
    nuv::Allocator arena;
    nuv::parser::ParserReturn parsed =
        nuv::parser::parse_source(arena, text, type, nuv::pipeline::parse_options());
    if (nuv::has_error_diagnostic(parsed.errors)) {
      ++out.unparsed;
      return;
    }
    nuv::semantic::SemanticBuilderReturn built =
        nuv::pipeline::semantic_builder(true, text.size()).build(*parsed.program);
    if (!built.errors.empty()) {
      ++out.unparsed;
      return;
    }
    nuv::vavuv::PipelineProbe probe;
    probe.aids = g_aids;
    probe.aids.row_nanoseconds = &out.row_ns;
    probe.aids.verify_failed = [&](std::string_view row, const nuv::NuvDiagnostic& d) {
      ++out.diagnosed["verify failed after " + std::string(row) + ": " + std::string(d.message())];
    };
    probe.outcome = [&](const nuv::vavuv::FunctionCandidate& candidate, bool compiled,
                        std::span<const nuv::NuvDiagnostic> diagnostics) {
      ++out.selected;
      if (compiled) {
        ++out.compiled;
      } else if (!diagnostics.empty()) {
        ++out.diagnosed[std::string(diagnostics.front().message())];
      } else {
        out.silent.push_back(path + ":" + std::to_string(candidate.node.span().start));
      }
    };
    const auto start = std::chrono::steady_clock::now();
    nuv::vavuv::compile_program(*parsed.program, built.semantic, arena,
                                nuv::vavuv::default_compiler_options(), &probe);
    out.compile_ns += uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count());
  }
  // The whole call, as a build tool makes it; its output must parse again.
  const nuv::pipeline::TransformResult result =
      nuv::pipeline::run_transform(path, text, std::nullopt);
  if (result.fatal) return;
  nuv::Allocator arena;
  nuv::SourceType output = type;
  output.language = nuv::Language::JavaScript;
  output.variant = nuv::LanguageVariant::Standard;
  if (!parses(arena, result.code, output)) out.broken_outputs.push_back(path);
}

void print_string(std::string_view text) {
  std::putchar('"');
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      std::printf("\\%c", c);
    } else if (c < 0x20) {
      std::printf("\\u%04x", c);
    } else {
      std::putchar(c);
    }
  }
  std::putchar('"');
}

void print_list(const std::vector<std::string>& list) {
  std::putchar('[');
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) std::putchar(',');
    print_string(list[i]);
  }
  std::putchar(']');
}

}  // namespace

int main(int argc, char** argv) {
  Figures figures;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (std::strcmp(argv[i], "--verify-each") == 0) {
      g_aids.verify_each = true;
    } else if (std::strcmp(argv[i], "--dump-after") == 0 && i + 1 < argc) {
      g_aids.dump_after = argv[++i];
    } else {
      std::fprintf(stderr, "unknown flag %s\n", argv[i]);
      return 2;
    }
  }
  for (; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 2;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    count_file(argv[i], text, figures);
  }
  std::printf("{\"files\":%zu,\"unparsed\":%zu,\"selected\":%zu,\"compiled\":%zu,\"diagnosed\":{",
              figures.files, figures.unparsed, figures.selected, figures.compiled);
  bool first = true;
  for (const auto& [message, count] : figures.diagnosed) {
    if (!first) std::putchar(',');
    first = false;
    print_string(message);
    std::printf(":%zu", count);
  }
  std::printf("},\"silent\":");
  print_list(figures.silent);
  std::printf(",\"broken_outputs\":");
  print_list(figures.broken_outputs);
  std::printf(",\"compile_ns\":%llu,\"row_ns\":[", (unsigned long long)figures.compile_ns);
  const auto rows = nuv::vavuv::pipeline_row_names();
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) std::putchar(',');
    std::putchar('[');
    print_string(rows[r]);
    std::printf(",%llu]", (unsigned long long)(r < figures.row_ns.size() ? figures.row_ns[r] : 0));
  }
  std::printf("]}\n");
  return 0;
}
