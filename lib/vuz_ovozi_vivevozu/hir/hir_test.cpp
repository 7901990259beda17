/*
 * Pins down the observable behaviour of the HIR records: the packed optionals, display names,
 * fallthrough and location queries, numbering limits, checked instruction lookup and place
 * printing. The packed optionals are run side by side with `std::optional` over the same inputs,
 * so the standard type serves as the expected answer. Queries over terminal and value kinds are
 * instantiated once per variant index, which brings a newly added alternative under test by
 * itself. The later tests build a fresh `HirTables` or fixture each, because the ids they expect
 * depend on how many were handed out before.
 */
#include "vuz_ovozi_vivevozu/hir/hir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "nuv_allocator/check/internal_error_testing.h"
#include "vuz_ovozi_vivevozu/testing/fixture.h"

namespace nuv::vavuv {
namespace {

using hir_testing::HirFixture;

// A location reads as `std::optional<Span>` does, for every span a text can
// have, the empty ones and those at the end of the offsets included.
TEST(HirModel, OptionalLocationsActAsOptionalSpans) {
  // Several spans share one half with the absent marker, `Span(UINT32_MAX, 0)`: (0, 0) has its end
  // and (UINT32_MAX, UINT32_MAX) its start. A test for absence that compared only one half would
  // take one of them for absent.
  const std::optional<Span> cases[] = {
      std::nullopt,          Span(0, 0),          Span(3, 9),
      Span(7, 7),            Span(0, UINT32_MAX), Span(UINT32_MAX, UINT32_MAX),
      Span(UINT32_MAX - 1, UINT32_MAX),
  };
  for (const std::optional<Span>& a : cases) {
    const OptSpan loc(a);
    EXPECT_EQ(loc.has_value(), a.has_value());
    EXPECT_EQ(bool(loc), a.has_value());
    EXPECT_EQ(std::optional<Span>(loc), a);
    EXPECT_EQ(loc == std::nullopt, !a.has_value());
    EXPECT_EQ(loc.value_or(Span(1, 2)), a.value_or(Span(1, 2)));
    if (a) {
      EXPECT_EQ(*loc, *a);
      EXPECT_EQ(loc->end, a->end);
      EXPECT_TRUE(loc == *a);
    } else {
      EXPECT_THROW((void)loc.value(), std::bad_optional_access);
    }
    // Pairs each case with all the others and itself, so absent equals absent and differs from
    // each present span.
    for (const std::optional<Span>& b : cases) {
      EXPECT_EQ(loc == OptSpan(b), a == b);
    }
  }
  // After a reset the same object must accept a new span, and all zeros count as a present value.
  OptSpan loc = Span(4, 5);
  loc.reset();
  EXPECT_FALSE(loc.has_value());
  loc.emplace(0, 0);
  EXPECT_EQ(loc, OptSpan(Span(0, 0)));
  EXPECT_EQ(OptSpan(), OptSpan(std::nullopt));
}

// A name reads as `std::optional<IdentifierName>` does, for both kinds and
// the empty text.
TEST(HirModel, OptionalNamesActAsOptionalNames) {
  const std::optional<IdentifierName> cases[] = {
      std::nullopt,
      IdentifierName{IdentifierNameKind::Named, "x"},
      IdentifierName{IdentifierNameKind::Promoted, "#t3"},
      IdentifierName{IdentifierNameKind::Named, ""},
  };
  for (const std::optional<IdentifierName>& a : cases) {
    OptIdentifierName name(a);
    EXPECT_EQ(name.has_value(), a.has_value());
    EXPECT_EQ(bool(name), a.has_value());
    EXPECT_EQ(name == std::nullopt, !a.has_value());
    const std::optional<IdentifierName> back = name;
    // Stops the test on a mismatch, since `back` is dereferenced below and reading an empty
    // optional is undefined.
    ASSERT_EQ(back.has_value(), a.has_value());
    if (a) {
      EXPECT_EQ(name->kind, a->kind);
      EXPECT_EQ(name->value, a->value);
      EXPECT_EQ(back->kind, a->kind);
      EXPECT_EQ(back->value, a->value);
    } else {
      EXPECT_THROW((void)name.value(), std::bad_optional_access);
    }
    // For the first case this resets a name that is already absent, which must leave it absent.
    name.reset();
    EXPECT_FALSE(name.has_value());
  }
}

TEST(HirModel, DisplayTexts) {
  const std::pair<Effect, std::string_view> effects[] = {
      {Effect::Unknown, "<unknown>"},
      {Effect::Freeze, "freeze"},
      {Effect::Read, "read"},
      {Effect::Capture, "capture"},
      {Effect::ConditionallyMutateIterator, "mutate-iterator?"},
      {Effect::ConditionallyMutate, "mutate?"},
      {Effect::Mutate, "mutate"},
      {Effect::Store, "store"},
  };
  for (const auto& [effect, text] : effects) EXPECT_EQ(effect_text(effect), text);
  const std::string_view kinds[] = {"Const",        "Let",        "Reassign",        "Catch",
                                    "HoistedConst", "HoistedLet", "HoistedFunction", "Function"};
  // The position in the array is the enumerator's number, so reordering `InstructionKind` breaks
  // this as surely as changing a text.
  for (uint8_t i = 0; i < 8; ++i) EXPECT_EQ(instruction_kind_text(InstructionKind(i)), kinds[i]);
  const std::string_view terminals[] = {
      "Unreachable", "Throw", "Return",   "Goto",       "If",    "Branch",  "Switch",
      "DoWhile",     "While", "For",      "ForOf",      "ForIn", "Logical", "Ternary",
      "Optional",    "Label", "Sequence", "MaybeThrow", "Try",   "Scope",   "PrunedScope"};
  // The order here is that of terminal.def, which generates both the enum and the variant.
  // `Terminal::kind()` casts the variant index to the enum, so the two must stay in step.
  for (uint8_t i = 0; i < 21; ++i) EXPECT_EQ(terminal_kind_name(TerminalKind(i)), terminals[i]);
  EXPECT_EQ(value_kind_name(InstructionValueKind::LoadLocal), "LoadLocal");
  EXPECT_EQ(value_kind_name(InstructionValueKind::UnsupportedNode), "UnsupportedNode");
  EXPECT_EQ(value_kind_name(InstructionValueKind::FinishMemoize), "FinishMemoize");
  // Fixes the position of one late alternative: 42 others come before it. Inserting or removing a
  // value ahead of it in instruction_value.def shifts the number.
  EXPECT_EQ(value_kind(InstructionValue(FinishMemoize{})), InstructionValueKind(42));
  EXPECT_EQ(block_name(BlockId::from_usize(12)), "bb12");
}

TEST(HirModel, FallthroughsAndValueLocations) {
  const BlockId a = BlockId::from_usize(1), b = BlockId::from_usize(2);
  // The inner targets are `a` and only the fallthrough is `b`, so an answer taken from the wrong
  // field shows.
  EXPECT_EQ(terminal_fallthrough(Terminal{IfTerminal{{}, a, a, b}}), b);
  EXPECT_EQ(terminal_fallthrough(Terminal{ScopeTerminal{a, b}}), b);
  EXPECT_FALSE(terminal_fallthrough(Terminal{GotoTerminal{a}}));
  // A continuation and a handler are successors, yet neither is a fallthrough.
  EXPECT_FALSE(terminal_fallthrough(Terminal{MaybeThrowTerminal{a, b}}));
  EXPECT_FALSE(terminal_fallthrough(Terminal{ReturnTerminal{}}));
  EXPECT_EQ(value_loc(LoadLocal{{}, Span(2, 3)}), Span(2, 3));
  EXPECT_FALSE(value_loc(Debugger{}));
}

// Every kind: a terminal with a fallthrough field answers the block in it,
// the others and an empty terminal answer none.
template <size_t... I>
void check_every_fallthrough(std::index_sequence<I...>) {
  // The index arrives as an `integral_constant`, so its value is usable at compile time in
  // `emplace<i>` and `if constexpr`.
  auto check = [](auto index) {
    constexpr size_t i = decltype(index)::value;
    Terminal terminal;
    auto& data = terminal.data.template emplace<i>();
    // Differs for each kind: index 4, `If`, expects block 14.
    const BlockId expected = BlockId::from_usize(10 + i);
    bool has = false;
    // The same detection as in `hir_detail::fallthrough_of`. A renamed field would vanish from
    // both and still agree, which is why the kinds are also counted at the end.
    if constexpr (requires { data.fallthrough; }) {
      data.fallthrough = expected;
      has = true;
    }
    SCOPED_TRACE(i);
    if (has) {
      EXPECT_EQ(terminal_fallthrough(terminal), expected);
    } else {
      EXPECT_FALSE(terminal_fallthrough(terminal).has_value());
    }
    return has ? 1 : 0;
  };
  // Adds up the 0 or 1 from each check: 21 kinds less the 5 below gives 16.
  const int with = (check(std::integral_constant<size_t, I>{}) + ...);
  // Unreachable, Throw, Return, Goto and MaybeThrow go on nowhere after.
  EXPECT_EQ(with, int(kTerminalKindCount) - 5);
}

TEST(HirModel, EveryTerminalKindAnswersItsFallthrough) {
  check_every_fallthrough(std::make_index_sequence<kTerminalKindCount>{});
  Terminal empty;
  // Has to be set explicitly, as a default `Terminal` holds the first alternative. `monostate`
  // sits one past the last kind, so no case of the switch matches and the null after it is
  // returned.
  empty.data.emplace<std::monostate>();
  EXPECT_FALSE(terminal_fallthrough(empty).has_value());
}

// Every kind of value answers its own location; an element's sits in its
// locations record, and an element without one has none.
template <size_t... I>
void check_every_value_loc(std::index_sequence<I...>) {
  // Static, so the captureless lambda can name it. Its first three spans differ, which tells the
  // element's own location from that of its opening or tag.
  static const JsxElementLocs kElementLocs{Span(7, 9), Span(1, 2), Span(3, 4), {}, {}};
  auto check = [](auto index) {
    constexpr size_t i = decltype(index)::value;
    InstructionValue value;
    auto& alternative = value.template emplace<i>();
    SCOPED_TRACE(i);
    EXPECT_EQ(value_kind(value), InstructionValueKind(i));
    if constexpr (requires { alternative.locs; }) {
      // `locs` is still null here, meaning no known locations.
      EXPECT_EQ(value_loc(value), std::nullopt);
      alternative.locs = &kElementLocs;
      EXPECT_EQ(value_loc(value), OptSpan(Span(7, 9)));
    } else {
      EXPECT_EQ(value_loc(value), std::nullopt);
      // A span of its own for each kind: index 3 gets 3 to 8.
      alternative.loc = Span(uint32_t(i), uint32_t(i) + 5);
      EXPECT_EQ(value_loc(value), OptSpan(Span(uint32_t(i), uint32_t(i) + 5)));
    }
  };
  (check(std::integral_constant<size_t, I>{}), ...);
}

TEST(HirModel, EveryValueKindAnswersItsLocation) {
  check_every_value_loc(std::make_index_sequence<kInstructionValueCount>{});
}

TEST(HirModel, IdsOverflowPastTheLimit) {
  auto blocks = IdCounter<BlockId>::starting_at(0xFFFFFFFEu);
  EXPECT_EQ(blocks.next().index(), 0xFFFFFFFEu);
  EXPECT_EQ(internal_error_text([&] { blocks.next(); }), "index_vec index overflow");

  HirTables tables;
  // One below the limit: this value is still handed out and leaves the counter at `UINT32_MAX`.
  // The check runs before the increment, so the counter cannot wrap to 0 and repeat an identity;
  // `new_identifier` takes a range id and meets the same error.
  tables.next_range_id = UINT32_MAX - 1;
  EXPECT_EQ(tables.take_range_id(), UINT32_MAX - 1);
  EXPECT_EQ(internal_error_text([&] { tables.new_identifier(); }), "index_vec index overflow");
}

// An instruction is found by index up to the last; past it, and for the
// absent index, the lookup is the unwrap-of-none internal error, with room
// to spare behind the last or none.
TEST(HirModel, InstructionLookupsAreChecked) {
  for (const size_t count : {size_t{0}, size_t{1}, size_t{7}}) {
    for (const size_t spare : {size_t{0}, size_t{16}}) {
      SCOPED_TRACE(count * 100 + spare);
      HIRFunction fn;
      // Spare capacity puts allocated memory behind the last record; the bound must follow the
      // size, not the capacity.
      fn.instructions.reserve(count + spare);
      for (size_t i = 0; i < count; ++i) {
        // One more than the index, so a lookup that lands on a neighbour or a default record,
        // whose id is 0, is noticed.
        fn.instructions.emplace_back().id = InstructionId::from_usize(i + 1);
      }
      const HIRFunction& read = fn;
      for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(fn.instruction(InstructionIndex::from_usize(i)).id.index(), i + 1);
        EXPECT_EQ(&read.instruction(InstructionIndex::from_usize(i)), &fn.instructions[i]);
      }
      // The first index past the end, the one after, a huge one whose byte offset must not wrap,
      // and the absent index, which `is_some` rejects before any offset is computed.
      for (const InstructionIndex past :
           {InstructionIndex::from_usize(count), InstructionIndex::from_usize(count + 1),
            InstructionIndex::from_usize(0xFFFFFFFE), InstructionIndex::none()}) {
        EXPECT_EQ(internal_error_text([&] { (void)fn.instruction(past); }), kUnwrapNone);
        EXPECT_EQ(internal_error_text([&] { (void)read.instruction(past); }), kUnwrapNone);
      }
    }
  }
}

TEST(HirModel, NewIdentifierIsAFreshUnnamedTemporary) {
  HirTables tables;
  const IdentifierId a = tables.new_identifier();
  const IdentifierId b = tables.new_identifier(Span(3, 5));
  const Identifier& second = tables.identifiers[b];
  EXPECT_NE(a, b);
  EXPECT_EQ(second.id, b);
  // The declaration takes the identifier's own number.
  EXPECT_EQ(second.declaration_id.index(), b.index());
  EXPECT_FALSE(second.name);
  EXPECT_FALSE(second.scope);
  EXPECT_EQ(second.loc, Span(3, 5));
  EXPECT_EQ(tables.types[second.type].id, second.type);
  EXPECT_NE(tables.identifiers[a].type, second.type);
  EXPECT_NE(tables.identifiers[a].mutable_range.range_id, second.mutable_range.range_id);
  EXPECT_EQ(second.mutable_range.start.index(), 0u);
  EXPECT_EQ(second.mutable_range.end.index(), 0u);
}

TEST(HirModel, PromoteTemporaryNamesAfterTheDeclaration) {
  HirFixture fx;
  const Place t = fx.temp();
  // A fresh declaration id equals the identifier's number, so it is changed to 7 to show which of
  // the two the name uses.
  fx.tables.identifiers[t.identifier].declaration_id = DeclarationId::from_usize(7);
  promote_temporary(fx.tables, fx.allocator, t.identifier);
  const auto& name = fx.tables.identifiers[t.identifier].name;
  ASSERT_TRUE(name);
  EXPECT_EQ(name->kind, IdentifierNameKind::Promoted);
  EXPECT_EQ(name->value, "#t7");
  EXPECT_EQ(internal_error_text(
                [&] { promote_temporary(fx.tables, fx.allocator, IdentifierId::from_usize(99)); }),
            "promote_temporary: unknown identifier");
}

TEST(HirModel, PrintPlace) {
  HirFixture fx;
  // Creation order matters: the temporary becomes `$0` and `x` becomes `$1` in the texts below.
  const Place temp = fx.temp();
  Place x = fx.named("x");
  EXPECT_EQ(print_place(temp, fx.tables), "<unknown> $0");
  x.effect = Effect::Read;
  EXPECT_EQ(print_place(x, fx.tables), "read x$1");

  Identifier& id = fx.tables.identifiers[x.identifier];
  id.mutable_range.start = InstructionId::from_usize(3);
  id.mutable_range.end = InstructionId::from_usize(4);
  EXPECT_EQ(print_place(x, fx.tables), "read x$1");  // one instruction: no range
  id.mutable_range.end = InstructionId::from_usize(6);
  // The scope starts at 2 but the printout below says 3: the range shown is the identifier's own,
  // while the scope contributes only its number, `_@0`.
  fx.set_scope(x, fx.scope(2, 6));
  x.effect = Effect::Mutate;
  x.reactive = true;
  EXPECT_EQ(print_place(x, fx.tables), "mutate x$1_@0[3:6]{reactive}");
}

}  // namespace
}  // namespace nuv::vavuv
