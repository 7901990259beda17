/*
 * Lowers small JSX sources and checks the instructions that come out: the text kept, the tags and
 * attributes, and the diagnostics for fbt and fbs tags. Sources that must lower build a Lowering,
 * whose constructor already expects success, and the tests then pick instructions out of it by
 * kind name. The one source that must be refused uses LoweringFixture directly and calls lower()
 * itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vuz_ovozi_vivevozu/testing/lowering_fixture.h"

namespace nuv::vavuv {
namespace {

using hir_testing::LoweringFixture;

SourceType jsx_module() {
  SourceType type = hir_testing::kModule;
  type.variant = LanguageVariant::Jsx;
  return type;
}

struct Lowering : LoweringFixture {
  // An EXPECT is used because a fatal ASSERT cannot stand in a constructor; after a failure the
  // test body still runs.
  explicit Lowering(std::string_view source) : LoweringFixture(source, jsx_module()) {
    EXPECT_TRUE(lower()) << source << ": " << (failure ? failure->message() : "");
  }
  // The order is that of the block map and, within a block, of its instructions, so the indexes
  // used by the tests depend on it. The pointers refer into the function held by the fixture and
  // must not outlive it.
  std::vector<const Instruction*> of_kind(std::string_view kind) const {
    std::vector<const Instruction*> out;
    for (const BasicBlock& block : function->body.blocks.values()) {
      for (const InstructionIndex index : block.instructions) {
        const Instruction& i = function->instruction(index);
        if (value_kind_name(value_kind(i.value)) == kind) out.push_back(&i);
      }
    }
    return out;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Instruction* i : of_kind("JsxText")) {
      out.emplace_back(std::get<JsxText>(i->value).value);
    }
    return out;
  }
  // Children are lowered before their parent, so the last JsxExpression is the outermost element.
  // The source must contain at least one, since back() needs a non-empty vector.
  const JsxExpression& element() const {
    return std::get<JsxExpression>(of_kind("JsxExpression").back()->value);
  }
};

TEST(LowerJsx, TextIsTrimmedAcrossLinesAndDecoded) {
  // Hexadecimal 41 and decimal 65 are both `A`, hence `AA`; the unknown name and the surrogate
  // D800 stay as written. Blanks without a line break are kept, while a tab becomes a space.
  const struct {
    const char* source;
    std::vector<std::string> texts;
  } cases[] = {
      {"const C = () => <div>\n  a\n  b\n</div>;", {"a b"}},
      {"const C = () => <div>  </div>;", {"  "}},
      {"const C = () => <div>a\tb</div>;", {"a b"}},
      {"const C = () => <div>&#x41;&#65;&nope;&#xD800;</div>;", {"AA&nope;&#xD800;"}},
      {"const C = () => <div>a & b &amp; c</div>;", {"a & b & c"}},
      {"const C = () => <div>\r\n  x\r\n</div>;", {"x"}},
  };
  for (const auto& c : cases) {
    Lowering fx(c.source);
    EXPECT_EQ(fx.texts(), c.texts) << c.source;
  }
  // Whitespace with a line break is no child; the list is then absent.
  Lowering blank("const C = () => <div>\n   \n</div>;");
  EXPECT_FALSE(blank.element().children.has_value());
  // The text's location starts at the first character kept.
  Lowering at("const C = () => <div>\n  &#65;b\n</div>;");
  const auto& text = std::get<JsxText>(at.of_kind("JsxText")[0]->value);
  // The six characters are the undecoded source form, so the location counts source offsets and
  // not those of the decoded `Ab`.
  EXPECT_EQ(at.parsed->source.substr(text.loc->start, 6), "&#65;b");
}

TEST(LowerJsx, TagsAndAttributes) {
  Lowering fx("const C = (p, Comp) => <Comp {...p} a=\"x&amp;y\" b c={p} e:f=\"1\"><i /></Comp>;");
  const JsxExpression& element = fx.element();
  EXPECT_TRUE(std::holds_alternative<Place>(element.tag));
  ASSERT_EQ(element.props.len(), 5u);
  EXPECT_TRUE(std::holds_alternative<JsxSpreadAttribute>(element.props[0]));
  EXPECT_EQ(std::get<JsxPlainAttribute>(element.props[1]).name, "a");
  EXPECT_EQ(std::get<JsxPlainAttribute>(element.props[4]).name, "e:f");
  const auto strings = fx.of_kind("Primitive");
  EXPECT_EQ(std::get<std::string_view>(std::get<Primitive>(strings[0]->value).value), "x&y");
  // The attribute `b` has no value and so lowers to `true`.
  EXPECT_TRUE(std::get<bool>(std::get<Primitive>(strings[1]->value).value));
  ASSERT_TRUE(element.children.has_value());
  EXPECT_EQ(element.children->len(), 1u);
  // The child element is lowered first.
  const auto& child = std::get<JsxExpression>(fx.of_kind("JsxExpression")[0]->value);
  EXPECT_EQ(std::get<BuiltinTag>(child.tag).name, "i");

  Lowering member("const C = (ui) => <ui.a.B />;");
  EXPECT_EQ(member.of_kind("PropertyLoad").size(), 2u);
}

TEST(LowerJsx, DuplicateFbtSubTagsRecordOneTodo) {
  Lowering fx(
      "import fbt from 'fbt';\n"
      "const C = (n, c) => <fbt desc=\"d\"><fbt:plural count={n}>a</fbt:plural>"
      "{c ? <fbt:enum /> : <fbt:plural count={n}>b</fbt:plural>}</fbt>;");
  ASSERT_EQ(fx.errors(), std::vector<std::string>{"Support duplicate fbt tags"});
  // One label for each of the two `fbt:plural` tags; the single `fbt:enum` adds none.
  EXPECT_EQ(fx.env.errors.list[0].labels().size(), 2u);
  // Text inside fbt keeps its whitespace.
  Lowering spaced("const C = () => <fbt desc=\"d\">\n  a\n</fbt>;");
  EXPECT_EQ(spaced.texts(), std::vector<std::string>{"\n  a\n"});
}

// A module-level import of the second tag name is the intended form; only a
// binding inside the function is refused.
TEST(LowerJsx, FbsTagBindings) {
  Lowering imported("import fbs from 'x';\nconst C = () => <fbs desc=\"d\">a</fbs>;");
  EXPECT_TRUE(imported.errors().empty());
  LoweringFixture local("const C = (fbs) => <fbs desc=\"d\">a</fbs>;", jsx_module());
  ASSERT_FALSE(local.lower());
  EXPECT_EQ(local.failure->message(), "<fbs> tags should be module-level imports");
}

}  // namespace
}  // namespace nuv::vavuv
