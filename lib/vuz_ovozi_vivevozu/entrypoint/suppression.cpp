/*
 * Turns the comments of a source text into suppression ranges, then picks the ranges that touch a
 * function and makes diagnostics of them. Both public finders run one template, which cuts each
 * comment down to its body, drops quickly what cannot match, and compares the rest with the lint
 * forms and the Flow form. A range holds whole comments rather than offsets, so later steps work
 * from the comments' spans. Texts are views into the source text, which has to outlive them.
 */
#include "vuz_ovozi_vivevozu/entrypoint/suppression.h"

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/text/utf8.h"
#include "nuv_ecmascript/white_space/white_space.h"
#include "nuv_syntax/identifier/identifier.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"

namespace nuv::vavuv {
namespace {

constexpr std::string_view kDefaultRules[] = {"vavuv-hooks/exhaustive-deps",
                                              "vavuv-hooks/rules-of-hooks"};

// A letter, a digit or "_".
bool is_word_char(char32_t c) { return c != '$' && is_identifier_part(c); }

// substr cuts the count to what is there, so a text shorter than the prefix compares unequal
// instead of reading past its end.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The text after one of the two spellings of a form, or none.
std::optional<std::string_view> after_form(std::string_view text, std::string_view eslint,
                                           std::string_view tarvex) {
  if (starts_with(text, eslint)) return text.substr(eslint.size());
  if (starts_with(text, tarvex)) return text.substr(tarvex.size());
  return std::nullopt;
}

// Only the first rule name after the form is compared, as a prefix.
template <typename Rules>
bool names_rule(std::optional<std::string_view> rest, const Rules& rules) {
  // A comment that has neither spelling arrives here as none, so callers can pass the result of
  // after_form straight in.
  if (!rest) return false;
  for (const auto& rule : rules) {
    if (starts_with(*rest, rule)) return true;
  }
  return false;
}

// The text of a comment without its delimiters and leading white space.
std::string_view comment_body_after_leading_space(const ast::Comment& comment,
                                                  std::string_view source_text) {
  uint32_t start = comment.span.start;
  uint32_t end = comment.span.end;
  switch (comment.kind) {
    case ast::CommentKind::Line:
      start += 2;
      break;
    case ast::CommentKind::SingleLineBlock:
    case ast::CommentKind::MultiLineBlock:
      start += 2;
      // The offsets are unsigned, so a plain subtraction would wrap round for an end below 2.
      end = end >= 2 ? end - 2 : 0;
      break;
    case ast::CommentKind::HtmlClose:
      start += 3;
      break;
    case ast::CommentKind::HtmlOpen:
      start += 4;
      break;
  }
  // A span that does not fit this source text, or is shorter than its delimiters, gives an empty
  // body, which matches no form.
  if (end > source_text.size() || start > end) return {};
  std::string_view text = source_text.substr(start, end - start);
  size_t first = 0;
  while (first < text.size()) {
    // White space can take several bytes, so decode moves next past the whole character and first
    // follows only when it was white space.
    size_t next = first;
    if (!is_unicode_white_space(utf8::decode(text, &next))) break;
    first = next;
  }
  return text.substr(first);
}

// Whether a comment can be a suppression at all: every form starts with
// one of the two prefixes or holds "$Flow", and trimming the end changes
// neither. Most comments are none, and are not trimmed.
bool may_be_suppression(std::string_view leading_trimmed, bool flow_suppressions) {
  // This test has to stay at least as wide as the forms compared in find: a form that starts
  // differently would be dropped here before it is ever compared.
  return starts_with(leading_trimmed, "eslint-") || starts_with(leading_trimmed, "tarvex-") ||
         (flow_suppressions && leading_trimmed.find("$Flow") != std::string_view::npos);
}

// A template because configured rules are std::string and the default ones std::string_view. A
// comment adds at most one range, and ranges keep the order of the comments.
template <typename Rules>
std::vector<SuppressionRange> find(std::span<const ast::Comment> comments,
                                   std::string_view source_text, const Rules& rules,
                                   bool flow_suppressions) {
  std::vector<SuppressionRange> ranges;
  // An empty rule list turns off the lint forms only; Flow suppressions are still found.
  const bool have_rules = !std::empty(rules);
  std::optional<ast::Comment> disable;
  std::optional<ast::Comment> enable;
  bool have_source = false;
  SuppressionSource source = SuppressionSource::Eslint;
  for (const ast::Comment& comment : comments) {
    if (!may_be_suppression(comment_body_after_leading_space(comment, source_text),
                            flow_suppressions)) {
      continue;
    }
    const std::string_view text = comment_text(comment, source_text);
    // The next-line form is its own disable and enable, so its range is just the comment itself.
    // The space that ends the form leaves the rule name at the very start of the rest.
    if (have_rules && !disable &&
        names_rule(after_form(text, "eslint-disable-next-line ", "tarvex-disable-next-line "),
                   rules)) {
      disable = comment;
      enable = comment;
      source = SuppressionSource::Eslint;
      have_source = true;
    }
    // Looked at only when the comment has not already matched as a next-line form, so a comment
    // that holds both counts as a lint suppression.
    if (flow_suppressions && !disable && is_flow_suppression(text)) {
      disable = comment;
      enable = comment;
      source = SuppressionSource::Flow;
      have_source = true;
    }
    // The trailing space keeps this form apart from the next-line one: "eslint-disable-next-line
    // x" has a "-" where the space must be.
    if (have_rules && names_rule(after_form(text, "eslint-disable ", "tarvex-disable "), rules)) {
      disable = comment;
      source = SuppressionSource::Eslint;
      have_source = true;
    }
    if (have_rules && have_source && source == SuppressionSource::Eslint &&
        names_rule(after_form(text, "eslint-enable ", "tarvex-enable "), rules)) {
      enable = comment;
    }
    if (disable && have_source) {
      ranges.push_back(SuppressionRange{enable, *disable, source});
      disable.reset();
      enable.reset();
      have_source = false;
    }
  }
  return ranges;
}

}  // namespace

std::span<const std::string_view> default_suppression_rules() { return kDefaultRules; }

// The rules are used as given: an empty list is not replaced by the defaults, which the caller
// asks for through the other function.
std::vector<SuppressionRange> find_suppressions(std::span<const ast::Comment> comments,
                                                std::string_view source_text,
                                                std::span<const std::string> rules,
                                                bool flow_suppressions) {
  return find(comments, source_text, rules, flow_suppressions);
}

std::vector<SuppressionRange> find_suppressions_default_rules(
    std::span<const ast::Comment> comments, std::string_view source_text, bool flow_suppressions) {
  return find(comments, source_text, default_suppression_rules(), flow_suppressions);
}

bool is_flow_suppression(std::string_view text) {
  const size_t at = text.find("$Flow");
  if (at == std::string_view::npos) return false;
  std::string_view rest = text.substr(at + 5);
  if (starts_with(rest, "ExpectedError[vavuv-rule") || starts_with(rest, "Issue[vavuv-rule")) {
    return true;
  }
  if (!starts_with(rest, "FixMe")) return false;
  size_t pos = 5;
  while (pos < rest.size()) {
    size_t next = pos;
    if (!is_word_char(utf8::decode(rest, &next))) break;
    pos = next;
  }
  return starts_with(rest.substr(pos), "[vavuv-rule");
}

std::string_view comment_text(const ast::Comment& comment, std::string_view source_text) {
  const std::string_view text = comment_body_after_leading_space(comment, source_text);
  // Trim trailing white space by scanning forward so that multi-byte
  // characters are read whole.
  size_t last = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = pos;
    const char32_t c = utf8::decode(text, &next);
    // last is the end of the latest character that is not white space, so inner spaces stay: "a b
    // " ends at 3. A text of white space alone leaves it at 0 and gives an empty view.
    if (!is_unicode_white_space(c)) last = next;
    pos = next;
  }
  return text.substr(0, last);
}

// The result points into ranges, which must stay alive and unmoved while it is used.
std::vector<const SuppressionRange*> suppressions_affecting(
    std::span<const SuppressionRange> ranges, uint32_t start, uint32_t end) {
  std::vector<const SuppressionRange*> affecting;
  for (const SuppressionRange& range : ranges) {
    const uint32_t disable_start = range.disable.span.start;
    // The range lies wholly within the function or wholly encloses it; one that crosses a single
    // edge does neither. For a function at 100 to 200, a range of 120 to 160 is inside, 50 to 250
    // is around, and 150 to 250 is not taken. A next-line comment at 60 to 95 is not taken either,
    // since its end is not past 200.
    const bool inside = disable_start > start &&
                        (!range.enable || range.enable->span.end < end);
    const bool around = disable_start < start &&
                        (!range.enable || range.enable->span.end > end);
    if (inside || around) affecting.push_back(&range);
  }
  return affecting;
}

std::vector<NuvDiagnostic> suppression_diagnostics(std::span<const SuppressionRange* const> ranges,
                                                   std::string_view source_text) {
  // Callers have to test for an empty list first; here it is an internal error, not an empty
  // result.
  NUV_CHECK(!ranges.empty(), "Expected at least one suppression comment source range");
  std::vector<NuvDiagnostic> diagnostics;
  diagnostics.reserve(ranges.size());
  for (const SuppressionRange* range : ranges) {
    diagnostics.push_back(err_rule_suppression(range->source == SuppressionSource::Flow,
                                               comment_text(range->disable, source_text),
                                               range->disable.span));
  }
  return diagnostics;
}

}  // namespace nuv::vavuv
