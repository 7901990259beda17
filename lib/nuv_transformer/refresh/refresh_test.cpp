// Refresh registration and hook signatures, driven by the generated walk
// with a hook implementor that calls only the Refresh hooks (and the shared
// statement-list and arrow-body steps they rely on), then printed.

#include "nuv_transformer/refresh/refresh.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "nuv_allocator/check/internal_error_testing.h"
#include "nuv_allocator/nesting/run_on_stack.h"
#include "nuv_transformer/common/module_imports.h"
#include "nuv_transformer/refresh/jsx_usage_collector.h"
#include "nuv_transformer/testing/transform_fixture.h"
#include "nuv_traverse/generated/walk.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary
using testing::TransformFixture;
using traverse::AncestorType;

SourceType jsx_module() {
  SourceType type = testing::kModule;
  type.variant = LanguageVariant::Jsx;
  return type;
}

// The transformer's Refresh steps, at the places its hooks call them.
struct RefreshHooks : traverse::WalkHooks {
  // Holds the keys, traced hooks and registrations gathered during one walk, so each run needs its
  // own instance.
  VavuvRefresh refresh;

  explicit RefreshHooks(const TransformerRefreshOptions& options) : refresh(options) {}

  void enter_program(Program& program, TraverseCtx& ctx) { refresh.enter_program(program, ctx); }
  void exit_program(Program& program, TraverseCtx& ctx) {
    refresh.exit_program(program, ctx);
    insert_module_imports(program, ctx);
  }
  // The program's level is the fixture's.
  void enter_statements(ArenaVec<Statement>&, TraverseCtx& ctx) {
    // This test and the one in `exit_statements` must agree. A level pushed without being taken,
    // or taken without being pushed, would shift declarations into the wrong list.
    if (ctx.ancestry.parent().type != AncestorType::ProgramBody) {
      ctx.state->var_declarations.push_level();
    }
  }
  void exit_statements(ArenaVec<Statement>& list, TraverseCtx& ctx) {
    Allocator& allocator = ctx.ast.allocator();
    if (ctx.ancestry.parent().type != AncestorType::ProgramBody) {
      // The level's declarations go to the head of the list first; then the injector places the
      // statements queued behind particular holders, such as `_s(App, ...)` behind the declaration
      // of `App`.
      if (auto level = ctx.state->var_declarations.take_statements(allocator)) {
        level->prepend_to(list);
      }
    }
    ctx.state->statement_injector.apply(list, allocator);
  }
  void var_declarations_push_level(ArrowFunctionExpression& arrow, TraverseCtx& ctx) {
    // An arrow with an expression body has no statement list, so its level has to be pushed here.
    // Without it a variable declared for something nested in the expression would land in the
    // surrounding list.
    if (arrow.body.as_function_body() == nullptr) ctx.state->var_declarations.push_level();
  }
  void exit_arrow_function_body(ArrowFunctionExpression& arrow, TraverseCtx& ctx) {
    // Both arrow hooks look at the form of the body to tell whether a level was pushed. A body
    // that turned into a block between them would leave its level on the stack.
    if (arrow.body.as_function_body() != nullptr) return;
    Allocator& allocator = ctx.ast.allocator();
    const auto level = ctx.state->var_declarations.take_statements(allocator);
    if (!level.has_value()) return;
    const Expression expression = arrow.body.to_expression();
    // With declarations waiting, the expression body becomes a block: the `var` and `let`
    // statements come first and the old expression is returned, so the arrow still yields the same
    // value. With none waiting, the body stays as it was.
    FunctionBody body;
    body.span = expression.span();
    body.directives = ArenaVec<Directive>(allocator);
    body.statements = ArenaVec<Statement>(allocator);
    if (level->var_statement.is_some()) body.statements.push(level->var_statement);
    if (level->let_statement.is_some()) body.statements.push(level->let_statement);
    body.statements.push(Statement::from_return_statement(
        ctx.ast.alloc_return_statement(expression.span(), expression)));
    arrow.body = ArrowFunctionBody::from_function_body(alloc_node(allocator, body));
  }
  void refresh_collect_hook_call(CallExpression& call, TraverseCtx& ctx) {
    refresh.collect_hook_call(call, ctx);
  }
  void exit_function(Function& function, TraverseCtx& ctx) { refresh.exit_function(function, ctx); }
  void exit_expression(Expression& slot, TraverseCtx& ctx) {
    // `VavuvRefresh::exit_expression` treats any other kind of expression as an internal error, so
    // only the three kinds it handles are passed on.
    if (slot.as_arrow_function_expression() != nullptr || slot.as_call_expression() != nullptr ||
        slot.as_function_expression() != nullptr) {
      refresh.exit_expression(slot, ctx);
    }
  }
};

// Parses, walks and prints in its constructor, so a test only reads the members afterwards. Tree,
// scoping and registrations can be inspected for as long as the run object lives.
struct RefreshRun {
  TransformFixture fixture;
  RefreshHooks hooks;
  std::string code;

  explicit RefreshRun(std::string_view source, const TransformerRefreshOptions& options = {},
                      SourceType type = jsx_module())
      : fixture(source, type), hooks(options) {
    Program& program = fixture.program();
    // Signatures take the current scope and the current hoist scope from the context, so all three
    // start at the program's scope before the walk begins.
    fixture.ctx.scoping.set_current_scope_id(program.scope_id);
    fixture.ctx.scoping.set_current_hoist_scope_id(program.scope_id);
    fixture.ctx.scoping.set_current_block_scope_id(program.scope_id);
    traverse::walk_program(hooks, program, fixture.ctx);
    code = fixture.printed();
  }
};

// The printed code on one line: line breaks and indentation dropped.
std::string one_line(std::string_view code) {
  std::string out;
  bool at_line_start = false;
  for (const char c : code) {
    // Each line break becomes one space and the tabs that follow it are skipped, so `a {`, an
    // indented `b;` and `}` on three lines give `a { b; }`. Tabs within a line are kept. A blank
    // line would leave two spaces, and breaks at the very start add nothing.
    if (c == '\n') {
      at_line_start = true;
      if (!out.empty()) out += ' ';
    } else if (c == '\t' && at_line_start) {
      continue;
    } else {
      at_line_start = false;
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string transform(std::string_view source, const TransformerRefreshOptions& options = {}) {
  // The temporary run lives until the end of the full expression, so the view of its code is still
  // valid while `one_line` copies from it.
  return one_line(RefreshRun(source, options).code);
}

// `expected` is the complete output in the form `one_line` gives it, so a stray extra statement
// fails a case just as a missing one does.
struct Case {
  const char* source;
  const char* expected;
};

void expect_cases(const Case* begin, const Case* end,
                  const TransformerRefreshOptions& options = {}) {
  for (const Case* c = begin; c != end; ++c) {
    // The source is streamed into the message because all cases of a table fail at this same line.
    EXPECT_EQ(transform(c->source, options), c->expected) << c->source;
  }
}

// Each component is assigned to its variable right after its declaration, while the shared `var`
// and the `$RefreshReg$` calls are gathered at the end. The writes may precede the `var` because
// such declarations hoist. For exports the assignment follows the whole export statement. In the
// last case the source owns `_c`, so numbering goes on with `_c2` and `_c3`.
TEST(RefreshRegistrationTest, TopLevelComponents) {
  const Case cases[] = {
      {"function App() {}", "function App() {} _c = App; var _c; $RefreshReg$(_c, \"App\");"},
      {"export function App() {}",
       "export function App() {} _c = App; var _c; $RefreshReg$(_c, \"App\");"},
      {"export default function App() {}",
       "export default function App() {} _c = App; var _c; $RefreshReg$(_c, \"App\");"},
      {"const Foo = () => null;",
       "const Foo = () => null; _c = Foo; var _c; $RefreshReg$(_c, \"Foo\");"},
      {"export const Foo = function () {};",
       "export const Foo = function() {}; _c = Foo; var _c; $RefreshReg$(_c, \"Foo\");"},
      {"const Foo = withRouter(View);",
       "const Foo = withRouter(View); _c = Foo; var _c; $RefreshReg$(_c, \"Foo\");"},
      // Registration names avoid the file's own.
      {"var _c = 1; function App() {} function Other() {}",
       "var _c = 1; function App() {} _c2 = App; function Other() {} _c3 = Other; var _c2, _c3; "
       "$RefreshReg$(_c2, \"App\"); $RefreshReg$(_c3, \"Other\");"},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

// Each source misses one condition: a lower-case name, an initializer that is no component
// candidate, an arrow that returns an arrow, two declarators in one statement, a destructured
// name, a callee that is itself a call, a default export without a name, a class, or a position
// below the top level. The tagged template is here because nothing in its file uses `Foo` as a
// component.
TEST(RefreshRegistrationTest, NotComponents) {
  const char* sources[] = {
      "function app() {}",
      "const Foo = 1;",
      "const Foo = () => () => null;",
      "const Foo = () => null, Bar = () => null;",
      "const Foo = require(\"x\");",
      "const Foo = requireLazy(\"x\");",
      "const Foo = import(\"x\");",
      "let Foo;",
      "const { Foo } = x;",
      "const Foo = styled.div`a`;",
      "const Foo = connect(mapState)(View);",
      "export default function () {}",
      "export default () => null;",
      "class App {}",
      "if (x) { function App() {} }",
      "function f() { function App() {} const Foo = () => null; }",
  };
  for (const char* source : sources) {
    RefreshRun run(source);
    // The printed code and the recorded list are checked separately, so a registration that is
    // recorded but never printed is caught too.
    EXPECT_EQ(run.code.find("_c"), std::string::npos) << source << "\n" << run.code;
    EXPECT_TRUE(run.hooks.refresh.registrations().empty()) << source;
  }
}

// Calls around a function are registered level by level, innermost first, and the id lists the
// callees from the outside in. For `export default memo(forwardRef(() => null))`, `_c` is the
// arrow with `%default%$memo$forwardRef`, `_c2` the `forwardRef` call with `%default%$memo`, and
// `_c3` the whole value with `%default%`. When the innermost argument is unsuitable, as with
// `memo(bar)`, a spread or no argument, the entire chain stays untouched.
TEST(RefreshRegistrationTest, HigherOrderComponents) {
  const Case cases[] = {
      {"const Foo = memo(() => null);",
       "const Foo = memo(_c = () => null); _c2 = Foo; var _c, _c2; "
       "$RefreshReg$(_c, \"Foo$memo\"); $RefreshReg$(_c2, \"Foo\");"},
      {"export default memo(forwardRef(() => null));",
       "export default _c3 = memo(_c2 = forwardRef(_c = () => null)); var _c, _c2, _c3; "
       "$RefreshReg$(_c, \"%default%$memo$forwardRef\"); $RefreshReg$(_c2, \"%default%$memo\"); "
       "$RefreshReg$(_c3, \"%default%\");"},
      // A component passed by name is registered where it is defined.
      {"const Foo = memo(Bar);",
       "const Foo = memo(Bar); _c = Foo; var _c; $RefreshReg$(_c, \"Foo\");"},
      {"const Foo = memo(bar);", "const Foo = memo(bar);"},
      // The callee's source text names the level.
      {"const Foo = Vavuv.memo(function () {});",
       "const Foo = Vavuv.memo(_c = function() {}); _c2 = Foo; var _c, _c2; "
       "$RefreshReg$(_c, \"Foo$Vavuv.memo\"); $RefreshReg$(_c2, \"Foo\");"},
      {"const Foo = memo(...args);", "const Foo = memo(...args);"},
      {"const Foo = memo();", "const Foo = memo();"},
      {"export default memo(() => () => null);", "export default memo(() => () => null);"},
      // Only a call itself is looked at.
      {"export default (memo(() => null));", "export default memo(() => null);"},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

// A tagged template (or any other candidate that is no function) counts
// only when the file uses it as a component.
TEST(RefreshRegistrationTest, ComponentsUsedInJsx) {
  // Uses that count: an element name, the object of a member name as in `<Foo.Item/>`, an element
  // nested in children, and the first argument of `createElement`, `jsx` or `jsxDEV`, also when
  // that call is itself an argument.
  const char* registered[] = {
      "const Foo = styled.div`a`; <Foo/>;",
      "const Foo = styled.div`a`; <Foo.Item/>;",
      "const Foo = styled.div`a`; <div><span>{<Foo></Foo>}</span></div>;",
      "const Foo = styled.div`a`; Vavuv.createElement(Foo);",
      "const Foo = styled.div`a`; jsx(Foo, {});",
      "const Foo = styled.div`a`; f(jsxDEV(Foo));",
  };
  for (const char* source : registered) {
    // Only the registration call is searched for, since the rest of the output differs with the
    // way `Foo` is used.
    EXPECT_NE(transform(source).find("$RefreshReg$(_c, \"Foo\");"), std::string::npos) << source;
  }
  // Uses that do not count: an element inside an attribute value, an argument of some other
  // function, a second argument of `jsx`, and a `Foo` that is a parameter and so a different
  // binding from the top-level constant.
  const char* not_registered[] = {
      "const Foo = styled.div`a`; <div title={<Foo/>}/>;",
      "const Foo = styled.div`a`; create(Foo);",
      "const Foo = styled.div`a`; jsx(Other, Foo);",
      "const Foo = styled.div`a`; function f(Foo) { return <Foo/>; }",
  };
  for (const char* source : not_registered) {
    EXPECT_EQ(transform(source).find("_c"), std::string::npos) << source;
  }
}

// The same options object is changed from case to case, and every run reads the value set just
// before it. The component is the same each time, so only the callee of the last statement
// differs.
TEST(RefreshRegistrationTest, CalleeForms) {
  TransformerRefreshOptions options;
  options.refresh_reg = "import.meta.reg";
  EXPECT_EQ(transform("function App() {}", options),
            "function App() {} _c = App; var _c; import.meta.reg(_c, \"App\");");
  // With nothing after `meta` no member is added, and the meta object itself becomes the callee.
  options.refresh_reg = "import.meta";
  EXPECT_EQ(transform("function App() {}", options),
            "function App() {} _c = App; var _c; import.meta(_c, \"App\");");
  // Anything after a second dot is dropped.
  options.refresh_reg = "a.b.c";
  EXPECT_EQ(transform("function App() {}", options),
            "function App() {} _c = App; var _c; a.b(_c, \"App\");");

  // The object is an unresolved read even when the file declares it.
  options.refresh_reg = "R.reg";
  RefreshRun run("const R = {}; function App() {}", options);
  EXPECT_EQ(one_line(run.code),
            "const R = {}; function App() {} _c = App; var _c; R.reg(_c, \"App\");");
  // Registration calls are appended after everything else, so with a single component the last
  // statement is the call to inspect.
  const Statement last = run.fixture.program().body.back();
  const CallExpression* call = last.as_expression_statement()->expression.as_call_expression();
  const IdentifierReference* object =
      call->callee.as_static_member_expression()->object.as_identifier_reference();
  ASSERT_NE(object, nullptr);
  // The record must agree on both sides: the reference carries no symbol, and the root table of
  // unresolved names lists `R`. Binding it to the file's constant would change what the configured
  // callee refers to.
  EXPECT_TRUE(run.fixture.scoping().get_reference(object->reference_id).symbol_id.is_none());
  EXPECT_TRUE(run.fixture.scoping().root_unresolved_references().contains(Ident("R")));
}

// The registration variable is a root binding; its write and both reads
// are references of it.
TEST(RefreshRegistrationTest, RegistrationBindings) {
  RefreshRun run("function App() {}");
  // Ends the test before the first element is read from a list that might be empty.
  ASSERT_EQ(run.hooks.refresh.registrations().size(), 1u);
  const VavuvRefresh::Registration& registration = run.hooks.refresh.registrations()[0];
  const semantic::Scoping& scoping = run.fixture.scoping();
  EXPECT_EQ(registration.persistent_id, "App");
  EXPECT_EQ(scoping.symbol_scope_id(registration.binding.symbol_id),
            semantic::Scoping::root_scope_id());
  // The flag has to fit the `var` that is printed for the binding.
  EXPECT_EQ(scoping.symbol_flags(registration.binding.symbol_id),
            SymbolFlags::FunctionScopedVariable);
  EXPECT_EQ(scoping.get_binding(semantic::Scoping::root_scope_id(), Ident("_c")),
            registration.binding.symbol_id);
  const auto references = scoping.get_resolved_reference_ids(registration.binding.symbol_id);
  // Two references exist: the write in `_c = App`, created first, and the read passed to
  // `$RefreshReg$`. The name in `var _c` is a binding and adds none.
  ASSERT_EQ(references.size(), 2u);
  EXPECT_TRUE(scoping.get_reference(references[0]).is_write());
  EXPECT_TRUE(scoping.get_reference(references[1]).is_read());
}

// A key has one entry per hook call: the hook's name, then in braces the source of the pattern it
// initializes and, in parentheses, the first argument of `useState` or the second of `useReducer`.
// Other hooks add no argument text, which is why `useMemo(() => 1, [])` gives just `useMemo{}`.
TEST(RefreshSignatureTest, Keys) {
  TransformerRefreshOptions full;
  // Full signatures keep the key as readable text; with the default options only its digest would
  // show.
  full.emit_full_signatures = true;
  // Entries are joined by a backslash and the letter `n`, two characters and no line break. The
  // printer escapes the backslash, so the output has two of them, which takes four in a C++
  // literal.
  const Case cases[] = {
      {"function App() { const [count, setCount] = useState(0); useEffect(() => {}); }",
       "var _s = $RefreshSig$(); function App() { _s(); const [count, setCount] = useState(0); "
       "useEffect(() => {}); } _s(App, \"useState{[count, setCount](0)}\\\\nuseEffect{}\"); "
       "_c = App; var _c; $RefreshReg$(_c, \"App\");"},
  };
  expect_cases(std::begin(cases), std::end(cases), full);

  // The key of each function body, one call at a time.
  const struct {
    const char* body;
    // Empty when the body must produce no signature at all: `user` and `usefulThing` have a small
    // letter after `use`, and `useCallback;` is not a call.
    const char* key;
  } keys[] = {
      {"useState();", "useState{}"},
      {"const x = useState(a + 1, b);", "useState{x(a + 1)}"},
      {"useReducer(r);", "useReducer{}"},
      {"const [s, d] = useReducer(r, init);", "useReducer{[s, d](init)}"},
      {"use(ctx); useContext(C);", "use{}\\\\nuseContext{}"},
      {"Vavuv.useMemo(() => 1, []);", "useMemo{}"},
      {"user(); usefulThing(); useCallback;", ""},
  };
  for (const auto& k : keys) {
    const std::string code = transform(std::string("function f() { ") + k.body + " }", full);
    const size_t at = code.find("_s(f, \"");
    if (*k.key == 0) {
      // Looks for `_s` alone, so a leftover declaration or a leftover call inside the body fails
      // as well.
      EXPECT_EQ(code.find("_s"), std::string::npos) << k.body << "\n" << code;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << k.body << "\n" << code;
    // The text `_s(f, "` is 7 characters long, so the key starts at `at + 7` and runs to the next
    // quote. This works as long as no key in the table contains a double quote.
    EXPECT_EQ(code.substr(at + 7, code.find('"', at + 7) - at - 7), k.key) << k.body;
  }
}

// By default the key is the Base64 form of a SHA-1 digest, 28 characters long. Built-in hooks need
// nothing more. A custom hook adds a boolean, which is true when some hook could not be traced to
// a binding outside the function, and, if at least one was traced, a function returning those.
// `useFoo` from an import and a local `useFoo` therefore share one digest but differ in the
// arguments after it.
TEST(RefreshSignatureTest, DigestsAndCustomHooks) {
  const Case cases[] = {
      {"function App() { const [count, setCount] = useState(0); useEffect(() => {}); }",
       "var _s = $RefreshSig$(); function App() { _s(); const [count, setCount] = useState(0); "
       "useEffect(() => {}); } _s(App, \"8FkJzHhZsFmVL5otHHrie84nHpk=\"); _c = App; var _c; "
       "$RefreshReg$(_c, \"App\");"},
      {"import { useFoo } from \"./foo\"; export function App() { useFoo(); }",
       "import { useFoo } from \"./foo\"; var _s = $RefreshSig$(); export function App() { _s(); "
       "useFoo(); } _s(App, \"h6pmm+D1WB3eHMUbNYCujtjnoK0=\", false, function() { return "
       "[useFoo]; }); _c = App; var _c; $RefreshReg$(_c, \"App\");"},
      {"export function App() { useBar(); }",
       "var _s = $RefreshSig$(); export function App() { _s(); useBar(); } _s(App, "
       "\"2Q+qQVulik5PRox7aREmLq7Y7YQ=\", true); _c = App; var _c; $RefreshReg$(_c, \"App\");"},
      // Namespaces are traced to their binding; `this` members are not
      // hooks to trace at all.
      {"import * as H from \"h\"; const a = {}; function f() { H.useFoo(); a.b.useBar(); "
       "this.useBaz(); }",
       "import * as H from \"h\"; var _s = $RefreshSig$(); const a = {}; function f() { _s(); "
       "H.useFoo(); a.b.useBar(); this.useBaz(); } _s(f, \"4x+GGEWLZFM/XV0LoV754tRn+ps=\", false, "
       "function() { return [H.useFoo, a.b.useBar]; });"},
      // A binding inside the function does not trace.
      {"function f() { const useFoo = g(); useFoo(); }",
       "var _s = $RefreshSig$(); function f() { _s(); const useFoo = g(); useFoo(); } _s(f, "
       "\"h6pmm+D1WB3eHMUbNYCujtjnoK0=\", true);"},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

TEST(RefreshSignatureTest, WhereHookCallsCount) {
  // No signature arises where the call has no function as its direct scope, as at module level or
  // inside an `if` block or a loop, nor for class methods and accessors, whose functions cannot be
  // replaced by a call.
  const char* unsigned_sources[] = {
      "useState(0);",
      "function App() { if (x) { useState(0); } }",
      "function App() { for (;;) useState(0); }",
      "function App() {}",
      "class C { m() { useState(); } }",
      "const o = { get y() { useState(); }, set y(v) { useState(); } };",
  };
  for (const char* source : unsigned_sources) {
    RefreshRun run(source);
    EXPECT_EQ(run.code.find("_s"), std::string::npos) << source << "\n" << run.code;
  }
  // A nested function's signature is declared in the enclosing body.
  EXPECT_EQ(transform("function app() { function inner() { useState(); } }"),
            "function app() { var _s = $RefreshSig$(); function inner() { _s(); useState(); } "
            "_s(inner, \"VhlnxxH3xh7Qs17KADUJ8wvRSZs=\"); }");
  // A method is signed by wrapping its value, so the shorthand `useX() {}` is printed as an
  // ordinary property holding the call.
  EXPECT_EQ(transform("const o = { useX() { useState(); } };"),
            "var _s = $RefreshSig$(); const o = { useX: _s(function() { _s(); useState(); }, "
            "\"VhlnxxH3xh7Qs17KADUJ8wvRSZs=\") };");
}

// Shows where the signature call goes. A function that initializes a variable is signed in a
// statement of its own, ahead of the `_c = Foo` assignment; a default export or a call argument is
// wrapped in place. With `memo(...)` both the arrow and the enclosing call are wrapped, using the
// same `_s` and the same key. An arrow with an expression body becomes a block, so that `_s()`
// runs before the returned hook call.
TEST(RefreshSignatureTest, ArrowsAndHigherOrderCalls) {
  const Case cases[] = {
      {"const Foo = () => useState(0);",
       "var _s = $RefreshSig$(); const Foo = () => { _s(); return useState(0); }; _s(Foo, "
       "\"rGEI62VsuwnwPY/75ViYiWAYY24=\"); _c = Foo; var _c; $RefreshReg$(_c, \"Foo\");"},
      {"export const Foo = function () { useState(0); };",
       "var _s = $RefreshSig$(); export const Foo = function() { _s(); useState(0); }; _s(Foo, "
       "\"rGEI62VsuwnwPY/75ViYiWAYY24=\"); _c = Foo; var _c; $RefreshReg$(_c, \"Foo\");"},
      {"const Foo = memo(() => { useState(0); });",
       "var _s = $RefreshSig$(); const Foo = _s(memo(_c = _s(() => { _s(); useState(0); }, "
       "\"rGEI62VsuwnwPY/75ViYiWAYY24=\")), \"rGEI62VsuwnwPY/75ViYiWAYY24=\"); _c2 = Foo; "
       "var _c, _c2; $RefreshReg$(_c, \"Foo$memo\"); $RefreshReg$(_c2, \"Foo\");"},
      {"export default () => { useState(0); };",
       "var _s = $RefreshSig$(); export default _s(() => { _s(); useState(0); }, "
       "\"rGEI62VsuwnwPY/75ViYiWAYY24=\");"},
      // Two signed functions in one list share its `var` statement.
      {"const A = () => useState(); const B = () => useState();",
       "var _s = $RefreshSig$(), _s2 = $RefreshSig$(); const A = () => { _s(); return useState(); "
       "}; _s(A, \"VhlnxxH3xh7Qs17KADUJ8wvRSZs=\"); _c = A; const B = () => { _s2(); return "
       "useState(); }; _s2(B, \"VhlnxxH3xh7Qs17KADUJ8wvRSZs=\"); _c2 = B; var _c, _c2; "
       "$RefreshReg$(_c, \"A\"); $RefreshReg$(_c2, \"B\");"},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

// The copy of the arguments that signs the enclosing call has its own
// reference records and function scope.
TEST(RefreshSignatureTest, CopiedArgumentsHaveTheirOwnRecords) {
  RefreshRun run("import { useFoo } from \"x\"; const Foo = memo(() => { useFoo(); });");
  const semantic::Scoping& scoping = run.fixture.scoping();
  // const Foo = _s(memo(_c = _s(arrow, key, false, f1)), key, false, f2);
  const VariableDeclaration* declaration = run.fixture.program().body[2].as_variable_declaration();
  // Statement 0 is the import and statement 1 the inserted `var _s`, which puts the constant at
  // index 2.
  ASSERT_NE(declaration, nullptr) << run.code;
  const CallExpression* outer = declaration->declarations[0].init.as_call_expression();
  const CallExpression* memo = outer->arguments[0].as_call_expression();
  // The argument of `memo` is the registration `_c = _s(...)`, so the inner signature call is the
  // right side of an assignment.
  const CallExpression* inner =
      memo->arguments[0].as_assignment_expression()->right.as_call_expression();
  // Target, key, boolean and function make four arguments. The lengths are checked before index 3
  // is read below.
  ASSERT_EQ(outer->arguments.len(), 4u);
  ASSERT_EQ(inner->arguments.len(), 4u);
  const Function* f1 = inner->arguments[3].as_function_expression();
  const Function* f2 = outer->arguments[3].as_function_expression();
  ASSERT_NE(f1, nullptr);
  ASSERT_NE(f2, nullptr);
  EXPECT_NE(f1, f2);
  ASSERT_TRUE(f1->scope_id.is_some());
  ASSERT_TRUE(f2->scope_id.is_some());
  EXPECT_NE(f1->scope_id, f2->scope_id);
  // The enclosing call stands at the top level, so the copied function has to hang from the root
  // scope and not from the arrow's.
  EXPECT_EQ(scoping.scope_parent_id(f2->scope_id), semantic::Scoping::root_scope_id());
  // Reads the id of the first element in `return [useFoo]`; it relies on that element being a
  // plain identifier.
  auto hook_reference = [](const Function* f) {
    const ArrayExpression* array =
        f->body->statements[0].as_return_statement()->argument.as_array_expression();
    return array->elements[0].as_identifier_reference()->reference_id;
  };
  const ReferenceId r1 = hook_reference(f1);
  const ReferenceId r2 = hook_reference(f2);
  ASSERT_TRUE(r1.is_some());
  ASSERT_TRUE(r2.is_some());
  // One record for two nodes could name only one scope, although the identifiers sit in two
  // different functions.
  EXPECT_NE(r1, r2);
  const SymbolId use_foo = scoping.get_binding(semantic::Scoping::root_scope_id(), Ident("useFoo"));
  EXPECT_EQ(scoping.get_reference(r1).symbol_id, use_foo);
  EXPECT_EQ(scoping.get_reference(r2).symbol_id, use_foo);
  EXPECT_TRUE(scoping.get_reference(r2).is_read());
  // The import's own reference plus the traced one and its copy.
  EXPECT_EQ(scoping.get_resolved_reference_ids(use_foo).size(), 3u);
}

// Keys read text only from real spans; a generated node adds nothing.
TEST(RefreshSignatureTest, GeneratedNodesAddNoText) {
  TransformerRefreshOptions full;
  full.emit_full_signatures = true;
  // Driven by hand because the spans have to be cleared after parsing and before the walk, and
  // `RefreshRun` does both in its constructor.
  TransformFixture fixture("function f() { const [a] = useState(1); }", jsx_module());
  RefreshHooks hooks(full);
  Function* f = fixture.program().body[0].as_function_declaration();
  VariableDeclarator& declarator =
      f->body->statements[0].as_variable_declaration()->declarations[0];
  // A default span starts and ends at the same offset, which is how `source_text_of` recognizes a
  // node that has no text.
  declarator.id.as_array_pattern()->span = Span();
  declarator.init.as_call_expression()->arguments[0].as_numeric_literal()->span = Span();
  fixture.ctx.scoping.set_current_scope_id(fixture.program().scope_id);
  fixture.ctx.scoping.set_current_hoist_scope_id(fixture.program().scope_id);
  fixture.ctx.scoping.set_current_block_scope_id(fixture.program().scope_id);
  traverse::walk_program(hooks, fixture.program(), fixture.ctx);
  // Neither the pattern nor the argument leaves any text, but `useState` writes its parentheses
  // whenever an argument exists, hence `useState{()}`.
  EXPECT_NE(one_line(fixture.printed()).find("_s(f, \"useState{()}\");"), std::string::npos)
      << fixture.printed();
}

TEST(RefreshSignatureTest, OtherExpressionsAreInternalErrors) {
  TransformFixture fixture("x;", jsx_module());
  VavuvRefresh refresh;
  // `x` is an identifier, none of the three kinds the method accepts. It is called directly, since
  // `RefreshHooks` would filter the expression out.
  Expression slot = fixture.program().body[0].as_expression_statement()->expression;
  EXPECT_EQ(internal_error_text([&] { refresh.exit_expression(slot, fixture.ctx); }), kUnreachable);
}

// Deep input: the chain of higher-order calls and the usage collector run
// without recursion limits of their own.
TEST(RefreshRobustnessTest, DeepNesting) {
  // Each `memo(` adds one level to the chain and one registration of its own.
  constexpr int kDepth = 2000;
  std::string chain = "export default ";
  for (int i = 0; i < kDepth; ++i) chain += "memo(";
  chain += "() => null";
  chain.append(kDepth, ')');
  chain += ";";
  // Deep enough that the usage collector needs fresh stack segments.
  constexpr int kJsxDepth = 15000;
  std::string jsx = "const Foo = styled.div`a`; ";
  for (int i = 0; i < kJsxDepth; ++i) jsx += "<a>";
  jsx += "<Foo/>";
  for (int i = 0; i < kJsxDepth; ++i) jsx += "</a>";
  jsx += ";";

  // On the smallest stack a host gives a worker.
  std::vector<std::string> ids;
  size_t jsx_registrations = 0;
  ASSERT_TRUE(nuv::testing::run_on_stack(kSmallestWorkerStack, [&] {
    RefreshRun run(chain);
    for (const auto& registration : run.hooks.refresh.registrations()) {
      // The ids are copied into strings because the run they belong to ends with the lambda,
      // before the checks below.
      ids.emplace_back(registration.persistent_id.as_str());
    }
    jsx_registrations = RefreshRun(jsx).hooks.refresh.registrations().size();
  }));
  // One registration for the arrow and one for each of the 2000 calls make 2001.
  ASSERT_EQ(ids.size(), size_t(kDepth) + 1);
  EXPECT_EQ(ids.back(), "%default%");
  // `%default%` has 9 characters and each `$memo` adds 5, so the innermost id is 9 + 5 * 2000 =
  // 10009 characters long. The next one lacks a single `$memo` at the end and is therefore a
  // prefix of it.
  EXPECT_EQ(ids.front().size(), 9 + 5 * size_t(kDepth));
  EXPECT_TRUE(ids.front().starts_with(ids[1]));
  // Only `Foo` is registered, and only if the collector reaches `<Foo/>` beneath all 15000
  // elements.
  EXPECT_EQ(jsx_registrations, 1u);
}

}  // namespace
}  // namespace nuv::transformer
