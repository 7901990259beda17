// The compact record of one syntax error, as the lexer and the grammar keep
// it until parsing ends.
//
// Recording must cost no formatting and no allocation, and a rewind must be
// able to forget errors by truncating a list, so a record is a fixed-size
// value: a kind and the few raw values its message needs. Texts are borrowed
// (source, arena or static) and must outlive the conversion to a
// diagnostic. The one owned payload is the finished diagnostic of
// `DeferredErrorKind::Diagnostic`, which is why a record is move-only.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_span/span/span.h"

namespace nuv::parser {

enum class DeferredErrorKind : uint8_t {
#define NUV_DEFERRED_ERROR(name, ...) name,
#include "nuv_parser/error_handler/deferred_error_kind.def"
#undef NUV_DEFERRED_ERROR
  // Marks the empty first-fatal-error slot; never stored in a list.
  None = 255,
};

// The number of kinds; every kind below it has a row in the table.
inline constexpr int kDeferredErrorKindCount = int(DeferredErrorKind::NestingTooDeep) + 1;

// A kind's number is its row's place, so rows keep their places; the kinds
// that rules single out by number pin them.
static_assert(int(DeferredErrorKind::ConflictMarker) == 8 &&
                  int(DeferredErrorKind::RegExpUnexpectedFlag) == 21 &&
                  int(DeferredErrorKind::IdentifierInGeneratorContext) == 81 &&
                  int(DeferredErrorKind::MultipleForInOfDeclarations) == 114 &&
                  int(DeferredErrorKind::ReservedDeclarationName) == 181 &&
                  int(DeferredErrorKind::SetterParameterCount) == 205 &&
                  int(DeferredErrorKind::NestingTooDeep) == 232,
              "error kinds keep their numbers");

// A set of `ModifierKind` bits (bit n for modifier kind n).
using ModifierSet = uint16_t;

class DeferredParseError {
 public:
  // Presence bits of the optional parts.
  static constexpr uint8_t kHasSpan2 = 1;
  static constexpr uint8_t kHasSpan3 = 2;
  static constexpr uint8_t kHasAllowed = 4;  // an allowed-modifier set (help)
  static constexpr uint8_t kFlag = 8;        // the boolean F of IdentifierInGeneratorContext
                                             // and MultipleForInOfDeclarations

  // The empty record (kind None).
  DeferredParseError() = default;

  // One span: the common payload.
  static DeferredParseError at(DeferredErrorKind kind, Span span) {
    DeferredParseError e(kind);
    e.span_ = span;
    return e;
  }
  // A code point and its span (InvalidCharacter, RegExpUnexpectedFlag,
  // RegExpDuplicateFlag; UnexpectedJsxCharacter adds a text).
  static DeferredParseError with_char(DeferredErrorKind kind, char32_t c, Span span) {
    DeferredParseError e = at(kind, span);
    e.value_ = uint32_t(c);
    return e;
  }
  // Up to three borrowed texts after the spans.
  static DeferredParseError with_texts(DeferredErrorKind kind, Span span, std::string_view t1,
                                       std::string_view t2 = {}, std::string_view t3 = {}) {
    DeferredParseError e = at(kind, span);
    e.set_text(0, t1);
    e.set_text(1, t2);
    e.set_text(2, t3);
    return e;
  }
  // A modifier (start offset and `ModifierKind`), with an optional allowed
  // set that becomes the help.
  static DeferredParseError with_modifier(DeferredErrorKind kind, uint32_t start,
                                          uint8_t modifier_kind, Span keyword_span) {
    DeferredParseError e = at(kind, keyword_span);
    e.value_ = start;
    e.byte_ = modifier_kind;
    return e;
  }
  // A finished diagnostic, passed through unchanged at conversion.
  static DeferredParseError boxed(NuvDiagnostic diagnostic) {
    DeferredParseError e(DeferredErrorKind::Diagnostic);
    e.boxed_ = new NuvDiagnostic(std::move(diagnostic));
    return e;
  }

  // Builder steps for the rarer parts; each returns the record.
  DeferredParseError&& and_span2(Span span) && {
    span2_ = span;
    present_ |= kHasSpan2;
    return std::move(*this);
  }
  DeferredParseError&& and_span3(Span span) && {
    span3_ = span;
    present_ |= kHasSpan3;
    return std::move(*this);
  }
  DeferredParseError&& and_allowed(ModifierSet allowed) && {
    allowed_ = allowed;
    present_ |= kHasAllowed;
    return std::move(*this);
  }
  DeferredParseError&& and_flag(bool flag) && {
    if (flag) present_ |= kFlag;
    return std::move(*this);
  }
  DeferredParseError&& and_value(uint32_t value) && {
    value_ = value;
    return std::move(*this);
  }
  DeferredParseError&& and_byte2(uint8_t byte) && {
    byte2_ = byte;
    return std::move(*this);
  }
  DeferredParseError&& and_text(int index, std::string_view text) && {
    set_text(index, text);
    return std::move(*this);
  }

  DeferredParseError(DeferredParseError&& other) noexcept { steal(other); }
  DeferredParseError& operator=(DeferredParseError&& other) noexcept {
    if (this != &other) {
      release();
      steal(other);
    }
    return *this;
  }
  DeferredParseError(const DeferredParseError&) = delete;
  DeferredParseError& operator=(const DeferredParseError&) = delete;
  ~DeferredParseError() { release(); }

  // An independent copy (a boxed diagnostic is cloned).
  DeferredParseError clone() const;

  DeferredErrorKind kind() const { return kind_; }
  bool is_none() const { return kind_ == DeferredErrorKind::None; }
  Span span() const { return span_; }
  // Present only with kHasSpan2 / kHasSpan3 (ConflictMarker, and the
  // two-span kinds set span2 unconditionally).
  Span span2() const { return span2_; }
  Span span3() const { return span3_; }
  bool has(uint8_t presence_bit) const { return (present_ & presence_bit) != 0; }
  // The code point (C), the modifier start (M) or the count (N).
  uint32_t value() const { return value_; }
  char32_t code_point() const { return char32_t(value_); }
  // The `ModifierKind` of K or M; the second one (K2).
  uint8_t byte() const { return byte_; }
  uint8_t byte2() const { return byte2_; }
  ModifierSet allowed() const { return allowed_; }
  bool flag() const { return has(kFlag); }
  std::string_view text(int index) const {
    if (kind_ == DeferredErrorKind::Diagnostic) return {};
    return {text_ptr_[index], text_len_[index]};
  }
  // The boxed diagnostic of kind Diagnostic; null for every other kind.
  const NuvDiagnostic* diagnostic() const {
    return kind_ == DeferredErrorKind::Diagnostic ? boxed_ : nullptr;
  }
  // Moves the boxed diagnostic out, leaving an empty record.
  NuvDiagnostic take_diagnostic() &&;

 private:
  explicit DeferredParseError(DeferredErrorKind kind) : kind_(kind) {}

  void set_text(int index, std::string_view text) {
    text_ptr_[index] = text.data();
    text_len_[index] = uint32_t(text.size());
  }
  void steal(DeferredParseError& other) {
    kind_ = other.kind_;
    byte_ = other.byte_;
    byte2_ = other.byte2_;
    present_ = other.present_;
    allowed_ = other.allowed_;
    value_ = other.value_;
    span_ = other.span_;
    span2_ = other.span2_;
    span3_ = other.span3_;
    for (int i = 0; i < 3; ++i) {
      text_len_[i] = other.text_len_[i];
      text_ptr_[i] = other.text_ptr_[i];
    }
    other.kind_ = DeferredErrorKind::None;
  }
  void release() {
    if (kind_ == DeferredErrorKind::Diagnostic) delete boxed_;
    kind_ = DeferredErrorKind::None;
  }

  DeferredErrorKind kind_ = DeferredErrorKind::None;
  uint8_t byte_ = 0;
  uint8_t byte2_ = 0;
  uint8_t present_ = 0;
  ModifierSet allowed_ = 0;
  uint32_t value_ = 0;
  Span span_;
  Span span2_;
  Span span3_;
  uint32_t text_len_[3] = {0, 0, 0};
  union {
    const char* text_ptr_[3] = {nullptr, nullptr, nullptr};
    NuvDiagnostic* boxed_;
  };
};

static_assert(sizeof(DeferredParseError) == 72);

// An ordered list of records (the lexer's, the parser's and the side lists
// of an unambiguous source). Truncating it drops, and so frees, the tail.
using DeferredErrorList = std::vector<DeferredParseError>;

// The parser's first-fatal-error slot. Besides the record it keeps the
// length of the parser's error list when the record was stored, whether the
// current token was already the end of input then, and whether the record
// was taken from the lexer's list (so that a rewind can give it back).
struct FatalErrorSlot {
  DeferredParseError error;
  uint32_t errors_len = 0;
  bool at_eof = false;
  bool from_lexer = false;

  bool is_empty() const { return error.is_none(); }
};

}  // namespace nuv::parser
