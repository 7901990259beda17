/*
 * Reads the text of a JavaScript regular expression into a tree of arena nodes by recursive
 * descent. parse() first lets scan_capturing_groups count the groups and collect their names,
 * because escapes are judged by those totals even when the group comes later. The descent then
 * runs from disjunction to alternative to term, and on into groups, escapes and classes. A null
 * result means either that nothing matched or that fail() recorded an error, so callers test
 * failed() before trying another branch. Reader checkpoints undo trials that consumed input.
 */
#include "nuv_regexp/parser/pattern_parser.h"

#include <utility>

#include "absl/container/flat_hash_map.h"
#include "nuv_allocator/text/utf8.h"
#include "nuv_regexp/diagnostics/diagnostics.h"
#include "nuv_regexp/parser/property_tables.h"
#include "nuv_syntax/identifier/identifier.h"

namespace nuv::regexp {
namespace {

namespace d = diagnostics;

// The largest count a braced quantifier may hold. The digits are read in 64 bits first, so a
// number between this limit and 2^64 - 1 is read exactly and then refused by comparison.
constexpr uint64_t kMaxSafeInteger = 9007199254740991ull;  // 2^53 - 1

// Unicode mode refuses these as plain characters and accepts them after a backslash. The other
// mode still lets `]`, `{` and `}` stand for themselves, see parse_term_annex_b.
bool is_syntax_character(uint32_t c) {
  switch (c) {
    case '^':
    case '$':
    case '\\':
    case '.':
    case '*':
    case '+':
    case '?':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_decimal(uint32_t c) { return c >= '0' && c <= '9'; }
bool is_octal(uint32_t c) { return c >= '0' && c <= '7'; }
// Setting bit 0x20 folds upper case onto lower case: `Q` is 0x51 and becomes 0x71, `q`. The
// neighbours stay outside the range, as `[` (0x5B) becomes 0x7B, which lies past `z`.
bool is_ascii_letter(uint32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// Returns -1 for anything that is not a hex digit, so callers use the sign as their test. For `F`,
// folding gives `f`, and 102 - 97 + 10 is 15.
int hex_value(uint32_t c) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return int((c | 0x20) - 'a' + 10);
  return -1;
}

bool is_high_surrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// Both halves must have been checked by the caller. D83D and DE00 give 0x3D * 0x400 + 0x200 +
// 0x10000, which is 0x1F600.
uint32_t join_surrogates(uint32_t high, uint32_t low) {
  return (high - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
}

bool is_name_start(uint32_t c) {
  // The range is tested before the cast, so a value past the last code point is refused without
  // asking the identifier table.
  return c == '$' || c == '_' || (c <= 0x10FFFF && is_identifier_start(char32_t(c)));
}
bool is_name_part(uint32_t c) {
  // 200C and 200D are the zero-width non-joiner and joiner, which an identifier may contain but
  // not start with.
  return c == '$' || c == 0x200C || c == 0x200D ||
         (c <= 0x10FFFF && is_identifier_part(char32_t(c)));
}

// In a set class these may not stand twice in a row. parse_class_set_character stops in front of
// such a pair, which leaves `&&` to be recognised as an operator. `-` is not listed because
// is_class_set_syntax_character refuses it even when single.
bool is_reserved_double_punctuator(uint32_t c) {
  switch (c) {
    case '&':
    case '!':
    case '#':
    case '$':
    case '%':
    case '*':
    case '+':
    case ',':
    case '.':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '@':
    case '^':
    case '`':
    case '~':
      return true;
    default:
      return false;
  }
}

// These cannot stand unescaped as characters of a set class. The backslash is not listed, since
// parse_class_set_character handles it as the start of an escape.
bool is_class_set_syntax_character(uint32_t c) {
  switch (c) {
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '-':
    case '|':
      return true;
    default:
      return false;
  }
}

// Punctuators that a set class accepts after a backslash although parse_character_escape refuses
// them, for example `\&` or `\-`.
bool is_class_set_reserved_punctuator(uint32_t c) {
  switch (c) {
    case '&':
    case '-':
    case '!':
    case '#':
    case '%':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '@':
    case '`':
    case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

PatternParser::PatternParser(Allocator& allocator, std::string_view text, bool unicode_mode,
                             bool unicode_sets_mode, uint32_t span_offset)
    : allocator_(allocator),
      reader_(text, unicode_mode),
      unicode_mode_(unicode_mode),
      unicode_sets_mode_(unicode_sets_mode),
      span_offset_(span_offset) {}

// Only the first error is kept, so a later one raised while unwinding cannot replace it. The
// constant false lets bool methods write `return fail(...)`.
bool PatternParser::fail(NuvDiagnostic diagnostic) {
  if (!error_) error_.emplace(std::move(diagnostic));
  return false;
}

// Counts one more open group or class. After a true result the caller must call leave() at the
// closing bracket. Paths that fail in between skip it, because an error ends the whole parse and
// the depth is not used again.
bool PatternParser::enter(uint32_t open_start, uint32_t open_end) {
  if (++depth_ > kMaxPatternNesting) {
    return fail(d::nesting_too_deep(span(open_start, open_end)));
  }
  return true;
}

std::optional<Pattern> PatternParser::parse() {
  // This must come before the descent: in `\2(a)(b)` the reference is read before either group,
  // and it is valid only because the total is already known.
  if (!scan_capturing_groups()) return std::nullopt;
  // The scan saturates at UINT32_MAX, so this value stands for that many groups or more. Below it,
  // an accepted group number fits the 32-bit index of a reference.
  if (capture_count_ == UINT32_MAX) {
    fail(d::too_many_capturing_groups(span(0, 0)));
    return std::nullopt;
  }
  const uint32_t start = reader_.offset();
  std::optional<Disjunction> body = parse_disjunction();
  if (!body) return std::nullopt;
  // The descent stops without an error at a unit that cannot start a term, such as the `)` in
  // `a)`. Leftover input is therefore reported here, with an empty span at the place where reading
  // stopped.
  if (!reader_.at_end()) {
    fail(d::parse_pattern_incomplete(span(reader_.offset(), reader_.offset())));
    return std::nullopt;
  }
  return Pattern{span(start, reader_.offset()), *body};
}

// --- Capturing groups

bool PatternParser::decode_name_at(uint32_t index, std::string* out, uint32_t* end_index) const {
  const std::vector<ReaderUnit>& units = reader_.units();
  // Indexes past the end give kNoUnit, so the look-ahead below needs no bounds checks of its own.
  // The method works on the unit array and leaves the reader where it is.
  const auto at = [&](size_t i) { return i < units.size() ? units[i].cp : kNoUnit; };
  out->clear();
  size_t i = index;
  bool first = true;
  while (true) {
    uint32_t c = at(i);
    size_t next = i + 1;
    if (c == '\\') {
      if (at(i + 1) != 'u') return false;
      // \uXXXX, \uXXXX\uXXXX or \u{...}.
      size_t j = i + 2;
      uint32_t value = 0;
      if (at(j) == '{') {
        ++j;
        size_t digits = 0;
        while (hex_value(at(j)) >= 0) {
          // 0x0FFFFFFF * 16 + 15 is 0xFFFFFFFF, the largest 32-bit value, so one more digit after
          // a bigger value would wrap around.
          if (value > 0x0FFFFFFF) return false;
          value = value * 16 + uint32_t(hex_value(at(j)));
          ++j;
          ++digits;
        }
        if (digits == 0 || at(j) != '}' || value > 0x10FFFF) return false;
        ++j;
      } else {
        for (int k = 0; k < 4; ++k, ++j) {
          if (hex_value(at(j)) < 0) return false;
          value = value * 16 + uint32_t(hex_value(at(j)));
        }
        // Two escapes in a row may spell one character above FFFF. The second is examined with its
        // own index `m`, so that `j` stays behind the first if they do not pair up.
        if (is_high_surrogate(value) && at(j) == '\\' && at(j + 1) == 'u') {
          uint32_t low = 0;
          size_t m = j + 2;
          bool ok = true;
          for (int k = 0; k < 4; ++k, ++m) {
            if (hex_value(at(m)) < 0) {
              ok = false;
              break;
            }
            low = low * 16 + uint32_t(hex_value(at(m)));
          }
          if (ok && is_low_surrogate(low)) {
            // Moving `j` takes the second escape into the name. Without a match `value` stays a
            // lone high surrogate, which the name test below rejects.
            value = join_surrogates(value, low);
            j = m;
          }
        }
      }
      c = value;
      next = j;
    } else if (!unicode_mode_ && is_high_surrogate(c) && is_low_surrogate(at(i + 1))) {
      // Outside Unicode mode such a character arrives as two units, so both are joined before the
      // identifier test and skipped together.
      c = join_surrogates(c, at(i + 1));
      next = i + 2;
    } else if (c == '>' && !first) {
      *end_index = uint32_t(i);
      // Only a literal `>` gets here, since an escape took the first branch. The index is that of
      // the `>` itself, one past the last unit of the name.
      return true;
    }
    // A `>` in first position also ends up here and is refused, so `(?<>x)` yields no name.
    if (c == kNoUnit || !(first ? is_name_start(c) : is_name_part(c))) return false;
    char buffer[4];
    out->append(buffer, utf8::encode(char32_t(c), buffer));
    first = false;
    i = next;
  }
}

bool PatternParser::scan_capturing_groups() {
  // The scan is a plain walk over the units that knows only escapes, classes and brackets. Text it
  // cannot make sense of is passed over, because parse_disjunction reads the same text again and
  // reports the error.
  const std::vector<ReaderUnit>& units = reader_.units();
  bool any_paren = false;
  for (const ReaderUnit& u : units) {
    if (u.cp == '(') {
      any_paren = true;
      break;
    }
  }
  if (!any_paren) {
    // Unicode mode treats `\k` as a named reference even without groups, so `\k<a>` alone is an
    // error there. In the other mode it stays an ordinary `k`.
    named_capture_groups_ = unicode_mode_;
    return true;
  }
  const auto at = [&](size_t i) { return i < units.size() ? units[i].cp : kNoUnit; };

  // Each name's alternative paths form a trie; two groups clash when one
  // path is a prefix of the other. A node remembers the first group whose
  // path ends in it and the first group whose path runs through it.
  struct TrieNode {
    int32_t ends = -1;    // index into `seen`
    int32_t passes = -1;  // first group whose path goes on below this node
  };
  struct Seen {
    Span name_span;
  };
  // Nodes refer to one another by index, not by pointer, because this vector grows while the trie
  // is walked.
  std::vector<TrieNode> nodes;
  std::vector<Seen> seen;
  absl::flat_hash_map<std::string_view, uint32_t> roots;
  absl::flat_hash_map<uint64_t, uint32_t> children;  // (node << 32 | counter) -> node

  uint32_t depth = 0;
  // counters[n] is the number of the alternative being read at depth n. In `(?<a>x)|(?<a>y)` the
  // first name gets the path 0, 0 and the second 1, 0. They part at the first step, so the name
  // may be used twice.
  std::vector<uint32_t> counters(1, 0);
  bool in_class = false;
  bool escaped = false;
  uint64_t count = 0;
  std::string decoded;
  for (size_t i = 0; i < units.size(); ++i) {
    const uint32_t c = units[i].cp;
    // The unit after a backslash is skipped whatever it is, so `\(` opens no group and `\[` no
    // class.
    if (escaped) {
      escaped = false;
      continue;
    }
    if (c == '\\') {
      escaped = true;
      continue;
    }
    if (in_class) {
      // Within a class, brackets and bars are plain characters: `[(|]` neither opens a group nor
      // starts an alternative.
      if (c == ']') in_class = false;
      continue;
    }
    if (c == '[') {
      in_class = true;
    } else if (c == '|') {
      ++counters[depth];
    } else if (c == ')') {
      // The counter is cleared before the depth drops, so the next group at this depth starts
      // again with alternative 0. A stray `)` at depth 0 leaves the depth alone, which keeps it
      // from wrapping.
      counters[depth] = 0;
      if (depth > 0) --depth;
    } else if (c == '(') {
      ++depth;
      while (counters.size() <= depth) counters.push_back(0);
      // `(` without `?` captures. With `?`, only `(?<` followed by a name does, and `(?<=` and
      // `(?<!` are excluded because they open lookbehinds.
      if (at(i + 1) != '?') {
        ++count;
      } else if (at(i + 2) == '<' && at(i + 3) != '=' && at(i + 3) != '!') {
        ++count;
        uint32_t close = 0;
        bool found = false;
        for (size_t j = i + 3; j < units.size(); ++j) {
          if (units[j].cp == '>') {
            found = true;
            break;
          }
        }
        // Without a `>` in the rest of the text this name cannot be completed, so the pattern is
        // going to fail and the totals no longer matter.
        if (!found) break;
        uint32_t end_index = 0;
        // Names past the nesting budget are left to the grammar, which stops
        // there anyway; this keeps the paths short.
        if (depth <= kMaxPatternNesting && decode_name_at(uint32_t(i + 3), &decoded, &end_index)) {
          close = end_index;
          // `i` is at the `(`, so the name starts three units later. For `(?<ab>` at index 0, the
          // name covers units 3 and 4 and `close` is 5.
          const uint32_t name_start = units[i + 3].start;
          const uint32_t name_end = units[close - 1].end;
          const std::string_view raw = reader_.slice(name_start, name_end);
          // `decoded` is overwritten by the next group, but the name outlives this loop as a key.
          // A name with escapes is therefore copied into the arena, and a name without them can be
          // a slice of the pattern.
          const std::string_view name = raw == decoded ? raw : allocator_.alloc_str(decoded);
          const Span name_span = span(name_start, name_end);
          // Each name has a trie of its own, so groups with different names are not compared.
          auto [root_it, inserted] = roots.try_emplace(name, uint32_t(nodes.size()));
          if (inserted) nodes.push_back({});
          uint32_t node = root_it->second;
          int32_t clash = -1;
          const int32_t self = int32_t(seen.size());
          // The walk follows the alternative numbers from the outermost level down. In
          // `(?<a>(?<a>x))` the outer path is 0, 0 and the inner one 0, 0, 0, so the inner walk
          // passes the node where the outer path ended and finds the clash.
          for (uint32_t level = 0; level <= depth; ++level) {
            TrieNode& here = nodes[node];
            if (here.ends >= 0 && (clash < 0 || here.ends < clash)) clash = here.ends;
            // Both uses of `here` must stay above the push_back below, which may move the vector
            // and leave the reference dangling.
            if (here.passes < 0) here.passes = self;
            const uint64_t key = (uint64_t(node) << 32) | counters[level];
            auto [it, fresh] = children.try_emplace(key, uint32_t(nodes.size()));
            if (fresh) nodes.push_back({});
            node = it->second;
          }
          TrieNode& last = nodes[node];
          if (last.ends >= 0 && (clash < 0 || last.ends < clash)) clash = last.ends;
          // This is the opposite case, a shorter path after a longer one. In `(?:(?<a>x))(?<a>y)`
          // the second path, 0, 0, ends at a node the first one, 0, 0, 0, runs through. The lowest
          // index wins, so the error names the earliest clashing group.
          if (last.passes >= 0 && last.passes != self && (clash < 0 || last.passes < clash)) {
            clash = last.passes;
          }
          if (clash >= 0) {
            const Span spans[2] = {seen[size_t(clash)].name_span, name_span};
            return fail(d::duplicated_capturing_group_names(spans));
          }
          last.ends = self;
          seen.push_back({name_span});
          // A name reused in another alternative is already in the set, so the ordered list that
          // feeds the help text holds each name once.
          if (named_groups_.insert(name).second) group_names_in_order_.push_back(Atom(name));
        }
      }
    }
  }
  // Saturates instead of wrapping. parse() turns the limit value into an error.
  capture_count_ = count >= UINT32_MAX ? UINT32_MAX : uint32_t(count);
  // Outside Unicode mode a single valid group name changes the meaning of `\k` in the entire
  // pattern, including the part before the group.
  named_capture_groups_ = unicode_mode_ || !named_groups_.empty();
  return true;
}

// --- Disjunctions, alternatives and terms

std::optional<Disjunction> PatternParser::parse_disjunction() {
  const uint32_t start = reader_.offset();
  ArenaVec<Alternative> alternatives(allocator_);
  while (true) {
    std::optional<Alternative> alternative = parse_alternative();
    if (!alternative) return std::nullopt;
    alternatives.push(*alternative);
    // A bar promises another alternative, even an empty one: `a|` gives two, and the second has no
    // terms.
    if (!reader_.eat('|')) break;
  }
  return Disjunction{span(start, reader_.offset()), alternatives};
}

std::optional<Alternative> PatternParser::parse_alternative() {
  const uint32_t start = reader_.offset();
  ArenaVec<RegExpTerm> body(allocator_);
  while (true) {
    std::optional<RegExpTerm> term = parse_term();
    // A null term is the normal end of an alternative, reached at `|`, `)` or the end of input.
    // Only the recorded error tells it apart from a failure, so this test comes first.
    if (failed()) return std::nullopt;
    if (!term) break;
    body.push(*term);
  }
  return Alternative{span(start, reader_.offset()), body};
}

std::optional<RegExpTerm> PatternParser::parse_term() {
  return unicode_mode_ ? parse_term_unicode() : parse_term_annex_b();
}

// The atom's span already includes span_offset_, while `q.end` is a plain reader offset, so the
// offset is added to the end only.
RegExpTerm PatternParser::make_quantifier(RegExpTerm atom, const QuantifierValue& q) {
  const Span atom_span = atom.span();
  Quantifier* node =
      box(Quantifier{Span(atom_span.start, q.end + span_offset_), q.min, q.max, atom, q.greedy});
  return RegExpTerm(RegExpTermTag::Quantifier, node);
}

std::optional<RegExpTerm> PatternParser::parse_term_unicode() {
  const uint32_t start = reader_.offset();
  // Assertions are tried first because they begin like atoms: `\b` like an escape and `(?=` like a
  // group. When there is none, the reader has not moved.
  if (std::optional<RegExpTerm> assertion = parse_assertion()) return assertion;
  if (failed()) return std::nullopt;
  std::optional<RegExpTerm> atom;
  const uint32_t c = reader_.peek();
  if (c == '.') {
    reader_.advance();
    atom = RegExpTerm::dot(span(start, reader_.offset()));
  } else if (c != kNoUnit && !is_syntax_character(c)) {
    reader_.advance();
    atom = RegExpTerm(RegExpTermTag::Character,
                      box(Character{span(start, reader_.offset()), c, CharacterKind::Symbol}));
  } else if (c == '\\') {
    reader_.advance();
    atom = parse_atom_escape(start);
    if (failed() || !atom) return std::nullopt;
  } else {
    // The order is free of conflicts because each call leaves the reader in place if it does not
    // apply. parse_capturing_group rewinds when `(?` is not followed by `<`, and
    // parse_ignore_group then starts at the same `(`.
    atom = parse_character_class();
    if (!atom && !failed()) atom = parse_capturing_group();
    if (!atom && !failed()) atom = parse_ignore_group();
    if (failed()) return std::nullopt;
  }
  std::optional<QuantifierValue> q = parse_quantifier();
  if (failed()) return std::nullopt;
  if (atom) return q ? make_quantifier(*atom, *q) : *atom;
  // In `a**` the first star belongs to `a`. The second begins a new term without an atom and is
  // reported here.
  if (q) fail(d::lone_quantifier(span(start, q->end), "Atom"));
  return std::nullopt;
}

std::optional<RegExpTerm> PatternParser::parse_term_annex_b() {
  const uint32_t start = reader_.offset();
  if (std::optional<RegExpTerm> assertion = parse_assertion()) {
    if (assertion->tag() == RegExpTermTag::LookAroundAssertion) {
      const LookAroundAssertionKind kind = assertion->as<LookAroundAssertion>()->kind;
      // Outside Unicode mode a lookahead may be repeated, as in `(?=a)*`. A lookbehind may not:
      // its `*` is left to the next term, which finds nothing to repeat and fails.
      if (kind == LookAroundAssertionKind::Lookahead ||
          kind == LookAroundAssertionKind::NegativeLookahead) {
        std::optional<QuantifierValue> q = parse_quantifier();
        if (failed()) return std::nullopt;
        if (q) return make_quantifier(*assertion, *q);
      }
    }
    return assertion;
  }
  if (failed()) return std::nullopt;
  std::optional<RegExpTerm> atom;
  const uint32_t c = reader_.peek();
  if (c == '.') {
    reader_.advance();
    atom = RegExpTerm::dot(span(start, reader_.offset()));
  } else if (c == '\\') {
    reader_.advance();
    atom = parse_atom_escape(start);
    if (failed()) return std::nullopt;
    if (!atom) {
      // A `c` that is not followed by a letter is the one escape that may fail without being an
      // error. The backslash then stands for itself and the `c` is left unread, so `\c1` becomes
      // the three characters `\`, `c` and `1`.
      if (reader_.peek() != 'c') {
        fail(d::invalid_extended_atom_escape(span(start, reader_.offset())));
        return std::nullopt;
      }
      atom = RegExpTerm(RegExpTermTag::Character,
                        box(Character{span(start, reader_.offset()), '\\', CharacterKind::Symbol}));
    }
  } else {
    atom = parse_character_class();
    if (!atom && !failed()) atom = parse_capturing_group();
    if (!atom && !failed()) atom = parse_ignore_group();
    if (failed()) return std::nullopt;
    if (!atom) {
      // A quantifier with nothing before it is an error here, be it `*` or `{2}`. A `{` that
      // begins no complete quantifier, as in `{a`, is rewound, and since the reader has not moved,
      // `c` is still the current unit and becomes a character below.
      std::optional<QuantifierValue> q = parse_quantifier();
      if (failed()) return std::nullopt;
      if (q) {
        fail(d::invalid_braced_quantifier(span(q->start, q->end)));
        return std::nullopt;
      }
      // An extended pattern character: any but the syntax characters,
      // of which `]`, `{` and `}` stand for themselves here.
      if (c == kNoUnit || (is_syntax_character(c) && c != ']' && c != '{' && c != '}')) {
        // `|`, `)` and the end of input arrive here and end the alternative without an error.
        return std::nullopt;
      }
      reader_.advance();
      atom = RegExpTerm(RegExpTermTag::Character,
                        box(Character{span(start, reader_.offset()), c, CharacterKind::Symbol}));
    }
  }
  std::optional<QuantifierValue> q = parse_quantifier();
  if (failed()) return std::nullopt;
  return q ? make_quantifier(*atom, *q) : *atom;
}

// The rest of a group already entered: its disjunction through the `)`.
std::optional<Disjunction> PatternParser::parse_group_body(uint32_t start, const char* what) {
  std::optional<Disjunction> body = parse_disjunction();
  if (!body) return std::nullopt;
  // The disjunction stops at the first unit it cannot use. If that is not the `)`, the group is
  // reported as unterminated from its opening bracket up to that point.
  if (!reader_.eat(')')) {
    fail(d::unterminated_pattern(span(start, reader_.offset()), what));
    return std::nullopt;
  }
  // Pairs with the enter() that the caller made before the opening bracket was left behind.
  leave();
  return body;
}

std::optional<RegExpTerm> PatternParser::parse_assertion() {
  const uint32_t start = reader_.offset();
  const auto boundary = [&](BoundaryAssertionKind kind, uint32_t units) {
    // The units are consumed before the span is built, so the span covers the whole assertion.
    for (uint32_t i = 0; i < units; ++i) reader_.advance();
    return RegExpTerm(RegExpTermTag::BoundaryAssertion,
                      box(BoundaryAssertion{span(start, reader_.offset()), kind}));
  };
  const uint32_t c = reader_.peek();
  if (c == '^') return boundary(BoundaryAssertionKind::Start, 1);
  if (c == '$') return boundary(BoundaryAssertionKind::End, 1);
  if (c == '\\') {
    switch (reader_.peek(1)) {
      case 'b':
        return boundary(BoundaryAssertionKind::Boundary, 2);
      case 'B':
        return boundary(BoundaryAssertionKind::NegativeBoundary, 2);
      case 'A':
        // `\A`, `\z` and `\Z` are assertions in Unicode mode only. Otherwise the null result below
        // hands them to parse_atom_escape, which reads them as plain letters.
        if (unicode_mode_) return boundary(BoundaryAssertionKind::UpperA, 2);
        break;
      case 'z':
        if (unicode_mode_) return boundary(BoundaryAssertionKind::LowerZ, 2);
        break;
      case 'Z':
        if (unicode_mode_) return boundary(BoundaryAssertionKind::UpperZ, 2);
        break;
      default:
        break;
    }
    return std::nullopt;
  }
  if (c != '(' || reader_.peek(1) != '?') return std::nullopt;
  LookAroundAssertionKind kind;
  // The number of units to skip before the body: three for `(?=` and `(?!`, four for `(?<=` and
  // `(?<!`.
  uint32_t opener = 3;
  if (reader_.peek(2) == '=') {
    kind = LookAroundAssertionKind::Lookahead;
  } else if (reader_.peek(2) == '!') {
    kind = LookAroundAssertionKind::NegativeLookahead;
  } else if (reader_.peek(2) == '<' && reader_.peek(3) == '=') {
    kind = LookAroundAssertionKind::Lookbehind;
    opener = 4;
  } else if (reader_.peek(2) == '<' && reader_.peek(3) == '!') {
    kind = LookAroundAssertionKind::NegativeLookbehind;
    opener = 4;
  } else {
    return std::nullopt;
  }
  // Called while the reader is still at the `(`, because the error for too much nesting labels
  // just that unit.
  if (!enter(reader_.unit_start(), reader_.unit_end())) return std::nullopt;
  for (uint32_t i = 0; i < opener; ++i) reader_.advance();
  std::optional<Disjunction> body = parse_group_body(start, "lookaround assertion");
  if (!body) return std::nullopt;
  return RegExpTerm(RegExpTermTag::LookAroundAssertion,
                    box(LookAroundAssertion{span(start, reader_.offset()), *body, kind}));
}

std::optional<uint64_t> PatternParser::parse_decimal_digits(bool saturate, bool* overflow) {
  *overflow = false;
  if (!is_decimal(reader_.peek())) return std::nullopt;
  uint64_t value = 0;
  while (is_decimal(reader_.peek())) {
    const uint64_t digit = reader_.peek() - '0';
    // Tests in advance whether value * 10 + digit fits. For the value 1844674407370955161 and the
    // digit 6 the limit is 1844674407370955160, so it does not, while the digit 5 gives exactly
    // 2^64 - 1.
    if (value > (UINT64_MAX - digit) / 10) {
      if (saturate) {
        value = UINT64_MAX;
      } else {
        *overflow = true;
      }
    } else if (!*overflow && value != UINT64_MAX) {
      // The overflow flag has to be checked too. After a 6 was dropped in the case above, a
      // following 5 would fit again and produce a wrong number.
      value = value * 10 + digit;
    }
    // Digits are consumed even after an overflow, so the caller's span covers the whole number.
    reader_.advance();
  }
  return value;
}

std::optional<PatternParser::QuantifierValue> PatternParser::parse_quantifier() {
  const Reader::Checkpoint before = reader_.checkpoint();
  const uint32_t start = reader_.offset();
  // A `?` after a quantifier makes it lazy. Eating it here moves the reader, so this must run
  // before the end offset is taken.
  const auto greedy = [&] { return !reader_.eat('?'); };
  switch (reader_.peek()) {
    case '*':
      reader_.advance();
      // Braced initialisers are evaluated from left to right, so greedy() has already eaten a `?`
      // when the end offset is read. For `*?` the end lies behind the `?`.
      return QuantifierValue{0, std::nullopt, greedy(), start, reader_.offset()};
    case '+':
      reader_.advance();
      return QuantifierValue{1, std::nullopt, greedy(), start, reader_.offset()};
    case '?':
      reader_.advance();
      return QuantifierValue{0, 1, greedy(), start, reader_.offset()};
    case '{':
      break;
    default:
      return std::nullopt;
  }
  reader_.advance();
  const auto digits = [&]() -> std::optional<uint64_t> {
    const uint32_t digits_start = reader_.offset();
    bool overflow = false;
    // Overflow is an error of its own. A null without an error means that there was no digit at
    // all.
    std::optional<uint64_t> n = parse_decimal_digits(false, &overflow);
    if (overflow) {
      fail(d::number_too_large_in_digits(span(digits_start, reader_.offset()), "decimal"));
      return std::nullopt;
    }
    return n;
  };
  const std::optional<uint64_t> min = digits();
  if (failed()) return std::nullopt;
  // `{` and `{,5}` are no quantifiers. The reader goes back to the `{`, and the caller decides
  // whether it may stand for itself.
  if (!min || reader_.at_end()) {
    reader_.rewind(before);
    return std::nullopt;
  }
  std::optional<uint64_t> max = min;
  if (reader_.eat('}')) {
  } else if (reader_.peek() == ',' && reader_.peek(1) == '}') {
    reader_.advance();
    reader_.advance();
    // An absent maximum means no upper limit, so `{2,}` is kept apart from `{2}`, where the
    // maximum equals the minimum.
    max.reset();
  } else if (reader_.peek() == ',' && is_decimal(reader_.peek(1))) {
    reader_.advance();
    max = digits();
    if (failed()) return std::nullopt;
    if (!reader_.eat('}')) {
      reader_.rewind(before);
      return std::nullopt;
    }
    // The order is compared before the size. `max` holds a value here, because a digit was seen
    // behind the comma and an overflow has already returned.
    if (*max < *min) {
      fail(d::braced_quantifier_out_of_order(span(start, reader_.offset())));
      return std::nullopt;
    }
  } else {
    reader_.rewind(before);
    return std::nullopt;
  }
  if (*min > kMaxSafeInteger || (max && *max > kMaxSafeInteger)) {
    fail(d::number_too_large_in_braced_quantifier(span(start, reader_.offset())));
    return std::nullopt;
  }
  const uint32_t end = reader_.offset();
  const bool is_greedy = greedy();
  return QuantifierValue{*min, max, is_greedy, start, is_greedy ? end : reader_.offset()};
}

std::optional<RegExpTerm> PatternParser::parse_capturing_group() {
  if (reader_.peek() != '(') return std::nullopt;
  const Reader::Checkpoint before = reader_.checkpoint();
  const uint32_t start = reader_.offset();
  const uint32_t open_end = reader_.unit_end();
  reader_.advance();
  std::optional<Atom> name;
  if (reader_.peek() == '?') {
    reader_.advance();
    std::optional<GroupName> group_name = parse_group_name();
    if (failed()) return std::nullopt;
    // `(?` without a `<` belongs to some other kind of group, so the `(` and the `?` are given
    // back.
    if (!group_name) {
      reader_.rewind(before);
      return std::nullopt;
    }
    name = group_name->name;
  }
  // The depth is raised only after the name was accepted. Raising it before the rewind above would
  // count a level that nobody closes.
  if (!enter(start, open_end)) return std::nullopt;
  std::optional<Disjunction> body = parse_group_body(start, "capturing group");
  if (!body) return std::nullopt;
  return RegExpTerm(RegExpTermTag::CapturingGroup,
                    box(CapturingGroup{span(start, reader_.offset()), name, *body}));
}

std::optional<PatternParser::GroupName> PatternParser::parse_group_name() {
  if (reader_.peek() != '<') return std::nullopt;
  const uint32_t open = reader_.offset();
  reader_.advance();
  const uint32_t name_start = reader_.offset();
  bool has_escape = false;
  std::string decoded;
  bool first = true;
  while (true) {
    const Reader::Checkpoint at = reader_.checkpoint();
    uint32_t c = reader_.peek();
    if (c == '\\') {
      reader_.advance();
      std::optional<uint32_t> value;
      if (reader_.peek() == 'u') value = parse_unicode_escape(true);
      if (failed()) return std::nullopt;
      if (!value || !(first ? is_name_start(*value) : is_name_part(*value))) {
        fail(d::invalid_unicode_escape_sequence(span(at.offset, reader_.offset())));
        return std::nullopt;
      }
      has_escape = true;
      c = *value;
    } else if (!unicode_mode_ && is_high_surrogate(c)) {
      // A lone high surrogate cannot be part of a name. At the start it gets an error of its own.
      // Later it just ends the name, and the missing `>` is then reported.
      if (!is_low_surrogate(reader_.peek(1))) {
        if (first) {
          fail(d::invalid_surrogate_pair(span(at.offset, reader_.unit_end())));
          return std::nullopt;
        }
        break;
      }
      c = join_surrogates(c, reader_.peek(1));
      if (!(first ? is_name_start(c) : is_name_part(c))) {
        if (first) {
          fail(d::invalid_surrogate_pair(span(at.offset, reader_.unit_end(1))));
          return std::nullopt;
        }
        break;
      }
      reader_.advance();
      reader_.advance();
    } else if (c != kNoUnit && (first ? is_name_start(c) : is_name_part(c))) {
      reader_.advance();
    } else {
      if (first) {
        fail(d::unterminated_pattern(span(open, reader_.offset()), "capturing group name"));
        return std::nullopt;
      }
      break;
    }
    char buffer[4];
    decoded.append(buffer, utf8::encode(char32_t(c), buffer));
    first = false;
  }
  const uint32_t name_end = reader_.offset();
  // The loop ends at the first unit that cannot continue the name. In `(?<a b>x)` this is the
  // space, so the name counts as unterminated.
  if (!reader_.eat('>')) {
    fail(d::unterminated_pattern(span(open, reader_.offset()), "capturing group name"));
    return std::nullopt;
  }
  const std::string_view raw = reader_.slice(name_start, name_end);
  // With an escape, the source text is not the name, and `decoded` ends with this call, so the
  // atom is built in the arena. Otherwise the slice of the pattern serves directly.
  const Atom name = has_escape ? Atom::from_in(decoded, allocator_) : Atom(raw);
  return GroupName{name, reader_.offset()};
}

std::optional<RegExpTerm> PatternParser::parse_ignore_group() {
  if (reader_.peek() != '(' || reader_.peek(1) != '?') return std::nullopt;
  const uint32_t start = reader_.offset();
  const uint32_t open_end = reader_.unit_end();
  reader_.advance();
  reader_.advance();
  std::optional<Modifiers> modifiers;
  if (reader_.peek() != ':') {
    const uint32_t letters_start = reader_.offset();
    ModifierFlags enabling;
    ModifierFlags disabling;
    // Letters go to the enabling set until a `-` switches this pointer. A second `-` no longer
    // matches that branch and falls through to the unknown modifier error.
    ModifierFlags* current = &enabling;
    bool repeated = false;
    bool any = false;
    // The end of the last accepted letter. The error for an unknown modifier spans the letters up
    // to here and leaves out the offending unit.
    uint32_t last = letters_start;
    while (true) {
      const uint32_t c = reader_.peek();
      uint8_t bit = 0;
      if (c == 'i') bit = ModifierFlags::kI;
      if (c == 'm') bit = ModifierFlags::kM;
      if (c == 's') bit = ModifierFlags::kS;
      if (bit != 0) {
        if (current->bits & bit) repeated = true;
        current->bits |= bit;
        any = true;
        reader_.advance();
        last = reader_.offset();
      } else if (c == '-' && current == &enabling) {
        current = &disabling;
        reader_.advance();
      } else if (c == ':') {
        break;
      } else {
        fail(d::unknown_modifiers(span(letters_start, last)));
        return std::nullopt;
      }
    }
    const Span letters = span(letters_start, reader_.offset());
    // These checks wait until the `:` has been reached, so an unknown letter is reported in
    // preference to a repeated one.
    if (repeated) {
      fail(d::duplicated_modifier(letters));
      return std::nullopt;
    }
    // `any` covers both sides, so `(?-:a)` is refused while `(?i-:a)` and `(?-i:a)` pass.
    if (!any) {
      fail(d::empty_modifiers(letters));
      return std::nullopt;
    }
    // The same letter on both sides, as in `(?i-i:a)`, would switch a flag on and off at once.
    if (enabling.bits & disabling.bits) {
      fail(d::invalid_modifiers(letters));
      return std::nullopt;
    }
    modifiers = Modifiers{letters, enabling, disabling};
  }
  reader_.advance();  // ':'
  if (!enter(start, open_end)) return std::nullopt;
  std::optional<Disjunction> body = parse_group_body(start, "ignore group");
  if (!body) return std::nullopt;
  return RegExpTerm(RegExpTermTag::IgnoreGroup,
                    box(IgnoreGroup{span(start, reader_.offset()), modifiers, *body}));
}

std::optional<CharacterClassEscapeKind> PatternParser::class_escape_kind(uint32_t cp) const {
  switch (cp) {
    case 'd':
      return CharacterClassEscapeKind::Digit;
    case 'D':
      return CharacterClassEscapeKind::NegativeDigit;
    case 's':
      return CharacterClassEscapeKind::Space;
    case 'S':
      return CharacterClassEscapeKind::NegativeSpace;
    case 'w':
      return CharacterClassEscapeKind::Word;
    case 'W':
      return CharacterClassEscapeKind::NegativeWord;
    default:
      return std::nullopt;
  }
}

std::optional<RegExpTerm> PatternParser::parse_atom_escape(uint32_t backslash) {
  const Reader::Checkpoint after_backslash = reader_.checkpoint();
  // A back-reference starts with a non-zero digit; `\0...` is a character
  // escape (a null or a legacy octal).
  if (is_decimal(reader_.peek()) && reader_.peek() != '0') {
    bool overflow = false;
    // A digit has just been seen, so there is a value to dereference. Saturation turns an overlong
    // number into one that exceeds any group count instead of an unrelated small one.
    const uint64_t value = *parse_decimal_digits(true, &overflow);
    // Outside Unicode mode a number above the group count is no reference. With one group, `\12`
    // is rewound and read as an octal escape, 1 * 8 + 2 = 10, and `\8` becomes the character 8.
    if (unicode_mode_ || value <= capture_count_) {
      if (value <= capture_count_) {
        return RegExpTerm(
            RegExpTermTag::IndexedReference,
            box(IndexedReference{span(backslash, reader_.offset()), uint32_t(value)}));
      }
      fail(d::invalid_indexed_reference(span(backslash, reader_.offset()), capture_count_));
      return std::nullopt;
    }
    reader_.rewind(after_backslash);
  }
  if (std::optional<CharacterClassEscapeKind> kind = class_escape_kind(reader_.peek())) {
    reader_.advance();
    return RegExpTerm(RegExpTermTag::CharacterClassEscape,
                      box(CharacterClassEscape{span(backslash, reader_.offset()), *kind}));
  }
  if (unicode_mode_) {
    std::optional<UnicodePropertyEscape> property = parse_unicode_property_escape(backslash);
    if (failed()) return std::nullopt;
    if (property) return RegExpTerm(RegExpTermTag::UnicodePropertyEscape, box(*property));
  }
  std::optional<Character> character = parse_character_escape(backslash);
  if (failed()) return std::nullopt;
  if (character) return RegExpTerm(RegExpTermTag::Character, box(*character));
  // parse_character_escape leaves `\k` alone while named references are in force, so it reaches
  // this point unread.
  if (named_capture_groups_ && reader_.peek() == 'k') {
    reader_.advance();
    std::optional<GroupName> name = parse_group_name();
    if (failed()) return std::nullopt;
    if (!name) {
      fail(d::empty_group_specifier(span(backslash, reader_.offset())));
      return std::nullopt;
    }
    // The names come from the scan of the whole pattern, so a reference may stand before its
    // group.
    if (!named_groups_.contains(name->name.as_str())) {
      fail(d::invalid_named_reference(span(backslash, reader_.offset()), group_names_in_order_));
      return std::nullopt;
    }
    return RegExpTerm(RegExpTermTag::NamedReference,
                      box(NamedReference{span(backslash, reader_.offset()), name->name}));
  }
  return std::nullopt;
}

// --- Character escapes

std::optional<Character> PatternParser::parse_character_escape(uint32_t backslash) {
  // A null result without an error leaves the reader at the unit behind the backslash. Callers
  // depend on this, as they look at that unit again to choose another reading.
  const Reader::Checkpoint before = reader_.checkpoint();
  const uint32_t c = reader_.peek();
  const auto make = [&](uint32_t value, CharacterKind kind) {
    return Character{span(backslash, reader_.offset()), value, kind};
  };
  switch (c) {
    case 'f':
      reader_.advance();
      return make(12, CharacterKind::SingleEscape);
    case 'n':
      reader_.advance();
      return make(10, CharacterKind::SingleEscape);
    case 'r':
      reader_.advance();
      return make(13, CharacterKind::SingleEscape);
    case 't':
      reader_.advance();
      return make(9, CharacterKind::SingleEscape);
    case 'v':
      reader_.advance();
      return make(11, CharacterKind::SingleEscape);
    default:
      break;
  }
  if (c == 'c' && is_ascii_letter(reader_.peek(1))) {
    const uint32_t letter = reader_.peek(1);
    reader_.advance();
    reader_.advance();
    // The remainder by 32 maps both cases to the same control code: `J` is 74 and `j` is 106, and
    // both give 10, the line feed.
    return make(letter % 32, CharacterKind::ControlLetter);
  }
  if (c == 'x' && hex_value(reader_.peek(1)) >= 0 && hex_value(reader_.peek(2)) >= 0) {
    const uint32_t value = uint32_t(hex_value(reader_.peek(1)) * 16 + hex_value(reader_.peek(2)));
    reader_.advance();
    reader_.advance();
    reader_.advance();
    return make(value, CharacterKind::HexadecimalEscape);
  }
  // `\0` is the null character only when no digit follows. Otherwise it is an octal escape outside
  // Unicode mode and refused within it.
  if (c == '0' && !is_decimal(reader_.peek(1))) {
    reader_.advance();
    return make(0, CharacterKind::Null);
  }
  if (c == 'u') {
    std::optional<uint32_t> value = parse_unicode_escape(unicode_mode_);
    if (failed()) return std::nullopt;
    if (value) return make(*value, CharacterKind::UnicodeEscape);
    reader_.rewind(before);
  }
  if (unicode_mode_) {
    // Unicode mode allows an escaped character to stand for itself only if it is a syntax
    // character or a slash.
    if (c != kNoUnit && (is_syntax_character(c) || c == '/')) {
      reader_.advance();
      return make(c, CharacterKind::Identifier);
    }
    return std::nullopt;
  }
  if (is_octal(c)) {
    reader_.advance();
    if (c == '0' && (reader_.peek() == '8' || reader_.peek() == '9')) {
      return make(0, CharacterKind::Octal1);
    }
    uint32_t value = c - '0';
    CharacterKind kind = CharacterKind::Octal1;
    if (is_octal(reader_.peek())) {
      value = value * 8 + (reader_.peek() - '0');
      reader_.advance();
      kind = CharacterKind::Octal2;
      // A third digit is taken only after a first digit up to 3, which keeps the value within a
      // byte: `\377` is 255. `\400` is read as `\40`, value 32, followed by the character 0.
      if (c <= '3' && is_octal(reader_.peek())) {
        value = value * 8 + (reader_.peek() - '0');
        reader_.advance();
        kind = CharacterKind::Octal3;
      }
    }
    return make(value, kind);
  }
  if (c == 'c' || c == kNoUnit) return std::nullopt;
  // Left to the caller, which reads a named reference in a pattern and reports an error in a
  // class.
  if (c == 'k' && named_capture_groups_) return std::nullopt;
  reader_.advance();
  return make(c, CharacterKind::Identifier);
}

std::optional<uint32_t> PatternParser::parse_unicode_escape(bool extended) {
  const Reader::Checkpoint before = reader_.checkpoint();
  const uint32_t u_start = reader_.offset();
  reader_.advance();  // 'u'
  const auto four_hex = [&]() -> std::optional<uint32_t> {
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i) {
      // All four digits are looked at before any is consumed, so a failed attempt leaves the
      // reader in place for the next form.
      if (hex_value(reader_.peek(i)) < 0) return std::nullopt;
      value = value * 16 + uint32_t(hex_value(reader_.peek(i)));
    }
    for (uint32_t i = 0; i < 4; ++i) reader_.advance();
    return value;
  };
  if (std::optional<uint32_t> value = four_hex()) {
    if (extended && is_high_surrogate(*value) && reader_.peek() == '\\' && reader_.peek(1) == 'u') {
      const Reader::Checkpoint after_high = reader_.checkpoint();
      reader_.advance();
      reader_.advance();
      std::optional<uint32_t> low = four_hex();
      if (low && is_low_surrogate(*low)) return join_surrogates(*value, *low);
      // The second escape does not complete a pair. It is given back to be read as a character of
      // its own, and the high surrogate stands alone.
      reader_.rewind(after_high);
    }
    return value;
  }
  if (extended && reader_.peek() == '{' && hex_value(reader_.peek(1)) >= 0) {
    reader_.advance();
    const uint32_t digits_start = reader_.offset();
    uint32_t value = 0;
    bool too_large = false;
    while (hex_value(reader_.peek()) >= 0) {
      // One more digit would overflow 32 bits. The flag stops the arithmetic but not the reading,
      // so the error covers all digits. Leading zeros do no harm, since the value stays 0.
      if (value > 0x0FFFFFFF) too_large = true;
      if (!too_large) value = value * 16 + uint32_t(hex_value(reader_.peek()));
      reader_.advance();
    }
    if (too_large) {
      fail(d::number_too_large_in_digits(span(digits_start, reader_.offset()), "hex"));
      return std::nullopt;
    }
    // Values from 0x110000 up to the overflow limit, and a missing `}`, are not returned here but
    // lead to the rewind and the general error.
    if (reader_.eat('}') && value <= 0x10FFFF) return value;
  }
  reader_.rewind(before);
  // Outside Unicode mode no error is raised, and the caller chooses another reading for the `u`.
  if (unicode_mode_) {
    fail(d::invalid_unicode_escape_sequence(span(u_start, reader_.unit_end())));
  }
  return std::nullopt;
}

// --- Property escapes

std::optional<Atom> PatternParser::read_property_word() {
  const uint32_t start = reader_.offset();
  while (true) {
    const uint32_t c = reader_.peek();
    if (c == kNoUnit || !(is_ascii_letter(c) || is_decimal(c) || c == '_')) break;
    reader_.advance();
  }
  if (reader_.offset() == start) return std::nullopt;
  return Atom(reader_.slice(start, reader_.offset()));
}

std::optional<UnicodePropertyEscape> PatternParser::parse_unicode_property_escape(
    uint32_t backslash) {
  const uint32_t letter = reader_.peek();
  if (!unicode_mode_ || (letter != 'p' && letter != 'P')) return std::nullopt;
  const bool negative = letter == 'P';
  reader_.advance();
  const auto unterminated = [&] {
    fail(d::unterminated_pattern(span(backslash, reader_.offset()), "unicode property escape"));
    return std::nullopt;
  };
  if (!reader_.eat('{')) return unterminated();
  const Reader::Checkpoint after_brace = reader_.checkpoint();
  const uint32_t word_start = reader_.offset();
  Atom name;
  std::optional<Atom> value;
  bool strings = false;
  bool have_pair = false;
  while (true) {
    const uint32_t c = reader_.peek();
    // A name before `=` consists of letters and underscores. Digits are accepted only by
    // read_property_word, which reads the value and the lone word.
    if (c == kNoUnit || !(is_ascii_letter(c) || c == '_')) break;
    reader_.advance();
  }
  if (reader_.offset() != word_start && reader_.peek() == '=') {
    name = Atom(reader_.slice(word_start, reader_.offset()));
    reader_.advance();
    const uint32_t value_start = reader_.offset();
    value = read_property_word();
    // An empty value is an invalid pair too, labelled where the value
    // should be.
    if (!value || !is_valid_unicode_property_value(name.as_str(), value->as_str())) {
      fail(d::invalid_unicode_property(span(value_start, reader_.offset()), "name"));
      return std::nullopt;
    }
    have_pair = true;
  }
  if (!have_pair) {
    // There was no `name=` part, so the same text is read again as a single word, this time with
    // digits allowed.
    reader_.rewind(after_brace);
    std::optional<Atom> word = read_property_word();
    if (!word) return unterminated();
    const std::string_view text = word->as_str();
    // A lone general category is stored as a full pair: `\p{Lu}` gives the same name and value as
    // `\p{General_Category=Lu}`.
    if (PropertyValueTables::is_general_category_value(text)) {
      name = Atom("General_Category");
      value = word;
    } else if (PropertyValueTables::is_binary_property(text)) {
      name = *word;
    } else if (PropertyValueTables::is_property_of_strings(text)) {
      // These properties match whole strings, which only a pattern in the Unicode sets mode can
      // express.
      if (!unicode_sets_mode_) {
        fail(d::invalid_unicode_property_of_strings(span(word_start, reader_.offset()), text));
        return std::nullopt;
      }
      name = *word;
      strings = true;
    } else {
      fail(d::invalid_unicode_property(span(word_start, reader_.offset()), "name and/or value"));
      return std::nullopt;
    }
  }
  if (!reader_.eat('}')) return unterminated();
  // The complement of a set of strings is not defined, so `\P{...}` is refused for such a
  // property, just as a negated class with strings is.
  if (negative && strings) {
    fail(d::property_of_strings_not_allowed(span(backslash, reader_.offset()), name.as_str()));
    return std::nullopt;
  }
  return UnicodePropertyEscape{span(backslash, reader_.offset()), name, value, negative, strings};
}

// --- Character classes

std::optional<RegExpTerm> PatternParser::parse_character_class() {
  if (reader_.peek() != '[') return std::nullopt;
  CharacterClass* cls = parse_bracketed_class(/*nested=*/false);
  if (cls == nullptr) return std::nullopt;
  return RegExpTerm(RegExpTermTag::CharacterClass, cls);
}

// A class from its `[` to its `]`, at the top of a pattern or nested in a
// set operand; the two differ only in the words of their errors.
CharacterClass* PatternParser::parse_bracketed_class(bool nested) {
  const uint32_t start = reader_.offset();
  if (!enter(start, reader_.unit_end())) return nullptr;
  reader_.advance();
  // Only a `^` directly behind the bracket negates the class. Anywhere else it is read as part of
  // the contents.
  const bool negative = reader_.eat('^');
  CharacterClassContentsKind kind = CharacterClassContentsKind::Union;
  ArenaVec<Element> body(allocator_);
  if (!parse_class_contents(&kind, &body)) return nullptr;
  if (!reader_.eat(']')) {
    fail(d::unterminated_pattern(span(start, reader_.offset()),
                                 nested ? "nested class" : "character class"));
    return nullptr;
  }
  leave();
  // Has to wait until the contents are complete, because the answer depends on the operator as
  // well as on the operands.
  const bool strings = may_contain_strings(kind, body);
  const Span whole = span(start, reader_.offset());
  if (negative && strings) {
    fail(nested ? d::invalid_class_operands(whole) : d::invalid_class_with_strings(whole));
    return nullptr;
  }
  return box(CharacterClass{whole, body, negative, strings, kind});
}

bool PatternParser::parse_class_contents(CharacterClassContentsKind* kind,
                                         ArenaVec<Element>* body) {
  // The two grammars treat the same text differently: nested brackets, `--` and `&&` have a
  // special meaning only in the set expression.
  if (unicode_sets_mode_) return parse_class_set_expression(kind, body);
  *kind = CharacterClassContentsKind::Union;
  return parse_class_ranges(body);
}

bool PatternParser::parse_class_ranges(ArenaVec<Element>* body) {
  while (true) {
    if (reader_.peek() == ']' || reader_.at_end()) return true;
    const uint32_t first_start = reader_.offset();
    std::optional<Element> first = parse_class_atom();
    if (failed()) return false;
    if (!first) return true;
    if (reader_.peek() != '-') {
      body->push(*first);
      continue;
    }
    const uint32_t dash_start = reader_.offset();
    reader_.advance();
    const Character dash{span(dash_start, reader_.offset()), '-', CharacterKind::Symbol};
    std::optional<Element> second = parse_class_atom();
    if (failed()) return false;
    // A dash before the closing bracket is literal, so `[a-]` holds `a` and `-`.
    if (!second) {
      body->push(*first);
      body->push(element(dash));
      continue;
    }
    if (first->tag() == CharacterClassContentsTag::Character &&
        second->tag() == CharacterClassContentsTag::Character) {
      const Character& a = *first->as<Character>();
      const Character& b = *second->as<Character>();
      // Only a descending pair is refused, and `[a-a]` is a valid range of one character. The
      // label starts at the dash and ends behind the second atom.
      if (b.value < a.value) {
        const Span where(dash.span.start, b.span.end);
        return b.value == '-' ? fail(d::class_range_out_of_order_dash(where))
                              : fail(d::character_class_range_out_of_order(where, "class atom"));
      }
      body->push(Element(CharacterClassContentsTag::CharacterClassRange,
                         box(CharacterClassRange{Span::merge(a.span, b.span), a, b})));
      continue;
    }
    // One side is a set such as `\d`, which cannot bound a range. Unicode mode refuses `[\d-z]`,
    // and the other mode keeps `\d`, `-` and `z` as three separate entries.
    if (unicode_mode_) {
      return fail(d::character_class_range_invalid_atom(span(first_start, reader_.offset())));
    }
    body->push(*first);
    body->push(element(dash));
    body->push(*second);
  }
}

std::optional<PatternParser::Element> PatternParser::parse_class_atom() {
  const uint32_t start = reader_.offset();
  const uint32_t c = reader_.peek();
  if (c == kNoUnit || c == ']') return std::nullopt;
  if (c != '\\') {
    reader_.advance();
    return element(Character{span(start, reader_.offset()), c, CharacterKind::Symbol});
  }
  reader_.advance();
  const uint32_t next = reader_.peek();
  // In a class `\b` is the backspace character, code 8. Outside one, parse_assertion reads it as a
  // word boundary.
  if (next == 'b') {
    reader_.advance();
    return element(Character{span(start, reader_.offset()), 8, CharacterKind::SingleEscape});
  }
  if (unicode_mode_ && next == '-') {
    reader_.advance();
    return element(Character{span(start, reader_.offset()), '-', CharacterKind::SingleEscape});
  }
  if (std::optional<CharacterClassEscapeKind> kind = class_escape_kind(next)) {
    reader_.advance();
    return Element(CharacterClassContentsTag::CharacterClassEscape,
                   box(CharacterClassEscape{span(start, reader_.offset()), *kind}));
  }
  std::optional<UnicodePropertyEscape> property = parse_unicode_property_escape(start);
  if (failed()) return std::nullopt;
  if (property) return Element(CharacterClassContentsTag::UnicodePropertyEscape, box(*property));
  std::optional<Character> character = parse_character_escape(start);
  if (failed()) return std::nullopt;
  if (character) return element(*character);
  if (!unicode_mode_ && next == 'c') {
    return element(Character{span(start, reader_.offset()), '\\', CharacterKind::Symbol});
  }
  // Reached for instance by a backslash at the very end, or by `[\k]` when named references are in
  // force.
  fail(d::invalid_class_atom(span(start, reader_.offset())));
  return std::nullopt;
}

bool PatternParser::parse_class_set_expression(CharacterClassContentsKind* kind,
                                               ArenaVec<Element>* body) {
  *kind = CharacterClassContentsKind::Union;
  if (reader_.peek() == ']' || reader_.at_end()) return true;
  bool is_range = true;
  // The range is tried first because an operand would take the `a` of `a-z` and leave the dash
  // behind. In `[a--b]` the trial fails at the second dash and rewinds, so `a` becomes an operand
  // and `--` is seen below.
  std::optional<Element> first = parse_class_set_range();
  if (failed()) return false;
  if (!first) {
    is_range = false;
    first = parse_class_set_operand();
    if (failed()) return false;
  }
  if (!first) {
    return fail(d::empty_class_set_expression(span(reader_.offset(), reader_.offset())));
  }
  body->push(*first);
  // The first operand fixes the kind of the class. A range cannot be an operand of `--` or `&&`,
  // so `[a-z--b]` stays a union, stops at the `--` and fails for want of a `]`.
  if (!is_range && reader_.peek() == '-' && reader_.peek(1) == '-') {
    *kind = CharacterClassContentsKind::Subtraction;
    return parse_class_operation(*kind, body);
  }
  if (!is_range && reader_.peek() == '&' && reader_.peek(1) == '&') {
    *kind = CharacterClassContentsKind::Intersection;
    return parse_class_operation(*kind, body);
  }
  while (true) {
    std::optional<Element> next = parse_class_set_range();
    if (failed()) return false;
    if (!next) next = parse_class_set_operand();
    if (failed()) return false;
    // Not an error yet: parse_bracketed_class expects the `]` here and reports anything else.
    if (!next) return true;
    body->push(*next);
  }
}

bool PatternParser::parse_class_operation(CharacterClassContentsKind kind,
                                          ArenaVec<Element>* body) {
  const bool subtraction = kind == CharacterClassContentsKind::Subtraction;
  const uint32_t op = subtraction ? '-' : '&';
  while (true) {
    if (reader_.peek() == ']') return true;
    // The same operator is required between all operands, so `[a&&b--c]` fails at the `--`. Mixing
    // needs nested brackets.
    if (reader_.peek() == op && reader_.peek(1) == op) {
      reader_.advance();
      reader_.advance();
      // A third `&` gets an error of its own, because in `[a&&&b]` it would otherwise be read as
      // the character `&`.
      if (!subtraction && reader_.peek() == '&') {
        const uint32_t at = reader_.offset();
        return fail(d::unexpected_ampersand_in_intersection(span(at, reader_.unit_end())));
      }
      std::optional<Element> operand = parse_class_set_operand();
      if (failed()) return false;
      if (operand) {
        body->push(*operand);
        continue;
      }
    }
    return fail(
        d::unexpected_character_in_class(span(reader_.offset(), reader_.offset()),
                                         subtraction ? "class subtraction" : "class intersection"));
  }
}

std::optional<PatternParser::Element> PatternParser::parse_class_set_range() {
  const Reader::Checkpoint before = reader_.checkpoint();
  std::optional<Character> first = parse_class_set_character();
  if (failed()) return std::nullopt;
  // A single character or a different kind of operand is given back whole, so that
  // parse_class_set_operand can start from the same place.
  if (!first || !reader_.eat('-')) {
    reader_.rewind(before);
    return std::nullopt;
  }
  std::optional<Character> second = parse_class_set_character();
  if (failed()) return std::nullopt;
  if (!second) {
    reader_.rewind(before);
    return std::nullopt;
  }
  const Span both(first->span.start, second->span.end);
  // The comparison uses the decoded values, so a range written with escapes is judged like a
  // literal one.
  if (second->value < first->value) {
    fail(d::character_class_range_out_of_order(both, "class set"));
    return std::nullopt;
  }
  return Element(CharacterClassContentsTag::CharacterClassRange,
                 box(CharacterClassRange{both, *first, *second}));
}

std::optional<PatternParser::Element> PatternParser::parse_class_set_operand() {
  const Reader::Checkpoint before = reader_.checkpoint();
  const uint32_t start = reader_.offset();
  if (reader_.peek() == '[') {
    CharacterClass* cls = parse_bracketed_class(/*nested=*/true);
    if (cls == nullptr) return std::nullopt;
    return Element(CharacterClassContentsTag::NestedCharacterClass, cls);
  }
  if (reader_.peek() == '\\') {
    // The unit behind the backslash is only looked at here, so nothing has to be undone when it is
    // not a class escape.
    if (std::optional<CharacterClassEscapeKind> kind = class_escape_kind(reader_.peek(1))) {
      reader_.advance();
      reader_.advance();
      return Element(CharacterClassContentsTag::CharacterClassEscape,
                     box(CharacterClassEscape{span(start, reader_.offset()), *kind}));
    }
    reader_.advance();
    std::optional<UnicodePropertyEscape> property = parse_unicode_property_escape(start);
    if (failed()) return std::nullopt;
    if (property) return Element(CharacterClassContentsTag::UnicodePropertyEscape, box(*property));
    // The backslash was consumed for the property trial. It is given back because both `\q{` and a
    // plain character are read from the backslash on.
    reader_.rewind(before);
    if (reader_.peek(1) == 'q' && reader_.peek(2) == '{') {
      return parse_class_string_disjunction(start);
    }
  }
  std::optional<Character> character = parse_class_set_character();
  if (failed() || !character) return std::nullopt;
  return element(*character);
}

std::optional<PatternParser::Element> PatternParser::parse_class_string_disjunction(
    uint32_t backslash) {
  reader_.advance();  // '\'
  reader_.advance();  // 'q'
  reader_.advance();  // '{'
  ArenaVec<ClassString> strings_list(allocator_);
  bool any_strings = false;
  while (true) {
    const uint32_t string_start = reader_.offset();
    ArenaVec<Character> characters(allocator_);
    while (true) {
      std::optional<Character> c = parse_class_set_character();
      if (failed()) return std::nullopt;
      // Stops at a unit that is not a set character, normally `|` or `}`. Both are syntax
      // characters of a set class, so neither slips into the string.
      if (!c) break;
      characters.push(*c);
    }
    // Exactly one character counts as a character and not a string. `\q{abc|d|}` holds "abc", "d"
    // and an empty string, and the first and last of these set the flag.
    const bool has_strings = characters.len() != 1;
    any_strings = any_strings || has_strings;
    strings_list.push(ClassString{span(string_start, reader_.offset()), has_strings, characters});
    if (reader_.eat('|')) continue;
    if (reader_.eat('}')) break;
    fail(d::unterminated_pattern(span(backslash, reader_.offset()), "class string disjunction"));
    return std::nullopt;
  }
  return Element(
      CharacterClassContentsTag::ClassStringDisjunction,
      box(ClassStringDisjunction{span(backslash, reader_.offset()), any_strings, strings_list}));
}

std::optional<Character> PatternParser::parse_class_set_character() {
  const Reader::Checkpoint before = reader_.checkpoint();
  const uint32_t start = reader_.offset();
  const uint32_t c = reader_.peek();
  if (c == kNoUnit) return std::nullopt;
  // A doubled punctuator ends the character run, so in `[a&&b]` the `&&` is left for the operator
  // test. A single `&` is an ordinary character.
  if (is_reserved_double_punctuator(c) && reader_.peek(1) == c) return std::nullopt;
  if (is_class_set_syntax_character(c)) return std::nullopt;
  if (c != '\\') {
    reader_.advance();
    return Character{span(start, reader_.offset()), c, CharacterKind::Symbol};
  }
  reader_.advance();
  std::optional<Character> escaped = parse_character_escape(start);
  if (failed()) return std::nullopt;
  if (escaped) return escaped;
  const uint32_t next = reader_.peek();
  // parse_character_escape has left the reader at this unit. It covers `\-` and `\&`, which are
  // escapes in a set class but not elsewhere in Unicode mode.
  if (next != kNoUnit && is_class_set_reserved_punctuator(next)) {
    reader_.advance();
    return Character{span(start, reader_.offset()), next, CharacterKind::Identifier};
  }
  if (next == 'b') {
    reader_.advance();
    return Character{span(start, reader_.offset()), 8, CharacterKind::SingleEscape};
  }
  // Gives the backslash back as well, so a null result without an error leaves the reader unmoved.
  reader_.rewind(before);
  return std::nullopt;
}

bool PatternParser::may_contain_strings(CharacterClassContentsKind kind,
                                        const ArenaVec<Element>& body) {
  // The flags of nested nodes were set when those nodes were built, so one level is enough and
  // nothing is walked twice.
  const auto has = [](const Element& e) {
    switch (e.tag()) {
      case CharacterClassContentsTag::UnicodePropertyEscape:
        return e.as<UnicodePropertyEscape>()->strings;
      case CharacterClassContentsTag::NestedCharacterClass:
        return e.as<CharacterClass>()->strings;
      case CharacterClassContentsTag::ClassStringDisjunction:
        return e.as<ClassStringDisjunction>()->strings;
      default:
        return false;
    }
  };
  switch (kind) {
    case CharacterClassContentsKind::Union:
      // A union contains a string as soon as one of its members does.
      for (const Element& e : body) {
        if (has(e)) return true;
      }
      return false;
    case CharacterClassContentsKind::Intersection:
      // A string survives an intersection only if each operand can hold one, so a single operand
      // of plain characters rules it out. `[\q{ab}&&a]` may be negated.
      for (const Element& e : body) {
        if (!has(e)) return false;
      }
      return true;
    case CharacterClassContentsKind::Subtraction:
      // Subtraction only removes, so the first operand decides. The result can be true although
      // the strings are taken away again, as in `[\q{ab}--\q{ab}]`.
      return !body.empty() && has(body[0]);
  }
  return false;
}

}  // namespace nuv::regexp
