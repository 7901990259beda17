// Recursive-descent parser over the reader's units: the standard grammar in
// unicode mode, the web-compatibility grammar outside it, and the class set
// syntax of unicode-sets mode. It first scans the pattern once for capturing
// groups and their names, then parses; the first problem ends the parse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "nuv_allocator/arena/allocator.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_regexp/ast/ast.h"
#include "nuv_regexp/parser/reader.h"

namespace nuv::regexp {

// Groups, lookarounds and nested classes deeper than this give one
// "nesting too deep" diagnostic instead of exhausting the stack.
#ifdef __SANITIZE_ADDRESS__
inline constexpr uint32_t kMaxPatternNesting = 256;
#else
inline constexpr uint32_t kMaxPatternNesting = 512;
#endif

class PatternParser {
 public:
  PatternParser(Allocator& allocator, std::string_view text, bool unicode_mode,
                bool unicode_sets_mode, uint32_t span_offset);

  // A tree, or nullopt with `error()` set.
  std::optional<Pattern> parse();
  std::optional<NuvDiagnostic>& error() { return error_; }

 private:
  struct QuantifierValue {
    uint64_t min;
    std::optional<uint64_t> max;
    bool greedy;
    uint32_t start;  // reader offsets
    uint32_t end;
  };
  struct GroupName {
    Atom name;
    uint32_t end;  // offset after `>`
  };
  // A class element read by the class-range or class-set readers.
  using Element = CharacterClassContents;

  // Capturing groups.
  bool scan_capturing_groups();
  // Decodes a group name starting at unit `index` (after `<`). On success
  // `*out` is the decoded text and `*end_index` the index of `>`.
  bool decode_name_at(uint32_t index, std::string* out, uint32_t* end_index) const;

  // Terms.
  std::optional<Disjunction> parse_disjunction();
  std::optional<Alternative> parse_alternative();
  std::optional<RegExpTerm> parse_term();
  std::optional<RegExpTerm> parse_term_unicode();
  std::optional<RegExpTerm> parse_term_annex_b();
  std::optional<RegExpTerm> parse_assertion();
  std::optional<QuantifierValue> parse_quantifier();
  std::optional<uint64_t> parse_decimal_digits(bool saturate, bool* overflow);
  std::optional<RegExpTerm> parse_capturing_group();
  std::optional<GroupName> parse_group_name();
  std::optional<RegExpTerm> parse_ignore_group();
  std::optional<RegExpTerm> parse_atom_escape(uint32_t backslash);
  RegExpTerm make_quantifier(RegExpTerm atom, const QuantifierValue& q);

  // Escapes.
  std::optional<Character> parse_character_escape(uint32_t backslash);
  std::optional<uint32_t> parse_unicode_escape(bool extended);
  std::optional<CharacterClassEscapeKind> class_escape_kind(uint32_t cp) const;
  std::optional<UnicodePropertyEscape> parse_unicode_property_escape(uint32_t backslash);
  std::optional<Atom> read_property_word();

  // Classes.
  std::optional<Disjunction> parse_group_body(uint32_t start, const char* what);
  std::optional<RegExpTerm> parse_character_class();
  CharacterClass* parse_bracketed_class(bool nested);
  bool parse_class_contents(CharacterClassContentsKind* kind, ArenaVec<Element>* body);
  bool parse_class_ranges(ArenaVec<Element>* body);
  std::optional<Element> parse_class_atom();
  bool parse_class_set_expression(CharacterClassContentsKind* kind, ArenaVec<Element>* body);
  bool parse_class_operation(CharacterClassContentsKind kind, ArenaVec<Element>* body);
  std::optional<Element> parse_class_set_range();
  std::optional<Element> parse_class_set_operand();
  std::optional<Character> parse_class_set_character();
  std::optional<Element> parse_class_string_disjunction(uint32_t backslash);
  static bool may_contain_strings(CharacterClassContentsKind kind, const ArenaVec<Element>& body);

  // Depth of groups, lookarounds and nested classes; false (with the error
  // set) past the budget.
  bool enter(uint32_t open_start, uint32_t open_end);
  void leave() { --depth_; }

  bool fail(NuvDiagnostic diagnostic);
  bool failed() const { return error_.has_value(); }
  Span span(uint32_t start, uint32_t end) const {
    return Span(start + span_offset_, end + span_offset_);
  }
  template <typename T>
  T* box(T value) {
    return allocator_.alloc<T>(value);
  }
  Element element(const Character& c) {
    return Element(CharacterClassContentsTag::Character, box(c));
  }

  Allocator& allocator_;
  Reader reader_;
  bool unicode_mode_;
  bool unicode_sets_mode_;
  bool named_capture_groups_ = false;
  uint32_t span_offset_;
  uint32_t capture_count_ = 0;
  uint32_t depth_ = 0;
  absl::flat_hash_set<std::string_view> named_groups_;
  std::vector<Atom> group_names_in_order_;  // for the help of a bad named reference
  std::optional<NuvDiagnostic> error_;
};

}  // namespace nuv::regexp
