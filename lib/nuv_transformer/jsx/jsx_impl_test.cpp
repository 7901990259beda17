// JSX lowering, the development aids and display names, driven over the
// generated walk by a hook implementor that calls only the JSX hooks, at
// the places and in the order the transformer calls them, and printed as
// the driver prints.

#include "nuv_transformer/jsx/jsx_impl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/run_on_stack.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_transformer/jsx/display_name.h"
#include "nuv_transformer/testing/transform_fixture.h"
#include "nuv_traverse/generated/walk.h"

namespace nuv::transformer {
namespace {

using testing::print;

// The JSX rows of the transformer's hooks, nothing else.
struct JsxHooks : traverse::WalkHooks {
  // Borrowed from the JsxRun that makes the walk, so the hooks must not outlive that run.
  JsxImpl& jsx;
  // Kept apart from the JSX options so that a walk can lower JSX with the naming off, as the
  // nesting test does by passing false.
  bool display_name;

  JsxHooks(JsxImpl& jsx_, bool display_name_) : jsx(jsx_), display_name(display_name_) {}

  // The walk's hooks are templates on the context type, so they bind to whichever context the
  // generated walk passes.
  template <typename Ctx>
  void enter_program(ast::Program& program, Ctx&) {
    // With the lowering on, no JSX is left once the walk ends, so the program is marked as plain
    // already on entry. The copy of the source type in the transform state was taken earlier, in
    // the JsxRun constructor, and keeps the JSX variant.
    if (jsx.options().jsx_lowering) program.source_type.variant = LanguageVariant::Standard;
  }
  template <typename Ctx>
  void exit_program(ast::Program& program, Ctx& ctx) {
    // The two exits exclude each other, so `_jsxFileName` is declared at most once. With the
    // lowering on, the call needs no option check because it declares nothing unless a position
    // used the name; with it off, only the source aid can have used it.
    if (jsx.options().jsx_lowering) {
      jsx.jsx_declare_filename_var(ctx);
    } else if (jsx.options().source_attribute) {
      jsx.jsx_source_exit_program(ctx);
    }
    // This comes after the JSX exit hooks. The order of the file name declaration and the imports
    // or `require` bindings is part of the expected output, so moving this call can change the
    // printed head of the program.
    insert_module_imports(program, ctx);
  }
  // The check on the expression kind is a precondition of the lowering and not a shortcut: JsxImpl
  // raises an internal error for any expression that is neither an element nor a fragment.
  template <typename Ctx>
  void exit_expression(ast::Expression& expression, Ctx& ctx) {
    if (jsx.options().jsx_lowering &&
        (expression.as_jsx_element() != nullptr || expression.as_jsx_fragment() != nullptr)) {
      jsx.exit_expression(expression, ctx);
    }
  }
  // Forwarded without looking at the options. When the lowering is on, the aids have to come from
  // the call itself, and the classic development test would show a second `__self` if this hook
  // added attributes as well.
  template <typename Ctx>
  void jsx_self_and_source_enter_element(ast::JSXOpeningElement& element, Ctx& ctx) {
    jsx.jsx_self_and_source_enter_element(element, ctx);
  }
  template <typename Ctx>
  void display_name_enter_call(ast::CallExpression& call, Ctx& ctx) {
    if (display_name) vavuv_display_name_enter_call(call, ctx);
  }
};

// The variant must be JSX for the snippets to parse; the module kind is the one part that differs
// between tests, and it decides between imports and `require` bindings in the automatic runtime.
SourceType jsx_type(ModuleKind kind) {
  SourceType type;
  type.language = Language::JavaScript;
  type.module_kind = kind;
  type.variant = LanguageVariant::Jsx;
  return type;
}
const SourceType kJsxModule = jsx_type(ModuleKind::Module);
const SourceType kJsxScript = jsx_type(ModuleKind::Script);

// One transformer run over a parsed and analysed snippet.
struct JsxRun {
  // The order of these four members matters. Each is initialised from those above it: the context
  // takes the state's address, the scoping and the arena, and JsxImpl reads the parsed program's
  // source type. Destruction runs the other way, so the tree and arena go last.
  std::unique_ptr<semantic::testing::ParsedProgram> parsed;
  // The context is built with this member's address, so a JsxRun has to stay where it was
  // constructed.
  TransformCtx state;
  TraverseCtx ctx;
  JsxImpl jsx;

  // The scoping is moved out of the parsed result into the context, so afterwards symbols and
  // references must be looked up through `ctx.scoping` and not through `parsed`. The transform
  // state gets default options; the JSX options under test go to JsxImpl alone.
  JsxRun(std::string_view source, SourceType type, const TransformerJsxOptions& options,
         std::string_view path = "a.jsx")
      : parsed(semantic::testing::build_source(source, type)),
        state(TransformCtx::new_(path, TransformerOptions{})),
        ctx(&state, std::move(parsed->built.semantic).into_scoping(), *parsed->arena),
        jsx(options, parsed->parsed.program->source_type) {
    // The state is created from a path and options only, so the source type and text are filled in
    // here, before a walk can start.
    state.source_type = program().source_type;
    state.source_text = parsed->source;
    // The program body's level of temporaries, which entering it pushes.
    state.var_declarations.push_level();
  }

  // The walk changes this tree in place, so after it the same call gives the transformed program.
  ast::Program& program() { return *parsed->parsed.program; }

  // Meant to be called once per run, since it rewrites the tree and leaves bindings and errors
  // behind. The display name switch is read back from JsxImpl, so the hooks see the options as it
  // holds them.
  std::string walk() {
    JsxHooks hooks(jsx, jsx.options().display_name);
    traverse::walk_program(hooks, program(), ctx);
    return print(program());
  }
  // Gives the texts in the order they were reported. Severity and labels are dropped, so tests
  // that care about them read `state.errors` directly.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const NuvDiagnostic& d : state.errors) out.emplace_back(d.message());
    return out;
  }
};

// The defaults already mean the automatic runtime with the lowering and the pure comments on, as
// the expected texts show.
TransformerJsxOptions automatic() { return TransformerJsxOptions{}; }
TransformerJsxOptions classic() {
  TransformerJsxOptions options;
  options.runtime = JsxRuntime::Classic;
  return options;
}
// Only the development switch is set. The runtime stays automatic, and JsxImpl turns on the self
// and source aids by itself.
TransformerJsxOptions development() {
  TransformerJsxOptions options;
  options.development = true;
  return options;
}

std::string lower(std::string_view source, SourceType type = kJsxModule,
                  const TransformerJsxOptions& options = automatic(),
                  std::string_view path = "a.jsx") {
  // A fresh run for each snippet keeps runtime bindings, generated names and errors from one case
  // out of the next.
  JsxRun run(source, type, options, path);
  return run.walk();
}

struct Case {
  const char* source;
  const char* expected;
};

void expect_cases(const std::vector<Case>& cases, SourceType type,
                  const TransformerJsxOptions& options) {
  for (const Case& c : cases) {
    // A mismatch is recorded and the loop goes on, so one run shows each failing snippet, with its
    // source as the label.
    EXPECT_EQ(lower(c.source, type, options), c.expected) << c.source;
  }
}

// `jsx` serves no child or a single one, and `jsxs` two or more. The key leaves the props and
// becomes the third argument: `key="k" id={x}` around the text t gives props with `id` and
// `children`, followed by "k".
TEST(JsxAutomatic, ModuleImportsTheRuntimeFunctions) {
  expect_cases(
      {
          {"export const a = <div/>;",
           "import { jsx as _jsx } from \"vavuv/jsx-runtime\";\n"
           "export const a = /* @__PURE__ */ _jsx(\"div\", {});\n"},
          {"<div><b/><i/></div>;",
           "import { jsx as _jsx, jsxs as _jsxs } from \"vavuv/jsx-runtime\";\n"
           "/* @__PURE__ */ _jsxs(\"div\", { children: [/* @__PURE__ */ _jsx(\"b\", {}), /* "
           "@__PURE__ */ _jsx(\"i\", {})] });\n"},
          {"<div key=\"k\" id={x}>t</div>;",
           "import { jsx as _jsx } from \"vavuv/jsx-runtime\";\n"
           "/* @__PURE__ */ _jsx(\"div\", {\n\tid: x,\n\tchildren: \"t\"\n}, \"k\");\n"},
          // A key after a spread keeps the classic call shape, from the
          // import source.
          {"<div {...p} key=\"k\"/>;",
           "import { createElement as _createElement } from \"vavuv\";\n"
           "/* @__PURE__ */ _createElement(\"div\", {\n\t...p,\n\tkey: \"k\"\n});\n"},
          {"<></>;",
           "import { Fragment as _Fragment, jsx as _jsx } from \"vavuv/jsx-runtime\";\n"
           "/* @__PURE__ */ _jsx(_Fragment, {});\n"},
          // One spread child is an array of it.
          {"<a>{...xs}</a>;",
           "import { jsx as _jsx } from \"vavuv/jsx-runtime\";\n"
           "/* @__PURE__ */ _jsx(\"a\", { children: [...xs] });\n"},
          {"<Foo.Bar x/>;",
           "import { jsx as _jsx } from \"vavuv/jsx-runtime\";\n"
           "/* @__PURE__ */ _jsx(Foo.Bar, { x: true });\n"},
      },
      kJsxModule, automatic());
}

// Without imports, the functions and `Fragment` are read as members of one required object per
// source, so the two `i` elements and the fragment around them share a single `require`.
TEST(JsxAutomatic, ScriptRequiresTheRuntime) {
  expect_cases(
      {
          {"<div/>;",
           "var _vavuvJsxRuntime = require(\"vavuv/jsx-runtime\");\n"
           "/* @__PURE__ */ _vavuvJsxRuntime.jsx(\"div\", {});\n"},
          // The createElement source goes first among the required sources.
          {"<b/>; <div {...p} key=\"k\"/>;",
           "var _vavuv = require(\"vavuv\");\n"
           "var _vavuvJsxRuntime = require(\"vavuv/jsx-runtime\");\n"
           "/* @__PURE__ */ _vavuvJsxRuntime.jsx(\"b\", {});\n"
           "/* @__PURE__ */ _vavuv.createElement(\"div\", {\n\t...p,\n\tkey: \"k\"\n});\n"},
          {"<><i/><i/></>;",
           "var _vavuvJsxRuntime = require(\"vavuv/jsx-runtime\");\n"
           "/* @__PURE__ */ _vavuvJsxRuntime.jsxs(_vavuvJsxRuntime.Fragment, { children: [/* "
           "@__PURE__ */ _vavuvJsxRuntime.jsx(\"i\", {}), /* @__PURE__ */ "
           "_vavuvJsxRuntime.jsx(\"i\", {})] });\n"},
      },
      kJsxScript, automatic());
}

// In the classic form children are further arguments instead of a prop, the key stays an ordinary
// prop, and an element without attributes passes null. A child that holds only a comment adds no
// argument. Names that are not valid identifiers, such as `data-x`, become quoted keys.
TEST(JsxClassic, FactoryCalls) {
  expect_cases(
      {
          {"<a b=\"1\">x</a>;",
           "/* @__PURE__ */ Vavuv.createElement(\"a\", { b: \"1\" }, \"x\");\n"},
          {"<></>;", "/* @__PURE__ */ Vavuv.createElement(Vavuv.Fragment, null);\n"},
          // A lone spread is the props argument; one holding __proto__ is
          // not, and a literal without it is flattened otherwise.
          {"<a {...p}/>;", "/* @__PURE__ */ Vavuv.createElement(\"a\", p);\n"},
          {"<a {...{__proto__: q}}/>;",
           "/* @__PURE__ */ Vavuv.createElement(\"a\", { ...{ __proto__: q } });\n"},
          {"<a x=\"1\" {...{y: 2}}/>;",
           "/* @__PURE__ */ Vavuv.createElement(\"a\", {\n\tx: \"1\",\n\ty: 2\n});\n"},
          {"<a key=\"k\">{...xs}</a>;",
           "/* @__PURE__ */ Vavuv.createElement(\"a\", { key: \"k\" }, ...xs);\n"},
          {"<a>{/* only a comment */}</a>;", "/* @__PURE__ */ Vavuv.createElement(\"a\", null);\n"},
          {"<a data-x=\"1\" xlink:href=\"h\" b={<i/>}/>;",
           "/* @__PURE__ */ Vavuv.createElement(\"a\", {\n\t\"data-x\": \"1\",\n\t\"xlink:href\": "
           "\"h\",\n\tb: /* @__PURE__ */ Vavuv.createElement(\"i\", null)\n});\n"},
          {"<this.x/>;", "/* @__PURE__ */ Vavuv.createElement(this.x, null);\n"},
          {"<Ñ/>;", "/* @__PURE__ */ Vavuv.createElement(Ñ, null);\n"},
      },
      kJsxModule, classic());
}

TEST(JsxClassic, Pragmas) {
  struct PragmaCase {
    const char* pragma;
    const char* factory;
  } cases[] = {
      {"h", "h"},
      {"lib.h", "lib.h"},
      {"a.b.c", "a.b.c"},
      {"this.h", "this.h"},
      {"import.meta.h", "import.meta.h"},
      {"default.x", "Vavuv.createElement"},
      {"a..b", "Vavuv.createElement"},
      {"import.x", "Vavuv.createElement"},
      {"", "Vavuv.createElement"},
  };
  for (const PragmaCase& c : cases) {
    TransformerJsxOptions options = classic();
    options.pragma = c.pragma;
    options.pragma_frag = "F";
    EXPECT_EQ(lower("<a/>; <></>;", kJsxModule, options),
              std::string("/* @__PURE__ */ ") + c.factory + "(\"a\", null);\n/* @__PURE__ */ " +
                  c.factory + "(F, null);\n")
        << c.pragma;
  }
}

// JSX in the source never names the factory, so the import starts with no references. The lowering
// has to register the one it creates; otherwise the binding would still look unused to whatever
// reads the scoping afterwards.
TEST(JsxClassic, TheFactoryReadsTheVisibleBinding) {
  JsxRun run("import Vavuv from 'vavuv'; <a/>;", kJsxModule, classic());
  const SymbolId vavuv =
      run.ctx.scoping.scoping().get_binding(semantic::Scoping::root_scope_id(), Ident("Vavuv"));
  ASSERT_TRUE(vavuv.is_some());
  EXPECT_TRUE(run.ctx.scoping.scoping().get_resolved_reference_ids(vavuv).empty());
  run.walk();
  EXPECT_EQ(run.ctx.scoping.scoping().get_resolved_reference_ids(vavuv).size(), 1u);
}

TEST(JsxWarnings, ValuelessKeyAndNamespaceTags) {
  {
    // A key without a value is not taken as the key argument. It stays in the props as `key:
    // true`, and the lowering finishes with a warning only.
    JsxRun run("<div key/>;", kJsxModule, automatic());
    EXPECT_EQ(run.walk(),
              "import { jsx as _jsx } from \"vavuv/jsx-runtime\";\n"
              "/* @__PURE__ */ _jsx(\"div\", { key: true });\n");
    ASSERT_EQ(run.state.errors.size(), 1u);
    const NuvDiagnostic& warning = run.state.errors[0];
    EXPECT_EQ(warning.severity(), Severity::Warning);
    EXPECT_EQ(warning.message(),
              "Please provide an explicit key value. Using \"key\" as a shorthand for "
              "\"key={true}\" is not allowed.");
    ASSERT_EQ(warning.labels().size(), 1u);
    // The label covers just the attribute name: `<div ` takes offsets 0 to 4, so `key` is 5 up to,
    // not including, 8.
    EXPECT_EQ(warning.labels()[0].span, Span(5, 8));
  }
  {
    // The namespaced name becomes one string, so the call is still made. The label, 1 to 9, is the
    // whole name `svg:path` without the angle bracket.
    JsxRun run("<svg:path/>;", kJsxModule, automatic());
    EXPECT_EQ(run.walk(),
              "import { jsx as _jsx } from \"vavuv/jsx-runtime\";\n"
              "/* @__PURE__ */ _jsx(\"svg:path\", {});\n");
    ASSERT_EQ(run.state.errors.size(), 1u);
    EXPECT_EQ(run.state.errors[0].severity(), Severity::Warning);
    EXPECT_EQ(run.state.errors[0].message(),
              "Namespace tags are not supported by default. Vavuv's JSX doesn't support "
              "namespace tags. You can set `throwIfNamespace: false` to bypass this warning.");
    EXPECT_EQ(run.state.errors[0].labels()[0].span, Span(1, 9));
  }
  {
    TransformerJsxOptions options;
    options.throw_if_namespace = false;
    JsxRun run("<svg:path/>;", kJsxModule, options);
    run.walk();
    EXPECT_TRUE(run.state.errors.empty());
  }
}

// Only the last key reaches the call, and the earlier value appears nowhere in the output. No
// spread comes before it, so the call stays `jsx` and does not turn into `createElement`.
TEST(JsxAutomatic, ALaterKeyReplacesAnEarlierOne) {
  EXPECT_EQ(lower("<a key={f()} key=\"b\"/>;"),
            "import { jsx as _jsx } from \"vavuv/jsx-runtime\";\n"
            "/* @__PURE__ */ _jsx(\"a\", {}, \"b\");\n");
}

// Around a line break, white space is trimmed and the lines are joined by one space, while white
// space with no break beside it stays. So the lines `a`, `  b  ` and `c  ` give "a b c  ", and
// text that is only a break and indentation gives no child. Unknown entities such as `&nope;` are
// left as written.
TEST(JsxText, ChildrenAndAttributeStrings) {
  expect_cases(
      {
          {"<p>a\n  b  \nc  </p>;",
           "/* @__PURE__ */ Vavuv.createElement(\"p\", null, \"a b c  \");\n"},
          {"<p>  a  </p>;", "/* @__PURE__ */ Vavuv.createElement(\"p\", null, \"  a  \");\n"},
          {"<p>\n  <b/>\n</p>;",
           "/* @__PURE__ */ Vavuv.createElement(\"p\", null, /* @__PURE__ */ "
           "Vavuv.createElement(\"b\", null));\n"},
          {"<p title=\"x &amp; y\">&lt;&#65;&#x42;&nope;</p>;",
           "/* @__PURE__ */ Vavuv.createElement(\"p\", { title: \"x & y\" }, \"<AB&nope;\");\n"},
          // Attribute strings keep their line breaks.
          {"<p title=\"a\n  b\"/>;",
           "/* @__PURE__ */ Vavuv.createElement(\"p\", { title: \"a\\n  b\" });\n"},
      },
      kJsxModule, classic());
}

// The arguments of `jsxDEV` are the type, the props, the key or `void 0`, whether the children are
// static, the position and `this`. In the second snippet `<i` follows 20 UTF-16 units, the emoji
// counting as two, so its column is 21; counting UTF-8 bytes would give 23.
TEST(JsxDevelopment, PositionsFileNameAndSelf) {
  EXPECT_EQ(lower("<div/>;", kJsxModule, development()),
            "var _jsxFileName = \"a.jsx\";\n"
            "import { jsxDEV as _jsxDEV } from \"vavuv/jsx-dev-runtime\";\n"
            "/* @__PURE__ */ _jsxDEV(\"div\", {}, void 0, false, {\n"
            "\tfileName: _jsxFileName,\n\tlineNumber: 1,\n\tcolumnNumber: 1\n}, this);\n");
  // Static children, a key, one shared file-name binding; columns in UTF-16
  // code units.
  EXPECT_EQ(
      lower("const s = \"😀\", a = <i key=\"k\">\n<b/><b/></i>;", kJsxModule, development()),
      "var _jsxFileName = \"a.jsx\";\n"
      "import { jsxDEV as _jsxDEV } from \"vavuv/jsx-dev-runtime\";\n"
      "const s = \"😀\", a = /* @__PURE__ */ _jsxDEV(\"i\", { children: [/* @__PURE__ */ "
      "_jsxDEV(\"b\", {}, void 0, false, {\n\tfileName: _jsxFileName,\n\tlineNumber: 2,\n"
      "\tcolumnNumber: 1\n}, this), /* @__PURE__ */ _jsxDEV(\"b\", {}, void 0, false, {\n"
      "\tfileName: _jsxFileName,\n\tlineNumber: 2,\n\tcolumnNumber: 5\n}, this)] }, \"k\", "
      "true, {\n\tfileName: _jsxFileName,\n\tlineNumber: 1,\n\tcolumnNumber: 21\n}, this);\n");
  // In a script the declaration follows the runtime's require.
  EXPECT_EQ(lower("<div/>;", kJsxScript, development(), "dir/ä.jsx"),
            "var _vavuvJsxDevRuntime = require(\"vavuv/jsx-dev-runtime\");\n"
            "var _jsxFileName = \"dir/ä.jsx\";\n"
            "/* @__PURE__ */ _vavuvJsxDevRuntime.jsxDEV(\"div\", {}, void 0, false, {\n"
            "\tfileName: _jsxFileName,\n\tlineNumber: 1,\n\tcolumnNumber: 1\n}, this);\n");
  // No JSX, no declaration; a taken name is avoided.
  EXPECT_EQ(lower("x;", kJsxModule, development()), "x;\n");
  // The first 32 characters are the whole declaration, its line break and `imp`, enough to show
  // both the new name and that the import comes next.
  EXPECT_EQ(lower("var _jsxFileName; <a/>;", kJsxModule, development()).substr(0, 32),
            "var _jsxFileName2 = \"a.jsx\";\nimp");
}

// The classic factory has no parameters for the aids, so they become the last two props, after the
// element's own attributes.
TEST(JsxDevelopment, ClassicCallsCarrySelfAndSource) {
  TransformerJsxOptions options = development();
  options.runtime = JsxRuntime::Classic;
  EXPECT_EQ(lower("<a x=\"1\"/>;", kJsxScript, options),
            "var _jsxFileName = \"a.jsx\";\n"
            "/* @__PURE__ */ Vavuv.createElement(\"a\", {\n\tx: \"1\",\n\t__self: this,\n"
            "\t__source: {\n\t\tfileName: _jsxFileName,\n\t\tlineNumber: 1,\n"
            "\t\tcolumnNumber: 1\n\t}\n});\n");
}

// Whether the element at the end of each snippet gets `this`.
TEST(JsxDevelopment, SelfIsLeftOutBeforeSuperCanHaveRun) {
  // Arrow functions, blocks and catch clauses share the constructor's `this`, so they stay
  // excluded in a derived class. A method, a plain function or a nested class without a super
  // class has its own `this`, and the argument returns.
  struct SelfCase {
    const char* source;
    bool self;
  } cases[] = {
      {"class A { constructor() { <a/>; } }", true},
      {"class A extends B { constructor() { <a/>; } }", false},
      {"class A extends B { constructor() { () => <a/>; } }", false},
      {"class A extends B { constructor() { { <a/>; } } }", false},
      {"class A extends B { constructor() { try {} catch (e) { <a/>; } } }", false},
      {"class A extends B { m() { <a/>; } }", true},
      {"class A extends B { constructor() { function f() { <a/>; } } }", true},
      {"class A extends B { constructor() { class C { constructor() { <a/>; } } } }", true},
  };
  for (const SelfCase& c : cases) {
    const std::string out = lower(c.source, kJsxModule, development());
    // The position object is the argument just before `this`, so this text occurs only when `this`
    // was passed; none of the snippets contains `this` itself.
    EXPECT_EQ(out.find("}, this)") != std::string::npos, c.self) << c.source << "\n" << out;
  }
}

TEST(JsxAttributeForm, SelfAndSourceFollowTheAttributes) {
  TransformerJsxOptions options;
  // The aids are switched on one by one here because the development option would force the
  // lowering back on.
  options.jsx_lowering = false;
  options.self_attribute = true;
  options.source_attribute = true;
  EXPECT_EQ(lower("<a x=\"1\">\n\t<b __self={s} __source={o}/>\n</a>;", kJsxModule, options),
            "var _jsxFileName = \"a.jsx\";\n"
            "<a x=\"1\" __self={this} __source={{\n\tfileName: _jsxFileName,\n\tlineNumber: 1,\n"
            "\tcolumnNumber: 1\n}}>\n\t<b __self={s} __source={o} />\n</a>;\n");
  // A generated element with an empty span at 0 gets no position.
  JsxRun run("<a/>;", kJsxModule, options);
  // The span is cleared after parsing to imitate a node made by another transform. `__self` needs
  // no position and is still added, while `__source` is left out; since nothing then used the file
  // name, its declaration is missing too.
  run.program()
      .body[0]
      .as_expression_statement()
      ->expression.as_jsx_element()
      ->opening_element->span = Span();
  EXPECT_EQ(run.walk(), "<a __self={this} />;\n");
}

// The name comes from the variable, the assigned member, the property key or, for a default
// export, the file name, also through a wrapping call. Nothing is added when the place gives no
// fixed name (`o[k]`, a destructuring pattern, a bare statement), when the sole argument is not an
// object literal, or when `displayName` is already there, quoted or not.
TEST(JsxDisplayName, NamesFromWhereTheClassGoes) {
  struct NameCase {
    const char* source;
    const char* expected;
  } cases[] = {
      {"var Foo = Vavuv.createClass({});",
       "var Foo = Vavuv.createClass({ displayName: \"Foo\" });\n"},
      {"exports.Foo = createVavuvClass({ render() {} });",
       "exports.Foo = createVavuvClass({\n\tdisplayName: \"Foo\",\n\trender() {}\n});\n"},
      {"o[\"Bar\"] = Vavuv[\"createClass\"]({});",
       "o[\"Bar\"] = Vavuv[\"createClass\"]({ displayName: \"Bar\" });\n"},
      {"o[k] = Vavuv.createClass({});", "o[k] = Vavuv.createClass({});\n"},
      {"o[`T`] = Vavuv.createClass({});", "o[`T`] = Vavuv.createClass({ displayName: \"T\" });\n"},
      {"x = { Baz: Vavuv.createClass({}) };",
       "x = { Baz: Vavuv.createClass({ displayName: \"Baz\" }) };\n"},
      {"var Bar = wrap(Vavuv.createClass({}));",
       "var Bar = wrap(Vavuv.createClass({ displayName: \"Bar\" }));\n"},
      {"export default Vavuv.createClass({});",
       "export default Vavuv.createClass({ displayName: \"Button\" });\n"},
      {"var Foo = Vavuv.createClass({ displayName: \"X\" });",
       "var Foo = Vavuv.createClass({ displayName: \"X\" });\n"},
      {"var Foo = Vavuv.createClass({ \"displayName\": \"X\" });",
       "var Foo = Vavuv.createClass({ \"displayName\": \"X\" });\n"},
      {"Vavuv.createClass({});", "Vavuv.createClass({});\n"},
      {"var Foo = Vavuv.createClass({}, 1);", "var Foo = Vavuv.createClass({}, 1);\n"},
      {"var Foo = Vavuv.createClass(o);", "var Foo = Vavuv.createClass(o);\n"},
      {"var { Foo } = Vavuv.createClass({});", "var { Foo } = Vavuv.createClass({});\n"},
      // Either half of the member alone is not the call.
      {"var Foo = Other.createClass({});", "var Foo = Other.createClass({});\n"},
      {"var Foo = Vavuv.createClasses({});", "var Foo = Vavuv.createClasses({});\n"},
      {"var Foo = Vavuv.create({});", "var Foo = Vavuv.create({});\n"},
      {"var Foo = Vavuv?.createClass({});",
       "var Foo = Vavuv?.createClass({ displayName: \"Foo\" });\n"},
  };
  for (const NameCase& c : cases) {
    // The path matters only to the default export case, which takes `Button` from
    // `src/Button.jsx`.
    EXPECT_EQ(lower(c.source, kJsxModule, automatic(), "src/Button.jsx"), c.expected) << c.source;
  }
}

// `n` counts the innermost `<a/>` too, so there are `n - 1` wrappers: 3 with `<a>` gives `x =
// <a><a><a/></a></a>;`, and 1 gives `x = <a/>;`.
std::string nested_jsx(std::string_view open, std::string_view close, int n) {
  std::string source = "x = ";
  for (int i = 1; i < n; ++i) source += open;
  source += "<a/>";
  for (int i = 1; i < n; ++i) source += close;
  return source + ";";
}

// The tree dies with the local arena on return, so only the verdict can be used.
bool parses(const std::string& source) {
  Allocator arena;
  return parser::parse_source(arena, source, kJsxModule).errors.empty();
}

// The calls nested in `expression` through arguments and props values, one
// per level, counted without recursion.
size_t nested_calls(ast::Expression expression) {
  size_t n = 0;
  while (const ast::CallExpression* call = expression.as_call_expression()) {
    ++n;
    // Cleared before the search so that the loop ends at a call with no call inside it. If one
    // call held several, the last found would be followed, so the count is right only for a single
    // chain.
    expression = ast::Expression();
    for (const ast::Argument& argument : call->arguments) {
      if (argument.as_call_expression() != nullptr) expression = argument.to_expression();
      if (const ast::ObjectExpression* object = argument.as_object_expression()) {
        for (const ast::ObjectPropertyKind& property : object->properties) {
          const ast::ObjectProperty* p = property.as_object_property();
          if (p != nullptr && p->value.as_call_expression() != nullptr) expression = p->value;
        }
      }
    }
  }
  return n;
}

// The deepest children, attribute values and fragments the parser accepts
// are lowered on the smallest worker stack.
TEST(JsxNesting, DeepestAcceptedNestingOnAWorkerStack) {
  struct Nesting {
    const char* open;
    const char* close;
  } nestings[] = {{"<a>", "</a>"}, {"<a b=", "/>"}, {"<>", "</>"}};
  for (const Nesting& n : nestings) {
    int low = 1, high = 100000;
    while (low < high) {
      // Rounding up keeps the search moving. With low 1 and high 2, mid is 2, so either branch
      // closes the gap; rounding down would give 1 and `low = mid` would repeat forever.
      const int mid = low + (high - low + 1) / 2;
      if (parses(nested_jsx(n.open, n.close, mid))) {
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    // Guards the test itself: if the parser gave up early, the small stack would hardly be used
    // and a pass would say little.
    ASSERT_GT(low, 1000) << n.open;
    const std::string source = nested_jsx(n.open, n.close, low);
    JsxRun run(source, kJsxModule, classic());
    // Only the walk runs on the small stack. Parsing is done before, and `JsxRun::walk` is avoided
    // because it also prints, which would put the printer's own recursion under test.
    ASSERT_TRUE(nuv::testing::run_on_stack(kSmallestWorkerStack, [&] {
      JsxHooks hooks(run.jsx, false);
      traverse::walk_program(hooks, run.program(), run.ctx);
    }));
    EXPECT_TRUE(run.state.errors.empty()) << n.open;
    const ast::Expression lowered = run.program()
                                        .body[0]
                                        .as_expression_statement()
                                        ->expression.as_assignment_expression()
                                        ->right;
    // Each element or fragment gives one call, the innermost included, so the count equals the
    // nesting and shows that no level was dropped.
    EXPECT_EQ(nested_calls(lowered), size_t(low)) << n.open;
  }
}

// Past the nesting budget (a tree no source gives) the conversion reports
// once and stops there.
TEST(JsxNesting, PastTheBudgetIsNestingTooDeep) {
  JsxRun run("x = <a/>;", kJsxModule, classic());
  Allocator& arena = *run.parsed->arena;
  ast::Expression& slot = run.program().body[0].as_expression_statement()->expression;
  ast::AssignmentExpression* assignment = slot.as_assignment_expression();
  ast::JSXElement* outer = assignment->right.as_jsx_element();
  const ast::JSXOpeningElement* opening = outer->opening_element;
  ast::JSXElement* element = outer;
  // Hangs a chain of single children below the parsed element, deeper than the budget by
  // construction. Each child gets its own copy of the opening element, so no node is shared
  // between levels.
  for (uint32_t i = 0; i < kMaxNestingDepth + 10; ++i) {
    ast::JSXElement* child = ast::alloc_node(arena, ast::JSXElement{});
    child->opening_element = ast::alloc_node(arena, *opening);
    child->children = ArenaVec<ast::JSXChild>::new_in(arena);
    element->children = ArenaVec<ast::JSXChild>::with_capacity_in(1, arena);
    element->children.push(ast::JSXChild::from_element(child));
    element = child;
  }
  // The exit hook is called directly, without the walk, so the limit that is reached is the
  // conversion's own. It must stop before the small stack runs out.
  ASSERT_TRUE(nuv::testing::run_on_stack(
      kSmallestWorkerStack, [&] { run.jsx.exit_expression(assignment->right, run.ctx); }));
  EXPECT_NE(assignment->right.as_call_expression(), nullptr);
  // The outer element still became a call, and the levels beyond the limit add no further
  // messages.
  EXPECT_EQ(run.messages(), std::vector<std::string>{"nesting too deep"});
  EXPECT_EQ(run.state.errors[0].severity(), Severity::Error);
}

TEST(JsxImpl, OtherExpressionsAreAnInternalError) {
  JsxRun run("x;", kJsxModule, automatic());
  ast::Expression expression = run.program().body[0].as_expression_statement()->expression;
  // The exception is caught by hand because its message is checked as well as its type; reaching
  // the line after the call means nothing was thrown.
  try {
    run.jsx.exit_expression(expression, run.ctx);
    ADD_FAILURE() << "no internal error";
  } catch (const InternalError& error) {
    EXPECT_EQ(error.message(), kUnreachable);
  }
}

// Opening and closing names each hold a reference, so `A` and `B` start with two. The call uses
// the name once, so the closing one has to be removed from the scoping, also for `B.c`, where the
// reference belongs to the object `B`.
TEST(JsxImpl, TheClosingNameLosesItsReference) {
  JsxRun run("import A from 'a'; import B from 'b'; <A><B.c></B.c></A>;", kJsxModule, classic());
  const semantic::Scoping& scoping = run.ctx.scoping.scoping();
  const SymbolId a = scoping.get_binding(semantic::Scoping::root_scope_id(), Ident("A"));
  const SymbolId b = scoping.get_binding(semantic::Scoping::root_scope_id(), Ident("B"));
  ASSERT_EQ(scoping.get_resolved_reference_ids(a).size(), 2u);
  ASSERT_EQ(scoping.get_resolved_reference_ids(b).size(), 2u);
  EXPECT_EQ(run.walk(),
            "import A from \"a\";\nimport B from \"b\";\n"
            "/* @__PURE__ */ Vavuv.createElement(A, null, /* @__PURE__ */ "
            "Vavuv.createElement(B.c, null));\n");
  EXPECT_EQ(scoping.get_resolved_reference_ids(a).size(), 1u);
  EXPECT_EQ(scoping.get_resolved_reference_ids(b).size(), 1u);
}

// The import source is used in two forms: with `/jsx-runtime` added for `jsx`, and bare for the
// `createElement` that a key after a spread needs. With `pure` off, the calls lose their
// annotation and are otherwise the same.
TEST(JsxImpl, ImportSourceAndPureOptions) {
  TransformerJsxOptions options;
  options.import_source = "preact";
  options.pure = false;
  EXPECT_EQ(lower("<a/>; <b {...p} key=\"1\"/>;", kJsxModule, options),
            "import { jsx as _jsx } from \"preact/jsx-runtime\";\n"
            "import { createElement as _createElement } from \"preact\";\n"
            "_jsx(\"a\", {});\n_createElement(\"b\", {\n\t...p,\n\tkey: \"1\"\n});\n");
  options.import_source = "";
  EXPECT_EQ(lower("<a/>;", kJsxModule, options),
            "import { jsx as _jsx } from \"vavuv/jsx-runtime\";\n_jsx(\"a\", {});\n");
}

}  // namespace
}  // namespace nuv::transformer
