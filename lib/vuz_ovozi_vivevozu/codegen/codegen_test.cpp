/*
 * Feeds source snippets through the compiler pipeline, stops at a chosen pass, generates code for
 * the snippet's first function and compares the printed text, cache slots, messages and read
 * counts with what is expected. Most tests go through one helper that builds the reactive
 * function, dissolves its scopes, lets the test edit the tree, runs the late passes in a fixed
 * order, then generates and prints into a plain result record. Scope tests put scopes back by hand
 * before those passes, so the slot layout follows from the test's own input. The read-count tests
 * instead compare two production counts with an independent walk over the same tree. Edits run
 * inside the pipeline's observer callback, where a fatal assertion leaves only the callback; hence
 * the flags that are checked afterwards.
 */
#include "nuv_codegen/codegen/codegen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/generated/visitor.h"
#include "nuv_parser/parser/parser.h"
#include "vuz_ovozi_vivevozu/codegen/codegen_context.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/build_reactive_function.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/clear_unused_lvalues.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/extract_scope_declarations_from_destructuring.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/label_passes.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/merge_reactive_scopes_that_invalidate_together.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/promote_used_temporaries.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/propagate_early_returns.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/prune_hoisted_contexts.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/prune_non_escaping_scopes.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/prune_non_reactive_dependencies.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/rename_variables.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/scope_checks.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"

namespace nuv::vavuv {
namespace {

using hir_testing::run_pipeline_until_observed;

// What code generation gave for one function.
struct Generated {
  // Set right after code generation returns, even if it returned an error. It stays false when the
  // observer did not run or a fatal assertion left it early, so tests check it before relying on
  // the other fields.
  bool reached = false;
  std::string code;                   // the printed function, whitespace runs as one space
  std::string error;                  // the message of the diagnostic that stopped it
  std::vector<std::string> recorded;  // messages recorded in the environment
  // Keeps its default of 0 when code generation ends in an error, as do `code` and `tags`; a zero
  // means "no cache" only together with an empty `error`.
  uint32_t slots = 0;
  std::vector<ast::JSXElementNameKind> tags;  // opening-element names, in order
  // Covers the code generation call alone, not the passes before it or the printing after it.
  double codegen_seconds = 0;
  uint32_t copied_reads = 0;
};

using TreeEdit = std::function<void(ReactiveFunction&, Environment&)>;

// A whitespace run is only noted when met and is written as one space before the next visible
// character, so a leading or trailing run leaves nothing: "  a \n b " gives "a b". Runs inside
// string literals shrink too, so expected texts must not hold two spaces in a row.
std::string squeeze(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// Records a name's kind before walking further, so the kinds come out in source order with an
// outer element ahead of the elements inside it. The kinds are collected because two kinds of tag
// name can print as the same text.
class TagCollector : public ast::GeneratedVisitor<TagCollector, false> {
 public:
  // The long-chain test hands it a tree as deep as its input.
  template <typename F>
  void nest(F&& fn) {
    nesting_.run(fn);
  }
  std::vector<ast::JSXElementNameKind> tags;
  void visit_jsx_opening_element(const ast::JSXOpeningElement& node) {
    tags.push_back(node.name.kind());
    // Overriding the visit replaces the default descent, so the walk has to be called by hand;
    // elements inside attribute values would go unrecorded without it.
    walk_jsx_opening_element(node);
  }

 private:
  NestingBudget nesting_;
};

// Code generation returns the pieces of a function, not a program the printer accepts. This wraps
// the pieces in function declarations inside an empty program and prints that. The main function
// comes first and its outlined functions follow in list order, which expected texts such as
// "function C() {...} function _temp() {...}" rely on. Only the direct `outlined` list is printed.
std::string print_function(const CodegenFunction& code, Allocator& allocator) {
  SourceType type;
  type.language = Language::TypeScript;
  type.variant = LanguageVariant::Jsx;
  // Parsing the empty text yields a program without statements, used here just as a container for
  // the declarations pushed below.
  parser::ParserReturn shell = parser::parse_source(allocator, "", type);
  auto add = [&](const CodegenFunction& f) {
    auto* fn = allocator.alloc<ast::Function>();
    fn->type = ast::FunctionType::FunctionDeclaration;
    fn->id = f.id;
    fn->params = f.params;
    fn->body = f.body;
    fn->generator = f.generator;
    fn->async = f.async;
    shell.program->body.push(ast::Statement::from_function_declaration(fn));
  };
  add(code);
  for (const OutlinedFunction& o : code.outlined) add(o.fn);
  return codegen::Codegen::new_().build(*shell.program).code;
}

// Dissolves the scopes the scope passes made, so that a test sets its own
// by hand: their statements stay in place, the identifiers lose them.
class Unscoper : public ReactiveFunctionTransform<Unscoper> {
 public:
  using ReactiveFunctionTransform::ReactiveFunctionTransform;
  // The inner block is transformed first, so nested scopes are already gone when its statements
  // replace this one. A scope holding s1 and a scope holding s2 becomes s1, s2 in the parent
  // block.
  TransformResult transform_scope(ReactiveScopeBlock& scope) {
    if (ReactiveStatus error = transform_block(scope.instructions)) return std::move(*error);
    return Transformed::replace_many(scope.instructions);
  }
  // Pruned scopes are a separate statement kind and need their own override. One left in the tree
  // would hide its statements from helpers that search a block for a store or count its
  // statements.
  TransformResult transform_pruned_scope(PrunedReactiveScopeBlock& scope) {
    if (ReactiveStatus error = transform_block(scope.instructions)) return std::move(*error);
    return Transformed::replace_many(scope.instructions);
  }
};

// Works on both places that know about scopes: the tree and the identifier table. It returns void
// because the fatal assertion needs that, and a failure there leaves this function only, not its
// caller.
void drop_scopes(ReactiveFunction& fn, Environment& env) {
  Unscoper unscoper(env);
  ASSERT_FALSE(unscoper.transform_block(fn.body).has_value());
  // Clears the link for the whole table, including identifiers the tree no longer mentions;
  // otherwise they would still point at scopes that have been dissolved.
  for (Identifier& identifier : env.tables.identifiers.raw()) identifier.scope.reset();
}

// Runs the pipeline on the snippet's first function up to its reactive
// function, drops the scopes the scope passes made, lets `edit` change the tree (wrap statements in scopes set by
// hand, as the scope passes would), then runs the late passes and code
// generation.
Generated generate(std::string_view source, const TreeEdit& edit = {},
                   const std::function<void(Environment&)>& setup = {}, bool typescript = false,
                   const TreeEdit& after_rename = {}) {
  Generated out;
  // Results are copied into owned strings and vectors of `out`, so a test needs neither the
  // environment nor its arena once this helper returns.
  const hir_testing::PipelineObserver at_row = [&](const HIRFunction& cfn,
                                                   const Environment& cenv) {
    // The observer's signature hands out const references, but building the reactive function and
    // running the late passes change the function and the environment in place.
    auto& fn = const_cast<HIRFunction&>(cfn);
    auto& env = const_cast<Environment&>(cenv);
    // Gives the cache function the name that expected texts use, as in `_c(3)`, unless one is
    // already set. `setup` runs after this, so it can override the default, and before the build,
    // so its settings reach all the steps below.
    if (!env.memo_cache_name) env.memo_cache_name = "_c";
    if (setup) setup(env);
    auto built = build_reactive_function(fn, env);
    // A fatal assertion returns from this lambda only. `reached` is then still false, which is how
    // the calling test learns that the run was cut short.
    ASSERT_TRUE(std::holds_alternative<ReactiveFunction>(built));
    ReactiveFunction& reactive = std::get<ReactiveFunction>(built);
    // Must come before the edit: tests address statements by index in `fn.body`, and those indexes
    // are only predictable in a block without the pipeline's own scopes.
    drop_scopes(reactive, env);
    if (edit) edit(reactive, env);
    // The edit has to precede these passes, since it looks variables up by their source names and
    // since the promotion of temporaries depends on which values cross a scope's boundary.
    ASSERT_FALSE(prune_unused_labels(reactive, env).has_value());
    clear_unused_lvalues(reactive, env);
    promote_used_temporaries(reactive, env);
    renumber_block_labels(reactive, env);
    // Snapshot of the names by identifier index, taken after promotion and before renaming.
    // Unnamed identifiers hold an empty entry so that the indexes stay aligned with the table.
    std::vector<std::optional<std::string_view>> before;
    for (const Identifier& identifier : env.tables.identifiers.raw()) {
      before.push_back(identifier.name ? std::optional(identifier.name->value) : std::nullopt);
    }
    Renaming renamed = rename_variables(reactive, env);
    if (after_rename) {
      // The edit stands in for the renaming: what it changed is noted as
      // the renaming notes its own changes.
      after_rename(reactive, env);
      // The list is rebuilt from scratch against the snapshot, so it holds the changes of the real
      // renaming and of the edit together. If `count` at index 12 is now `count$0`, the entry is
      // 12 with the old name `count`. Identifiers without a name before or after are skipped, and
      // ones added since the snapshot lie past its end.
      renamed.changed.clear();
      const auto& identifiers = env.tables.identifiers.raw();
      for (size_t i = 0; i < before.size(); ++i) {
        if (!before[i] || !identifiers[i].name || identifiers[i].name->value == *before[i]) continue;
        renamed.changed.push_back(RenamedIdentifier{uint32_t(i), *before[i]});
      }
    }
    ASSERT_FALSE(prune_hoisted_contexts(reactive, env).has_value());
    const auto start = std::chrono::steady_clock::now();
    CodegenResult result = codegen_reactive_function(*env.arena, reactive, env, renamed, {});
    out.codegen_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.reached = true;
    out.copied_reads = result.copied_reads;
    // Copied before the error check, so recorded messages are available whether or not code
    // generation failed. The whole list is taken, including anything recorded before code
    // generation began.
    for (const NuvDiagnostic& d : env.errors.list) out.recorded.emplace_back(d.message());
    if (result.error) {
      out.error = std::string(result.error->message());
      return;
    }
    out.slots = result.code->cache_slot_count;
    out.code = squeeze(print_function(*result.code, *env.arena));
    TagCollector tags;
    tags.visit_function_body(*result.code->body);
    out.tags = tags.tags;
  };
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  // The observer is called at the named row of the pipeline; everything the tests need from later
  // stages is run by the lambda itself.
  hir_testing::PipelineRun run = run_pipeline_until_observed(
      source, "propagate_scope_dependencies_hir", at_row, {}, options, typescript);
  // If the observer was not reached, or gave up early, the pipeline's diagnostics are joined into
  // `error` without separators, so that a failing test can show why.
  if (!out.reached) {
    for (const std::string& d : run.diagnostics) out.error += d;
  }
  return out;
}

// Searches in table order, so the lowest index wins when several identifiers carry the same name.
// It sees the names as they are at the time of the call, which matters before and after renaming.
IdentifierId named(const Environment& env, std::string_view name) {
  const auto& identifiers = env.tables.identifiers.raw();
  for (size_t i = 0; i < identifiers.size(); ++i) {
    if (identifiers[i].name && identifiers[i].name->value == name)
      return IdentifierId::from_usize(i);
  }
  ADD_FAILURE() << "no identifier " << name;
  // A function that returns a value cannot use a fatal assertion, so the failure is recorded above
  // and index 0 lets the test run on.
  return IdentifierId::from_usize(0);
}

// A dependency as tests write it: {"a", {}} is `a` itself, {"b", {"c"}} is `b.c` and {"a", {"?d",
// "e"}} is `a?.d.e`.
struct Dependency {
  std::string_view root;
  std::vector<std::string_view> path;
};

// Registers a scope in the table but does not place it in the tree; it takes effect once a scope
// statement made with the returned id is put into a block. Roots and declarations must already
// exist as named identifiers.
ReactiveScopeId add_scope(Environment& env, const std::vector<Dependency>& dependencies,
                          const std::vector<std::string_view>& declarations) {
  ReactiveScope scope;
  // The id is read before the push at the end, so no other scope may be pushed in between, or the
  // id stored in the scope and the returned one would differ.
  scope.id = env.tables.scopes.next_id();
  scope.dependencies = ArenaVec<ReactiveScopeDependency>::new_in(*env.arena);
  for (const Dependency& d : dependencies) {
    ReactiveScopeDependency dependency;
    dependency.identifier = named(env, d.root);
    dependency.reactive = true;
    dependency.path = ArenaVec<DependencyPathEntry>::new_in(*env.arena);
    // "?name": an optional step.
    for (std::string_view step : d.path) {
      const bool optional = step.starts_with('?');
      dependency.path.push(DependencyPathEntry{optional ? step.substr(1) : step, {}, optional});
    }
    scope.dependencies.push(dependency);
  }
  scope.declarations = ArenaVec<IdentifierId>::new_in(*env.arena);
  for (std::string_view name : declarations) scope.declarations.push(named(env, name));
  return env.tables.scopes.push(scope);
}

// Matches only a plain instruction whose value is a StoreLocal to that name, which is the form
// `const x = [a]` takes. Terminals, scope statements and compound reactive values fail the early
// checks, and so do stores of other kinds such as StoreContext.
bool stores_to(const ReactiveStatement& statement, const Environment& env, std::string_view name) {
  const ReactiveInstruction* instruction = std::get_if<ReactiveInstruction>(&statement.data);
  if (instruction == nullptr || instruction->value.instruction() == nullptr) return false;
  const auto* store = std::get_if<StoreLocal>(instruction->value.instruction());
  if (store == nullptr) return false;
  const Identifier& target = env.tables.identifiers[store->lvalue.place.identifier];
  return target.name && target.name->value == name;
}

// Moves the statements of `block` from `from` through the store to `name`
// into a scope and returns that scope statement.
ReactiveScopeBlock* wrap_through_store(ReactiveBlock& block, Environment& env, size_t from,
                                       std::string_view name, ReactiveScopeId scope) {
  // Finds the first matching store at or after `from`. If it sits at index 4 and `from` is 1,
  // statements 1 to 4 move into one scope statement at index 1 and the old statement 5 ends up at
  // index 2.
  size_t end = from;
  while (end < block.size() && !stores_to(block[end], env, name)) ++end;
  EXPECT_LT(end, block.size()) << "no store to " << name;
  ReactiveBlock inner = ReactiveBlock::new_in(*env.arena);
  ReactiveBlock rest = ReactiveBlock::new_in(*env.arena);
  for (size_t i = 0; i < block.size(); ++i) {
    if (i >= from && i <= end) {
      inner.push(block[i]);
      // The scope statement is made only when the last statement has been moved, so that `inner`
      // is complete, and it goes where the moved run stood.
      if (i == end) rest.push(make_scope_statement(inner, scope, *env.arena));
    } else {
      rest.push(block[i]);
    }
  }
  // Assigning through the reference updates the caller's tree. The returned scope is then looked
  // up in the new block, and a caller can wrap again inside it.
  block = rest;
  return block[from].scope();
}

TEST(CodegenScopeTest, ScopesReadAndWriteConsecutiveCacheSlots) {
  struct Case {
    const char* name;
    const char* source;
    // Runs parallel to `stores`: entry i lists the dependencies of the scope that ends at store i,
    // so both lists need the same length.
    std::vector<std::vector<Dependency>> dependencies;  // one list per wrapped store
    std::vector<std::string_view> stores;               // the declaration of each scope
    // The total over all scopes, one slot per dependency and one per output: two scopes with one
    // dependency and one output each take 4.
    uint32_t slots;
    const char* expected;
  };
  // In the case with three kinds of steps the optional mark takes part in the sorting. The steps
  // are given as `b-c`, `?d` and `0` and come out as `0`, `?d`, `b-c`; by bare property name `d`
  // would come after `b-c`. The dependencies fill slots 0 to 2 and `x` takes slot 3, hence
  // `_c(4)`.
  const Case cases[] = {
      {"dependencies sorted, then the declaration",
       "function C(a, b) { const x = [a, b.c]; return x; }",
       {{{"b", {"c"}}, {"a", {}}}},
       {"x"},
       3,
       "function C(a, b) { const $ = _c(3); let x; if ($[0] !== a || $[1] !== b.c) { x = [a, b.c]; "
       "$[0] = a; $[1] = b.c; $[2] = x; } else { x = $[2]; } return x; }"},
      {"index, bracketed and optional steps, in the test and the store alike",
       "function C(a) { const x = [a]; return x; }",
       {{{"a", {"b-c"}}, {"a", {"?d", "e"}}, {"a", {"0"}}}},
       {"x"},
       4,
       "function C(a) { const $ = _c(4); let x; if ($[0] !== a[0] || $[1] !== a?.d.e || $[2] !== "
       "a[\"b-c\"]) { x = [a]; $[0] = a[0]; $[1] = a?.d.e; $[2] = a[\"b-c\"]; $[3] = x; } else { "
       "x = $[3]; } return x; }"},
      {"no dependencies: the first output slot holds the sentinel",
       "function C() { const x = [1]; return x; }",
       {{}},
       {"x"},
       1,
       "function C() { const $ = _c(1); let x; if ($[0] === "
       "Symbol.for(\"vavuv.memo_cache_sentinel\")) "
       "{ x = [1]; $[0] = x; } else { x = $[0]; } return x; }"},
      {"a function that names $ gets $0",
       "function C($) { const x = [$]; return x; }",
       {{{"$", {}}}},
       {"x"},
       2,
       "function C($) { const $0 = _c(2); let x; if ($0[0] !== $) { x = [$]; $0[0] = $; $0[1] = x; "
       "} "
       "else { x = $0[1]; } return x; }"},
      {"with $ and $0 taken, $1",
       "function C($, $0) { const x = [$, $0]; return x; }",
       {{{"$", {}}}},
       {"x"},
       2,
       "function C($, $0) { const $1 = _c(2); let x; if ($1[0] !== $) { x = [$, $0]; $1[0] = $; "
       "$1[1] = x; } else { x = $1[1]; } return x; }"},
      {"consecutive scopes continue the numbering",
       "function C(a, b) { const x = [a]; const y = [b]; return [x, y]; }",
       {{{"a", {}}}, {{"b", {}}}},
       {"x", "y"},
       4,
       "function C(a, b) { const $ = _c(4); let x; if ($[0] !== a) { x = [a]; $[0] = a; $[1] = x; "
       "} "
       "else { x = $[1]; } let y; if ($[2] !== b) { y = [b]; $[2] = b; $[3] = y; } else { y = "
       "$[3]; } "
       "return [x, y]; }"},
      {"a parameter as an output takes a slot but no let",
       "function C(a) { a = [a]; return a; }",
       {{{"a", {}}}},
       {"a"},
       2,
       "function C(a) { const $ = _c(2); if ($[0] !== a) { a = [a]; $[0] = a; $[1] = a; } else "
       "{ a = $[1]; } return a; }"},
      {"no scopes, no cache",
       "function C(a) { const x = [a]; return x; }",
       {},
       {},
       0,
       "function C(a) { const x = [a]; return x; }"},
  };
  for (const Case& c : cases) {
    Generated g = generate(c.source, [&](ReactiveFunction& fn, Environment& env) {
      // Each scope runs from the end of the previous one through its store.
      for (size_t i = 0; i < c.stores.size(); ++i) {
        std::vector<std::string_view> declarations{c.stores[i]};
        // Starting at index i works because each of the i scopes made before has shrunk to a
        // single statement at the front of the body.
        wrap_through_store(fn.body, env, i, c.stores[i],
                           add_scope(env, c.dependencies[i], declarations));
      }
    });
    ASSERT_TRUE(g.reached) << c.name;
    EXPECT_EQ(g.error, "") << c.name;
    EXPECT_EQ(g.code, c.expected) << c.name;
    EXPECT_EQ(g.slots, c.slots) << c.name;
  }
}

// Past the short-list sort (runs of 16, merged twice over): many
// dependencies, given scrambled and one of them twice, are tested and
// stored in the order of their texts.
TEST(CodegenScopeTest, ManyDependenciesAreSortedByTheirText) {
  // Together with the repeated one this makes 38 dependencies, which is more than two full runs of
  // 16 and leaves a partial third.
  constexpr uint32_t kCount = 37;
  auto text = [](std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) out.append(part);
    return out;
  };
  std::vector<std::string> steps;
  // Starting at 100 keeps all numbers three digits long, so the order of the texts equals the
  // order of the numbers; `k10` would sort before `k9`.
  for (uint32_t i = 0; i < kCount; ++i) steps.push_back(text({"k", std::to_string(100 + i)}));
  std::vector<Dependency> dependencies;
  // 8 and 37 share no factor, so the index takes each value from 0 to 36 exactly once, but
  // scrambled: 0, 8, 16, 24, 32, 3, 11 and so on.
  for (uint32_t i = 0; i < kCount; ++i) dependencies.push_back({"p", {steps[(i * 8) % kCount]}});
  dependencies.push_back({"p", {steps[7]}});
  Generated g = generate(
      "function C(p) { const x = [p]; return x; }", [&](ReactiveFunction& fn, Environment& env) {
        wrap_through_store(fn.body, env, 0, "x", add_scope(env, dependencies, {"x"}));
      });
  ASSERT_TRUE(g.reached);
  ASSERT_EQ(g.error, "");
  std::string tests;
  std::string stores;
  uint32_t slot = 0;
  for (uint32_t i = 0; i < kCount; ++i) {
    // Equal dependencies are not merged: `p.k107` is tested and stored in slots 7 and 8, and each
    // later step i sits in slot i + 1. The loop ends with `slot` at 38, the slot of `x`, so the
    // cache size is 39.
    for (int copy = 0; copy < (i == 7 ? 2 : 1); ++copy, ++slot) {
      const std::string at = text({"$[", std::to_string(slot), "]"});
      tests.append(text({slot == 0 ? "" : " || ", at, " !== p.", steps[i]}));
      stores.append(text({at, " = p.", steps[i], "; "}));
    }
  }
  const std::string x = text({"$[", std::to_string(slot), "]"});
  EXPECT_EQ(g.code,
            text({"function C(p) { const $ = _c(", std::to_string(slot + 1), "); let x; if (",
                  tests, ") { x = [p]; ", stores, x, " = x; } else { x = ", x, "; } return x; }"}));
}

TEST(CodegenScopeTest, EarlyReturnCheckFollowsTheScope) {
  // Set by the first edit and read by the second one, which runs after the renaming.
  ReactiveScopeId id;
  Generated g = generate(
      "function C(a) { const x = [a]; return x; }",
      [&](ReactiveFunction& fn, Environment& env) {
        id = add_scope(env, {{"a", {}}}, {"x"});
        wrap_through_store(fn.body, env, 0, "x", id);
      },
      {}, false,
      [&](ReactiveFunction&, Environment& env) {
        // The expected check stands after the whole if/else, so it applies to a value taken from
        // the cache just as to a freshly computed one.
        env.tables.scopes[id].early_return_value =
            ReactiveScopeEarlyReturnValue{named(env, "x"), std::nullopt, BlockId::from_usize(0)};
      });
  EXPECT_EQ(
      g.code,
      "function C(a) { const $ = _c(2); let x; if ($[0] !== a) { x = [a]; $[0] = a; $[1] = x; } "
      "else { x = $[1]; } if (x !== Symbol.for(\"vavuv.early_return_sentinel\")) { return x; } "
      "return x; }");
}

TEST(CodegenScopeTest, NestedScopeNumbersAfterTheOuterOne) {
  Generated g = generate("function C(a, b) { const y = [b]; const x = [a, y]; return x; }",
                         [](ReactiveFunction& fn, Environment& env) {
                           // The inner scope is registered first and yet gets the higher slots:
                           // table order does not decide the numbering. The outer scope claims 0
                           // and 1 before its body is generated, and the inner one then takes 2
                           // and 3.
                           ReactiveScopeId inner = add_scope(env, {{"b", {}}}, {"y"});
                           ReactiveScopeId outer = add_scope(env, {{"a", {}}}, {"x"});
                           ReactiveScopeBlock* scope =
                               wrap_through_store(fn.body, env, 0, "x", outer);
                           // The outer scope has to be wrapped first. Its run up to the store to
                           // `x` also contains the store to `y`, which is then wrapped inside the
                           // outer scope's own statements.
                           wrap_through_store(scope->instructions, env, 0, "y", inner);
                         });
  EXPECT_EQ(g.code,
            "function C(a, b) { const $ = _c(4); let x; if ($[0] !== a) { let y; if ($[2] !== b) "
            "{ y = [b]; $[2] = b; $[3] = y; } else { y = $[3]; } x = [a, y]; $[0] = a; $[1] = x; } "
            "else { x = $[1]; } return x; }");
}

TEST(CodegenScopeTest, ScopeWithoutDependenciesOrOutputsIsAnInvariant) {
  Generated g =
      generate("function C(a) { f(a); return a; }", [](ReactiveFunction& fn, Environment& env) {
        // A scope without dependencies is tested through its first output slot, so one that has no
        // outputs either leaves nothing to test. It is left empty here, so its contents play no
        // part in the error.
        ReactiveBlock inner = ReactiveBlock::new_in(*env.arena);
        // Blocks are filled by appending, so putting the scope ahead of the existing statements
        // means building a new body and assigning it.
        fn.body = [&] {
          ReactiveBlock body = ReactiveBlock::new_in(*env.arena);
          body.push(make_scope_statement(inner, add_scope(env, {}, {}), *env.arena));
          for (const ReactiveStatement& s : fn.body) body.push(s);
          return body;
        }();
      });
  EXPECT_EQ(g.error, "Expected scope to have at least one declaration");
}

TEST(CodegenScopeTest, HookGuardWrapsTheBodyAndEachHookCall) {
  // The guard calls come in pairs, 0 and 1 around the body, 2 and 3 around a hook call. The
  // closing call sits in `finally`, so it also runs on return or throw. The hook call is wrapped
  // in an immediately called function because `try` is a statement and the call is needed as a
  // value.
  Generated g = generate("function useC(a) { const v = useState(a); return v; }", {},
                         [](Environment& env) { env.hook_guard_name = "g"; });
  EXPECT_EQ(
      g.code,
      "function useC(a) { try { g(0); const v = function() { try { g(2); return useState(a); } "
      "finally { g(3); } }(); return v; } finally { g(1); } }");
  // Server output gets no guard.
  Generated ssr =
      generate("function useC(a) { const v = useState(a); return v; }", {}, [](Environment& env) {
        // The guard name is set here as well, so the output mode alone accounts for the missing
        // guard.
        env.hook_guard_name = "g";
        env.output_mode = OutputMode::Ssr;
      });
  EXPECT_EQ(ssr.code, "function useC(a) { const v = useState(a); return v; }");
}

TEST(CodegenValueTest, ValuesAndStatements) {
  struct Case {
    const char* source;
    const char* expected;
  };
  // Several texts pin forms that differ from the source. `return undefined` becomes a bare
  // `return`, and a final bare `return` disappears. A `break` that leaves a switch names the label
  // `bb0`, while a case without one falls through as before. A nested pattern is split through the
  // temporary `t0`.
  const Case cases[] = {
      // Folded constants: NaN and the infinities have no literal.
      {"function C() { const n = 0 / 0; const i = -1 / 0; const p = 1 / 0; return [n, i, p, -5]; }",
       "function C() { return [ 0 / 0, -Infinity, Infinity, -5 ]; }"},
      {"function C(a) { if (a) { return undefined; } f(); return; }",
       "function C(a) { if (a) { return; } f(); }"},
      {"function C(items) { for (const [a, b] of items) { f(a, b); } }",
       "function C(items) { for (const [a, b] of items) { f(a, b); } }"},
      {"function C(o) { for (const k in o) { f(k); } }",
       "function C(o) { for (const k in o) { f(k); } }"},
      {"function C(a) { const f = () => { return a; }; return f; }",
       "function C(a) { const f = () => a; return f; }"},
      {"function C(a) { const f = () => { 'use strict'; return a; }; return f; }",
       "function C(a) { const f = () => { \"use strict\"; return a; }; return f; }"},
      // A capture-free function moves out, right after the function.
      {"function C() { const f = () => { return 1; }; return f; }",
       "function C() { const f = _temp; return f; } function _temp() { return 1; }"},
      {"function C(a) { return { a, b: a, [a]: 1, 'c': 2, m() { return a; } }; }",
       "function C(a) { return { a, b: a, [a]: 1, \"c\": 2, m() { return a; } }; }"},
      {"function C(a) { a.b = 1; a[0] = 2; delete a.c; delete a[a]; return a?.b?.c; }",
       "function C(a) { a.b = 1; a[0] = 2; delete a.c; delete a[a]; return a?.b?.c; }"},
      {"function C(a) { let x = a; x++; --x; return `t${x}`; }",
       "function C(a) { let x = a; x++; --x; return `t${x}`; }"},
      {"function C(a) { switch (a) { case 1: f(); case 2: break; default: g(); } }",
       "function C(a) { bb0: switch (a) { case 1: { f(); } case 2: { break bb0; } default: { g(); "
       "} } }"},
      {"function C(a) { outer: for (const x of a) { for (const y of x) { if (y) break outer; } } }",
       "function C(a) { bb0: for (const x of a) { for (const y of x) { if (y) { break bb0; } } } "
       "}"},
      {"function C(a) { const {p: {q}, ...r} = a; return [q, r]; }",
       "function C(a) { const { p: t0, ...r } = a; const { q } = t0; return [q, r]; }"},
      {"function C(a) { let x; [x] = a; return x; }",
       "function C(a) { let x; [x] = a; return x; }"},
      {"function C(a) { const x = a ? f(a) : a && g(a); return x; }",
       "function C(a) { const x = a ? f(a) : a && g(a); return x; }"},
      {"function C(a) { const r = /x+/gi; return new Foo(a, ...r); }",
       "function C(a) { const r = /x+/gi; return new Foo(a, ...r); }"},
  };
  for (const Case& c : cases) {
    Generated g = generate(c.source);
    ASSERT_TRUE(g.reached) << c.source << g.error;
    EXPECT_EQ(g.error, "") << c.source;
    EXPECT_EQ(g.code, c.expected) << c.source;
    // No scopes are set by hand in this test, so no cache may be created for any of the snippets.
    EXPECT_EQ(g.slots, 0u);
  }
}

TEST(CodegenValueTest, ContextLoopVariableIsRecordedAndPlaceheld) {
  // The loop variable made a context variable, as a closure that
  // reassigns it would.
  Generated g =
      generate("function C(items) { for (const item of items) { f(item); } }",
               [](ReactiveFunction& fn, Environment&) {
                 for (ReactiveStatement& statement : fn.body) {
                   ReactiveTerminalStatement* t = statement.terminal();
                   if (t == nullptr || t->kind() != ReactiveTerminalKind::ForOf) continue;
                   auto& loop = std::get<ReactiveForOfTerminal>(t->terminal);
                   // The loop's test is a sequence whose second instruction stores the current
                   // element in the loop variable. std::get throws if the tree has another shape,
                   // so a change of that shape fails loudly here.
                   InstructionValue& item =
                       *std::get<SequenceValue>(loop.test->data).instructions[1].value.instruction();
                   // Taken as a copy: the assignment below replaces the value held in `item`, and
                   // a reference into it would not survive that.
                   const StoreLocal store = std::get<StoreLocal>(item);
                   item = StoreContext{store.lvalue, store.value, store.loc};
                 }
               });
  ASSERT_TRUE(g.reached) << g.error;
  EXPECT_EQ(g.error, "");
  // The message is recorded but does not stop code generation: `error` stays empty and a function
  // is still printed.
  ASSERT_EQ(g.recorded.size(), 1u) << g.code;
  EXPECT_EQ(g.recorded[0], "Support non-trivial for..of inits");
  // rfind with position 0 can only match at the start, so this is a prefix test. It pins the
  // placeholder `let _` and leaves the loop body open.
  EXPECT_EQ(g.code.rfind("function C(items) { for (let _ of items) {", 0), 0u) << g.code;
}

TEST(CodegenJsxTest, AttributesChildrenAndTags) {
  // Only `d="plain"` keeps its quoted form. Attribute values with a quote, a line break or a
  // non-ASCII letter move into braces as string expressions, and so does the child text, whose
  // `&lt;` has been decoded to `<`.
  Generated g = generate(
      "function C(p) { return <div a='x\"y' b={'l\\nm'} c=\"\u00e9\" d=\"plain\" e={p.e}>a &lt; b"
      "<_x /><$y /><Foo /><foo.bar /><a:b /></div>; }");
  ASSERT_TRUE(g.reached);
  EXPECT_EQ(g.error, "");
  EXPECT_EQ(g.code,
            "function C(p) { return <div a={\"x\\\"y\"} b={\"l\\nm\"} c={\"\u00e9\"} d=\"plain\" "
            "e={p.e}>{\"a < b\"}<_x /><$y /><Foo /><foo.bar /><a:b /></div>; }");
  using K = ast::JSXElementNameKind;
  // `_x`, `$y` and `Foo` must be references to variables, while `div` is a plain name. The printed
  // text is the same for both, so only the kinds can show a mix-up.
  const std::vector<K> expected{K::Identifier,          K::IdentifierReference,
                                K::IdentifierReference, K::IdentifierReference,
                                K::MemberExpression,    K::NamespacedName};
  EXPECT_EQ(g.tags, expected);
}

TEST(CodegenCopiedSyntaxTest, EnumInitializerFollowsTheRenamedLocal) {
  const char* source =
      "function C(props: any) { const count = props.n; enum E { A = count } return "
      "<div>{E.A}{count}</div>; }";
  // A run without renaming shows that the initializer otherwise keeps its source name, so the
  // change seen below comes from the edit.
  Generated kept = generate(source, {}, {}, true);
  EXPECT_NE(kept.code.find("A = count }"), std::string::npos) << kept.code;
  // Renaming as when a global of the same name is read.
  Generated g = generate(source, {}, {}, true, [](ReactiveFunction&, Environment& env) {
    // Goes over the whole table because several identifiers may share the name. Afterwards
    // generate() compares the names with its snapshot and reports the changes to code generation,
    // which has to apply them inside the enum too.
    for (Identifier& identifier : env.tables.identifiers.raw()) {
      if (identifier.name && identifier.name->value == "count") identifier.name->value = "count$0";
    }
  });
  ASSERT_TRUE(g.reached);
  EXPECT_EQ(g.error, "");
  EXPECT_NE(g.code.find("const count$0 = props.n;"), std::string::npos) << g.code;
  EXPECT_NE(g.code.find("enum E { A = count$0 }"), std::string::npos) << g.code;
}

TEST(CodegenCopiedSyntaxTest, CastTypesFollowTheRenamedLocal) {
  struct Case {
    const char* source;
    const char* renamed;  // in the output once `count` is renamed
  };
  const Case cases[] = {
      {"function C(props: any) { const count = props.n; const v = props.v as typeof count; "
       "return <div>{v}{count}</div>; }",
       "as typeof count$0"},
      {"function C(props: any) { const count = props.n; const v = props.v satisfies typeof "
       "count; return <div>{v}{count}</div>; }",
       "satisfies typeof count$0"},
      // Read in a nested function, after a cast that names nothing.
      {"function C(props: any) { const count = props.n; const k = props.k as const; "
       "const f = () => props.v as typeof count; return <div onClick={f}>{k}{count}</div>; }",
       "as typeof count$0"},
  };
  for (const Case& c : cases) {
    Generated kept = generate(c.source, {}, {}, true);
    // `count$0` is absent from the output without the edit, so finding it later proves that the
    // cast's type followed the renaming.
    EXPECT_EQ(kept.code.find("count$0"), std::string::npos) << kept.code;
    Generated g = generate(c.source, {}, {}, true, [](ReactiveFunction&, Environment& env) {
      for (Identifier& identifier : env.tables.identifiers.raw()) {
        if (identifier.name && identifier.name->value == "count") identifier.name->value = "count$0";
      }
    });
    ASSERT_TRUE(g.reached) << c.source;
    EXPECT_EQ(g.error, "") << c.source;
    EXPECT_NE(g.code.find(c.renamed), std::string::npos) << g.code;
    // The two searches cover the old name followed by a space and by a semicolon. `typeof count$0`
    // matches neither, because `$` comes right after `count`.
    EXPECT_EQ(g.code.find("typeof count "), std::string::npos) << g.code;
    EXPECT_EQ(g.code.find("typeof count;"), std::string::npos) << g.code;
  }
}

// Every place the generic reactive walk reads, by declaration, for unnamed
// identifiers, less the receivers of method calls (whose code reads the
// method through its property alone): what the read counts of code
// generation must match.
struct ReferenceReads : ReactiveFunctionVisitor<ReferenceReads> {
  using ReactiveFunctionVisitor::ReactiveFunctionVisitor;
  // Indexed by declaration and grown on demand; a declaration past the end has had no reads.
  std::vector<uint32_t> reads;
  ReactiveStatus visit_place(InstructionId, Place& place) {
    const Identifier& identifier = env().tables.identifiers[place.identifier];
    // A named identifier is printed by its name; the counts compared here are for unnamed
    // temporaries only.
    if (identifier.name) return std::nullopt;
    const uint32_t declaration = identifier.declaration_id.index();
    if (declaration >= reads.size()) reads.resize(declaration + 1);
    ++reads[declaration];
    return std::nullopt;
  }
  ReactiveStatus visit_value(InstructionId id, ReactiveValue& value) {
    // The default visit has to run first: it counts the receiver and grows the vector, so that the
    // decrement below finds an entry of at least one.
    VAVUV_REACTIVE_TRY(ReactiveFunctionVisitor::visit_value(id, value));
    const InstructionValue* hir = value.instruction();
    const auto* call = hir != nullptr ? std::get_if<MethodCall>(hir) : nullptr;
    if (call == nullptr) return std::nullopt;
    const Identifier& receiver = env().tables.identifiers[call->receiver.identifier];
    // Takes back the one read the call adds for its receiver. The read made by loading the
    // method's property stays counted.
    if (!receiver.name) --reads[receiver.declaration_id.index()];
    return std::nullopt;
  }
};

// Both read tables hold the reference's count for every declaration (and
// none past them); returns the reads counted.
template <typename Walked, typename Kept>
uint32_t expect_reads(const ReferenceReads& reference, const Walked& walked, const Kept& kept,
                      std::string_view source) {
  uint32_t total = 0;
  // Goes eight declarations past the reference's last one to catch entries for declarations that
  // the reference did not see being read.
  for (uint32_t i = 0; i < reference.reads.size() + 8; ++i) {
    const uint32_t expected = i < reference.reads.size() ? reference.reads[i] : 0;
    // A table may have no entry for a declaration, which counts as zero reads.
    const uint32_t* in_walk = walked.find(i);
    EXPECT_EQ(in_walk != nullptr ? *in_walk : 0, expected) << source << " declaration " << i;
    const uint32_t* in_clearing = kept.find(i);
    EXPECT_EQ(in_clearing != nullptr ? *in_clearing : 0, expected)
        << source << " declaration " << i << ", counted while clearing";
    // The sum lets the caller require that its source produced reads at all; two empty counts
    // would agree as well.
    total += expected;
  }
  return total;
}


TEST(CodegenReadCountTest, CountsTheReadsOfEveryTemporary) {
  // Between them the snippets reach logical and conditional values, switches, the loop kinds, try
  // and throw, JSX, optional chains and method calls, each of which holds its operands in a place
  // of its own.
  const char* sources[] = {
      "function C(p) { return p.a && p.b ? p.c?.d : p.e ?? p.f; }",
      "function C(p) { let x = 0; switch (p.k) { case p.a: x = p.b; break; default: x = 1; } "
      "if (p.t) { x = x + p.u; } else { x = -p.v; } return x; }",
      "function C(p) { let s = 0; for (let i = 0; i < p.n; i++) { s += p.a[i]; } "
      "for (const v of p.items) { s += v.w; } for (const k in p.o) { s += p.o[k]; } "
      "while (s < p.m) { s *= 2; } do { s -= p.d; } while (s > p.z); return s; }",
      "function C(p) { try { p.f(p.a); } catch (e) { throw e.cause ?? p.b; } "
      "return <div a={p.x}>{p.y}{[p.z, ...p.w]}</div>; }",
      "function C(p) { return p.a.b(p.c, ...p.d)?.e?.f(p.g).h?.(p.i)?.[p.j]?.(); }",
      "function C(p) { const x = p.o; x.m(x); return x.n(p.q) ? x.r : x; }",
  };
  for (const char* source : sources) {
    // The assertions in the callback leave only the callback, so this flag tells the test that the
    // comparison ran to its end.
    bool checked = false;
    Generated g = generate(source, {}, {}, false, [&](ReactiveFunction& fn, Environment& env) {
      ReferenceReads reference(env);
      ASSERT_FALSE(reference.visit_block(fn.body).has_value());
      NestingBudget budget;
      // Declared before the context because the context keeps a pointer to it.
      CodegenContext cx{*env.arena, env};
      cx.budget = &budget;
      count_temporary_reads(cx, fn);
      // The walk that clears unused lvalues counts the same reads, for the
      // nested functions it prepares.
      PendingReads fused;
      // The tree was already cleared once by generate(), so the pass serves for its counting here.
      // It runs after the other two walks because it is a pass that may change the tree.
      clear_unused_lvalues_counting_reads(fn, env, fused);
      const uint32_t total = expect_reads(reference, cx.pending_reads, fused, source);
      EXPECT_GT(total, 5u) << source;
      checked = true;
    });
    EXPECT_TRUE(checked) << source;
    EXPECT_EQ(g.error, "") << source;
  }
}

// The reads the clearing of unused lvalues counts for the top-level
// function stand until code generation: through the reactive passes in the
// pipeline's order they match a count of the tree as code generation
// receives it, once the promotion has cleared the declarations it named
// (whose reads the clearing still saw unnamed).
TEST(CodegenReadCountTest, TheClearingsCountHoldsThroughTheLatePasses) {
  const char* sources[] = {
      // Values that cross a scope's boundary are promoted.
      "function C(p) { const a = [p.x]; const b = {k: p.y.z}; return <div a={a}>{b}{p.w}</div>; }",
      "function C(p) { const x = p.items.map((i) => <li>{i.n}</li>); "
      "return <ul>{x}{p.t ? p.u.v : p.w?.v}</ul>; }",
      // A temporary read after a call that may change it.
      "function C(p) { const o = [p.a.b, f(), p.c.d]; return <Foo o={o} />; }",
      // A JSX tag and a destructuring split.
      "function C(p) { let a; const T = p.t; const [b, c] = p.l; [a] = p.m; "
      "return <T a={a} b={b}>{c}</T>; }",
  };
  // Summed over all snippets, since a single one need not promote anything that is read.
  uint32_t promoted_reads = 0;
  for (const char* source : sources) {
    bool checked = false;
    // Uses another runner than generate(), which would drop the pipeline's scopes. They are needed
    // here, because a temporary is promoted when its value crosses a scope's boundary.
    const bool reached = hir_testing::run_pipeline_to_reactive_function(
        source, [&](ReactiveFunction& fn, Environment& env) {
          ASSERT_TRUE(hir_testing::run_reactive_rows_through_clearing(fn, env));
          ASSERT_TRUE(fn.reads_counted);
          // Gives names to temporaries that the clearing counted while they were unnamed, so their
          // entries have to leave the stored counts for the comparison below to hold.
          promote_used_temporaries(fn, env);
          // Reads of promoted identifiers: counted by the clearing, named now.
          struct PromotedReads : ReactiveFunctionVisitor<PromotedReads> {
            using ReactiveFunctionVisitor::ReactiveFunctionVisitor;
            uint32_t count = 0;
            ReactiveStatus visit_place(InstructionId, Place& place) {
              const Identifier& identifier = env().tables.identifiers[place.identifier];
              // Looks for the promoted kind of name rather than for any name, so variables named
              // in the source do not count.
              if (identifier.name && identifier.name->kind == IdentifierNameKind::Promoted) ++count;
              return std::nullopt;
            }
          } promoted(env);
          ASSERT_FALSE(promoted.visit_block(fn.body).has_value());
          promoted_reads += promoted.count;
          ASSERT_FALSE(extract_scope_declarations_from_destructuring(fn, env).has_value());
          renumber_block_labels(fn, env);
          (void)rename_variables(fn, env);
          ASSERT_FALSE(prune_hoisted_contexts(fn, env).has_value());
          // The walk skips identifiers by the names they have when it runs, so it must follow the
          // promotion and the renaming.
          ReferenceReads reference(env);
          ASSERT_FALSE(reference.visit_block(fn.body).has_value());
          NestingBudget budget;
          CodegenContext cx{*env.arena, env};
          cx.budget = &budget;
          count_temporary_reads(cx, fn);
          // Checked a second time because the passes in between must not have withdrawn the stored
          // counts; the next line relies on them.
          ASSERT_TRUE(fn.reads_counted);
          const uint32_t total = expect_reads(reference, cx.pending_reads, fn.unnamed_reads, source);
          EXPECT_GT(total, 3u) << source;
          checked = true;
        });
    EXPECT_TRUE(reached) << source;
    EXPECT_TRUE(checked) << source;
  }
  // The promotion had reads to clear.
  EXPECT_GT(promoted_reads, 3u);
}

// A nested or outlined function's hoisted context declarations are pruned
// before its code is generated (code generation refuses one left in the
// tree); the pruning is skipped only for a function without any context
// instruction.
TEST(CodegenNestedFunctionTest, HoistedContextsOfNestedFunctionsArePruned) {
  struct Case {
    const char* source;
    const char* kept;  // in the generated code
  };
  // In the last two cases the inner function is moved out of `C`. The search still finds its text,
  // because outlined functions are printed after the main one.
  const Case cases[] = {
      // `x` is read by a closure made before its declaration.
      {"function C(p) { const f = () => { const h = () => x; let x = p.a; x = x + 1; return h; }; "
       "return <div onClick={f} />; }",
       "let x = p.a;"},
      // `g` is called through a closure made before its declaration.
      {"function C(p) { const f = () => { const k = () => g(); k(); function g() { return p.a; } "
       "return k; }; return <div onClick={f} />; }",
       "function g() { return p.a; }"},
      // No context variable: nothing to prune.
      {"function C(p) { const f = () => { let y = p.b; y = y + 1; return y; }; "
       "return <div onClick={f} />; }",
       "let y = p.b;"},
      // Reading nothing of the component, the function is moved out of it
      // and generated on its own, with the same pruning.
      {"function C(p) { const f = () => { const h = () => x; let x = 1; x = x + 1; return h; }; "
       "return <div onClick={f} a={p.a} />; }",
       "let x = 1;"},
      {"function C(p) { const f = () => { const k = () => g(); k(); function g() { return 2; } "
       "return k; }; return <div onClick={f} a={p.a} />; }",
       "function g() { return 2; }"},
  };
  for (const Case& c : cases) {
    Generated g = generate(c.source);
    ASSERT_TRUE(g.reached) << c.source;
    // This is the main check: a hoisted declaration left in the tree would end code generation
    // with an error. The fragment below then shows that the real declaration is still there.
    EXPECT_EQ(g.error, "") << c.source;
    EXPECT_NE(g.code.find(c.kept), std::string::npos) << g.code;
  }
}

TEST(CodegenRobustnessTest, LongOperatorChainWithinTimeBound) {
  std::string source = "function C(a) { return a";
  // The chain nests to the left, so the tree becomes about 100000 levels deep. The passes, the
  // printer and the tag walk must all cope with that depth, not just code generation.
  for (int i = 0; i < 100000; ++i) source += " + a";
  source += "; }";
  Generated g = generate(source);
  ASSERT_TRUE(g.reached);
  EXPECT_EQ(g.error, "");
  // Each repetition adds the four characters of " + a", giving 27 + 400000 in total. Comparing
  // lengths keeps a failure message short.
  EXPECT_EQ(g.code.size(), std::string("function C(a) { return a; }").size() + 100000 * 4);
  // Generous: a copy of the chain at each read would take minutes.
  EXPECT_LT(g.codegen_seconds, 20.0);
}

}  // namespace
}  // namespace nuv::vavuv

namespace nuv::vavuv {
namespace {

// Each link of a long optional chain reads the link below it; a copy of the
// code below at each link would grow with the square of the chain.
TEST(CodegenChainTest, LinksOfLongOptionalChainsTakeTheCodeBelowWithoutCopies) {
  struct Shape {
    const char* name;
    // Text of link number i. A plain function pointer is enough because the lambdas capture
    // nothing.
    std::string (*link)(int i);
    const char* tail;
  };
  // The second shape alternates, starting `p.f?.()?.a1?.()?.a3`. Putting the link's number into
  // the property name makes links distinct, so a lost or swapped one shows up in the text
  // comparison.
  const Shape shapes[] = {
      {"optional calls", [](int) { return std::string("?.()"); }, ""},
      {"optional calls and members",
       [](int i) { return i % 2 != 0 ? "?.a" + std::to_string(i) : std::string("?.()"); }, ""},
      {"optional members, then a plain one",
       [](int i) { return "?.a" + std::to_string(i); }, ".b"},
      {"method calls on optional members",
       [](int i) { return "?.a" + std::to_string(i) + "(" + std::to_string(i) + ")"; }, ""},
  };
  for (const Shape& shape : shapes) {
    uint32_t copies[2] = {};
    for (int round = 0; round < 2; ++round) {
      // Two lengths are needed because the test is about growth: a copy per link would give about
      // four times as many in the second round.
      const int links = round == 0 ? 50 : 200;
      std::string chain = "p.f";
      for (int i = 0; i < links; ++i) chain += shape.link(i);
      chain += shape.tail;
      const std::string source = "function C(p) { return " + chain + "; }";
      Generated g = generate(source);
      ASSERT_TRUE(g.reached) << shape.name;
      EXPECT_EQ(g.error, "") << shape.name;
      // The chain must come out letter for letter, so the link texts have to be written exactly as
      // the printer writes them.
      EXPECT_NE(g.code.find(chain), std::string::npos) << shape.name << ": " << g.code;
      copies[round] = g.copied_reads;
    }
    // Four times the links, no more copies: none is made per link.
    EXPECT_EQ(copies[1], copies[0]) << shape.name;
    // Equal numbers in both rounds only show that there is no growth; this also bounds the fixed
    // number of copies.
    EXPECT_LE(copies[1], 2u) << shape.name;
  }
}

}  // namespace
}  // namespace nuv::vavuv
