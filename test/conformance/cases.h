// The conformance runner's case model: which parses a test file stands for,
// what each parse must give, how a parse result is judged, and how the
// expected-failure list is checked and rewritten.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "nuv_span/source_type/source_type.h"
#include "test/conformance/test262_meta.h"

namespace nuv::conformance {

// What one parse must give.
enum class Expect : uint8_t {
  Parse,       // no error diagnostic
  ParseError,  // at least one error diagnostic
  EarlyError,  // an early error: must fail once early errors are checked
};

// How one parse went.
enum class Outcome : uint8_t {
  Parsed,         // no error diagnostic
  Errors,         // at least one error diagnostic
  InternalError,  // an internal invariant failed
  Crash,          // the process died while parsing
  Hang,           // no result within the time limit
  // Round trip only: the source parsed, but printing and re-parsing it did
  // not give the same tree and text back; the detail says how.
  RoundTripFailed,
  // Parsed with no error, but the semantic analysis reported an (early)
  // error; the detail is its message.
  SemanticErrors,
  // The semantic builder's counting pre-pass gave less than a table it then
  // filled; fails any case, the detail says which table.
  CountedBelowFinal,
};
inline constexpr Outcome kLastOutcome = Outcome::CountedBelowFinal;

struct CaseResult {
  Outcome outcome = Outcome::Parsed;
  // The first error message, the internal error's text, or how the worker
  // died; one line.
  std::string detail;
};

// One way of parsing a file: the suffix of its key in the expected-failure
// list ("" when a file has only one way), the source type, and whether the
// "use strict" directive is prepended.
struct Variant {
  std::string_view suffix;
  SourceType source_type;
  bool prepend_use_strict = false;
};

inline constexpr std::string_view kUseStrictPrefix = "\"use strict\";\n";

SourceType script_type();
SourceType module_type();

// test262: a module once; a script sloppy and strict, unless `onlyStrict`,
// `noStrict` or `raw` restricts it to one of them.
std::vector<Variant> test262_variants(const Test262Meta& meta);
// test262: negative in phase parse must fail, in phase early is an early
// error; every other test (negative at resolution or run time included) is
// syntactically valid and must parse.
Expect test262_expect(const Test262Meta& meta);

// test262-parser-tests: the set ("pass", "pass-explicit", "fail", "early")
// decides the expectation; a ".module.js" file name makes a module.
std::optional<Expect> parser_tests_expect(std::string_view set);
Variant parser_tests_variant(std::string_view file_name);

// The text a variant parses.
std::string variant_source(std::string_view source, const Variant& variant);

// The first line of a fixture file: "// @pass" or "// @fail", then
// optionally "@script" or "@module" (overriding the module kind that the
// file extension gives) and any comment.
struct FixtureHeader {
  bool must_parse = true;
  std::optional<ModuleKind> module_kind;
};
std::optional<FixtureHeader> parse_fixture_header(std::string_view text);

// The sizes of the semantic tables of one program: what the counting
// pre-pass gave, or what the build filled.
struct TableSizes {
  uint32_t nodes = 0;
  uint32_t scopes = 0;
  uint32_t symbols = 0;
  uint32_t references = 0;
};
// "counted size below final: <table> <counted> < <final>" for the first
// table (nodes, scopes, symbols, references) whose count is below its final
// size; nothing when every count covers its table.
std::optional<std::string> counted_below_final(const TableSizes& counted,
                                               const TableSizes& final_sizes);

// The judgement of one case.
struct Verdict {
  // False for an early error while early errors are not checked: the case
  // is counted on its own, not against the expected-failure list.
  bool checked = true;
  bool ok = false;
  // Why it failed (or, for an unchecked case, whether the parser already
  // reports it); one line.
  std::string why;
};
// A negative case fails with parse errors or semantic errors; a positive one
// fails with either, the semantic ones reading "semantic error: <message>".
Verdict classify(Expect expect, const CaseResult& result, bool early_must_fail);
// The judgement of one round trip (of a positive case): `Parsed` held,
// `Errors` is a source that does not parse (not checked: the parse sets list
// it), `RoundTripFailed` fails with its detail as the reason.
Verdict classify_round_trip(const CaseResult& result);

// Entries of `expected` that name no case of this run: the list must shrink
// when a case disappears, too.
std::vector<std::string> stale_entries(const ExpectedFailures& expected,
                                       const std::unordered_set<std::string>& keys);

// `text` on one line (control characters become spaces), cut to at most
// `max_bytes` without splitting a UTF-8 sequence.
std::string one_line(std::string_view text, size_t max_bytes = 160);

struct FailureEntry {
  std::string key;
  std::string reason;
};
// The text of an expected-failure list: a comment header, then one "key
// reason" line per failure, sorted by key. A reason already in `previous`
// for the same key is kept, so that hand-written reasons survive a rewrite.
std::string format_expected_list(std::string_view header, std::vector<FailureEntry> failures,
                                  const ExpectedFailures& previous);

}  // namespace nuv::conformance
