// The modifier reader: which keywords it takes, where it stops, and the
// order, duplicate and combination errors it reports while reading.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "nuv_parser/cursor/parser_impl.h"
#include "nuv_parser/error_handler/diagnostics.h"
#include "nuv_parser/parser/parser_test_util.h"

namespace nuv::parser::testing {
namespace {

// What one read produced, held apart from the parser. `messages[i]` and `spans[i]` belong to the
// same error.
struct Read {
  Modifiers modifiers;
  std::string stopped_at;  // the text of the first token not taken
  std::vector<std::string> messages;
  std::vector<Span> spans;
};

// Runs the general reader on `text` with a parser of its own and turns its errors into message
// texts.
Read read_modifiers(std::string_view text, bool allow_const = false,
                    bool static_block_position = false) {
  Allocator arena;
  ParserImpl p(arena, text, typescript(), ParseOptions());
  // The reader looks at `token` straight away, so the first token has to be loaded by hand.
  p.token = p.lexer.read_token();
  Read read;
  read.modifiers = p.parse_modifiers(allow_const, static_block_position);
  // Stored as an owned string, since the parser and its arena end with this function.
  read.stopped_at = std::string(p.lexer.token_source_text(p.token));
  for (DeferredParseError& e : p.errors) {
    // The span is taken first, because the next line moves the error away.
    read.spans.push_back(e.span());
    read.messages.emplace_back(deferred_error_to_diagnostic(std::move(e)).message());
  }
  return read;
}

// Each row gives the text, the token the reader must stop at and the flags gathered by then. A
// stop at the first keyword goes with flags 0.
TEST(ModifiersTest, ReadsUntilAKeywordModifiesNothing) {
  const struct {
    std::string_view text;
    std::string_view stopped_at;
    ModifierFlags flags;
  } cases[] = {
      {"public static readonly x", "x",
       modifier_bit(ModifierKind::Public) | modifier_bit(ModifierKind::Static) |
           modifier_bit(ModifierKind::Readonly)},
      {"static static x", "static", modifier_bit(ModifierKind::Static)},
      {"static\nx", "x", modifier_bit(ModifierKind::Static)},  // static crosses lines
      {"async\nfoo", "async", 0},                              // the others do not
      {"static {", "{", modifier_bit(ModifierKind::Static)},
      {"public: 1", "public", 0},
      {"declare;", "declare", 0},
      {"const x", "const", 0},  // only where `const` is allowed
      {"get x", "get", 0},      // accessors are not modifiers
  };
  for (const auto& c : cases) {
    const Read r = read_modifiers(c.text);
    EXPECT_EQ(r.stopped_at, c.stopped_at) << c.text;
    EXPECT_EQ(r.modifiers.flags, c.flags) << c.text;
  }
  // In a static block position the keyword itself stays unread; the table row with the same text
  // and no flag stops at `{`.
  EXPECT_EQ(read_modifiers("static {", false, true).stopped_at, "static");
  EXPECT_EQ(read_modifiers("const T", true).modifiers.flags, modifier_bit(ModifierKind::Const));
  // Even where `const` is allowed, the name must be on the same line.
  EXPECT_EQ(read_modifiers("const\nT", true).stopped_at, "const");
  const Read starts = read_modifiers("  public  static x");
  // Two spaces put `public` at 2; it ends at 8, and two more spaces put `static` at 10.
  EXPECT_EQ(starts.modifiers.start(ModifierKind::Public), 2u);
  EXPECT_EQ(starts.modifiers.start(ModifierKind::Static), 10u);
}

// Each span covers the later keyword, the one being read when the clash shows. That holds even
// where the message names the earlier one: `override declare x` speaks of `override` but marks 9
// to 16, which is `declare`.
TEST(ModifiersTest, OrderDuplicateAndCombinationErrors) {
  const struct {
    std::string_view text;
    std::string_view message;
    Span span;
  } cases[] = {
      {"public public x", "Accessibility modifier already seen.", Span(7, 13)},
      {"private protected x", "Accessibility modifier already seen.", Span(8, 17)},
      {"readonly readonly x", "'readonly' modifier already seen.", Span(9, 17)},
      {"static public x", "'public' modifier must precede 'static' modifier.", Span(7, 13)},
      {"abstract private x", "'private' modifier cannot be used with 'abstract' modifier.",
       Span(9, 16)},
      {"private abstract x", "'private' modifier cannot be used with 'abstract' modifier.",
       Span(8, 16)},
      {"override declare x", "'override' modifier cannot be used in an ambient context.",
       Span(9, 16)},
      {"declare override x", "'override' modifier cannot be used with 'declare' modifier.",
       Span(8, 16)},
      {"async export x", "'export' modifier must precede 'async' modifier.", Span(6, 12)},
  };
  for (const auto& c : cases) {
    const Read r = read_modifiers(c.text);
    // An assertion, since the lines below index the first message and span.
    ASSERT_EQ(r.messages.size(), 1u) << c.text;
    EXPECT_EQ(r.messages[0], c.message) << c.text;
    EXPECT_EQ(r.spans[0], c.span) << c.text;
  }
  // Guards the other side: a run in the accepted order reports nothing.
  EXPECT_TRUE(read_modifiers("public static async x").messages.empty());
}

// Covers the rules in which the member reader differs from the general one, such as `const` before
// `enum` and `accessor` across lines.
TEST(ModifiersTest, MemberReaderTakesConstOnlyBeforeEnum) {
  const struct {
    std::string_view text;
    std::string_view stopped_at;
    ModifierFlags flags;
  } cases[] = {
      {"const enum", "enum", modifier_bit(ModifierKind::Const)},
      {"const x", "const", 0},
      {"readonly\nx", "readonly", 0},
      {"static\naccessor\nx", "x",
       modifier_bit(ModifierKind::Static) | modifier_bit(ModifierKind::Accessor)},
      {"public readonly [k: string]", "[",
       modifier_bit(ModifierKind::Public) | modifier_bit(ModifierKind::Readonly)},
      {"readonly?", "readonly", 0},
  };
  for (const auto& c : cases) {
    Allocator arena;
    // Set up by hand, as `read_modifiers` calls the general reader.
    ParserImpl p(arena, c.text, typescript(), ParseOptions());
    p.token = p.lexer.read_token();
    const Modifiers modifiers = p.parse_modifiers_of_member();
    EXPECT_EQ(std::string(p.lexer.token_source_text(p.token)), c.stopped_at) << c.text;
    EXPECT_EQ(modifiers.flags, c.flags) << c.text;
    // Stopping early is no error in itself: `readonly?` just leaves `readonly` to be read as a
    // name.
    EXPECT_TRUE(p.errors.empty()) << c.text;
  }
  // The order checks are those of the general reader.
  Allocator arena;
  // `public` after `static` shows that this reader also calls `report_modifier_order`.
  ParserImpl p(arena, "static public x", typescript(), ParseOptions());
  p.token = p.lexer.read_token();
  p.parse_modifiers_of_member();
  ASSERT_EQ(p.errors.size(), 1u);
  EXPECT_EQ(deferred_error_to_diagnostic(std::move(p.errors[0])).message(),
            "'public' modifier must precede 'static' modifier.");
}

// `Async` is bit 8 and `Public` bit 3, so a list in kind order would start with `Public`. The
// starts, 0 and 6, must decide instead.
TEST(ModifiersTest, DisallowedModifiersInSourceOrder) {
  const Read r = read_modifiers("async public x");
  // With nothing allowed, both modifiers come back.
  const ModifierList list = disallowed_modifiers(r.modifiers, 0);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].kind, ModifierKind::Async);
  EXPECT_EQ(list[1].kind, ModifierKind::Public);
  EXPECT_EQ(list[1].span(), Span(6, 12));
  // With both allowed, the list is empty.
  EXPECT_TRUE(disallowed_modifiers(r.modifiers, modifier_bit(ModifierKind::Async) |
                                                    modifier_bit(ModifierKind::Public))
                  .empty());
  // The text follows the bit numbers 0, 13 and 14, whatever order the flags were combined in.
  EXPECT_EQ(
      modifier_set_text(modifier_bit(ModifierKind::Export) | modifier_bit(ModifierKind::Declare) |
                        modifier_bit(ModifierKind::Accessor)),
      "declare, accessor, export");
}

}  // namespace
}  // namespace nuv::parser::testing
