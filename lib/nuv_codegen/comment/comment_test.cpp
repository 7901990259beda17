// Comments in the output: placement, spacing, re-indentation, legal
// comments and annotation markers. Trees carry real spans into a source text
// so that comments attach where the parser would attach them.
#include <gtest/gtest.h>

#include <string>

#include "nuv_codegen/testing/test_tree.h"

namespace nuv::codegen {
namespace {

using namespace testing;  // NOLINT

// These values must match the bits that the printer tests in `Comment::newlines`.
constexpr uint8_t kBefore = 1;  // a line break precedes the comment
constexpr uint8_t kAfter = 2;   // a line break follows it

// A tree over `source`: spans are found by searching the source text.
class SourceTree : public TreeBuilder {
 public:
  explicit SourceTree(std::string source) : source_(std::move(source)) {}

  // Returns the first match at or after `from`. A missing needle fails the test but does not stop
  // it.
  uint32_t pos(std::string_view needle, size_t from = 0) const {
    const size_t at = source_.find(needle, from);
    EXPECT_NE(at, std::string::npos) << needle;
    return uint32_t(at);
  }
  template <typename E>
  E span_of(E value, std::string_view text, size_t from = 0) {
    const uint32_t start = pos(text, from);
    return at(value, start, start + uint32_t(text.size()));
  }
  // A leading comment whose text is `text`, attached to the next token
  // `attached`.
  void comment(std::string_view text, std::string_view attached, CommentKind kind, uint8_t newlines,
               CommentAnnotation annotation = CommentAnnotation::None, size_t from = 0) {
    Comment c;
    const uint32_t start = pos(text, from);
    c.span = Span(start, start + uint32_t(text.size()));
    // The search for the token starts after the comment's end, so letters inside the comment
    // cannot match. Attaching a comment full of "a" to the call `a()` works for that reason.
    c.attached_to = pos(attached, start + text.size());
    c.kind = kind;
    c.position = CommentPosition::Leading;
    c.newlines = newlines;
    c.annotation = annotation;
    comments_.push_back(c);
  }
  // The position is passed in, because a trailing comment belongs to code before it and `comment`
  // searches forward.
  void trailing(std::string_view text, uint32_t attached_to) {
    Comment c;
    const uint32_t start = pos(text);
    c.span = Span(start, start + uint32_t(text.size()));
    c.attached_to = attached_to;
    c.kind = CommentKind::SingleLineBlock;
    c.position = CommentPosition::Trailing;
    comments_.push_back(c);
  }
  Program source_program(std::initializer_list<Statement> statements) {
    Program p = program(statements);
    p.source_text = atom(source_);
    p.span = Span(0, uint32_t(source_.size()));
    // Tests may add comments in any order; the printer keeps the order it is given, so they are
    // sorted by source position here.
    std::sort(comments_.begin(), comments_.end(),
              [](const Comment& a, const Comment& b) { return a.span.start < b.span.start; });
    for (const Comment& c : comments_) p.comments.push(c);
    return p;
  }
  // `callee()` as a statement, with the call's and the statement's spans.
  Statement call_at(std::string_view callee, size_t from = 0) {
    // Searching for the name with its parenthesis skips the same letter elsewhere in the source,
    // for instance in a comment.
    const uint32_t start = pos(std::string(callee) + "(", from);
    const uint32_t close = pos(")", start);
    Expression c =
        at(call(at(id(callee), start, start + uint32_t(callee.size()))), start, close + 1);
    // Assumes the semicolon directly follows the parenthesis. For "f();" at 0, `close` is 2, so
    // the call spans 0 to 3 and the statement 0 to 4.
    return at(expr_stmt(c), start, close + 2);
  }

 private:
  std::string source_;
  std::vector<Comment> comments_;
};

CodegenOptions legal(LegalComment mode) {
  CodegenOptions o;
  o.comments.legal_comments = std::move(mode);
  return o;
}

TEST(CommentTest, LeadingCommentsBeforeStatements) {
  SourceTree t("/* a */ f();\n// b\ng();\n");
  // With no line break on either side, the comment and `f` share a line.
  t.comment("/* a */", "f", CommentKind::SingleLineBlock, 0);
  t.comment("// b", "g", CommentKind::Line, kBefore | kAfter);
  const Program program = t.source_program({t.call_at("f"), t.call_at("g")});
  EXPECT_EQ(TreeBuilder::print(program), "/* a */ f();\n// b\ng();\n");
  // The soft space after the block comment goes away, but the line break after "// b" must stay,
  // or `g()` would become part of the comment.
  EXPECT_EQ(TreeBuilder::print(program, minified()), "/* a */f();\n// b\ng();");
}

TEST(CommentTest, CommentsAtEveryWordOfPositionsArePrinted) {
  // Attachment positions at the first and last bits of 64-position words,
  // with uncommented statements between them in the same words.
  std::string source;
  std::string expected;
  // 0 and 63 are the first and last bits of word 0, 128 and 191 those of word 2, 256 and 319 those
  // of word 4, and 384 is the first bit of word 6. The odd words hold no comment.
  const uint32_t targets[] = {0, 63, 128, 191, 256, 319, 384};
  for (size_t k = 0; k < std::size(targets); ++k) {
    const std::string n = std::to_string(k);
    if (k != 0) {
      source += "g" + n + "();\n";
      expected += "g" + n + "();\n";
    }
    source += "/*" + n + "*/";
    // Pads with spaces so the next name lands exactly on its target, with at least one space after
    // the comment.
    source.resize(std::max<size_t>(source.size() + 1, targets[k]), ' ');
    source += "f" + n + "();\n";
    expected += "/*" + n + "*/ f" + n + "();\n";
  }
  SourceTree t(source);
  std::vector<Statement> statements;
  for (size_t k = 0; k < std::size(targets); ++k) {
    const std::string n = std::to_string(k);
    if (k != 0) statements.push_back(t.call_at("g" + n));
    t.comment("/*" + n + "*/", "f" + n, CommentKind::SingleLineBlock, 0);
    statements.push_back(t.call_at("f" + n));
    // The first target cannot be met: its comment takes offsets 0 to 4, so `f0` stands at 6.
    EXPECT_TRUE(k == 0 || t.pos("f" + n) == targets[k]) << n;
  }
  // The statements are in a vector, which the initializer list parameter does not take, so they
  // are pushed one by one.
  Program program = t.source_program({});
  for (const Statement s : statements) program.body.push(s);
  EXPECT_EQ(TreeBuilder::print(program), expected);
}

TEST(CommentTest, MultiLineBlockTakesTheBodyIndentation) {
  SourceTree t("function f() {\n    /*\n     * x\n     */\n    a();\n}");
  t.comment("/*\n     * x\n     */", "a", CommentKind::MultiLineBlock, kBefore | kAfter);
  const Program program = t.source_program({t.function_decl("f", t.names({}), {t.call_at("a")})});
  // All leading white space of a continuation line is replaced, including the one space that lined
  // up the stars.
  EXPECT_EQ(TreeBuilder::print(program), "function f() {\n\t/*\n\t* x\n\t*/\n\ta();\n}\n");
}

TEST(CommentTest, MultiLineBlockKeepsTheClosingScriptTagGuard) {
  // The tag on a later line than the first "<", and a comment with none.
  SourceTree t("/* a <b\n   c </script> d\n*/\n/* e\n   f */\ng();\n");
  // Holds a "<", so every one of its lines goes through the script tag check. The second comment
  // has none and takes the plain path.
  t.comment("/* a <b\n   c </script> d\n*/", "g", CommentKind::MultiLineBlock, kAfter);
  t.comment("/* e\n   f */", "g", CommentKind::MultiLineBlock, kBefore | kAfter);
  // The tag gains a backslash, and the continuation lines lose their three spaces; at the top
  // level no indentation replaces them.
  EXPECT_EQ(TreeBuilder::print(t.source_program({t.call_at("g")})),
            "/* a <b\nc <\\/script> d\n*/\n/* e\nf */\ng();\n");
}

TEST(CommentTest, EveryLineTerminatorSplitsABlockComment) {
  // Lines longer and shorter than the eight-byte scan, ended by CR LF, CR,
  // LS and PS; a U+2026 (also led by 0xE2) ends none.
  SourceTree t(
      "function f() {\n  /* aaaaaaaaaa\r\n   bbbbbbbbbbbb\r   cc\u2028   d\u2026dddddddddd\u2029*/"
      "\n  a();\n}");
  t.comment("/* aaaaaaaaaa\r\n   bbbbbbbbbbbb\r   cc\u2028   d\u2026dddddddddd\u2029*/", "a",
            CommentKind::MultiLineBlock, kBefore | kAfter);
  const Program program = t.source_program({t.function_decl("f", t.names({}), {t.call_at("a")})});
  // Each of the four terminators comes out as a single LF, and the line with U+2026 stays whole.
  EXPECT_EQ(TreeBuilder::print(program),
            "function f() {\n\t/* aaaaaaaaaa\n\tbbbbbbbbbbbb\n\tcc\n\td\u2026dddddddddd\n\t*/\n\ta();\n}\n");
}

TEST(CommentTest, FirstLineOfSlashStarSlashKeepsItsLineBreak) {
  // The first line "/*/" ends in "*/" but does not close the comment; every
  // reprint used to drop one line break after it.
  SourceTree t("/*/\r\r.\n*/\nf();\n");
  t.comment("/*/\r\r.\n*/", "f", CommentKind::MultiLineBlock, kAfter);
  EXPECT_EQ(TreeBuilder::print(t.source_program({t.call_at("f")})), "/*/\n\n.\n*/\nf();\n");
}

TEST(CommentTest, TrailingCommentsAreNeverPrinted) {
  SourceTree t("f(); /* t */\n");
  // Position 4 is the end of "f();". The default options keep every kind of comment, so it is the
  // trailing position alone that drops this one.
  t.trailing("/* t */", 4);
  EXPECT_EQ(TreeBuilder::print(t.source_program({t.call_at("f")})), "f();\n");
}

TEST(CommentTest, OptionsSelectWhatIsKept) {
  SourceTree t("// n\n/*! l */\n/** d */\nf();\n");
  t.comment("// n", "f", CommentKind::Line, kAfter);
  t.comment("/*! l */", "f", CommentKind::SingleLineBlock, kBefore | kAfter,
            CommentAnnotation::Legal);
  t.comment("/** d */", "f", CommentKind::SingleLineBlock, kBefore | kAfter,
            CommentAnnotation::Jsdoc);
  const Program program = t.source_program({t.call_at("f")});
  // Comments sharing one token are printed in source order, whatever their kinds.
  EXPECT_EQ(TreeBuilder::print(program), "// n\n/*! l */\n/** d */\nf();\n");

  CodegenOptions no_normal;
  no_normal.comments.normal = false;
  // The legal comment is now first. It has a line break before it in the source, but at the start
  // of the output none is written.
  EXPECT_EQ(TreeBuilder::print(program, no_normal), "/*! l */\n/** d */\nf();\n");

  CodegenOptions none;
  // All four switches are needed for a bare result: legal comments have their own mode and ignore
  // `normal`.
  none.comments = {LegalComment::none(), false, false, false};
  EXPECT_EQ(TreeBuilder::print(program, none), "f();\n");
}

TEST(CommentTest, ScriptCloseInsideComments) {
  SourceTree t("/* </Script> */\nf();\n");
  t.comment("/* </Script> */", "f", CommentKind::SingleLineBlock, kAfter);
  // The tag is matched without regard to case, and the source's spelling is kept.
  EXPECT_EQ(TreeBuilder::print(t.source_program({t.call_at("f")})), "/* <\\/Script> */\nf();\n");
}

TEST(CommentTest, HtmlCloseCommentInMidLineBecomesALineComment) {
  // "-->" opens a comment only at the start of a line.
  SourceTree t("x = { a: --> c\nb };\n");
  t.comment("--> c", "b", CommentKind::HtmlClose, kAfter);
  const Expression e = t.assign(t.id("x"), t.object({t.prop("a", t.span_of(t.id("b"), "b", 9))}));
  // Before the comment the line holds "x = { a: ", so the scan back over the space meets ":" and
  // the "-->" is replaced.
  EXPECT_EQ(TreeBuilder::print(t.source_program({t.expr_stmt(e)})), "x = { a: // c\nb };\n");

  SourceTree u("x = 1;\n--> c\nf();\n");
  u.comment("--> c", "f", CommentKind::HtmlClose, kBefore | kAfter);
  const Program program =
      u.source_program({u.expr_stmt(u.assign(u.id("x"), u.num(1))), u.call_at("f")});
  // The comment's own line break is written even when minifying, which puts "-->" at the start of
  // a line, where it may stay.
  EXPECT_EQ(TreeBuilder::print(program, minified()), "x=1;\n--> c\nf();");
}

TEST(CommentTest, LegalCommentModes) {
  const std::string source = "/*! c */\na();\n/*! c */\nb();\n";
  auto build = [&](SourceTree& t) {
    t.comment("/*! c */", "a", CommentKind::SingleLineBlock, kAfter, CommentAnnotation::Legal);
    // Starting the search at 1 skips the first comment, at offset 0, and finds the equal text
    // before `b`.
    t.comment("/*! c */", "b", CommentKind::SingleLineBlock, kBefore | kAfter,
              CommentAnnotation::Legal, 1);
    return t.source_program({t.call_at("a"), t.call_at("b")});
  };
  {
    SourceTree t(source);
    const Program program = build(t);
    // Inline mode does not remove duplicates; each comment stays with its statement.
    EXPECT_EQ(TreeBuilder::print(program), "/*! c */\na();\n/*! c */\nb();\n");
  }
  {
    SourceTree t(source);
    const Program program = build(t);
    CodegenReturn r = Codegen::new_().with_options(legal(LegalComment::eof())).build(program);
    // The code already ends with a line break, so the one added before the gathered comments shows
    // as a blank line. The two equal comments are printed once.
    EXPECT_EQ(r.code, "a();\nb();\n\n/*! c */\n");
    EXPECT_TRUE(r.legal_comments.empty());
  }
  {
    SourceTree t(source);
    const Program program = build(t);
    CodegenReturn r =
        Codegen::new_().with_options(legal(LegalComment::linked("LICENSE.txt"))).build(program);
    // The link is the last thing written, with no line break after it.
    EXPECT_EQ(r.code, "a();\nb();\n\n/*! For license information please see LICENSE.txt */");
    ASSERT_EQ(r.legal_comments.size(), 1u);
    // Of equal comments the first in the source is returned, here the one at offset 0.
    EXPECT_EQ(r.legal_comments[0].span.start, 0u);
  }
  {
    SourceTree t(source);
    const Program program = build(t);
    CodegenReturn r = Codegen::new_().with_options(legal(LegalComment::external())).build(program);
    // The code holds no trace of the comment; the caller has it in the returned list alone.
    EXPECT_EQ(r.code, "a();\nb();\n");
    EXPECT_EQ(r.legal_comments.size(), 1u);
  }
  {
    SourceTree t("a();\n");
    const Program program = t.source_program({t.call_at("a")});
    CodegenReturn r =
        Codegen::new_().with_options(legal(LegalComment::linked("LICENSE.txt"))).build(program);
    // With nothing gathered, the link is left out too.
    EXPECT_EQ(r.code, "a();\n");
    EXPECT_TRUE(r.legal_comments.empty());
  }
}

TEST(CommentTest, LegalCommentKeepsAnEmptyBlockOpen) {
  SourceTree t("{\n/*! l */\n}\n");
  t.comment("/*! l */", "}", CommentKind::SingleLineBlock, kBefore | kAfter,
            CommentAnnotation::Legal);
  // The block covers "{" at 0 to "}" at 11. The comment is attached to that brace, since there is
  // no statement inside to carry it.
  Statement block = t.at(t.block({}), 0, 12);
  EXPECT_EQ(TreeBuilder::print(t.source_program({block})), "{\n\t/*! l */\n}\n");
}

TEST(CommentTest, PureMarkers) {
  {
    // A line comment cannot stand before an expression: the standard text.
    SourceTree t("//#__PURE__\nf();\n");
    t.comment("//#__PURE__", "f", CommentKind::Line, kAfter, CommentAnnotation::PureAttached);
    Statement s = t.call_at("f");
    // The flag on the call is what asks for a marker; the comment merely supplies its wording.
    s.as_expression_statement()->expression.as_call_expression()->pure = true;
    EXPECT_EQ(TreeBuilder::print(t.source_program({s})), "/* @__PURE__ */ f();\n");
  }
  {
    SourceTree t("/* #__PURE__ */ f();\n");
    t.comment("/* #__PURE__ */", "f", CommentKind::SingleLineBlock, 0,
              CommentAnnotation::PureAttached);
    Statement s = t.call_at("f");
    s.as_expression_statement()->expression.as_call_expression()->pure = true;
    const Program program = t.source_program({s});
    // A block comment can stand before an expression, so the source's "#" spelling is kept instead
    // of the standard "@".
    EXPECT_EQ(TreeBuilder::print(program), "/* #__PURE__ */ f();\n");
    CodegenOptions off;
    off.comments.annotation = false;
    // With annotations off, the flag on the call brings out no standard marker either.
    EXPECT_EQ(TreeBuilder::print(program, off), "f();\n");
  }
  TreeBuilder t;
  // The parentheses keep the marker on the call `f()` and apart from the member access around it.
  EXPECT_EQ(t.print_expression(t.member(t.call_pure(t.id("f")), "x")), "(/* @__PURE__ */ f()).x");
  // The marker comes first; the function keeps its parentheses.
  EXPECT_EQ(t.print_expression(t.call_pure(t.fn())), "/* @__PURE__ */ (function() {})()");
  // So does an object literal first in the statement.
  EXPECT_EQ(t.print_expression(t.call_pure(t.member(t.object({}), "x"))),
            "/* @__PURE__ */ ({}).x()");
  // A marker right after a division must not turn "/ /*" into "//*".
  EXPECT_EQ(t.print_expression(t.bin(BinaryOperator::Division, t.id("a"), t.call_pure(t.id("f"))),
                               minified()),
            "a/ /* @__PURE__ */ f()");
}

TEST(CommentTest, NoSideEffectsMarkers) {
  TreeBuilder t;
  Statement inner = t.function_decl("g", t.names({}), {});
  inner.as_function_declaration()->pure = true;
  // Before a declaration the marker gets a line of its own, indented like the function.
  EXPECT_EQ(t.print_statements({t.function_decl("f", t.names({}), {inner})}),
            "function f() {\n\t/* @__NO_SIDE_EFFECTS__ */\n\tfunction g() {}\n}\n");

  Expression arrow = t.arrow(t.names({}), t.id("a"));
  arrow.as_arrow_function_expression()->pure = true;
  // Before an expression the marker is followed by a space, since the arrow function continues the
  // line.
  EXPECT_EQ(t.print_expression(t.assign(t.id("x"), arrow)),
            "x = /* @__NO_SIDE_EFFECTS__ */ () => a");

  // A marked function expression first in a statement still gets its
  // parentheses, or it would read back as a declaration.
  Expression f = t.fn();
  f.as_function_expression()->pure = true;
  EXPECT_EQ(t.print_expression(t.call(f)), "/* @__NO_SIDE_EFFECTS__ */ (function() {})()");

  Statement exported = t.function_decl("h", t.names({}), {});
  exported.as_function_declaration()->pure = true;
  // The flag sits on the inner function, yet the marker is printed ahead of `export`.
  EXPECT_EQ(t.print_statements({t.export_(exported)}),
            "/* @__NO_SIDE_EFFECTS__ */\nexport function h() {}\n");

  // Written after `export` or `export default`, the source's comment is
  // kept, in front of the statement.
  for (const bool is_default : {false, true}) {
    const std::string head = is_default ? "export default " : "export ";
    SourceTree s(head + "/*#__NO_SIDE_EFFECTS__*/ function h() {}\n");
    // The comment is attached to the `function` keyword, while the statement starts at 0 with
    // `export`. The printer has to look it up at the declaration's position and print it before
    // the statement.
    s.comment("/*#__NO_SIDE_EFFECTS__*/", "function", CommentKind::SingleLineBlock, 0,
              CommentAnnotation::NoSideEffectsAttached);
    Statement declaration = s.function_decl("h", s.names({}), {});
    declaration = s.at(declaration, s.pos("function"), s.pos("}") + 1);
    declaration.as_function_declaration()->pure = true;
    const Statement statement =
        is_default ? s.export_default(ExportDefaultDeclarationKind::from_function_declaration(
                         declaration.as_function_declaration()))
                   : s.export_(declaration);
    const Program program = s.source_program({s.at(statement, 0, s.pos("}") + 1)});
    EXPECT_EQ(TreeBuilder::print(program),
              "/*#__NO_SIDE_EFFECTS__*/\n" + head + "function h() {}\n");
    // Minifying does not remove the line break after the marker.
    EXPECT_EQ(TreeBuilder::print(program, minified()),
              "/*#__NO_SIDE_EFFECTS__*/\n" + head + "function h(){}");
  }
}

TEST(CommentTest, CommentsInsideArgumentLists) {
  {
    SourceTree t("f(a // c\n);\n");
    // Attached to the closing parenthesis, since no argument follows it.
    t.comment("// c", ")", CommentKind::Line, kAfter);
    const uint32_t start = t.pos("f(");
    Expression c = t.call(t.id("f"), {t.span_of(t.id("a"), "a")});
    c = t.at(c, start, t.pos(")") + 1);
    // The comment opens the list up: argument and comment each get an indented line, and the
    // parenthesis closes on a new line, out of the comment's reach.
    EXPECT_EQ(TreeBuilder::print(t.source_program({t.at(t.expr_stmt(c), start, t.pos(";") + 1)})),
              "f(\n\ta\n\t// c\n);\n");
  }
  {
    SourceTree t("import(/* webpackChunkName: \"x\" */ \"m\");\n");
    t.comment("/* webpackChunkName: \"x\" */", "\"m\"", CommentKind::SingleLineBlock, 0,
              CommentAnnotation::Webpack);
    ImportExpression i;
    i.source = t.span_of(t.str("m"), "\"m\"");
    const Expression e = t.at(Expression::from_import_expression(t.node(i)), 0, t.pos(")") + 1);
    // A comment in front of an argument opens the list up as well, even though the source had
    // everything on one line.
    EXPECT_EQ(TreeBuilder::print(t.source_program({t.expr_stmt(e)})),
              "import(\n\t/* webpackChunkName: \"x\" */\n\t\"m\"\n);\n");
  }
}

TEST(CommentTest, CommentsBeforeAClosingBrace) {
  {
    SourceTree t("function f() {/* c */}");
    t.comment("/* c */", "}", CommentKind::SingleLineBlock, 0);
    Statement s = t.function_decl("f", t.names({}), {});
    // The body needs a real span, because a comment before the closing brace is found by that
    // brace's position.
    s.as_function_declaration()->body->span = Span(t.pos("{"), t.pos("}") + 1);
    // With no line breaks around it, the comment stays between the braces, and no space is added.
    EXPECT_EQ(TreeBuilder::print(t.source_program({s})), "function f() {/* c */}\n");
  }
  {
    SourceTree t("function f() {\n\t// c\n}");
    t.comment("// c", "}", CommentKind::Line, kBefore | kAfter);
    Statement s = t.function_decl("f", t.names({}), {});
    s.as_function_declaration()->body->span = Span(t.pos("{"), t.pos("}") + 1);
    // The line break bits move the comment to its own indented line and the brace to the next.
    EXPECT_EQ(TreeBuilder::print(t.source_program({s})), "function f() {\n\t// c\n}\n");
  }
}

TEST(CommentTest, KeyCommentsStayBeforeTheirString) {
  SourceTree t("x = /* @__KEY__ */ \"a\";\n");
  t.comment("/* @__KEY__ */", "\"a\"", CommentKind::SingleLineBlock, 0, CommentAnnotation::Key);
  const Expression e = t.assign(t.id("x"), t.span_of(t.str("a"), "\"a\""));
  // The string keeps its comment on the same line, one space before it.
  EXPECT_EQ(TreeBuilder::print(t.source_program({t.expr_stmt(e)})), "x = /* @__KEY__ */ \"a\";\n");
}

TEST(CommentTest, CommentBeforeAPropertyValue) {
  SourceTree t("x = { a: /* c */ b };\n");
  t.comment("/* c */", "b", CommentKind::SingleLineBlock, 0);
  // The search starts at 10, inside the comment, and finds the value `b` at 17, which is also
  // where the comment is attached.
  const Expression e = t.assign(t.id("x"), t.object({t.prop("a", t.span_of(t.id("b"), "b", 10))}));
  EXPECT_EQ(TreeBuilder::print(t.source_program({t.expr_stmt(e)})), "x = { a: /* c */ b };\n");
}

}  // namespace
}  // namespace nuv::codegen
