// The arrow-function converter over the generated walk: `this`, `arguments`
// and `super` members captured per mode, arrows turned into functions, the
// declarations at the levels that own the captured values, constructors,
// and the printed programs running alike under Node.

#include "nuv_transformer/common/arrow_function_converter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/run_on_stack.h"
#include "nuv_transformer/testing/plugin_walk.h"

namespace nuv::transformer {
namespace {

using testing::one_line;
using testing::PluginRun;

TransformerOptions enabled() {
  TransformerOptions options;
  options.env.arrow_function = false;
  return options;
}

TransformerOptions async_only() {
  TransformerOptions options;
  options.env.async_to_generator = true;
  return options;
}

TEST(ArrowFunctionConverterTest, ModeFollowsTheSwitches) {
  EXPECT_EQ(ArrowFunctionConverter(TransformerOptions{}).mode(), ConverterMode::Off);
  EXPECT_EQ(ArrowFunctionConverter(enabled()).mode(), ConverterMode::Enabled);
  EXPECT_EQ(ArrowFunctionConverter(async_only()).mode(), ConverterMode::AsyncOnly);
  TransformerOptions generators;
  generators.env.async_generator_functions = true;
  EXPECT_EQ(ArrowFunctionConverter(generators).mode(), ConverterMode::AsyncOnly);
  TransformerOptions both = enabled();
  both.env.async_to_generator = true;
  EXPECT_EQ(ArrowFunctionConverter(both).mode(), ConverterMode::Enabled);
}

struct Case {
  std::string_view source;
  std::string_view expected;  // one line
};

void expect_cases(const std::vector<Case>& cases, const TransformerOptions& options,
                  SourceType type = testing::kModule) {
  for (const Case& c : cases) {
    PluginRun run(c.source, options, type);
    EXPECT_EQ(one_line(run.code), c.expected) << c.source;
  }
}

TEST(ArrowFunctionConverterTest, EnabledCapturesThisAndTurnsArrowsIntoFunctions) {
  expect_cases(
      {
          {"const f = () => this;", "var _this = this; const f = function() { return _this; };"},
          {"function g() { return () => this.x; }",
           "function g() { var _this = this; return function() { return _this.x; }; }"},
          // `this` of the function itself and of its parameters is its own.
          {"function g(a = this) { return this; }", "function g(a = this) { return this; }"},
          // One declaration per level, shared by its arrows.
          {"function g() { f(() => this, () => this.y); }",
           "function g() { var _this = this; f(function() { return _this; }, function() { "
           "return _this.y; }); }"},
          {"function a() { return () => this; } function b() { return () => this; }",
           "function a() { var _this = this; return function() { return _this; }; } function "
           "b() { var _this2 = this; return function() { return _this2; }; }"},
          // Nested arrows capture at the nearest function.
          {"function g() { return () => () => this; }",
           "function g() { var _this = this; return function() { return function() { return "
           "_this; }; }; }"},
          // A block body stays; parameters move over.
          {"const f = (a, b = 1) => { return a + b; };",
           "const f = function(a, b = 1) { return a + b; };"},
          // An async arrow stays an arrow; its `this` is still captured.
          {"const f = async () => this;", "var _this = this; const f = async () => _this;"},
          // `arguments` is never captured in this mode.
          {"function g() { return () => arguments; }",
           "function g() { return function() { return arguments; }; }"},
          // A static block is a level of its own.
          {"class A { static { f(() => this); } }",
           "class A { static { var _this = this; f(function() { return _this; }); } }"},
          // The declaration goes ahead of the imports.
          {"import x from \"x\"; f(() => this, x);",
           "var _this = this; import x from \"x\"; f(function() { return _this; }, x);"},
      },
      enabled());
}

TEST(ArrowFunctionConverterTest, EnabledKeepsSuperAndTheThisOfClassFields) {
  expect_cases(
      {
          // `super` means nothing in a function expression: the arrow stays,
          // and so does every arrow around it up to the method.
          {"class A extends B { m() { return () => super.x; } }",
           "class A extends B { m() { return () => super.x; } }"},
          {"class A extends B { m() { return () => [this, () => super.x]; } }",
           "class A extends B { m() { return () => [this, () => super.x]; } }"},
          {"const o = { __proto__: p, m() { return () => () => super.x; } };",
           "const o = { __proto__: p, m() { return () => () => super.x; } };"},
          // A method's own `super` does not hold the arrow around it.
          {"f(() => ({ m() { return super.x; } }));",
           "f(function() { return { m() { return super.x; } }; });"},
          // A field's `this` is the instance (or the class): the value is a
          // level of its own, called with that `this`.
          {"class A { x = () => this.y; }",
           "class A { x = function() { var _this = this; return function() { return _this.y; "
           "}; }.call(this); }"},
          {"class A { static x = [() => this, () => this]; }",
           "class A { static x = function() { var _this = this; return [function() { return "
           "_this; }, function() { return _this; }]; }.call(this); }"},
          {"class A { accessor x = () => this; }",
           "class A { accessor x = function() { var _this = this; return function() { return "
           "_this; }; }.call(this); }"},
          // A field holding `super` keeps an arrow around its value.
          {"class A extends B { x = [super.a, () => this.b]; }",
           "class A extends B { x = (() => { var _this = this; return [super.a, function() { "
           "return _this.b; }]; })(); }"},
          // Fields without a captured `this`, and computed keys, are untouched.
          {"class A { x = () => 1; [(() => this)()] = 2; }",
           "var _this = this; class A { x = function() { return 1; }; [function() { return "
           "_this; }()] = 2; }"},
      },
      enabled());
}

TEST(ArrowFunctionConverterTest, JsxThisIsCapturedToo) {
  SourceType jsx = testing::kModule;
  jsx.variant = LanguageVariant::Jsx;
  expect_cases(
      {
          // The names are captured before JSX lowering turns them into calls.
          {"function g() { return () => <this.Item a={this} />; }",
           "import { jsx as _jsx } from \"vavuv/jsx-runtime\"; function g() { var _this = this; "
           "return function() { return /* @__PURE__ */ _jsx(_this.Item, { a: _this }); }; }"},
          {"function g() { return () => <this />; }",
           "import { jsx as _jsx } from \"vavuv/jsx-runtime\"; function g() { var _this = this; "
           "return function() { return /* @__PURE__ */ _jsx(_this, {}); }; }"},
      },
      enabled(), jsx);
}

TEST(ArrowFunctionConverterTest, ConstructorsAssignThisAfterSuper) {
  expect_cases(
      {
          {"class A extends B { constructor() { super(); f(() => this); } }",
           "class A extends B { constructor() { var _this; super(); _this = this; f(function() "
           "{ return _this; }); } }"},
          // Only the first top-level call of a list gets the statement.
          {"class A extends B { constructor() { super(); super(); f(() => this); } }",
           "class A extends B { constructor() { var _this; super(); _this = this; super(); "
           "f(function() { return _this; }); } }"},
          // A call elsewhere becomes a sequence, also inside an arrow.
          {"class A extends B { constructor() { const g = () => super(1); g(); h(() => this); } "
           "}",
           "class A extends B { constructor() { var _this; const g = () => (super(1), _this = "
           "this); g(); h(function() { return _this; }); } }"},
          {"class A extends B { constructor(x) { if (x) { super(x); } else super(); f(() => "
           "this); } }",
           "class A extends B { constructor(x) { var _this; if (x) { super(x); _this = this; } "
           "else super(), _this = this; f(function() { return _this; }); } }"},
          // Nested functions and classes are not entered.
          {"class A extends B { constructor() { super(); f(() => this); function h() { "
           "super.x; } } }",
           "class A extends B { constructor() { var _this; super(); _this = this; f(function() "
           "{ return _this; }); function h() { super.x; } } }"},
          // Without a `super` call the capture is a plain `this`.
          {"class A { constructor() { f(() => this); } }",
           "class A { constructor() { var _this = this; f(function() { return _this; }); } }"},
      },
      enabled());
}

TEST(ArrowFunctionConverterTest, AsyncOnlyCapturesWhatAsyncLoweringMoves) {
  expect_cases(
      {
          {"class A extends B { async m() { super.x; super.x = 1; super[k]; super.y(1); "
           "arguments; this; } }",
           "class A extends B { async m() { var _arguments = arguments, _superprop_getX = () => "
           "super.x, _superprop_setX = (_value) => super.x = _value, _superprop_get = (_prop) => "
           "super[_prop], _superprop_getY = () => super.y, _this = this; _superprop_getX(); "
           "_superprop_setX(1); _superprop_get(k); _superprop_getY().call(_this, 1); _arguments; "
           "_this; } }"},
          // Repeated members share one accessor; computed writes have their own.
          {"class A extends B { async m() { super.x; super.x; super[a] = 1; super[b] = 2; } }",
           "class A extends B { async m() { var _superprop_getX = () => super.x, _superprop_set = "
           "(_prop, _value) => super[_prop] = _value; _superprop_getX(); _superprop_getX(); "
           "_superprop_set(a, 1); _superprop_set(b, 2); } }"},
          // A `this` in a plain arrow inside the method belongs to the method.
          {"class A { async m() { return () => this; } }",
           "class A { async m() { var _this = this; return () => _this; } }"},
          // Object methods are methods; plain async functions are not.
          {"({ async m() { return this; } });",
           "({ async m() { var _this = this; return _this; } });"},
          {"async function f() { return this; }", "async function f() { return this; }"},
          {"class A { m() { return () => this; } }", "class A { m() { return () => this; } }"},
          // Arrows stay arrows; an async arrow's `arguments` at the top level.
          {"const f = async () => arguments;",
           "var _arguments = typeof arguments === \"undefined\" ? void 0 : arguments; const f = "
           "async () => _arguments;"},
          // An async arrow in a class property value is wrapped and captures there.
          {"class A { x = async () => this; }",
           "class A { x = (() => { var _this = this; return async () => _this; })(); }"},
          // A static block owns its accessors.
          {"class A extends B { static { const f = async () => super.x; } }",
           "class A extends B { static { var _superprop_getX = () => super.x; const f = async () "
           "=> _superprop_getX(); } }"},
          // A `super` outside every method is left alone.
          {"async () => { super.x; };", "async () => { super.x; };"},
          // Async generators follow their own switch.
          {"class A { async *m() { yield this; } }", "class A { async *m() { yield this; } }"},
      },
      async_only());
}

TEST(ArrowFunctionConverterTest, CompoundAssignmentsToSuperMembersReadAndWrite) {
  expect_cases(
      {
          {"class A extends B { async m() { super.x += 1; } }",
           "class A extends B { async m() { var _superprop_getX = () => super.x, _superprop_setX "
           "= (_value) => super.x = _value; _superprop_setX(_superprop_getX() + 1); } }"},
          {"class A extends B { async m() { super.x ||= v; } }",
           "class A extends B { async m() { var _superprop_getX = () => super.x, _superprop_setX "
           "= (_value) => super.x = _value; _superprop_getX() || _superprop_setX(v); } }"},
          {"class A extends B { async m() { super.x ?\?= v; super.x &&= w; } }",
           "class A extends B { async m() { var _superprop_getX = () => super.x, _superprop_setX "
           "= (_value) => super.x = _value; _superprop_getX() ?? _superprop_setX(v); "
           "_superprop_getX() && _superprop_setX(w); } }"},
          // A computed key is evaluated once.
          {"class A extends B { async m() { super[k()] *= 2; } }",
           "class A extends B { async m() { var _superprop_get = (_prop) => super[_prop], "
           "_superprop_set = (_prop2, _value) => super[_prop2] = _value; var _k; "
           "_superprop_set(_k = k(), _superprop_get(_k) * 2); } }"},
      },
      async_only());
}

TEST(ArrowFunctionConverterTest, UserBindingsNamedArgumentsAreRenamed) {
  // Object methods of a script are sloppy: the user's binding takes the
  // captured name and no declarator copies the real `arguments`.
  expect_cases(
      {
          {"({ async m() { var arguments = 1; return () => arguments; } });",
           "({ async m() { var _arguments = 1; return () => _arguments; } });"},
          {"({ async m() { return arguments[0]; } });",
           "({ async m() { var _arguments = arguments; return _arguments[0]; } });"},
      },
      async_only(), testing::kScript);
}

TEST(ArrowFunctionConverterTest, OffChangesNothing) {
  for (std::string_view source : {
           "const f = () => this;",
           "class A extends B { async m() { super.x = 1; arguments; this; } }",
           "class A extends B { constructor() { super(); f(() => this); } }",
           "const f = async () => arguments;",
       }) {
    PluginRun run(source, TransformerOptions{});
    PluginRun again(run.code, TransformerOptions{});
    EXPECT_EQ(run.code, again.code) << source;
    EXPECT_EQ(run.code.find("_this"), std::string::npos) << source;
    EXPECT_EQ(run.code.find("_superprop"), std::string::npos) << source;
  }
}

TEST(ArrowFunctionConverterTest, ScopingFollowsTheDeclarations) {
  PluginRun run("function g() { return () => this; }", enabled());
  semantic::Scoping& scoping = run.scoping();
  const ast::Function* g = run.program().body[0].as_function_declaration();
  ASSERT_NE(g, nullptr);
  const SymbolId this_symbol = scoping.get_binding(g->scope_id, Ident("_this"));
  ASSERT_TRUE(this_symbol.is_some());
  EXPECT_EQ(scoping.symbol_scope_id(this_symbol), g->scope_id);
  EXPECT_EQ(scoping.get_resolved_reference_ids(this_symbol).size(), 1u);
  // The arrow's scope lost its arrow flag.
  const ast::Statement& ret = g->body->statements[1];
  const ast::Function* inner = ret.as_return_statement()->argument.as_function_expression();
  ASSERT_NE(inner, nullptr);
  EXPECT_FALSE(intersects(scoping.scope_flags(inner->scope_id), ScopeFlags::Arrow));

  // An unresolved `arguments` now resolves to the new binding.
  PluginRun args("const f = async () => arguments;", async_only());
  semantic::Scoping& s = args.scoping();
  const SymbolId arguments_symbol =
      s.get_binding(semantic::Scoping::root_scope_id(), Ident("_arguments"));
  ASSERT_TRUE(arguments_symbol.is_some());
  EXPECT_EQ(s.get_resolved_reference_ids(arguments_symbol).size(), 1u);
  // The two `arguments` of the initializer are the only unresolved ones.
  auto it = s.root_unresolved_references().find(Ident("arguments"));
  ASSERT_NE(it, s.root_unresolved_references().end());
  EXPECT_EQ(it->second.len(), 2u);
}

TEST(ArrowFunctionConverterTest, UnbalancedStacksAreInternalErrors) {
  TransformerOptions options = enabled();
  testing::TransformFixture f("x;", testing::kModule, options);
  ArrowFunctionConverter converter(options);
  ast::StaticBlock block;
  block.scope_id = f.program().scope_id;
  block.body = ArenaVec<ast::Statement>(f.arena());
  try {
    converter.exit_static_block(block, f.ctx);
    ADD_FAILURE() << "no internal error";
  } catch (const InternalError& error) {
    EXPECT_EQ(error.message(), "Cannot pop all entries");
  }
  // A function with a body but no scope.
  ast::FunctionBody body;
  body.statements = ArenaVec<ast::Statement>(f.arena());
  ast::Function function;
  function.body = &body;
  converter.enter_function(function, f.ctx);
  try {
    converter.exit_function(function, f.ctx);
    ADD_FAILURE() << "no internal error";
  } catch (const InternalError& error) {
    EXPECT_EQ(error.message(), kUnwrapNone);
  }
}

TEST(ArrowFunctionConverterTest, DeepNestingOnASmallStack) {
  // 100,000 nested arrows: the parser refuses them with "nesting too deep";
  // as deep as it accepts, the walk and the converter finish.
  std::string source = "f(";
  const int depth = 2000;
  for (int i = 0; i < depth; ++i) source += "() => ";
  source += "this);";
  bool finished = false;
  ASSERT_TRUE(nuv::testing::run_on_stack(kSmallestWorkerStack, [&] {
    PluginRun run(source, enabled());
    finished = run.code.rfind("var _this = this;", 0) == 0 &&
               run.code.find("=>") == std::string::npos;
  }));
  EXPECT_TRUE(finished);

  // In a constructor; with a `super` member at the bottom, every arrow
  // stays one.
  for (const std::string_view bottom : {"0", "super.x"}) {
    std::string constructor = "class A extends B { constructor() { super(); ";
    for (int i = 0; i < depth; ++i) constructor += "g(() => ";
    constructor += bottom;
    constructor += ", this";
    for (int i = 0; i < depth; ++i) constructor += ")";
    constructor += "; } }";
    finished = false;
    ASSERT_TRUE(nuv::testing::run_on_stack(kSmallestWorkerStack, [&] {
      PluginRun run(constructor, enabled());
      finished = bottom == "0" ? run.code.find("_this = this;") != std::string::npos
                               : run.code.find("function") == std::string::npos;
    }));
    EXPECT_TRUE(finished) << bottom;
  }
}

// --- Execution: the same values before and after.

std::string run_node(const std::string& program) {
  // One file per process: test runs of other build trees may run at once.
  const std::string path =
      ::testing::TempDir() + "arrow_converter_run_" + std::to_string(getpid()) + ".mjs";
  {
    std::ofstream file(path);
    file << program;
  }
  std::string output;
  FILE* pipe = popen(("node " + path + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return "<no node>";
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  pclose(pipe);
  std::remove(path.c_str());
  return output;
}

TEST(ArrowFunctionConverterTest, ConvertedCodeObservesTheSameValues) {
  if (run_node("console.log(1)") != "1\n") GTEST_SKIP() << "node is not available";
  const std::string_view programs[] = {
      // Arrows: `this` of functions, methods, static blocks, constructors.
      R"(const log = [];
function F(a) { this.v = a; const g = () => () => this.v; log.push(g()()); }
new F(3);
const o = { v: 4, m() { return [1, 2].map((x) => x * this.v); } };
log.push(o.m().join());
class B { constructor(v) { this.b = v; } }
class C extends B {
  constructor() { super(7); log.push([1].map(() => this.b)[0]); }
  static s = 5;
  static { log.push((() => this.s)()); }
}
new C();
log.push(typeof (() => this)());
console.log(log.join(" "));
)",
      // Arrows in class fields and around `super`.
      R"(const log = [];
class P { get g() { return "pg:" + this.n; } }
class Q extends P {
  n = 1;
  f = () => this.n;
  h = [super.g, () => this.n + 1];
  m() { return () => [super.g, () => this.n]; }
  static s = 2;
  static t = () => this.s;
  static { log.push((() => this.s + 1)()); }
}
const q = new Q();
log.push(q.f(), q.h[0], q.h[1](), q.m()()[0], q.m()()[1](), Q.t());
console.log(log.join(" "));
)",
      // Async methods: `this`, `arguments` and `super` members captured.
      R"(const log = [];
class B { get x() { return this.tag + "x"; } set x(v) { this.seen = v; } y(a) { return this.tag + a; } }
class A extends B {
  constructor() { super(); this.tag = "t"; }
  async m(k) {
    log.push(super.x, super[k], super.y(1), arguments[0], this.tag);
    super.x = 5; log.push(this.seen);
    super.x += "!"; log.push(this.seen);
    const f = async () => [this.tag, arguments.length, super.y(2)];
    log.push(...(await f()));
    return () => this.tag;
  }
}
const a = new A();
a.m("x").then((g) => { log.push(g()); console.log(log.join(" ")); });
)",
  };
  for (const std::string_view program : programs) {
    const std::string before = run_node(std::string(program));
    ASSERT_EQ(before.find("Error"), std::string::npos) << before;
    for (const TransformerOptions& options : {enabled(), async_only()}) {
      PluginRun run(program, options);
      EXPECT_EQ(run_node(run.code), before) << run.code;
    }
  }
}

}  // namespace
}  // namespace nuv::transformer
