/*
 * Turns test metadata, set names and fixture headers into variants and expectations, then judges
 * parse results and renders the expected-failure list. The runner plans cases with the first group
 * of functions, gets each case's text from `variant_source`, and passes the result to `classify`
 * or `classify_round_trip`. The resulting reasons and keys then feed `stale_entries` and
 * `format_expected_list`. The functions share no mutable state; `one_line` keeps each reason to a
 * single line, which the line-based list depends on.
 */
#include "test/conformance/cases.h"

#include <algorithm>
#include <sstream>

namespace nuv::conformance {

SourceType script_type() {
  SourceType t;
  t.module_kind = ModuleKind::Script;
  return t;
}

SourceType module_type() {
  SourceType t;
  t.module_kind = ModuleKind::Module;
  return t;
}

// The order of the tests is the precedence: `module` beats every other flag, and `raw` or
// `no_strict` beats `only_strict`. A module flagged onlyStrict therefore still gives one variant
// with no directive prepended.
std::vector<Variant> test262_variants(const Test262Meta& meta) {
  if (meta.module) return {{"module", module_type(), false}};
  if (meta.raw || meta.no_strict) return {{"sloppy", script_type(), false}};
  if (meta.only_strict) return {{"strict", script_type(), true}};
  return {{"sloppy", script_type(), false}, {"strict", script_type(), true}};
}

Expect test262_expect(const Test262Meta& meta) {
  if (meta.negative_phase == "parse") return Expect::ParseError;
  if (meta.negative_phase == "early") return Expect::EarlyError;
  return Expect::Parse;
}

std::optional<Expect> parser_tests_expect(std::string_view set) {
  if (set == "pass" || set == "pass-explicit") return Expect::Parse;
  if (set == "fail") return Expect::ParseError;
  if (set == "early") return Expect::EarlyError;
  return std::nullopt;
}

Variant parser_tests_variant(std::string_view file_name) {
  // The size test must come first: for a shorter name, `size() - 10` would wrap around and
  // `substr` would throw. "module.js" has 9 characters, so it counts as a script.
  const bool module = file_name.size() >= 10 &&
                      file_name.substr(file_name.size() - 10) == ".module.js";
  return {"", module ? module_type() : script_type(), false};
}

std::string variant_source(std::string_view source, const Variant& variant) {
  std::string text;
  if (variant.prepend_use_strict) {
    text.reserve(kUseStrictPrefix.size() + source.size());
    text += kUseStrictPrefix;
  }
  text += source;
  return text;
}

std::optional<FixtureHeader> parse_fixture_header(std::string_view text) {
  // Without a newline `find` gives `npos`, and `substr` then takes the whole text.
  const std::string_view line = text.substr(0, text.find('\n'));
  std::istringstream words{std::string(line)};
  std::string word;
  // Words are split at whitespace, so "//@pass" is a single word and is rejected.
  if (!(words >> word) || word != "//") return std::nullopt;
  if (!(words >> word)) return std::nullopt;
  FixtureHeader header;
  if (word == "@pass") {
    header.must_parse = true;
  } else if (word == "@fail") {
    header.must_parse = false;
  } else {
    return std::nullopt;
  }
  // Markers count anywhere in the rest of the line, and the last one wins. Trailing punctuation is
  // stripped here only, so "@script:" is accepted but "@pass:" is not.
  while (words >> word) {
    while (!word.empty() && (word.back() == ':' || word.back() == ',')) word.pop_back();
    if (word == "@script") header.module_kind = ModuleKind::Script;
    if (word == "@module") header.module_kind = ModuleKind::Module;
  }
  return header;
}

std::optional<std::string> counted_below_final(const TableSizes& counted,
                                               const TableSizes& final_sizes) {
  const std::pair<const char*, std::pair<uint32_t, uint32_t>> tables[] = {
      {"nodes", {counted.nodes, final_sizes.nodes}},
      {"scopes", {counted.scopes, final_sizes.scopes}},
      {"symbols", {counted.symbols, final_sizes.symbols}},
      {"references", {counted.references, final_sizes.references}},
  };
  for (const auto& [table, sizes] : tables) {
    if (sizes.first < sizes.second) {
      return "counted size below final: " + std::string(table) + " " +
             std::to_string(sizes.first) + " < " + std::to_string(sizes.second);
    }
  }
  return std::nullopt;
}

Verdict classify(Expect expect, const CaseResult& result, bool early_must_fail) {
  // Outcomes that fail whatever was expected are settled before `expect` is looked at; otherwise a
  // crash could satisfy a negative case.
  switch (result.outcome) {
    case Outcome::InternalError:
      return {true, false, one_line("internal error: " + result.detail)};
    case Outcome::Crash:
      return {true, false, one_line("crash: " + result.detail)};
    case Outcome::Hang:
      return {true, false, one_line("hang: " + result.detail)};
    case Outcome::CountedBelowFinal:
      return {true, false, one_line(result.detail)};
    case Outcome::Parsed:
    case Outcome::Errors:
    case Outcome::RoundTripFailed:
    case Outcome::SemanticErrors:
      break;
  }
  const bool semantic = result.outcome == Outcome::SemanticErrors;
  const bool failed = result.outcome == Outcome::Errors || semantic;
  switch (expect) {
    case Expect::Parse:
      if (!failed) return {true, true, ""};
      return {true, false, one_line(semantic ? "semantic error: " + result.detail : result.detail)};
    case Expect::EarlyError:
      if (!early_must_fail) {
        // `ok` still records whether the case failed, although the verdict is unchecked.
        return {false, failed, failed ? "already reported" : "not reported yet"};
      }
      [[fallthrough]];
    case Expect::ParseError:
      return {true, failed, failed ? "" : "parsed without error"};
  }
  return {};
}

Verdict classify_round_trip(const CaseResult& result) {
  switch (result.outcome) {
    case Outcome::Parsed:
      return {true, true, ""};
    case Outcome::Errors:
      // Unchecked, so the runner counts the case as skipped and leaves its key out of the set
      // given to `stale_entries`.
      return {false, false, one_line("does not parse: " + result.detail)};
    case Outcome::RoundTripFailed:
      return {true, false, one_line(result.detail)};
    case Outcome::InternalError:
    case Outcome::Crash:
    case Outcome::Hang:
    case Outcome::SemanticErrors:
    case Outcome::CountedBelowFinal:
      break;
  }
  // With `Expect::Parse` the last argument has no effect.
  return classify(Expect::Parse, result, false);
}

std::vector<std::string> stale_entries(const ExpectedFailures& expected,
                                       const std::unordered_set<std::string>& keys) {
  std::vector<std::string> stale;
  for (const auto& [key, reason] : expected.entries()) {
    if (!keys.count(key)) stale.push_back(key);
  }
  return stale;
}

std::string one_line(std::string_view text, size_t max_bytes) {
  std::string out;
  out.reserve(std::min(text.size(), max_bytes));
  for (const char c : text) {
    // Where `char` is signed, UTF-8 bytes are negative and would pass the `< 0x20` test without
    // this cast.
    const auto byte = static_cast<unsigned char>(c);
    out += byte < 0x20 || byte == 0x7f ? ' ' : c;
  }
  if (out.size() > max_bytes) {
    // `out[cut]` is the first byte to be dropped. While it is a continuation byte, the cut moves
    // back to the lead byte: "ab\xC3\xA9" with a limit of 3 steps from 3 to 2 and leaves "ab".
    size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string format_expected_list(std::string_view header, std::vector<FailureEntry> failures,
                                  const ExpectedFailures& previous) {
  std::sort(failures.begin(), failures.end(),
            [](const FailureEntry& a, const FailureEntry& b) { return a.key < b.key; });
  std::string out;
  std::istringstream lines{std::string(header)};
  for (std::string line; std::getline(lines, line);) {
    out += line.empty() ? "#\n" : "# " + line + "\n";
  }
  for (const FailureEntry& f : failures) {
    const auto old = previous.entries().find(f.key);
    // An empty old reason does not count, so the new one fills it in.
    const std::string& reason =
        old != previous.entries().end() && !old->second.empty() ? old->second : f.reason;
    out += f.key;
    // A newline inside a reason would start a false entry, so it is flattened here; kept reasons
    // are also cut to the default limit.
    if (!reason.empty()) out += "  " + one_line(reason);
    out += "\n";
  }
  return out;
}

}  // namespace nuv::conformance
