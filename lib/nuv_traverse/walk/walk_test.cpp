// The generated walk with a recording hook implementor: hook order, the
// ancestor entries the hooks see, the scope ids around scope-bearing nodes,
// replacement of a node by an enter step, the missing-scope internal error
// and deep input.

#include "nuv_traverse/generated/walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nuv_parser/parser/parser.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_allocator/nesting/run_on_stack.h"
#include "nuv_ast/generated/visitor.h"
#include "nuv_traverse/traverse_ctx.h"
#include "nuv_traverse/walk/test_ctx.h"

namespace nuv::traverse {
namespace {

using testing::TestCtx;

// A snapshot of one hook call. The ids and the top entry are copied here because the context
// changes them as the walk goes on.
struct Entry {
  std::string what;
  int top;  // the top ancestor type when the hook ran
  ScopeId current, hoist, block;
};

// Logs the program and statement-list hooks, every binding identifier and
// identifier reference, and numeric literals at their exit; optionally
// replaces the identifier `a` by `replacement` in the second enter step.
class Recorder : public WalkHooks {
 public:
  std::vector<Entry> log;
  // Takes effect only while `is_some()` holds for it. Its nodes must live in an arena that
  // outlasts the walk, since the tree then refers to them.
  ast::Expression replacement;

  // The hooks are templates over the context so that one recorder serves both `TestCtx` and
  // `TraverseCtx`; each needs just `ancestry.parent()` and the three scope id getters.
  template <typename Ctx>
  void note(std::string what, Ctx& ctx) {
    log.push_back({std::move(what), int(ctx.ancestry.parent().type),
                   ctx.scoping.current_scope_id(), ctx.scoping.current_hoist_scope_id(),
                   ctx.scoping.current_block_scope_id()});
  }
  template <typename Ctx>
  void enter_program(ast::Program&, Ctx& ctx) { note("enter_program", ctx); }
  template <typename Ctx>
  void exit_program(ast::Program&, Ctx& ctx) { note("exit_program", ctx); }
  template <typename Ctx>
  void enter_statements(ArenaVec<ast::Statement>&, Ctx& ctx) {
    note("enter_statements", ctx);
  }
  template <typename Ctx>
  void exit_statements(ArenaVec<ast::Statement>&, Ctx& ctx) { note("exit_statements", ctx); }
  // The prefix keeps a declaration and a use of the same name apart in the log: `let x` gives
  // "bind x", a later `x` gives "ref x".
  template <typename Ctx>
  void arrow_converter_rename_arguments_binding(ast::BindingIdentifier& id, Ctx& ctx) {
    note("bind " + std::string(id.name.as_str()), ctx);
  }
  template <typename Ctx>
  void arrow_converter_replace_arguments_reference(ast::IdentifierReference& id, Ctx& ctx) {
    note("ref " + std::string(id.name.as_str()), ctx);
  }
  // Nothing is logged here. The slot is assigned in place, so the walk has to read it again after
  // this step to reach the new expression.
  template <typename Ctx>
  void typescript_enter_expression(ast::Expression& slot, Ctx&) {
    const ast::IdentifierReference* id = slot.as_identifier_reference();
    if (replacement.is_some() && id != nullptr && id->name.as_str() == "a") slot = replacement;
  }
  template <typename Ctx>
  void exit_expression(ast::Expression& slot, Ctx& ctx) {
    // Runs at the exit, so the entries of the literal's parents are still on the stack. A literal
    // without raw text is logged as "number ?".
    if (const ast::NumericLiteral* number = slot.as_numeric_literal()) {
      note("number " + std::string(number->raw ? number->raw->as_str() : "?"), ctx);
    }
  }

  // Gives the first match, so a name looked up here should occur once in the source or be wanted
  // at its first place. A miss fails the test but does not stop it: the first entry comes back as
  // a stand-by, which needs a log that is not empty. The reference points into `log` and holds
  // until the next hook adds to it.
  const Entry& find(std::string_view what) const {
    for (const Entry& e : log) {
      if (e.what == what) return e;
    }
    ADD_FAILURE() << "no " << what;
    return log.front();
  }
  // For names expected to be absent, where `find` would report a failure.
  bool has(std::string_view what) const {
    for (const Entry& e : log) {
      if (e.what == what) return true;
    }
    return false;
  }
};

// JSX is on for TypeScript sources too, so a `<` at the start of an expression is read as an
// element in both languages.
SourceType module_type(Language language = Language::JavaScript) {
  SourceType type;
  type.language = language;
  type.module_kind = ModuleKind::Module;
  type.variant = LanguageVariant::Jsx;
  return type;
}

// A parsed and analysed program, with the text its names point into.
struct Analysed {
  std::string text;
  Allocator arena;
  // Points into `arena`, and so is valid only as long as this object.
  ast::Program* program = nullptr;
  bool accepted = false;  // no parse or semantic error
  std::vector<std::string> messages;  // of every parse and semantic error
  std::optional<semantic::Scoping> scoping;

  // `source` is moved into `text` before the body runs; the parser has to be given `text`, which
  // lives as long as the tree does.
  explicit Analysed(std::string source, Language language = Language::JavaScript)
      : text(std::move(source)) {
    parser::ParserReturn parsed = parser::parse_source(arena, text, module_type(language));
    program = parsed.program;
    // Analysis has to come before any walk or comparison: the tests read the scope ids off the
    // nodes, and the walk requires them.
    semantic::SemanticBuilderReturn built = semantic::SemanticBuilder::new_().build(*program);
    accepted = parsed.errors.empty() && built.errors.empty();
    for (const NuvDiagnostic& error : parsed.errors) messages.emplace_back(error.message());
    for (const NuvDiagnostic& error : built.errors) messages.emplace_back(error.message());
    // Only the scope tables are kept from the analysis. `walk` moves them on into its context, so
    // one `Analysed` serves for one such walk.
    scoping.emplace(std::move(built.semantic).into_scoping());
  }
};

// The traversal context of a run; its state is not looked at here.
using Ctx = TraverseCtx<int>;

template <typename C>
void walk_in(ast::Program& program, Recorder& recorder, C& ctx) {
  // All three ids start at the program's scope. The checks after the walk expect the same values,
  // which shows that each scope entered on the way was left again.
  ctx.scoping.set_current_scope_id(program.scope_id);
  ctx.scoping.set_current_hoist_scope_id(program.scope_id);
  ctx.scoping.set_current_block_scope_id(program.scope_id);
  walk_program(recorder, program, ctx);
  EXPECT_EQ(ctx.ancestry.depth(), 0u) << "only the sentinel is left";
  EXPECT_EQ(ctx.scoping.current_scope_id(), program.scope_id);
  EXPECT_EQ(ctx.scoping.current_hoist_scope_id(), program.scope_id);
  EXPECT_EQ(ctx.scoping.current_block_scope_id(), program.scope_id);
}

// Walks with the traversal context of a run.
std::vector<Entry> walk(Analysed& a, Recorder& recorder) {
  Ctx ctx(nullptr, std::move(*a.scoping), a.arena);
  walk_in(*a.program, recorder, ctx);
  return recorder.log;
}

// Walks with a context that also records every stack operation.
std::vector<Entry> walk_traced(Analysed& a, Recorder& recorder, std::vector<int>& trace) {
  // This context has no scope tables, just the three ids, so `a.scoping` is left untouched here.
  TestCtx ctx;
  walk_in(*a.program, recorder, ctx);
  trace = ctx.ancestry.trace;
  return recorder.log;
}

TEST(WalkTest, EmptyProgram) {
  Analysed a("");
  ASSERT_TRUE(a.accepted);
  Recorder recorder;
  std::vector<int> trace;
  const std::vector<Entry> log = walk_traced(a, recorder, trace);
  // The trace does not tell a push from a retag, but the single 0 and the final depth of zero do:
  // one entry was pushed as 1, retagged to 2 and then 3, and popped.
  EXPECT_EQ(trace, (std::vector<int>{1, 2, 3, 0}));
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].what, "enter_program");
  // The program's hooks run outside its own entry, so they see the sentinel, whose type is 0.
  EXPECT_EQ(log[0].top, 0);
  EXPECT_EQ(log[1].what, "enter_statements");
  EXPECT_EQ(log[1].top, int(AncestorType::ProgramBody));
  EXPECT_EQ(log[2].what, "exit_statements");
  EXPECT_EQ(log[2].top, int(AncestorType::ProgramBody));
  EXPECT_EQ(log[3].what, "exit_program");
  EXPECT_EQ(log[3].top, 0);
  EXPECT_EQ(log[1].current, a.program->scope_id);
}

TEST(WalkTest, AncestorTypesOfTheProgramInOrder) {
  // A directive pushes its own entry; the hashbang and the directives field
  // are passed through before the body.
  Analysed a("#!/usr/bin/env node\n'use strict'; 1;");
  ASSERT_TRUE(a.accepted);
  Recorder recorder;
  std::vector<int> trace;
  walk_traced(a, recorder, trace);
  EXPECT_EQ(recorder.find("number 1").top, int(AncestorType::ExpressionStatementExpression));
  // The program's entry, one directive's entry pushed and popped, the body;
  // then the expression statement's own entry.
  EXPECT_EQ(trace, (std::vector<int>{1, 2, 54, 0, 3, 60, 0, 0}));
}

// Nodes folded into their parent's routine still push their own entries.
TEST(WalkTest, TheEntryAboveEachName) {
  // `name` is a logged text with its prefix, not a bare identifier. A source with two names of
  // interest takes two rows.
  struct Case {
    const char* source;
    const char* name;
    AncestorType top;
  } cases[] = {
      {"f(...a);", "ref a", AncestorType::SpreadElementArgument},
      {"f(a);", "ref f", AncestorType::CallExpressionCallee},
      {"@d class C {}", "ref d", AncestorType::DecoratorExpression},
      {"import { a as b } from 'm';", "bind b", AncestorType::ImportSpecifierLocal},
      {"import * as ns from 'm';", "bind ns", AncestorType::ImportNamespaceSpecifierLocal},
      {"switch (x) { case y: }", "ref y", AncestorType::SwitchCaseTest},
      {"o.p;", "ref o", AncestorType::StaticMemberExpressionObject},
      {"o[k];", "ref k", AncestorType::ComputedMemberExpressionExpression},
      {"let { a: b } = c;", "bind b", AncestorType::BindingPropertyValue},
      {"let { a: b } = c;", "ref c", AncestorType::VariableDeclaratorInit},
      {"try {} catch (e) {}", "bind e", AncestorType::CatchParameterPattern},
      {"x = class extends B {};", "ref B", AncestorType::SuperClassExpression},
      {"for (a of b);", "ref a", AncestorType::ForOfStatementLeft},
      {"for (a of b);", "ref b", AncestorType::ForOfStatementRight},
      {"x = { m() { return y; } };", "ref y", AncestorType::ReturnStatementArgument},
      {"export { a as b };", "ref a", AncestorType::ExportSpecifierLocal},
      {"x = <A b={c} />;", "ref c", AncestorType::JSXExpressionContainerExpression},
      {"a?.b(c);", "ref c", AncestorType::CallExpressionArguments},
  };
  for (const Case& c : cases) {
    // Analysed afresh for each row, since the walk takes the scope tables away.
    Analysed a(c.source);
    ASSERT_TRUE(a.accepted) << c.source;
    Recorder recorder;
    walk(a, recorder);
    EXPECT_EQ(recorder.find(c.name).top, int(c.top)) << c.source << " " << c.name;
  }
}

TEST(WalkTest, NamesInsideAndOutsideTheirScopes) {
  {
    Analysed a("function f() {}");
    ASSERT_TRUE(a.accepted);
    Recorder recorder;
    walk(a, recorder);
    const ast::Function* f = a.program->body[0].as_function_declaration();
    const Entry& bind = recorder.find("bind f");
    // The function's scope is entered before its name is walked, so the name already sees the
    // function as current and as hoist scope.
    EXPECT_EQ(bind.current, f->scope_id);
    EXPECT_EQ(bind.hoist, f->scope_id);
    EXPECT_EQ(bind.top, int(AncestorType::FunctionId));
  }
  {
    Analysed a("class C extends B {}");
    ASSERT_TRUE(a.accepted);
    Recorder recorder;
    walk(a, recorder);
    const ast::Class* c = a.program->body[0].as_class_declaration();
    // A class differs from a function: its name is walked before its scope is entered, its
    // superclass after.
    EXPECT_EQ(recorder.find("bind C").current, a.program->scope_id);
    EXPECT_EQ(recorder.find("ref B").current, c->scope_id);
    EXPECT_EQ(recorder.find("ref B").top, int(AncestorType::SuperClassExpression));
    // A class scope becomes the current scope but not the hoist scope, which stays the program's.
    EXPECT_EQ(recorder.find("ref B").hoist, a.program->scope_id);
  }
  {
    Analysed a("switch (x) { case 1: }");
    ASSERT_TRUE(a.accepted);
    Recorder recorder;
    walk(a, recorder);
    const ast::SwitchStatement* s = a.program->body[0].as_switch_statement();
    // The discriminant is walked before the switch's scope is entered, the case tests inside it.
    EXPECT_EQ(recorder.find("ref x").current, a.program->scope_id);
    EXPECT_EQ(recorder.find("number 1").current, s->scope_id);
    EXPECT_EQ(recorder.find("number 1").top, int(AncestorType::SwitchCaseTest));
    // The case consequent is a statement list of its own.
    int lists = 0;
    // The program's body logs "enter_statements" too, so the entries are told apart by their top
    // ancestor. The consequent of `case 1:` is empty and still gets its hook.
    for (const Entry& e : recorder.log) {
      if (e.what == "enter_statements" && e.top == int(AncestorType::SwitchCaseConsequent)) {
        ++lists;
        EXPECT_EQ(e.current, s->scope_id);
      }
    }
    EXPECT_EQ(lists, 1);
  }
}

TEST(WalkTest, AConditionalTypeScopesOnlyItsExtendsAndTrueTypes) {
  Analysed a("type X<T> = T extends (infer U)[] ? A : B;", Language::TypeScript);
  ASSERT_TRUE(a.accepted);
  Recorder recorder;
  walk(a, recorder);
  const ast::TSTypeAliasDeclaration* alias = a.program->body[0].as_ts_type_alias_declaration();
  const ast::TSConditionalType* conditional = alias->type_annotation.as_ts_conditional_type();
  // The alias's name is outside its scope, its type parameters inside.
  EXPECT_EQ(recorder.find("bind X").current, a.program->scope_id);
  EXPECT_EQ(recorder.find("bind T").current, alias->scope_id);
  EXPECT_EQ(recorder.find("ref T").current, alias->scope_id);
  // `infer U` binds in the conditional's scope, so the true branch must be walked there as well;
  // the false branch, checked below, is back in the alias's scope.
  EXPECT_EQ(recorder.find("bind U").current, conditional->scope_id);
  EXPECT_EQ(recorder.find("ref A").current, conditional->scope_id);
  EXPECT_EQ(recorder.find("ref B").current, alias->scope_id);
  EXPECT_EQ(recorder.find("ref B").top, int(AncestorType::TSTypeReferenceTypeName));
}

TEST(WalkTest, BlockScopesNestUnderTheHoistScope) {
  Analysed a("function g() { { let a; { let b; } let c; } }");
  ASSERT_TRUE(a.accepted);
  Recorder recorder;
  walk(a, recorder);
  const ast::Function* g = a.program->body[0].as_function_declaration();
  const ast::BlockStatement* outer = g->body->statements[0].as_block_statement();
  // Index 1, because `let a` is the first statement of the outer block.
  const ast::BlockStatement* inner = outer->body[1].as_block_statement();
  const Entry& b = recorder.find("bind b");
  EXPECT_EQ(b.current, inner->scope_id);
  EXPECT_EQ(b.block, inner->scope_id);
  EXPECT_EQ(b.hoist, g->scope_id);
  // `c` comes after the inner block, so this checks that leaving that block puts the outer ids
  // back.
  const Entry& c = recorder.find("bind c");
  EXPECT_EQ(c.current, outer->scope_id);
  EXPECT_EQ(c.block, outer->scope_id);
  EXPECT_EQ(c.hoist, g->scope_id);
  // Without this the comparisons above could hold for two blocks sharing one id.
  EXPECT_NE(inner->scope_id, outer->scope_id);
}

TEST(WalkTest, AnEnterStepReplacesTheExpressionBeforeItIsWalked) {
  Analysed a("a;");
  ASSERT_TRUE(a.accepted);
  // Parsed into the same arena, so the new nodes live as long as the tree that takes them in. It
  // is not analysed; a plain call has no scope id for the walk to ask for.
  parser::ParserReturn call = parser::parse_source(a.arena, "f(b)", module_type());
  Recorder recorder;
  recorder.replacement = call.program->body[0].as_expression_statement()->expression;
  walk(a, recorder);
  EXPECT_FALSE(recorder.has("ref a"));
  EXPECT_EQ(recorder.find("ref f").top, int(AncestorType::CallExpressionCallee));
  EXPECT_EQ(recorder.find("ref b").top, int(AncestorType::CallExpressionArguments));
  // The slot holds the replacement.
  EXPECT_NE(a.program->body[0].as_expression_statement()->expression.as_call_expression(),
            nullptr);
}

// Clears every scope id below the program, through the mutating visitor.
struct ClearScopeIds : ast::GeneratedVisitor<ClearScopeIds, true> {
  template <typename T>
  void enter_node(T& node) {
    // Must be decided at compile time: `node.scope_id` would not compile for node types that have
    // no such field.
    if constexpr (requires { node.scope_id; }) {
      if constexpr (!std::is_same_v<T, ast::Program>) node.scope_id = ScopeId::none();
    }
  }
};

TEST(WalkTest, AMissingScopeIdIsAnInternalError) {
  const char* cases[] = {"{ x; }", "for (;;) {}", "function f() {}", "(() => 1)",
                         "try {} catch (e) {}", "class C {}", "switch (x) {}"};
  for (const char* source : cases) {
    Analysed a(source);
    ASSERT_TRUE(a.accepted) << source;
    ClearScopeIds clear;
    // Cleared only after the analysis, so the source is known to be accepted and the missing ids
    // are all that is wrong with the tree.
    clear.visit_program(*a.program);
    Recorder recorder;
    Ctx ctx(nullptr, std::move(*a.scoping), a.arena);
    try {
      // Called directly rather than through `walk_in`, whose closing checks expect a walk that ran
      // to its end. The throw ends this one at the first id that is needed and absent.
      walk_program(recorder, *a.program, ctx);
      ADD_FAILURE() << source << " walked without its scope id";
    } catch (const InternalError& error) {
      EXPECT_EQ(error.message(), kUnwrapNone) << source;
    }
  }
}

struct Nesting {
  const char* name;
  // Gives the source text for a nesting depth.
  std::function<std::string(int)> source;
};

// `n` must not be negative, as it is cast to `size_t` for the reservation. `repeat("() => ", 2)`
// gives "() => () => ".
std::string repeat(std::string_view piece, int n) {
  std::string out;
  out.reserve(piece.size() * size_t(n));
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// At depth 2 the parentheses give "((x));" and the conditionals "x = a ? b : a ? b : c;", which
// nests in the last branch.
const Nesting kNestings[] = {
    {"parentheses", [](int n) { return repeat("(", n) + "x" + repeat(")", n) + ";"; }},
    {"arrays", [](int n) { return repeat("[", n) + "x" + repeat("]", n) + ";"; }},
    {"conditionals", [](int n) { return "x = " + repeat("a ? b : ", n) + "c;"; }},
    {"functions",
     [](int n) { return repeat("function f() {", n) + repeat("}", n); }},
    {"arrows", [](int n) { return "x = " + repeat("() => ", n) + "1;"; }},
    {"blocks", [](int n) { return repeat("{", n) + repeat("}", n); }},
    {"JSX children", [](int n) { return "x = " + repeat("<a>", n) + repeat("</a>", n) + ";"; }},
};

// Every tree that analysis accepts is walked to the end on the smallest
// worker stack; the deepest accepted one is found by bisection.
TEST(WalkTest, DeepestAcceptedInputWalksOnAWorkerStack) {
  for (const Nesting& nesting : kNestings) {
    // Depth 1 is taken as accepted without a look; the assertion after the bisection would catch
    // it if it were not.
    int low = 1, high = 100000;  // low accepted; find the greatest
    {
      // At full depth the input is walked below, or refused for its depth.
      Analysed deepest(nesting.source(high));
      if (deepest.accepted) {
        low = high;
      } else {
        // A refusal for another reason would mean that the generated source is malformed, and the
        // bisection would then measure nothing.
        EXPECT_NE(std::find(deepest.messages.begin(), deepest.messages.end(), "nesting too deep"),
                  deepest.messages.end())
            << nesting.name;
      }
    }
    while (low < high) {
      // Rounded up, so that the range shrinks in each round: with low 4 and high 5 this gives 5,
      // while rounding down would give 4 and `low = mid` would loop for ever. The search relies on
      // every depth below an accepted one being accepted too.
      const int mid = low + (high - low + 1) / 2;
      Analysed a(nesting.source(mid));
      if (a.accepted) {
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    // Built again because the last tree tried may have been a refused one. Parsing and analysis
    // run on the test's own stack; just the walk goes to the small one.
    Analysed a(nesting.source(low));
    ASSERT_TRUE(a.accepted) << nesting.name;
    bool finished = false;
    ASSERT_TRUE(nuv::testing::run_on_stack(kSmallestWorkerStack, [&] {
      Recorder recorder;
      Ctx ctx(nullptr, std::move(*a.scoping), a.arena);
      // The hoist and block ids are left as they are, since only the stack depth and the last hook
      // are looked at.
      ctx.scoping.set_current_scope_id(a.program->scope_id);
      walk_program(recorder, *a.program, ctx);
      // Worked out in here because the recorder and the context end with the lambda. It stays
      // false if the walk does not get this far.
      finished = ctx.ancestry.depth() == 0 && recorder.log.back().what == "exit_program";
    }));
    EXPECT_TRUE(finished) << nesting.name << " at depth " << low;
  }
}

}  // namespace
}  // namespace nuv::traverse
