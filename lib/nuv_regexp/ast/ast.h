// The parsed form of one regular-expression pattern. Nodes live in the
// per-call arena, are built once and never changed; nothing but the arena
// owns them.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/vec/arena_vec.h"
#include "nuv_span/span/span.h"
#include "nuv_str/atom/atom.h"

namespace nuv::regexp {

enum class BoundaryAssertionKind : uint8_t {
  Start = 0,             // ^
  End = 1,               // $
  Boundary = 2,          // \b
  NegativeBoundary = 3,  // \B
  UpperA = 4,            // \A
  LowerZ = 5,            // \z
  UpperZ = 6,            // \Z
};

enum class LookAroundAssertionKind : uint8_t {
  Lookahead = 0,           // (?=
  NegativeLookahead = 1,   // (?!
  Lookbehind = 2,          // (?<=
  NegativeLookbehind = 3,  // (?<!
};

// Tells how the character was written, apart from its value: `a` and `\x61` both stand for code
// point 0x61 but differ in kind.
enum class CharacterKind : uint8_t {
  ControlLetter = 0,
  HexadecimalEscape = 1,
  Identifier = 2,
  Null = 3,
  Octal1 = 4,
  Octal2 = 5,
  Octal3 = 6,
  SingleEscape = 7,
  Symbol = 8,
  UnicodeEscape = 9,
};

enum class CharacterClassEscapeKind : uint8_t {
  Digit = 0,          // \d
  NegativeDigit = 1,  // \D
  Space = 2,          // \s
  NegativeSpace = 3,  // \S
  Word = 4,           // \w
  NegativeWord = 5,   // \W
};

// One operator holds for a whole class body, as in `[\w--\d]`, a subtraction with two operands;
// mixing operators takes a nested class.
enum class CharacterClassContentsKind : uint8_t { Union = 0, Intersection = 1, Subtraction = 2 };

// Modifier letters of `(?ims-ims:...)`.
struct ModifierFlags {
  // One bit per letter, so letters combine by OR: `im` is 1 | 2 = 3.
  static constexpr uint8_t kI = 1;
  static constexpr uint8_t kM = 2;
  static constexpr uint8_t kS = 4;
  uint8_t bits = 0;
  friend constexpr bool operator==(ModifierFlags, ModifierFlags) = default;
};

struct BoundaryAssertion;
struct LookAroundAssertion;
struct Quantifier;
struct Character;
struct CharacterClassEscape;
struct UnicodePropertyEscape;
struct CharacterClass;
struct CapturingGroup;
struct IgnoreGroup;
struct IndexedReference;
struct NamedReference;
struct CharacterClassRange;
struct ClassStringDisjunction;

// Each tag except `Dot` stands for the struct of the same name, and `RegExpTerm::span` casts by
// it. A new tag needs a case there too.
enum class RegExpTermTag : uint8_t {
  BoundaryAssertion = 0,
  LookAroundAssertion = 1,
  Quantifier = 2,
  Character = 3,
  Dot = 4,
  CharacterClassEscape = 5,
  UnicodePropertyEscape = 6,
  CharacterClass = 7,
  CapturingGroup = 8,
  IgnoreGroup = 9,
  IndexedReference = 10,
  NamedReference = 11,
};

// A tag and a pointer to the boxed variant; `Dot` keeps its span in place of
// the pointer.
class RegExpTerm {
 public:
  // A default term is a `Dot` with the span 0 to 0, so asking for its span follows no pointer.
  RegExpTerm() = default;
  // `node` must point to the struct that `tag` names; nothing checks it. `Dot` terms come from
  // `dot()` instead, since a pointer stored under that tag would be read back as a span.
  RegExpTerm(RegExpTermTag tag, void* node) : tag_(tag) {
    std::memcpy(&payload_, &node, sizeof node);
  }
  static RegExpTerm dot(Span span) {
    RegExpTerm term;
    term.tag_ = RegExpTermTag::Dot;
    // The start goes in the low 32 bits and the end in the high ones: the span 3 to 4 becomes 3 +
    // 4 * 2^32 = 17179869187. The end is widened first because shifting a 32-bit value by 32 is
    // undefined.
    term.payload_ = uint64_t(span.start) | (uint64_t(span.end) << 32);
    return term;
  }

  RegExpTermTag tag() const { return tag_; }
  Span dot_span() const { return Span(uint32_t(payload_), uint32_t(payload_ >> 32)); }
  // The tag is not checked, so the caller tests it first. For `Dot` the payload is no address and
  // the result must not be used.
  template <typename T>
  T* as() const {
    void* node;
    std::memcpy(&node, &payload_, sizeof node);
    return static_cast<T*>(node);
  }
  // Defined below the node structs, because reading their `span` needs the complete types.
  Span span() const;

 private:
  RegExpTermTag tag_ = RegExpTermTag::Dot;
  uint64_t payload_ = 0;
};
// One byte of tag, padding up to 8, then the 8-byte payload.
static_assert(sizeof(RegExpTerm) == 16);

enum class CharacterClassContentsTag : uint8_t {
  CharacterClassRange = 0,
  CharacterClassEscape = 1,
  UnicodePropertyEscape = 2,
  Character = 3,
  NestedCharacterClass = 4,
  ClassStringDisjunction = 5,
};

class CharacterClassContents {
 public:
  // Holds a null node until assigned; `span()` would dereference it, unlike on a default
  // `RegExpTerm`.
  CharacterClassContents() = default;
  CharacterClassContents(CharacterClassContentsTag tag, void* node) : tag_(tag), node_(node) {}
  CharacterClassContentsTag tag() const { return tag_; }
  template <typename T>
  T* as() const {
    return static_cast<T*>(node_);
  }
  Span span() const;

 private:
  CharacterClassContentsTag tag_ = CharacterClassContentsTag::Character;
  void* node_ = nullptr;
};
static_assert(sizeof(CharacterClassContents) == 16);

// The terms in sequence. `a|` has two alternatives, the second with an empty body.
struct Alternative {
  Span span;
  ArenaVec<RegExpTerm> body;  // may be empty
};

// Pattern, groups and lookarounds hold this by value. The recursion passes through the vector and
// the pointer inside `RegExpTerm`, which keeps the types finite.
struct Disjunction {
  Span span;
  ArenaVec<Alternative> alternatives;  // at least one
};

struct Pattern {
  Span span;
  Disjunction body;
};

struct BoundaryAssertion {
  Span span;
  BoundaryAssertionKind kind;
};

struct LookAroundAssertion {
  Span span;
  Disjunction body;
  LookAroundAssertionKind kind;
};

struct Quantifier {
  Span span;
  uint64_t min = 0;
  std::optional<uint64_t> max;
  RegExpTerm body;
  bool greedy = true;
};

struct Character {
  Span span;
  uint32_t value = 0;  // a code point; outside unicode mode possibly a surrogate half
  CharacterKind kind = CharacterKind::Symbol;
};

struct CharacterClassEscape {
  Span span;
  CharacterClassEscapeKind kind;
};

// `value` is set for the two-part form: `\p{Script=Greek}` names `Script` with the value `Greek`.
// `\P` sets `negative`.
struct UnicodePropertyEscape {
  Span span;
  Atom name;
  std::optional<Atom> value;
  bool negative = false;
  bool strings = false;  // a property of strings
};

struct CharacterClass {
  Span span;
  ArenaVec<CharacterClassContents> body;
  bool negative = false;
  bool strings = false;  // may contain strings
  CharacterClassContentsKind kind = CharacterClassContentsKind::Union;
};

// `(?i-s:...)` has `enabling` bits 1 and `disabling` bits 4.
struct Modifiers {
  Span span;  // the modifier letters
  ModifierFlags enabling;
  ModifierFlags disabling;
};

// The name is none for a plain `(...)`. The node holds no group number, so code that needs one has
// to count the groups.
struct CapturingGroup {
  Span span;
  std::optional<Atom> name;  // decoded
  Disjunction body;
};

// `modifiers` is none for a plain `(?:...)`.
struct IgnoreGroup {
  Span span;
  std::optional<Modifiers> modifiers;
  Disjunction body;
};

struct IndexedReference {
  Span span;
  uint32_t index = 0;
};

// Holds the name only, with no link to a group; finding the group takes a search of the pattern.
struct NamedReference {
  Span span;
  Atom name;  // decoded
};

// Both ends are stored in the node itself, not as separate class contents.
struct CharacterClassRange {
  Span span;
  Character min;
  Character max;
};

// `\q{abc|d|}` has three of these, with 3, 1 and 0 characters, so `strings` is true, false and
// true.
struct ClassString {
  Span span;
  bool strings = false;  // not exactly one character
  ArenaVec<Character> body;
};

struct ClassStringDisjunction {
  Span span;
  bool strings = false;
  ArenaVec<ClassString> body;
};

// The type in each cast must match its tag. There is no `default`, so compiler switch warnings can
// point out a tag without a case; the empty span at the end serves only a value outside the enum.
inline Span RegExpTerm::span() const {
  switch (tag_) {
    case RegExpTermTag::BoundaryAssertion:
      return as<BoundaryAssertion>()->span;
    case RegExpTermTag::LookAroundAssertion:
      return as<LookAroundAssertion>()->span;
    case RegExpTermTag::Quantifier:
      return as<Quantifier>()->span;
    case RegExpTermTag::Character:
      return as<Character>()->span;
    case RegExpTermTag::Dot:
      return dot_span();
    case RegExpTermTag::CharacterClassEscape:
      return as<CharacterClassEscape>()->span;
    case RegExpTermTag::UnicodePropertyEscape:
      return as<UnicodePropertyEscape>()->span;
    case RegExpTermTag::CharacterClass:
      return as<CharacterClass>()->span;
    case RegExpTermTag::CapturingGroup:
      return as<CapturingGroup>()->span;
    case RegExpTermTag::IgnoreGroup:
      return as<IgnoreGroup>()->span;
    case RegExpTermTag::IndexedReference:
      return as<IndexedReference>()->span;
    case RegExpTermTag::NamedReference:
      return as<NamedReference>()->span;
  }
  return {};
}

// A nested class is an ordinary `CharacterClass` node, although its tag has another name.
inline Span CharacterClassContents::span() const {
  switch (tag_) {
    case CharacterClassContentsTag::CharacterClassRange:
      return as<CharacterClassRange>()->span;
    case CharacterClassContentsTag::CharacterClassEscape:
      return as<CharacterClassEscape>()->span;
    case CharacterClassContentsTag::UnicodePropertyEscape:
      return as<UnicodePropertyEscape>()->span;
    case CharacterClassContentsTag::Character:
      return as<Character>()->span;
    case CharacterClassContentsTag::NestedCharacterClass:
      return as<CharacterClass>()->span;
    case CharacterClassContentsTag::ClassStringDisjunction:
      return as<ClassStringDisjunction>()->span;
  }
  return {};
}

}  // namespace nuv::regexp
