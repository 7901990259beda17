#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error_testing.h"
#include "nuv_allocator/nesting/run_on_stack.h"
#include "nuv_codegen/codegen/codegen.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_semantic/builder/builder.h"
#include "vuz_ovozi_vivevozu/entrypoint/apply.h"
#include "vuz_ovozi_vivevozu/entrypoint/finder.h"
#include "vuz_ovozi_vivevozu/entrypoint/output_check.h"
#include "vuz_ovozi_vivevozu/entrypoint/pipeline.h"
#include "vuz_ovozi_vivevozu/entrypoint/program.h"
#include "vuz_ovozi_vivevozu/entrypoint/suppression.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

namespace nuv::vavuv {
namespace {

SourceType jsx_type(ModuleKind kind, Language language) {
  SourceType type;
  type.language = language;
  type.module_kind = kind;
  type.variant = LanguageVariant::Jsx;
  return type;
}

// A parsed and analysed program.
struct Parsed {
  std::string source;
  std::unique_ptr<Allocator> arena = std::make_unique<Allocator>();
  parser::ParserReturn parsed;
  semantic::SemanticBuilderReturn built;

  explicit Parsed(std::string text, ModuleKind kind = ModuleKind::Module,
                  Language language = Language::JavaScript)
      : source(std::move(text)),
        parsed(parser::parse_source(*arena, source, jsx_type(kind, language))),
        built(semantic::SemanticBuilder::new_().with_node_tables(true).build(*parsed.program)) {
    EXPECT_TRUE(parsed.errors.empty()) << source;
    EXPECT_TRUE(built.errors.empty()) << source;
  }
  ast::Program& program() { return *parsed.program; }
  const semantic::Semantic& semantic() const { return built.semantic; }

  std::string print() {
    return codegen::Codegen::new_().build(program()).code;
  }
};

std::vector<std::string> candidate_names_with(Parsed& p, const PluginOptions& options,
                                              std::span<const uint64_t> holding_scopes,
                                              std::span<const uint64_t> holding_nodes) {
  std::vector<std::string> out;
  for (const FunctionCandidate& c :
       find_functions_to_compile(p.program(), options, holding_scopes, holding_nodes)) {
    const std::string_view text =
        std::string_view(p.source).substr(c.node.span().start, c.node.span().size());
    static constexpr const char* kTypes[] = {"Component", "Hook", "Other"};
    out.push_back(std::string(kTypes[uint8_t(c.type)]) + ":" + std::string(text));
  }
  return out;
}

// The candidates of a walk into everything; a walk that passes over what the
// program's scope and node marks say holds no function must find the same.
std::vector<std::string> candidate_names(Parsed& p, const PluginOptions& options) {
  std::vector<std::string> out = candidate_names_with(p, options, {}, {});
  const semantic::Semantic& semantic = p.semantic();
  const ScopeBits scopes = scopes_holding_functions(semantic.scoping);
  const NodeBits nodes = nodes_holding_functions(semantic.scoping, semantic.nodes);
  EXPECT_FALSE(nodes.empty()) << p.source;
  EXPECT_EQ(candidate_names_with(p, options, scopes, nodes), out) << p.source;
  return out;
}

struct FinderCase {
  const char* source;
  CompilationMode mode;
  std::vector<std::string> expected;  // type, then the start of the node's text
};

std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Each candidate as its type, scope and text.
std::vector<std::string> candidates_with(const ast::Program& program, std::string_view source,
                                         const PluginOptions& options,
                                         std::span<const uint64_t> holding,
                                         std::span<const uint64_t> holding_nodes = {}) {
  std::vector<std::string> out;
  for (const FunctionCandidate& c :
       find_functions_to_compile(program, options, holding, holding_nodes)) {
    out.push_back(std::to_string(uint8_t(c.type)) + "@" + std::to_string(c.scope) + ":" +
                  std::string(source.substr(c.node.span().start, c.node.span().size())));
  }
  return out;
}

// `function f(x) { return x; }` whose parameter has the decorator
// `@memo(() => <i />)`, built by hand from the parsed second statement.
constexpr std::string_view kDecoratedSource =
    "function f(x) { return x; }\nmemo(() => <i />);\n";
ast::Program& program_with_parameter_decorator(Allocator& arena) {
  parser::ParserReturn parsed = parser::parse_source(
      arena, kDecoratedSource, jsx_type(ModuleKind::Module, Language::TypeScript));
  EXPECT_TRUE(parsed.errors.empty());
  ast::Program& program = *parsed.program;
  ast::Decorator decorator;
  decorator.expression = program.body[1].as_expression_statement()->expression;
  (void)program.body.remove(1);
  program.body[0].as_function_declaration()->params->items[0].decorators =
      ArenaVec<ast::Decorator>::from_list_in({decorator}, arena);
  return program;
}

// With the scopes that hold functions, the walk looks into no function that
// holds none, and finds what a walk into every function finds: candidates
// inside functions that are not, beside functions that hold none, in both
// modes.
TEST(FunctionFinderTest, LooksOnlyIntoFunctionsThatHoldOne) {
  struct Case {
    const char* source;
    CompilationMode mode;
    size_t found;
  };
  const Case cases[] = {
      {"function helper(list) { return list.map((x) => x + 1); }\n"
       "function make() {\n  const unused = () => 1;\n"
       "  function Inner({ a }) { return <div>{a}</div>; }\n  return Inner;\n}\n",
       CompilationMode::Infer, 1},
      {"export function setup(items) {\n  const other = items.filter((i) => i.on);\n"
       "  return { util() { return [1].map((n) => n); },\n"
       "    view() { const View = memo(({ c }) => <b>{c}</b>); return View; },\n"
       "    get x() { return () => useThing(); } };\n}\n",
       CompilationMode::Infer, 1},
      {"function a() { 'use no memo'; const b = () => { const c = () => 1; return c; }; }\n"
       "const d = () => { 'use no memo'; return function e() { return 2; }; };\n",
       CompilationMode::All, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Parsed p(c.source);
    PluginOptions options;
    options.compilation_mode = c.mode;
    const ScopeBits holding = scopes_holding_functions(p.semantic().scoping);
    ASSERT_FALSE(holding.empty());
    const std::vector<std::string> everywhere = candidates_with(p.program(), p.source, options, {});
    EXPECT_EQ(everywhere.size(), c.found);
    EXPECT_EQ(candidates_with(p.program(), p.source, options, holding), everywhere);
    const NodeBits nodes = nodes_holding_functions(p.semantic().scoping, p.semantic().nodes);
    EXPECT_EQ(candidates_with(p.program(), p.source, options, holding, nodes), everywhere);
  }
}

// A parameter's decorators are walked in the scope around the function, so
// a function in one is not within the function's scope; the walk still
// looks into that function. (Only a tree made by hand has one: the parser
// takes parameter decorators on class methods only, which the walk skips.)
TEST(FunctionFinderTest, LooksIntoAParameterDecorator) {
  const std::string source(kDecoratedSource);
  Allocator arena;
  ast::Program& program = program_with_parameter_decorator(arena);
  semantic::SemanticBuilderReturn built =
      semantic::SemanticBuilder::new_().with_node_tables(true).build(program);
  ASSERT_TRUE(built.errors.empty());
  const ScopeBits holding = scopes_holding_functions(built.semantic.scoping);
  const std::vector<std::string> found = candidates_with(program, source, {}, holding);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].find(":() => <i />"), std::string::npos) << found[0];
  EXPECT_EQ(found, candidates_with(program, source, {}, {}));
  const NodeBits nodes = nodes_holding_functions(built.semantic.scoping, built.semantic.nodes);
  EXPECT_EQ(found, candidates_with(program, source, {}, holding, nodes));
}

// A function is found wherever it sits below statements and expressions
// that hold nothing else: the marks of every node above it are set, and
// the walk state that reaches it (a declarator's name through parentheses,
// a call's memo context, the loop depth) is the same with and without
// passing over the subtrees that hold no function.
TEST(FunctionFinderTest, PassesOnlyOverSubtreesWithoutFunctions) {
  const FinderCase cases[] = {
      {"a(b); x = [1, { k: [memo(() => <i/>)] }]; c.d = e;",
       CompilationMode::Infer,
       {"Component:() => <i/>"}},
      {"if (a) { try { x(); } finally { label: for (;;) { const useA = () => useX(); } } }",
       CompilationMode::Infer,
       {"Hook:() => useX()"}},
      {"y = <A title=\"t\" render={forwardRef(function r() { return <b/>; })} />;",
       CompilationMode::Infer,
       {"Component:function r() {"}},
      {"const Foo = (((() => <div/>)));", CompilationMode::Infer, {"Component:() => <div/>"}},
      {"t = `a${x}b${memo(() => <i/>)}`; u = g(h(1), 2);",
       CompilationMode::Infer,
       {"Component:() => <i/>"}},
      {"class K { m() { const Bar = () => <i/>; } } const Baz = () => <p/>;",
       CompilationMode::Infer,
       {"Component:() => <p/>"}},
      {"for (const v of w) { q(v); } while (((() => 1)())) {} const f = () => 2;",
       CompilationMode::All,
       {"Other:() => 2"}},
      {"a(b); c = [1, 2]; if (d) { e = { f: g }; }", CompilationMode::All, {}},
  };
  for (const FinderCase& c : cases) {
    SCOPED_TRACE(c.source);
    Parsed p(c.source);
    PluginOptions options;
    options.compilation_mode = c.mode;
    const std::vector<std::string> actual = candidate_names(p, options);
    ASSERT_EQ(actual.size(), c.expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
      EXPECT_EQ(actual[i].rfind(c.expected[i], 0), 0u) << actual[i] << " vs " << c.expected[i];
    }
  }
}

// The node marks: set on a function with its own scope and on every node
// above it, clear on a statement that holds none; empty without node tables.
TEST(FunctionFinderTest, MarksTheNodesAboveEachFunction) {
  const auto marked = [](const NodeBits& bits, NodeId id) {
    return ((bits[id.index() / 64] >> (id.index() % 64)) & 1) != 0;
  };
  Parsed p("a(b);\nf(() => 1);\nclass C { m() {} }\nlet x = 1;\n");
  const semantic::Semantic& semantic = p.semantic();
  const NodeBits bits = nodes_holding_functions(semantic.scoping, semantic.nodes);
  ASSERT_EQ(bits.size(), (size_t(semantic.nodes.len()) + 63) / 64);
  const ArenaVec<ast::Statement>& body = p.program().body;
  EXPECT_TRUE(marked(bits, p.program().node_id));
  EXPECT_FALSE(marked(bits, body[0].as_expression_statement()->node_id));
  const ast::ExpressionStatement* call = body[1].as_expression_statement();
  EXPECT_TRUE(marked(bits, call->node_id));
  const ast::CallExpression* f = call->expression.as_call_expression();
  EXPECT_TRUE(marked(bits, f->arguments[0].as_arrow_function_expression()->node_id));
  EXPECT_FALSE(marked(bits, f->callee.as_identifier_reference()->node_id));
  EXPECT_TRUE(marked(bits, body[2].as_class_declaration()->node_id));
  EXPECT_FALSE(marked(bits, body[3].as_variable_declaration()->node_id));

  Allocator arena;
  parser::ParserReturn parsed = parser::parse_source(
      arena, "f(() => 1);", jsx_type(ModuleKind::Module, Language::JavaScript));
  semantic::SemanticBuilderReturn stack = semantic::SemanticBuilder::new_().build(*parsed.program);
  EXPECT_TRUE(nodes_holding_functions(stack.semantic.scoping, stack.semantic.nodes).empty());
}

TEST(FunctionFinderTest, DeepNestingOnASmallStack) {
  const size_t n = 4000;
  const std::string sources[] = {
      "const f = " + repeat("() => ", n) + "1;",
      "function Foo() { return " + repeat("(", n) + "<div/>" + repeat(")", n) + "; }",
      "function Foo() { return " + repeat("[", n) + "x" + repeat("]", n) + "; }",
      "function Foo() { return " + repeat("<a>", n) + repeat("</a>", n) + "; }",
      "function useFoo() { " + repeat("{", n) + "useX();" + repeat("}", n) + " }",
      "f(" + repeat("a ? b : ", n) + "c);",
  };
  for (const std::string& source : sources) {
    bool done = false;
    ASSERT_TRUE(testing::run_on_stack(size_t(1) << 20, [&] {
      Parsed p(source);
      PluginOptions all;
      all.compilation_mode = CompilationMode::Infer;
      const CompileProgramResult result = compile_program(p.program(), p.semantic(), *p.arena, all);
      EXPECT_FALSE(result.fatal);
      done = true;
    }));
    EXPECT_TRUE(done) << source.substr(0, 40);
  }
}

TEST(FunctionFinderTest, SelectsByModeAndHeuristics) {
  const FinderCase cases[] = {
      {"const Foo = () => <div/>; const foo = () => <div/>;", CompilationMode::Infer,
       {"Component:() => <div/>"}},
      {"memo(function x(){ return <div/>; });", CompilationMode::Infer,
       {"Component:function x(){ return <div/"}},
      {"Vavuv.forwardRef(function x(){ return <div/>; });", CompilationMode::Infer,
       {"Component:function x(){ return <div/"}},
      {"function Foo(props, ref) { return <div/>; }", CompilationMode::Infer,
       {"Component:function Foo(props, ref) "}},
      {"function Foo(a, b) { return <div/>; }", CompilationMode::Infer, {}},
      {"function Foo(...rest) { return <div/>; }", CompilationMode::Infer, {}},
      {"function Foo() { if (a) return; return <div/>; }", CompilationMode::Infer,
       {"Component:function Foo() { if (a) r"}},
      {"function Foo() { return {}; }", CompilationMode::Infer, {}},
      {"function useThing() { return useState(); }", CompilationMode::Infer,
       {"Hook:function useThing() { retur"}},
      {"function useThing() { return 1; }", CompilationMode::Infer, {}},
      {"function use1() { useX(); }", CompilationMode::Infer, {"Hook:function use1() { useX(); "}},
      {"function user() { useX(); }", CompilationMode::Infer, {}},
      {"function useA() { Foo.useBar(); }", CompilationMode::Infer,
       {"Hook:function useA() { Foo.useBa"}},
      {"function useA() { foo.useBar(); }", CompilationMode::Infer, {}},
      {"function useA() { Foo?.useBar(); }", CompilationMode::Infer, {}},
      // Update targets and chain links are searched as the expressions they are.
      {"function useA() { a[useB()]++; }", CompilationMode::Infer, {"Hook:function useA()"}},
      {"function useA() { a?.[useB()]; }", CompilationMode::Infer, {"Hook:function useA()"}},
      {"function useA() { a?.b(useB()); }", CompilationMode::Infer, {"Hook:function useA()"}},
      {"function useA() { x++; a?.b; }", CompilationMode::Infer, {}},
      // Nested in a selected function: never; nested in a rejected one: yes.
      {"function Foo() { const Bar = () => <i/>; return <div/>; }", CompilationMode::Infer,
       {"Component:function Foo() { const Ba"}},
      {"function f() { const Bar = () => <i/>; }", CompilationMode::Infer,
       {"Component:() => <i/>"}},
      {"export default function () { return <div/>; }", CompilationMode::Infer, {}},
      {"export default function () { 'use memo'; return 1; }", CompilationMode::Infer,
       {"Other:function () { 'use memo'; "}},
      {"function f() {} { function g() {} }", CompilationMode::All, {"Other:function f() {}"}},
      {"while ((() => 1)()) {}", CompilationMode::All, {}},
      {"function Foo() { return <div/>; }", CompilationMode::Annotation, {}},
      {"function f() { 'use memo'; }", CompilationMode::Syntax, {"Other:function f() { 'use memo';"}},
  };
  for (const FinderCase& c : cases) {
    Parsed p(c.source);
    PluginOptions options;
    options.compilation_mode = c.mode;
    const std::vector<std::string> actual = candidate_names(p, options);
    ASSERT_EQ(actual.size(), c.expected.size()) << c.source;
    for (size_t i = 0; i < actual.size(); ++i) {
      EXPECT_EQ(actual[i].rfind(c.expected[i], 0), 0u) << actual[i] << " vs " << c.expected[i];
    }
  }
}

std::vector<FunctionDirective> directives_of(Parsed& p) {
  auto candidates = find_functions_to_compile(p.program(), PluginOptions{});
  EXPECT_EQ(candidates.size(), 1u);
  return candidates.empty() ? std::vector<FunctionDirective>{} : candidates[0].directives;
}

TEST(DirectivesTest, DynamicGating) {
  PluginOptions options;
  options.dynamic_gating = DynamicGatingOptions{"flags"};
  {
    Parsed p("function f() { 'use memo if(a)'; 'use memo if(b)'; }");
    PluginOptions all = options;
    all.compilation_mode = CompilationMode::All;
    auto candidates = find_functions_to_compile(p.program(), all);
    ASSERT_EQ(candidates.size(), 1u);
    auto result = find_dynamic_gating_directive(candidates[0].directives, options);
    auto* errors = std::get_if<std::vector<NuvDiagnostic>>(&result);
    ASSERT_NE(errors, nullptr);
    ASSERT_EQ(errors->size(), 1u);
    EXPECT_EQ((*errors)[0].message(), "Multiple dynamic gating directives found");
  }
  // The condition is imported under its own name, so `eval` and `arguments`,
  // which strict code cannot declare, are refused with the reserved words.
  for (const std::string_view condition : {"class", "yield", "eval", "arguments", "a.b", ""}) {
    Parsed p("function f() { 'use memo if(" + std::string(condition) + ")'; }");
    PluginOptions all = options;
    all.compilation_mode = CompilationMode::All;
    auto candidates = find_functions_to_compile(p.program(), all);
    ASSERT_EQ(candidates.size(), 1u);
    auto result = find_opt_in_directive(candidates[0].directives, options);
    auto* errors = std::get_if<std::vector<NuvDiagnostic>>(&result);
    ASSERT_NE(errors, nullptr) << condition;
    ASSERT_EQ(errors->size(), 1u);
    EXPECT_EQ((*errors)[0].message(),
              "Dynamic gating directive is not a valid JavaScript identifier");
    EXPECT_EQ((*errors)[0].help(), "Found '" + std::string(condition) + "'");
  }
  {
    Parsed p("function Foo() { 'use memo if(isOn)'; return <div/>; }");
    auto result = find_opt_in_directive(directives_of(p), options);
    auto* found = std::get_if<OptInDirective>(&result);
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(found->gating.has_value());
    EXPECT_EQ(found->gating->identifier, "isOn");
    EXPECT_EQ(found->gating->source, "flags");
  }
  {
    // A closing parenthesis inside is skipped without a diagnostic.
    Parsed p("function Foo() { 'use memo if(a))'; return <div/>; }");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        find_opt_in_directive(directives_of(p), options)));
  }
}

// A long && chain nests its values as deep as the chain; every pass over
// them runs on the smallest stack a host gives a worker thread, and the
// component compiles.
TEST(CompileProgramTest, ALongAndChainCompilesOnTheSmallestStack) {
  std::string source = "function C(props) { const v = props.x";
  for (int i = 0; i < 3000; ++i) source += " && props.y" + std::to_string(i);
  source += "; return <div>{v}</div>; }";
  Parsed p(source);
  bool compiled = false;
  auto body = [&] {
    compiled = compile_program(p.program(), p.semantic(), *p.arena, {}).compiled != nullptr;
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t(1) << 20);
  pthread_t thread;
  auto start = [](void* arg) -> void* {
    (*static_cast<decltype(body)*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, start, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(compiled);
}

// The suppression messages of compiling every candidate of `source`.
std::vector<std::string> compile_messages(const std::string& source, PluginOptions options = {}) {
  Parsed p(source);
  CompileProgramResult result = compile_program(p.program(), p.semantic(), *p.arena, options);
  std::vector<std::string> out;
  for (const NuvDiagnostic& d : result.diagnostics) {
    if (has_category(d, ErrorCategory::Suppression)) out.emplace_back(d.message());
  }
  // A suppressed function stays as written; the others compile.
  EXPECT_EQ(result.compiled != nullptr, out.empty()) << source;
  return out;
}

TEST(SuppressionTest, CommentsThatLeaveFunctionsUncompiled) {
  const std::string kSuppressed = "Vavuv rule suppression prevents optimization";
  struct Case {
    const char* source;
    size_t count;
  };
  const Case cases[] = {
      {"function Foo() {\n// eslint-disable-next-line vavuv-hooks/exhaustive-deps\nreturn <div/>; }", 1},
      {"// eslint-disable-next-line vavuv-hooks/exhaustive-deps\nfunction Foo() { return <div/>; }", 0},
      {"function Foo() {\n// tarvex-disable-next-line vavuv-hooks/exhaustive-deps because\nreturn <div/>; }", 1},
      {"function Foo() {\n// eslint-disable-next-line other, vavuv-hooks/exhaustive-deps\nreturn <div/>; }", 0},
      {"/* eslint-disable vavuv-hooks/rules-of-hooks */\nfunction Foo() { return <div/>; }\n"
       "/* eslint-enable vavuv-hooks/rules-of-hooks */\nfunction Bar() { return <i/>; }", 2},
      {"function Foo() {\n// $FlowFixMe[vavuv-rule]\nreturn <div/>; }", 1},
      {"function Foo() {\n// $FlowFixMeMissingType[vavuv-rule]\nreturn <div/>; }", 1},
      {"function Foo() {\n// $FlowIssue[vavuv-rule]\nreturn <div/>; }", 1},
      {"function Foo() {\n// $FlowFixMe [vavuv-rule]\nreturn <div/>; }", 0},
      // The form must open the comment, after any white space; "$Flow" may
      // stand anywhere in it.
      {"function Foo() {\n/* \u00a0 eslint-disable-next-line vavuv-hooks/exhaustive-deps */\n"
       "return <div/>; }", 1},
      {"function Foo() {\n// see eslint-disable-next-line vavuv-hooks/exhaustive-deps\n"
       "return <div/>; }", 0},
      {"function Foo() {\n/** A note.\n * $FlowFixMe[vavuv-rule] */\nreturn <div/>; }", 1},
  };
  for (const Case& c : cases) {
    const auto messages = compile_messages(c.source);
    EXPECT_EQ(messages.size(), c.count) << c.source;
    for (const std::string& m : messages) EXPECT_EQ(m, kSuppressed);
  }
  PluginOptions none;
  none.eslint_suppression_rules = std::vector<std::string>{};
  EXPECT_TRUE(compile_messages("function Foo() {\n// eslint-disable-next-line "
                               "vavuv-hooks/exhaustive-deps\nreturn <div/>; }",
                               none)
                  .empty());
  // Under all_errors one suppression fails the whole run.
  Parsed p("function Foo() {\n// eslint-disable-next-line vavuv-hooks/exhaustive-deps\nreturn <div/>; }");
  PluginOptions strict;
  strict.panic_threshold = PanicThreshold::AllErrors;
  EXPECT_TRUE(compile_program(p.program(), p.semantic(), *p.arena, strict).fatal);
}

TEST(SuppressionTest, CommentText) {
  Parsed p("/*  \u00a0 eslint-disable x \u3000*/ // line ");
  ASSERT_EQ(p.program().comments.size(), 2u);
  EXPECT_EQ(comment_text(p.program().comments[0], p.source), "eslint-disable x");
  EXPECT_EQ(comment_text(p.program().comments[1], p.source), "line");
}

// The context a run over `source` sets up, before any function compiles.
ProgramContext context_for(Parsed& p, PluginOptions options = {}) {
  ProgramContext context = ProgramContext::new_(*p.arena, p.source, std::move(options), {}, false);
  collect_symbol_names(context, p.semantic().scoping);
  collect_unresolved_names(context, p.semantic().scoping);
  reserve_memo_cache_name(context);
  return context;
}

TEST(ProgramContextTest, GeneratedNamesAvoidBindingsAndGlobals) {
  {
    Parsed p("let _c; f(_c2);");
    EXPECT_EQ(context_for(p).memo_cache_name->as_str(), "_c3");
  }
  {
    Parsed p("let _c;");
    EXPECT_EQ(context_for(p).memo_cache_name->as_str(), "_c2");
  }
  {
    // A global read only: still avoided, so the import never captures it.
    Parsed p("isOn();");
    ProgramContext context = context_for(p);
    EXPECT_EQ(context.add_import_specifier("flags", "isOn").local.as_str(), "_isOn");
    EXPECT_EQ(context.add_import_specifier("flags", "isOn").local.as_str(), "_isOn");
    EXPECT_EQ(context.imports["flags"].size(), 1u);
    EXPECT_EQ(context.add_import_specifier("other", "isOn").local.as_str(), "_isOn2");
  }
  {
    Parsed p("let useFlag; let _flag;");
    ProgramContext context = context_for(p);
    EXPECT_EQ(context.add_import_specifier("flags", "useFlag").local.as_str(), "useFlag_0");
    EXPECT_EQ(context.add_import_specifier("flags", "_flag").local.as_str(), "_flag2");
  }
}

TEST(CompileProgramTest, QuickTestForCompilableCode) {
  const std::pair<const char*, bool> cases[] = {
      {"function f() { return 1; } const g = () => <div/>;", false},
      {"const Foo = () => <div/>;", true},
      {"const Foo = (() => <div/>);", true},
      {"function useX() { useState(); }", true},
      {"memo(x);", true},
      {"Vavuv.forwardRef(x);", true},
      {"Vavuv.other(x); memo;", false},
      {"import { memo } from 'vavuv'; memo(x);", true},
      {"export default function () { 'use memo'; }", true},
  };
  for (const auto& [source, expected] : cases) {
    Parsed p(source);
    EXPECT_EQ(program_has_compilable_code(p.semantic(), PluginOptions{}), expected) << source;
  }
  Parsed plain("let a = 1;");
  PluginOptions all;
  all.compilation_mode = CompilationMode::All;
  EXPECT_TRUE(program_has_compilable_code(plain.semantic(), all));
}

TEST(CompileProgramTest, EntryChecks) {
  {
    // Already compiled: nothing is looked at, whatever the file holds.
    Parsed p("import { c as x } from 'vavuv/compiler-runtime';\n"
             "function Foo() {\n// eslint-disable-next-line vavuv-hooks/exhaustive-deps\nreturn <div/>; }");
    EXPECT_TRUE(compile_program(p.program(), p.semantic(), *p.arena, {}).diagnostics.empty());
  }
  {
    Parsed p("import type { c } from 'vavuv/compiler-runtime';\n"
             "function Foo() {\n// eslint-disable-next-line vavuv-hooks/exhaustive-deps\nreturn <div/>; }",
             ModuleKind::Module, Language::TypeScript);
    EXPECT_EQ(compile_program(p.program(), p.semantic(), *p.arena, {}).diagnostics.size(), 1u);
  }
  for (const char* head : {"import { type c } from 'vavuv/compiler-runtime';\n",
                           "import { c } from 'vavuv-compiler-runtime';\n",
                           "import c from 'vavuv/compiler-runtime';\n"}) {
    Parsed p(std::string(head) +
                 "function Foo() {\n// eslint-disable-next-line vavuv-hooks/exhaustive-deps\n"
                 "return <div/>; }",
             ModuleKind::Module, Language::TypeScript);
    EXPECT_EQ(compile_program(p.program(), p.semantic(), *p.arena, {}).diagnostics.size(), 1u)
        << head;
  }
  EXPECT_EQ(runtime_module_name(CompilerTarget{CompilerTarget::Kind::Version, "17"}),
            "vavuv-compiler-runtime");
  EXPECT_EQ(runtime_module_name(CompilerTarget{}), "vavuv/compiler-runtime");
  EXPECT_EQ(runtime_module_name(CompilerTarget{CompilerTarget::Kind::MetaInternal, "vavuv"}),
            "vavuv");
  PluginOptions lint;
  lint.no_emit = true;
  EXPECT_EQ(effective_output_mode(lint), OutputMode::Lint);
  lint.output_mode = OutputMode::Client;
  EXPECT_EQ(effective_output_mode(lint), OutputMode::Lint);
  lint.output_mode = OutputMode::Ssr;
  EXPECT_EQ(effective_output_mode(lint), OutputMode::Ssr);
}

// An arrow whose lowering the pipeline can already run through.
PluginOptions compile_all() {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  return options;
}

TEST(CompileFunctionTest, InternalErrorInAPassBecomesAnInvariantOfThatFunction) {
  Parsed p("const Foo = (a) => a + 1;");
  ProgramContext context = context_for(p, compile_all());
  auto candidates = find_functions_to_compile(p.program(), context.options);
  ASSERT_EQ(candidates.size(), 1u);
  PipelineProbe probe;
  probe.fault_row = "infer_types";
  probe.fault_text = "injected fault";
  CompileFunctionOutcome outcome = compile_function(
      candidates[0], p.semantic(), OutputMode::Client, context.options.environment, context, &probe);
  EXPECT_EQ(outcome.kind, CompileFunctionOutcome::Kind::NotCompiled);
  ASSERT_EQ(context.diagnostics.size(), 1u);
  EXPECT_EQ(context.diagnostics[0].message(), "injected fault");
  EXPECT_TRUE(has_category(context.diagnostics[0], ErrorCategory::Invariant));

  context.options.panic_threshold = PanicThreshold::CriticalErrors;
  outcome = compile_function(candidates[0], p.semantic(), OutputMode::Client,
                             context.options.environment, context, &probe);
  EXPECT_EQ(outcome.kind, CompileFunctionOutcome::Kind::Fatal);
  EXPECT_EQ(outcome.fatal_diagnostics.size(), 2u);
}

// The scope table's storage is kept per thread from one function to the
// next: whether the function before compiled or failed after making its
// scopes, the next one starts with an empty table and numbers its own
// scopes from 0.
TEST(CompileFunctionTest, TheKeptTablesStartEmptyAfterAnyEarlierFunction) {
  Parsed p("function Foo(props) { const x = [props.a]; const y = {b: props.b}; "
           "return <div>{x}{y}</div>; }");
  ProgramContext context = context_for(p, compile_all());
  auto candidates = find_functions_to_compile(p.program(), context.options);
  ASSERT_EQ(candidates.size(), 1u);
  auto scope_ids_at = [&](std::string_view row) {
    std::vector<uint32_t> ids;
    PipelineProbe probe;
    probe.stop_after = row;
    probe.observe = [&](const HIRFunction&, const Environment& env) {
      for (const ReactiveScope& scope : env.tables.scopes.raw()) ids.push_back(uint32_t(scope.id.index()));
    };
    compile_function(candidates[0], p.semantic(), OutputMode::Client,
                     context.options.environment, context, &probe);
    return ids;
  };
  // The identifier and type tables as lowering leaves them.
  auto table_sizes_after_lowering = [&] {
    std::pair<size_t, size_t> sizes;
    PipelineProbe probe;
    probe.stop_after = "build_hir";
    probe.observe = [&](const HIRFunction&, const Environment& env) {
      sizes = {env.tables.identifiers.raw().size(), env.tables.types.raw().size()};
    };
    compile_function(candidates[0], p.semantic(), OutputMode::Client,
                     context.options.environment, context, &probe);
    return sizes;
  };
  const std::pair<size_t, size_t> lowered = table_sizes_after_lowering();
  ASSERT_GT(lowered.first, 0u);
  const std::vector<uint32_t> reference = scope_ids_at("infer_reactive_scope_variables");
  ASSERT_GE(reference.size(), 2u);
  for (size_t i = 0; i < reference.size(); ++i) EXPECT_EQ(reference[i], i);
  const char* earlier_ends[] = {"", "codegen_reactive_function"};  // whole run, fault
  for (const char* fault_row : earlier_ends) {
    PipelineProbe earlier;
    earlier.fault_row = fault_row;
    earlier.fault_text = "injected fault";
    compile_function(candidates[0], p.semantic(), OutputMode::Client,
                     context.options.environment, context, &earlier);
    EXPECT_EQ(scope_ids_at("build_hir"), std::vector<uint32_t>{}) << fault_row;
    EXPECT_EQ(scope_ids_at("infer_reactive_scope_variables"), reference) << fault_row;
    compile_function(candidates[0], p.semantic(), OutputMode::Client,
                     context.options.environment, context, &earlier);
    EXPECT_EQ(table_sizes_after_lowering(), lowered) << fault_row;
  }
}

TEST(CompileFunctionTest, RunsTheWholeTable) {
  EXPECT_EQ(pipeline_row_names().size(), 72u);
  EXPECT_EQ(pipeline_row_names().front(), "build_hir");
  EXPECT_EQ(pipeline_row_names().back(), "codegen_reactive_function");
  Parsed p("const Foo = (a) => a + 1;");
  ProgramContext context = context_for(p, compile_all());
  auto candidates = find_functions_to_compile(p.program(), context.options);
  ASSERT_EQ(candidates.size(), 1u);
  bool seen = false;
  PipelineProbe probe;
  probe.stop_after = "codegen_reactive_function";
  probe.observe = [&](const HIRFunction& fn, const Environment&) {
    seen = true;
    EXPECT_EQ(fn.params.len(), 1u);
  };
  compile_function(candidates[0], p.semantic(), OutputMode::Client, context.options.environment,
                   context, &probe);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(context.diagnostics.empty());
}

// The output of compiling `source`, on a thread of its own that first
// compiled each of `before`: the thread keeps its tables from one function
// to the next.
std::string compiled_after(const std::vector<std::string>& before, const std::string& source) {
  std::string out;
  std::thread thread([&] {
    for (const std::string& text : before) {
      Parsed earlier(text);
      EXPECT_NE(compile_program(earlier.program(), earlier.semantic(), *earlier.arena, {}).compiled,
                nullptr);
    }
    Parsed p(source);
    CompileProgramResult result = compile_program(p.program(), p.semantic(), *p.arena, {});
    if (result.compiled == nullptr) return;
    apply_compiled_functions(std::move(result.compiled), p.program());
    out = p.print();
  });
  thread.join();
  return out;
}

TEST(CompileFunctionTest, NothingOfAnEarlierFunctionReachesTheNext) {
  // Many scopes, some nested in constructs, before functions with fewer.
  const std::string many =
      "function A({ a, b, c }) {\n  const x = [a];\n  const y = { b };\n"
      "  let z;\n  if (c) { z = [x, y]; } else { z = [y]; }\n"
      "  return <div x={x} y={y}>{z}{a.map((v) => <i>{v}</i>)}</div>;\n}\n";
  const std::string one_scope = "function B({ p }) {\n  const q = [p];\n  return <b>{q}</b>;\n}\n";
  const std::string no_scope = "function C() {\n  return <u />;\n}\n";
  for (const std::string& source : {one_scope, no_scope, many}) {
    const std::string alone = compiled_after({}, source);
    ASSERT_FALSE(alone.empty()) << source;
    EXPECT_EQ(compiled_after({many}, source), alone) << source;
    EXPECT_EQ(compiled_after({many, one_scope, no_scope}, source), alone) << source;
  }
}

// A function that reads a ref during render fails: one with a callback
// that captures nothing (an outlining candidate), one whose callback
// captures, and one that also has a local named with "_".
const std::string kFailsOutlining =
    "function A() {\n  const r = useRef(null);\n"
    "  return <div onClick={() => console.log(1)}>{r.current}</div>;\n}\n";
const std::string kFailsCapturing =
    "function A(props) {\n  const r = useRef(null);\n"
    "  return <div onClick={() => console.log(props.a)}>{r.current}</div>;\n}\n";
const std::string kFailsUnderscore =
    "function A(props) {\n  const r = useRef(null);\n  const _a = props.a;\n"
    "  return <div onClick={() => console.log(_a)}>{r.current}</div>;\n}\n";

// The printed program after compiling `source` with the caller dropping the
// failed functions' diagnostics or not, with the time of every row.
std::string compiled_with(const std::string& source, bool dropped, std::vector<uint64_t>& times) {
  PipelineAids aids;
  aids.row_nanoseconds = &times;
  set_pipeline_aids(std::move(aids));
  Parsed p("import { useRef } from 'vavuv';\n" + source);
  PluginOptions options;
  options.diagnostics_dropped = dropped;
  CompileProgramResult result = compile_program(p.program(), p.semantic(), *p.arena, options);
  set_pipeline_aids({});
  EXPECT_FALSE(result.fatal);
  if (result.compiled != nullptr) apply_compiled_functions(std::move(result.compiled), p.program());
  return p.print();
}

TEST(CompileProgramTest, AFailedFunctionLeavesOnlyRowsNoLaterNameDependsOn) {
  const auto rows = pipeline_row_names();
  auto time_of = [&](const std::vector<uint64_t>& times, std::string_view row) {
    const size_t index = size_t(std::find(rows.begin(), rows.end(), row) - rows.begin());
    return index < times.size() ? times[index] : uint64_t(0);
  };
  struct Case {
    const std::string* failing;
    std::string_view last_run;  // the last row a dropped run still runs
  };
  const Case cases[] = {
      {&kFailsCapturing, "validate_no_ref_access_in_render"},
      // Its callback may still be outlined under a name a later function
      // would otherwise take.
      {&kFailsOutlining, "outline_functions"},
      // Renaming may number `_a` into a name an outlined function could ask for.
      {&kFailsUnderscore, "rename_variables"},
  };
  for (const Case& c : cases) {
    std::vector<uint64_t> full;
    std::vector<uint64_t> dropped;
    EXPECT_EQ(compiled_with(*c.failing, true, dropped), compiled_with(*c.failing, false, full));
    EXPECT_GT(time_of(full, "codegen_reactive_function"), 0u) << c.last_run;
    EXPECT_EQ(time_of(dropped, "codegen_reactive_function"), 0u) << c.last_run;
    EXPECT_GT(time_of(dropped, c.last_run), 0u) << c.last_run;
    const size_t last = size_t(std::find(rows.begin(), rows.end(), c.last_run) - rows.begin());
    for (size_t i = last + 1; i < rows.size() && i < dropped.size(); ++i) {
      EXPECT_EQ(dropped[i], 0u) << c.last_run << " then " << rows[i];
    }
  }
  // The names the failed function reserves reach the function after it
  // either way: its callback took "_temp".
  const std::string later =
      "function B() {\n  return <div onClick={() => console.log(2)} />;\n}\n";
  for (const std::string* failing : {&kFailsOutlining, &kFailsCapturing}) {
    std::vector<uint64_t> times;
    const std::string out = compiled_with(*failing + later, true, times);
    EXPECT_EQ(out, compiled_with(*failing + later, false, times));
    EXPECT_EQ(out.find("function _temp2()") != std::string::npos, failing == &kFailsOutlining)
        << out;
  }
}

TEST(PipelineOrderTest, RefusesAMisorderedTable) {
  const auto rows = pipeline_row_names();
  EXPECT_EQ(pipeline_order_violation(rows), std::nullopt);
  struct Case {
    std::string_view moved;  // taken out of its place
    std::string_view to;     // and put back right after this row ("" to drop it)
    std::string_view fault;
  };
  const Case cases[] = {
      {"enter_ssa", "infer_types", "eliminate_redundant_phi runs before enter_ssa"},
      {"build_reactive_function", "prune_unused_labels",
       "assert_well_formed_break_targets runs before build_reactive_function"},
      {"rename_variables", "codegen_reactive_function",
       "prune_hoisted_contexts runs before rename_variables"},
      {"infer_reactive_places", "",
       "the order rule infer_mutation_aliasing_ranges before infer_reactive_places names no "
       "row of the table"},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> table(rows.begin(), rows.end());
    table.erase(std::find(table.begin(), table.end(), c.moved));
    if (!c.to.empty()) table.insert(std::find(table.begin(), table.end(), c.to) + 1, c.moved);
    EXPECT_EQ(pipeline_order_violation(table), std::optional<std::string>(c.fault)) << c.moved;
  }
}

TEST(PipelineAidsTest, DumpTimesAndChecksRows) {
  Parsed p("function Foo(props) { let x = 0; if (props.a) { x = 1; } return <div>{x}</div>; }");
  ProgramContext context = context_for(p, compile_all());
  auto candidates = find_functions_to_compile(p.program(), context.options);
  ASSERT_EQ(candidates.size(), 1u);
  const auto rows = pipeline_row_names();
  auto row_index = [&](std::string_view name) {
    return size_t(std::find(rows.begin(), rows.end(), name) - rows.begin());
  };
  for (std::string_view row : {"enter_ssa", "build_reactive_function"}) {
    std::vector<std::string> dumps;
    std::vector<uint64_t> times;
    std::vector<std::string> failures;
    PipelineProbe probe;
    probe.aids.dump_after = row;
    probe.aids.dump = [&](std::string_view at, std::string_view text) {
      EXPECT_EQ(at, row);
      dumps.emplace_back(text);
    };
    probe.aids.row_nanoseconds = &times;
    probe.aids.verify_each = true;
    probe.aids.verify_failed = [&](std::string_view at, const NuvDiagnostic& d) {
      failures.push_back(std::string(at) + ": " + std::string(d.message()));
    };
    CompileFunctionOutcome outcome = compile_function(
        candidates[0], p.semantic(), OutputMode::Client, context.options.environment, context,
        &probe);
    EXPECT_EQ(outcome.kind, CompileFunctionOutcome::Kind::Compiled);
    EXPECT_TRUE(failures.empty()) << failures.front();
    // The row is named twice in the table when it runs twice; these run once.
    ASSERT_EQ(dumps.size(), 1u);
    if (row == "enter_ssa") {
      EXPECT_NE(dumps[0].find("function Foo("), std::string::npos) << dumps[0];
      EXPECT_NE(dumps[0].find("phi("), std::string::npos) << dumps[0];
    } else {
      EXPECT_NE(dumps[0].find("Return "), std::string::npos) << dumps[0];
      EXPECT_EQ(dumps[0].find("phi("), std::string::npos) << dumps[0];
    }
    ASSERT_EQ(times.size(), rows.size());
    // Rows that do not run in client mode take no time; the run as a whole does.
    EXPECT_EQ(times[row_index("optimize_for_ssr")], 0u);
    EXPECT_GT(std::accumulate(times.begin(), times.end(), uint64_t(0)), 0u);
  }
}

// --- The final checks of the generated code.

// Moves the statements of every scope out of it, as if no scope memoized
// them.
void unwrap_scopes(ReactiveBlock& block, Allocator& arena) {
  ReactiveBlock out = ReactiveBlock::new_in(arena);
  for (ReactiveStatement& statement : block) {
    if (ReactiveScopeBlock* scope = statement.scope()) {
      unwrap_scopes(scope->instructions, arena);
      for (ReactiveStatement& inner : scope->instructions) out.push(inner);
    } else {
      out.push(statement);
    }
  }
  block = out;
}

// Drops the top-level instructions that compute a conditional.
void drop_ternaries(ReactiveBlock& block, Allocator& arena) {
  ReactiveBlock out = ReactiveBlock::new_in(arena);
  for (ReactiveStatement& statement : block) {
    const ReactiveInstruction* instruction = statement.instruction();
    if (instruction == nullptr || !std::holds_alternative<TernaryValue>(instruction->value.data)) {
      out.push(statement);
    }
  }
  block = out;
}

// A function whose tree or code a test broke on purpose is left as written
// with the failing check's own internal error, never silently; unbroken,
// the same function compiles.
TEST(CompileFunctionTest, EachFinalCheckThatFailsReportsItself) {
  using Break = std::function<void(ReactiveFunction&, Environment&, CodegenFunction&)>;
  struct Case {
    const char* what;
    const char* source;
    bool compiles_unbroken;
    Break broken;
    const char* message;
  };
  const Case cases[] = {
      {"scopes without a reactive input", "function A({ a }) { return <b>{a}</b>; }", true,
       [](ReactiveFunction& fn, Environment&, CodegenFunction&) {
         for (Param& param : fn.params) std::get<Place>(param).reactive = false;
       },
       "Generated code memoizes values although no input of the function is reactive"},
      // Whether this one compiles unbroken depends on how the check judges
      // a kept memo; with no scope at all it must fire either way.
      {"a hand-written memo without a scope",
       "import { useCallback } from 'vavuv';\n"
       "function A({ q }) { const f = useCallback((w) => w + q, [q]); return <p onClick={f}>x</p>; }",
       false,
       [](ReactiveFunction& fn, Environment& env, CodegenFunction&) {
         unwrap_scopes(fn.body, *env.arena);
       },
       "Generated code no longer memoizes a value the source memoized by hand"},
      {"a read of a temporary nothing writes",
       "function A({ u }) { const t = u ? 'a' : 'b'; return <b>{t}</b>; }", true,
       [](ReactiveFunction& fn, Environment& env, CodegenFunction&) {
         drop_ternaries(fn.body, *env.arena);
       },
       "Generated code reads a temporary that nothing writes"},
      {"a read of a parameter the code no longer binds", "function A({ a }) { return <b>{a}</b>; }",
       true,
       [](ReactiveFunction&, Environment& env, CodegenFunction& code) {
         auto* params = env.arena->alloc<ast::FormalParameters>(*code.params);
         params->items = ArenaVec<ast::FormalParameter>::new_in(*env.arena);
         code.params = params;
       },
       "Generated code reads `t0`, a name nothing binds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Parsed p(c.source);
    ProgramContext context = context_for(p);
    auto candidates = find_functions_to_compile(p.program(), context.options);
    ASSERT_EQ(candidates.size(), 1u);
    if (c.compiles_unbroken) {
      CompileFunctionOutcome outcome = compile_function(
          candidates[0], p.semantic(), OutputMode::Client, context.options.environment, context);
      EXPECT_EQ(outcome.kind, CompileFunctionOutcome::Kind::Compiled);
      EXPECT_TRUE(context.diagnostics.empty());
      context.diagnostics.clear();
    }
    PipelineProbe probe;
    probe.break_output = c.broken;
    CompileFunctionOutcome outcome = compile_function(
        candidates[0], p.semantic(), OutputMode::Client, context.options.environment, context,
        &probe);
    EXPECT_EQ(outcome.kind, CompileFunctionOutcome::Kind::NotCompiled);
    ASSERT_EQ(context.diagnostics.size(), 1u);
    EXPECT_EQ(context.diagnostics[0].message(), c.message);
    EXPECT_TRUE(has_category(context.diagnostics[0], ErrorCategory::Invariant));

    // An internal error: fatal under the critical threshold.
    context.options.panic_threshold = PanicThreshold::CriticalErrors;
    outcome = compile_function(candidates[0], p.semantic(), OutputMode::Client,
                               context.options.environment, context, &probe);
    EXPECT_EQ(outcome.kind, CompileFunctionOutcome::Kind::Fatal);
  }
}

// --- Rewriting with hand-made compiled code.

// Compiled code made by hand: the name, parameters and body of the first
// function of `replacement`.
CodegenFunction code_from(Parsed& replacement, uint32_t slots) {
  ast::Function* fn = replacement.program().body[0].as_function_declaration();
  CodegenFunction code;
  code.params = fn->params;
  code.body = fn->body;
  code.id = fn->id;
  code.cache_slot_count = slots;
  return code;
}

std::string rewrite(const std::string& source, const std::string& compiled, uint32_t slots,
                    std::optional<ExternalFunction> gating = {},
                    PluginOptions options = {}, ModuleKind kind = ModuleKind::Module,
                    Language language = Language::JavaScript,
                    const std::vector<std::string>& outlined = {}) {
  Parsed p(source, kind, language);
  Parsed r(compiled, ModuleKind::Module, language);
  std::vector<std::unique_ptr<Parsed>> outlined_sources;
  auto program = std::make_unique<CompiledProgram>(
      CompiledProgram{{}, context_for(p, std::move(options))});
  auto candidates = find_functions_to_compile(p.program(), PluginOptions{});
  EXPECT_EQ(candidates.size(), 1u) << source;
  if (candidates.empty()) return "";
  CodegenFunction code = code_from(r, slots);
  for (const std::string& text : outlined) {
    outlined_sources.push_back(std::make_unique<Parsed>(text));
    code.outlined.push_back(OutlinedFunction{code_from(*outlined_sources.back(), 0), std::nullopt});
  }
  program->functions.push_back(CompiledFunction{std::move(code), std::move(gating),
                                                candidates[0].scope,
                                                candidates[0].original_kind});
  apply_compiled_functions(std::move(program), p.program());
  return p.print();
}

// The generated code may read a name it does not bind only where the source
// reads it unbound too (a global or a module binding), or where it is one
// the program provides or a builtin. The first name in read order that
// breaks this is the one reported. Many names read at once fill the
// check's table of names past half its first size, so the table grows
// while it is filled and the names are judged in the grown table.
TEST(OutputCheckTest, GeneratedCodeReadsOnlyNamesTheSourceLeavesUnbound) {
  std::string many_reads, many_uses;
  for (int i = 0; i < 150; ++i) {
    std::string name(1, 'n');
    name += std::to_string(i);
    many_reads.append(name).append(", ");
    many_uses.append(i == 149 ? "let " : "").append(name).append(";");
  }
  const struct {
    const char* what;
    std::string source;
    std::string generated;
    std::optional<std::string_view> unbound;
  } cases[] = {
      {"read unbound in both", "function A() { return g; }", "function A() { return g(h); }", "h"},
      {"global read by both", "function A() { return g(h); }", "function A() { return [h, g]; }",
       std::nullopt},
      {"bound by the source, not the code", "function A(g) { return g; }",
       "function A() { return g; }", "g"},
      {"bound by the code", "function A() { return 1; }",
       "function A() { const x = 1; function f(y) { return y; } return f(x); }", std::nullopt},
      {"builtins and provided", "function A() { return 1; }",
       "function A() { const $ = _c(1); return [undefined, Infinity, Symbol, $]; }", std::nullopt},
      {"read only in a type", "function A(v) { return v; }", "function A(v) { return v as T; }",
       std::nullopt},
      {"first offender in read order", "function A() { return [a, c]; let b; }",
       "function A() { return [a, b, c, d]; }", "b"},
      {"many names", "function A() {" + many_uses + "}",
       "function A() { return [" + many_reads + "]; }", "n149"},
      {"many names, all read", "function A() {" + many_uses + " n149; }",
       "function A() { let n149; return [" + many_reads + "]; }", std::nullopt},
  };
  const std::string_view provided[] = {"_c"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Parsed source(c.source, ModuleKind::Module, Language::TypeScript);
    Parsed generated(c.generated, ModuleKind::Module, Language::TypeScript);
    FunctionNode node{source.program().body[0].as_function_declaration(), nullptr};
    ASSERT_NE(node.function, nullptr);
    const CodegenFunction code = code_from(generated, 0);
    EXPECT_EQ(unbound_generated_name(node, code, provided), c.unbound);
  }
}

// The check keeps its table of names from one function to the next: what
// one function binds or reads must not count for the next. Each pair of
// rounds binds or reads a name first and then reads it unbound where the
// source neither reads nor binds it.
TEST(OutputCheckTest, NamesOfOneFunctionDoNotCountForTheNext) {
  const struct {
    const char* source;
    const char* generated;
    std::optional<std::string_view> unbound;
  } rounds[] = {
      {"function A() { return 1; }", "function A() { const x = 1; return x; }", std::nullopt},
      {"function A() { return 1; }", "function A() { return x; }", "x"},
      {"function A() { return y; }", "function A() { return y; }", std::nullopt},
      {"function A() { return 1; }", "function A() { return [y, 1]; }", "y"},
      {"function A() { return 1; }", "function A(z) { return z; }", std::nullopt},
      {"function A() { return 1; }", "function A() { return z; }", "z"},
  };
  const std::string_view provided[] = {"_c"};
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& r : rounds) {
      SCOPED_TRACE(r.generated);
      Parsed source(r.source);
      Parsed generated(r.generated);
      FunctionNode node{source.program().body[0].as_function_declaration(), nullptr};
      ASSERT_NE(node.function, nullptr);
      EXPECT_EQ(unbound_generated_name(node, code_from(generated, 0), provided), r.unbound);
    }
  }
}

TEST(ApplyTest, ReplacesAndImportsTheMemoCache) {
  const std::string module =
      rewrite("function Foo() { return <div/>; }", "function Foo() { const $ = _c(1); return 1; }", 1);
  EXPECT_EQ(module.find("import { c as _c } from \"vavuv/compiler-runtime\";"), 0u) << module;
  EXPECT_NE(module.find("const $ = _c(1)"), std::string::npos) << module;

  const std::string script = rewrite("function Foo() { return <div/>; }",
                                     "function Foo() { return 1; }", 1, {}, {}, ModuleKind::Script);
  EXPECT_EQ(script.find("const { c: _c } = require(\"vavuv/compiler-runtime\");"), 0u) << script;

  PluginOptions old;
  old.target = CompilerTarget{CompilerTarget::Kind::Version, "17"};
  const std::string seventeen =
      rewrite("function Foo() { return <div/>; }", "function Foo() { return 1; }", 1, {}, old);
  EXPECT_NE(seventeen.find("from \"vavuv-compiler-runtime\""), std::string::npos) << seventeen;

  // No cache slot, no import.
  const std::string plain =
      rewrite("function Foo() { return <div/>; }", "function Foo() { return 2; }", 0);
  EXPECT_EQ(plain.find("import"), std::string::npos) << plain;
}

// More compiled functions than sit inline, handed over out of source
// order, with an earlier entry for one function that a later one replaces:
// each function gets its own code, the last given for it.
TEST(ApplyTest, ReplacesEveryFunctionByItsScope) {
  constexpr int kFunctions = 12;
  std::string source;
  for (int i = 0; i < kFunctions; ++i) {
    source += "function Foo" + std::to_string(i) + "() { return <div/>; }\n";
  }
  Parsed p(source);
  auto program = std::make_unique<CompiledProgram>(CompiledProgram{{}, context_for(p, {})});
  auto candidates = find_functions_to_compile(p.program(), PluginOptions{});
  ASSERT_EQ(candidates.size(), size_t{kFunctions});
  std::vector<std::unique_ptr<Parsed>> compiled;
  auto add = [&](int i, int value) {
    compiled.push_back(std::make_unique<Parsed>("function Foo" + std::to_string(i) +
                                                "() { return " + std::to_string(value) + "; }"));
    program->functions.push_back(CompiledFunction{code_from(*compiled.back(), 0), std::nullopt,
                                                  candidates[i].scope,
                                                  candidates[i].original_kind});
  };
  add(3, 100);
  for (int i = kFunctions - 1; i >= 0; --i) add(i, i);
  apply_compiled_functions(std::move(program), p.program());
  const std::string out = p.print();
  EXPECT_EQ(out.find("<div"), std::string::npos) << out;
  EXPECT_EQ(out.find("100"), std::string::npos) << out;
  size_t at = 0;
  for (int i = 0; i < kFunctions; ++i) {
    const std::string expected = "return " + std::to_string(i) + ";";
    const size_t found = out.find(expected, at);
    ASSERT_NE(found, std::string::npos) << expected << "\n" << out;
    at = found;
  }
}

TEST(ApplyTest, GatesAnExportedDeclaration) {
  const std::string out = rewrite("export function Foo() { return <div/>; }",
                                  "function Foo() { return 1; }", 0,
                                  ExternalFunction{"flags", "isOn"});
  EXPECT_NE(out.find("import { isOn } from \"flags\";"), std::string::npos) << out;
  EXPECT_NE(out.find("export const Foo = isOn() ? function Foo() {"), std::string::npos) << out;
  EXPECT_NE(out.find(": function Foo() {"), std::string::npos) << out;
}

TEST(ApplyTest, KeepsCommentsOutsideTheReplacedFunction) {
  const std::string out = rewrite(
      "/*! legal */\nimport(/* chunk */ \"x\");\nfunction Foo() {\n  // inside\n  return <div/>;\n}\n",
      "function Foo() { return 1; }", 0);
  EXPECT_NE(out.find("/*! legal */"), std::string::npos) << out;
  EXPECT_NE(out.find("/* chunk */"), std::string::npos) << out;
  EXPECT_EQ(out.find("// inside"), std::string::npos) << out;
}

// With several functions rewritten, exactly the comments inside one of
// them go: those between and around them stay.
TEST(ApplyTest, PrunesOnlyTheCommentsInsideRewrittenFunctions) {
  Parsed p(
      "// a\nfunction A({ x }) {\n  // in A\n  return <b>{x}</b>;\n}\n// b\n"
      "const B = ({ y }) => {\n  /* in B */\n  return <i>{y}</i>;\n};\n// c\n"
      "function C({ z }) {\n  // in C\n  const f = () => {\n    // in C's callback\n"
      "    return z;\n  };\n  return <u onClick={f}>{z}</u>;\n}\n// d\nexport { A, B, C };\n");
  CompileProgramResult result =
      compile_program(p.program(), p.semantic(), *p.arena, PluginOptions{});
  ASSERT_NE(result.compiled, nullptr);
  ASSERT_EQ(result.compiled->functions.size(), 3u);
  apply_compiled_functions(std::move(result.compiled), p.program());
  std::vector<std::string> kept;
  for (const ast::Comment& c : p.program().comments) {
    kept.emplace_back(comment_text(c, p.source));
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"a", "b", "c", "d"}));
}

// The rewrite walks into a function only when it encloses a compiled one.
// Compiled functions inside functions that stay as written, beside
// functions that hold none, are all put in place exactly as a walk into
// every function puts them.
TEST(ApplyTest, WalksOnlyIntoFunctionsAroundCompiledOnes) {
  struct Case {
    const char* source;
    Language language;
    size_t compiled;
  };
  const Case cases[] = {
      {"function helper(list) { return list.map((x) => x + 1); }\n"
       "function make() {\n  const unused = () => 1;\n"
       "  function Inner({ a }) { return <div>{a}</div>; }\n  return Inner;\n}\n"
       "function Outer({ b }) { return <p>{b}</p>; }\n",
       Language::JavaScript, 2},
      {"export function setup(items) {\n  const other = items.filter((i) => i.on);\n"
       "  return { view: () => {\n    const View = ({ c }) => <b>{c}</b>;\n"
       "    return [View, other];\n  } };\n}\nfunction after() { return () => 2; }\n",
       Language::JavaScript, 1},
      {"const table = { go() { return () => 3; } };\n"
       "export default memo(({ d }) => {\n  const f = () => d;\n  return <s>{f()}</s>;\n});\n",
       Language::TypeScript, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const auto run = [&](bool marks) {
      Parsed p(c.source, ModuleKind::Module, c.language);
      CompileProgramResult result =
          compile_program(p.program(), p.semantic(), *p.arena, PluginOptions{});
      EXPECT_FALSE(result.fatal);
      if (result.compiled == nullptr) {
        ADD_FAILURE() << "nothing compiled";
        return std::string();
      }
      EXPECT_EQ(result.compiled->functions.size(), c.compiled);
      ScopeBits& around = result.compiled->context.scopes_around_compiled;
      EXPECT_FALSE(around.empty());
      if (!marks) around.clear();
      apply_compiled_functions(std::move(result.compiled), p.program());
      return p.print();
    };
    const std::string everywhere = run(false);
    EXPECT_NE(everywhere.find("_c("), std::string::npos) << everywhere;
    EXPECT_EQ(run(true), everywhere);
  }
}

// A parameter's decorators are walked in the scope around the function, so
// a compiled function in one is not within the function's scope; the
// rewrite still walks into that function and puts it in place. (Only a
// tree made by hand has one: the parser takes parameter decorators on
// class methods only, where the finder looks for no function.)
TEST(ApplyTest, PutsInPlaceACompiledFunctionInAParameterDecorator) {
  const auto run = [](bool marks) {
    Allocator arena;
    ast::Program& program = program_with_parameter_decorator(arena);
    semantic::SemanticBuilderReturn built =
        semantic::SemanticBuilder::new_().with_node_tables(true).build(program);
    EXPECT_TRUE(built.errors.empty());
    CompileProgramResult result =
        compile_program(program, built.semantic, arena, PluginOptions{});
    if (result.compiled == nullptr) {
      ADD_FAILURE() << "nothing compiled";
      return std::string();
    }
    EXPECT_EQ(result.compiled->functions.size(), 1u);
    if (!marks) result.compiled->context.scopes_around_compiled.clear();
    apply_compiled_functions(std::move(result.compiled), program);
    return codegen::Codegen::new_().build(program).code;
  };
  const std::string everywhere = run(false);
  // The decorator holds the compiled arrow.
  EXPECT_NE(everywhere.find("f(@memo(() => {\n\tconst $ = _c(1);"), std::string::npos)
      << everywhere;
  EXPECT_EQ(run(true), everywhere);
}

TEST(ApplyTest, ImportEmissionOrderAndExtension) {
  Parsed p("let z;\nimport { x } from 'c';\nimport 'd';\nimport { x as y } from 'c';\n"
           "import def from 'b';\n");
  ProgramContext context = context_for(p);
  for (const char* module : {"b", "c", "a", "A", "d"}) {
    context.add_import_specifier(module, "two");
    context.add_import_specifier(module, "one");
  }
  emit_imports(p.program(), context, Span(0, 0), *p.arena);
  const std::string out = p.print();
  // New declarations first, by lower-cased name, "A" before "a" by its bytes;
  // each lists its names sorted. "c" and "d" are extended in place, only the
  // first import of "c"; "b" has a default import and gets a new one.
  EXPECT_EQ(out,
            "import { one as _one3, two as _two3 } from \"A\";\n"
            "import { one as _one2, two as _two2 } from \"a\";\n"
            "import { one, two } from \"b\";\n"
            "let z;\n"
            "import { x, one as _one, two as _two } from \"c\";\n"
            "import { one as _one4, two as _two4 } from \"d\";\n"
            "import { x as y } from \"c\";\n"
            "import def from \"b\";\n");
}

TEST(ApplyTest, GatedForms) {
  const ExternalFunction flags{"flags", "isOn"};
  const std::string named_default = rewrite("export default function Foo() { return <div/>; }",
                                            "function Foo() { return 1; }", 0, flags);
  EXPECT_NE(named_default.find("const Foo = isOn() ? function Foo() {"), std::string::npos)
      << named_default;
  EXPECT_NE(named_default.find("export default Foo;"), std::string::npos) << named_default;
  EXPECT_LT(named_default.find("const Foo"), named_default.find("export default Foo;"));

  const std::string anonymous = rewrite("export default function () { 'use memo'; return 1; }",
                                        "function f() { return 2; }", 0, flags);
  EXPECT_NE(anonymous.find("export default isOn() ? function f() {"), std::string::npos)
      << anonymous;

  // Only the function inside the call is replaced; the call stays.
  const std::string wrapped = rewrite("const X = memo(function Foo() { return <div/>; });",
                                      "function Foo() { return 1; }", 0, flags);
  EXPECT_NE(wrapped.find("const X = memo(isOn() ? function Foo() {"), std::string::npos)
      << wrapped;

  const std::string arrow =
      rewrite("const Foo = () => <div/>;", "function Foo() { return 1; }", 0, flags);
  EXPECT_NE(arrow.find("const Foo = isOn() ? () => {"), std::string::npos) << arrow;
  EXPECT_NE(arrow.find(": () => <div />"), std::string::npos) << arrow;
}

TEST(ApplyTest, GatedDeclarationReadBeforeItStaysAsWritten) {
  Parsed p("export default wrap(Foo); function Foo(){ return <div/>; }");
  PluginOptions options;
  options.gating = ExternalFunction{"flags", "isOn"};
  ProgramContext context = context_for(p, options);
  auto candidates = find_functions_to_compile(p.program(), options);
  ASSERT_EQ(candidates.size(), 1u);
  std::vector<CompiledFunction> compiled;
  compiled.push_back(CompiledFunction{CodegenFunction{}, std::nullopt, candidates[0].scope,
                                      candidates[0].original_kind});
  std::vector<const FunctionCandidate*> chosen{&candidates[0]};
  EXPECT_FALSE(decide_gating(compiled, chosen, p.semantic(), context));
  EXPECT_TRUE(compiled.empty());
  ASSERT_EQ(context.diagnostics.size(), 1u);
  EXPECT_TRUE(has_category(context.diagnostics[0], ErrorCategory::Todo));
  // Read after the declaration: gated as usual.
  Parsed later("function Foo(){ return <div/>; } export default wrap(Foo);");
  ProgramContext later_context = context_for(later, options);
  auto later_candidates = find_functions_to_compile(later.program(), options);
  compiled.push_back(CompiledFunction{CodegenFunction{}, std::nullopt, later_candidates[0].scope,
                                      later_candidates[0].original_kind});
  chosen = {&later_candidates[0]};
  EXPECT_FALSE(decide_gating(compiled, chosen, later.semantic(), later_context));
  ASSERT_EQ(compiled.size(), 1u);
  ASSERT_TRUE(compiled[0].gating.has_value());
  EXPECT_EQ(compiled[0].gating->import_name, "isOn");
}

TEST(ApplyTest, ArrowsParametersAndOutlinedFunctions) {
  const std::string arrow =
      rewrite("const Foo = () => <div/>;", "function Foo() { return 1; }", 0);
  EXPECT_NE(arrow.find("const Foo = () => {\n\treturn 1;"), std::string::npos) << arrow;

  const char* typed = "function Foo<T>(props: Props) { return <div/>; }";
  const std::string kept = rewrite(typed, "function Foo(props) { return 1; }", 0, {}, {},
                                   ModuleKind::Module, Language::TypeScript);
  EXPECT_NE(kept.find("function Foo<T>(props: Props)"), std::string::npos) << kept;
  const std::string dropped = rewrite(typed, "function Foo(props) { return 1; }", 2, {}, {},
                                      ModuleKind::Module, Language::TypeScript);
  EXPECT_NE(dropped.find("function Foo(props) {"), std::string::npos) << dropped;

  // Types around and in front of the function, functions inside them
  // included, hold nothing to replace; the function after them is.
  const std::string among_types = rewrite(
      "type P = { [(() => 'k')()]: string; f: (g: () => void) => void };\n"
      "const x = make<() => void>();\n"
      "export const Foo = (p: P): (() => void) => <div/>;",
      "function Foo(p) { return 1; }", 0, {}, {}, ModuleKind::Module, Language::TypeScript);
  EXPECT_NE(among_types.find("[(() => \"k\")()]: string"), std::string::npos) << among_types;
  EXPECT_NE(among_types.find("make<() => void>()"), std::string::npos) << among_types;
  EXPECT_NE(among_types.find("const Foo = (p: P): (() => void) => {\n\treturn 1;"),
            std::string::npos)
      << among_types;

  // Outlined from a declaration in a block: after it, the second one first.
  const std::string block =
      rewrite("{ function Foo() { return <div/>; } }\nlet after;", "function Foo() { return 1; }",
              0, {}, {}, ModuleKind::Module, Language::JavaScript,
              {"function _one() {}", "function _two() {}"});
  const size_t foo = block.find("function Foo"), one = block.find("function _one"),
               two = block.find("function _two"), after = block.find("let after");
  EXPECT_LT(foo, two) << block;
  EXPECT_LT(two, one) << block;
  EXPECT_LT(one, after) << block;

  // Outlined from an arrow: at the end of the program.
  const std::string end = rewrite("const Foo = () => <div/>;\nlet after;",
                                  "function Foo() { return 1; }", 0, {}, {}, ModuleKind::Module,
                                  Language::JavaScript, {"function _one() {}"});
  EXPECT_LT(end.find("let after"), end.find("function _one")) << end;
}

}  // namespace
}  // namespace nuv::vavuv
