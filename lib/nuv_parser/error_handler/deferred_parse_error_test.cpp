/*
 * Pins down the contract of the parser's compact error records: kind numbers, payload accessors,
 * ownership of a boxed diagnostic, and the slot for a fatal error. Records are built by a factory
 * such as `at` or `with_texts`, extended through chained `and_...` calls and read back through
 * accessors, with presence bits for the optional payloads. Records move but do not copy, so the
 * ownership test follows one box through list growth, cloning and moving.
 */
#include "nuv_parser/error_handler/deferred_parse_error.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace nuv::parser {
namespace {

using E = DeferredErrorKind;

TEST(DeferredParseErrorTest, KindNumbersAreStable) {
  // Spot checks across the table: other parts of the parser name kinds by
  // these numbers.
  EXPECT_EQ(int(E::BinaryFile), 2);
  EXPECT_EQ(int(E::ExpectedToken), 10);
  EXPECT_EQ(int(E::InvalidCharacter), 17);
  EXPECT_EQ(int(E::UnexpectedJsxCharacter), 24);
  EXPECT_EQ(int(E::EscapedKeyword), 27);
  EXPECT_EQ(int(E::BadTemplateEscape), 91);
  EXPECT_EQ(int(E::CoverInitializedName), 125);
  EXPECT_EQ(int(E::ModifierNotAllowed), 142);
  EXPECT_EQ(int(E::ReservedDeclarationName), 181);
  EXPECT_EQ(int(E::ModifiersNotAllowed), 215);
  EXPECT_EQ(int(E::Diagnostic), 231);
  EXPECT_EQ(int(E::None), 255);
}

TEST(DeferredParseErrorTest, PayloadsRoundTrip) {
  const DeferredParseError c =
      DeferredParseError::with_char(E::InvalidCharacter, U'\u00B1', Span(3, 5));
  EXPECT_EQ(c.kind(), E::InvalidCharacter);
  EXPECT_EQ(c.code_point(), U'\u00B1');
  EXPECT_EQ(c.span(), Span(3, 5));

  // The texts keep their argument order as indexes 0 to 2. Adding the second span sets its own bit
  // and leaves the bit of the third clear.
  const DeferredParseError t = DeferredParseError::with_texts(E::ExpectedSeparatorOrClosing,
                                                              Span(1, 2), ",", ")", "Identifier")
                                   .and_span2(Span(0, 1));
  EXPECT_EQ(t.text(0), ",");
  EXPECT_EQ(t.text(1), ")");
  EXPECT_EQ(t.text(2), "Identifier");
  EXPECT_TRUE(t.has(DeferredParseError::kHasSpan2));
  EXPECT_FALSE(t.has(DeferredParseError::kHasSpan3));
  EXPECT_EQ(t.span2(), Span(0, 1));

  const DeferredParseError m =
      DeferredParseError::with_modifier(E::ModifierNotAllowed, 40, 8, Span(40, 45))
          .and_allowed(0x0201);
  // The two numbers are kept apart: 40 is read through value(), the modifier kind 8 through
  // byte().
  EXPECT_EQ(m.value(), 40u);
  EXPECT_EQ(m.byte(), 8);
  EXPECT_TRUE(m.has(DeferredParseError::kHasAllowed));
  EXPECT_EQ(m.allowed(), 0x0201);
  // Without and_allowed the bit stays clear, which keeps "nothing recorded" distinct from an empty
  // set of allowed modifiers.
  EXPECT_FALSE(
      DeferredParseError::at(E::ModifierNotAllowed, Span()).has(DeferredParseError::kHasAllowed));

  EXPECT_TRUE(DeferredParseError::at(E::MultipleForInOfDeclarations, Span()).and_flag(true).flag());
  EXPECT_FALSE(
      DeferredParseError::at(E::MultipleForInOfDeclarations, Span()).and_flag(false).flag());
}

TEST(DeferredParseErrorTest, BoxedDiagnosticIsOwnedMovedAndCloned) {
  // A record may own a diagnostic, so duplicating one has to be spelled out as clone().
  static_assert(!std::is_copy_constructible_v<DeferredParseError>);
  DeferredErrorList list;
  list.push_back(DeferredParseError::boxed(NuvDiagnostic::error("from the pattern parser")));
  list.push_back(DeferredParseError::at(E::UnexpectedToken, Span(0, 1)));
  // Growth moves records; the box moves with them.
  for (int i = 0; i < 64; ++i) list.push_back(DeferredParseError::at(E::UnexpectedEnd, Span()));
  // After 66 pushes the first record still holds its box, while a plain record answers null.
  ASSERT_NE(list[0].diagnostic(), nullptr);
  EXPECT_EQ(list[0].diagnostic()->message(), "from the pattern parser");
  EXPECT_EQ(list[1].diagnostic(), nullptr);

  const DeferredParseError copy = list[0].clone();
  ASSERT_NE(copy.diagnostic(), nullptr);
  // The clone owns a second diagnostic with the same message, hence the different address.
  EXPECT_NE(copy.diagnostic(), list[0].diagnostic());
  EXPECT_EQ(copy.diagnostic()->message(), "from the pattern parser");

  DeferredParseError moved = std::move(list[0]);
  EXPECT_TRUE(list[0].is_none());  // NOLINT: the moved-from record is empty
  NuvDiagnostic d = std::move(moved).take_diagnostic();
  EXPECT_EQ(d.message(), "from the pattern parser");
  EXPECT_TRUE(moved.is_none());  // NOLINT
  // Truncation frees what it drops (checked by the sanitizer build).
  list.resize(1);
}

TEST(DeferredParseErrorTest, FatalSlotStartsEmpty) {
  FatalErrorSlot slot;
  EXPECT_TRUE(slot.is_empty());
  slot.error = DeferredParseError::at(E::AutoSemicolonInsertion, Span(4, 4));
  slot.from_lexer = false;
  EXPECT_FALSE(slot.is_empty());
}

}  // namespace
}  // namespace nuv::parser
