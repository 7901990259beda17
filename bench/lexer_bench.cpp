// Lexer throughput over the real-code corpus, in bytes per second.
//
// Each file is lexed to the end the way the grammar drives the lexer: a `/`
// where an operand may start is re-read as a regular expression, and the
// `}` that closes a template substitution is re-read as the template's
// continuation, so template and regular-expression bodies are scanned as
// such rather than as stray tokens.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "corpus.h"
#include "nuv_allocator/arena/allocator.h"
#include "nuv_parser/lexer/lexer.h"

namespace nuv::bench {
namespace {

using parser::Lexer;
using parser::Token;
using parser::TokenKind;

// After these a `/` is a division; elsewhere it starts a regular expression.
bool ends_operand(TokenKind k) {
  switch (k) {
    case TokenKind::Ident:
    case TokenKind::This:
    case TokenKind::Super:
    case TokenKind::True:
    case TokenKind::False:
    case TokenKind::Null:
    case TokenKind::Str:
    case TokenKind::RegExp:
    case TokenKind::NoSubstitutionTemplate:
    case TokenKind::TemplateTail:
    case TokenKind::PrivateIdentifier:
    case TokenKind::RParen:
    case TokenKind::RBrack:
    case TokenKind::RCurly:
    case TokenKind::Plus2:
    case TokenKind::Minus2:
      return true;
    default:
      return parser::is_contextual_keyword(k) || parser::is_number_kind(k);
  }
}

size_t lex_file(const CorpusFile& file, std::vector<bool>& braces) {
  Allocator arena;
  Lexer lexer(arena, file.text, file.source_type);
  lexer.read_hashbang();
  braces.clear();  // true: the `{` opened a template substitution
  TokenKind prev = TokenKind::Eof;
  size_t tokens = 0;
  for (;;) {
    Token t = lexer.read_token();
    switch (t.kind) {
      case TokenKind::Slash:
      case TokenKind::SlashEq:
        if (!ends_operand(prev)) t = lexer.rescan_regexp(t).token;
        break;
      case TokenKind::TemplateHead:
      case TokenKind::LCurly:
        braces.push_back(t.kind == TokenKind::TemplateHead);
        break;
      case TokenKind::RCurly:
        if (!braces.empty()) {
          const bool substitution = braces.back();
          braces.pop_back();
          if (substitution) {
            t = lexer.rescan_template_continuation(t);
            if (t.kind == TokenKind::TemplateMiddle) braces.push_back(true);
          }
        }
        break;
      default:
        break;
    }
    ++tokens;
    prev = t.kind;
    if (t.kind == TokenKind::Eof) return tokens;
  }
}

void run(benchmark::State& state, bool (*select)(const CorpusFile&)) {
  std::vector<const CorpusFile*> files;
  size_t bytes = 0;
  for (const CorpusFile& f : corpus()) {
    if (select(f)) {
      files.push_back(&f);
      bytes += f.text.size();
    }
  }
  std::vector<bool> braces;
  size_t tokens = 0;
  for (auto _ : state) {
    tokens = 0;
    for (const CorpusFile* f : files) tokens += lex_file(*f, braces);
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.counters["files"] = double(files.size());
  state.counters["tokens"] = double(tokens);
  state.counters["tokens/s"] =
      benchmark::Counter(double(tokens), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LexAll(benchmark::State& state) {
  run(state, [](const CorpusFile&) { return true; });
}
void BM_LexJavaScript(benchmark::State& state) {
  run(state, [](const CorpusFile& f) { return f.source_type.is_javascript(); });
}
void BM_LexTypeScript(benchmark::State& state) {
  run(state, [](const CorpusFile& f) { return f.source_type.is_typescript(); });
}

}  // namespace
}  // namespace nuv::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (nuv::bench::corpus().empty()) {
    std::fprintf(stderr,
                 "nuv_bench_lexer: no corpus in bench/corpus; run bench/fetch_corpus.sh first. "
                 "Skipping.\n");
    return 0;
  }
  std::fprintf(stderr, "corpus: %zu files, %zu bytes\n", nuv::bench::corpus().size(),
               nuv::bench::corpus_bytes());
  benchmark::RegisterBenchmark("lex/all", nuv::bench::BM_LexAll)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("lex/javascript", nuv::bench::BM_LexJavaScript)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("lex/typescript", nuv::bench::BM_LexTypeScript)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
