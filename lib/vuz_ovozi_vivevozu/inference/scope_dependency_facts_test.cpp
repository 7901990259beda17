// Temporary paths, invoked functions, optional-chain loads and the non-null
// paths per block, on real functions at the row before scope dependencies
// and on HIR written in the test where a shape is easier to set by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "nuv_allocator/check/internal_error_testing.h"
#include "vuz_ovozi_vivevozu/inference/find_invoked_functions.h"
#include "vuz_ovozi_vivevozu/inference/non_null_paths.h"
#include "vuz_ovozi_vivevozu/inference/optional_chain_loads.h"
#include "vuz_ovozi_vivevozu/inference/temporary_paths.h"
#include "vuz_ovozi_vivevozu/testing/fixture.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"

namespace nuv::vavuv {
namespace {

using hir_testing::FunctionBuilder;
using hir_testing::HirFixture;
using hir_testing::PipelineRun;
using Strings = std::vector<std::string>;

constexpr std::string_view kRow = "flatten_scopes_with_hooks_or_use_hir";

std::string root_text(IdentifierId id, const Environment& env) {
  const auto& name = env.tables.identifiers[id].name;
  if (name) return std::string(name->value);
  std::string out = "$";
  out += std::to_string(id.index());
  return out;
}

// `props.a?.b`: the root's name (or `$` and its id), then each step.
std::string path_text(const ReactiveScopeDependency& d, const Environment& env) {
  std::string out = root_text(d.identifier, env);
  for (const DependencyPathEntry& step : d.path) {
    out += step.optional ? "?." : ".";
    out += step.property;
  }
  return out;
}

Strings table_texts(const TemporaryTable& table, const Environment& env) {
  Strings out;
  for (uint32_t i = 0; i < table.size(); ++i) {
    if (const auto* d = table.find(IdentifierId::from_usize(i))) out.push_back(path_text(*d, env));
  }
  return out;
}

Strings node_texts(const NodeSet& set, const PathNodeRegistry& registry, const Environment& env) {
  Strings out;
  for (PathNodeId id : set) out.push_back(path_text(registry.node(id).full_path, env));
  return out;
}

PluginOptions compile_all() {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  return options;
}

// `prefix` followed by the number.
std::string numbered(std::string_view prefix, uint32_t n) {
  std::string out(prefix);
  out += std::to_string(n);
  return out;
}

// Runs the pipeline to the row before scope dependencies and hands over the
// function there.
void at_row(std::string_view source,
            const std::function<void(const HIRFunction&, const Environment&)>& check,
            PluginOptions options = compile_all()) {
  bool observed = false;
  const PipelineRun run = hir_testing::run_pipeline_until_observed(
      source, kRow,
      [&](const HIRFunction& fn, const Environment& env) {
        observed = true;
        check(fn, env);
      },
      {}, options);
  ASSERT_TRUE(run.reached) << source << "\n"
                           << (run.diagnostics.empty() ? "" : run.diagnostics[0]);
  ASSERT_TRUE(observed);
}

// The facts of a whole function, gathered as the scope-dependency pass does.
struct Facts {
  const HIRFunction& fn;
  const Environment& env;
  TemporaryTable temporaries;
  OptionalChainLoads optionals;
  FunctionIdSet invoked;
  IdentifierIdSet known_immutable;
  PathNodeRegistry registry;
  BlockNodeSets per_block;
  BlockNodeSets propagated;

  Facts(const HIRFunction& f, const Environment& e, const EscapingSet& escaping = {})
      : fn(f),
        env(e),
        temporaries(e.tables.identifiers.size()),
        optionals(e.tables.identifiers.size()),
        registry(*e.arena) {
    collect_temporary_paths(fn, env, escaping, temporaries);
    collect_optional_chain_loads(fn, env, optionals);
    invoked = find_invoked_functions(fn, env);
    if (fn.fn_type != VavuvFunctionType::Other) {
      for (const Param& p : fn.params) {
        if (const Place* place = std::get_if<Place>(&p)) {
          known_immutable.insert(place->identifier.index());
        }
      }
    }
    const NonNullContext context{temporaries, known_immutable, optionals.non_null_at_block,
                                 invoked, nullptr, registry};
    per_block = collect_non_null_paths(fn, env, context);
    propagated = propagate_non_null_paths(fn, per_block, registry);
  }

  Strings at(BlockId block) const { return node_texts(*propagated.find(block), registry, env); }
};

// The first block whose instructions satisfy `pred`.
BlockId block_where(const HIRFunction& fn,
                    const std::function<bool(const BasicBlock&, const Instruction&)>& pred) {
  for (const auto& [id, block] : fn.body.blocks) {
    for (InstructionIndex i : block.instructions) {
      if (pred(block, fn.instruction(i))) return id;
    }
  }
  ADD_FAILURE() << "no such block";
  return fn.body.entry;
}

BlockId block_loading(const HIRFunction& fn, std::string_view property) {
  return block_where(fn, [&](const BasicBlock&, const Instruction& instr) {
    const auto* load = std::get_if<PropertyLoad>(&instr.value);
    return load != nullptr && std::get<std::string_view>(load->property) == property;
  });
}

// --- Temporary paths

TEST(TemporaryPathsTest, ChainsResolveToTheirNamedRootStepByStep) {
  at_row("function C(props) { const x = [props.a.b]; return <div>{x}</div>; }",
         [](const HIRFunction& fn, const Environment& env) {
           TemporaryTable table(env.tables.identifiers.size());
           collect_temporary_paths(fn, env, {}, table);
           // props, props.a, props.a.b for the three temporaries, and `x`
           // read into the JSX.
           EXPECT_EQ(table_texts(table, env), (Strings{"props", "props.a", "props.a.b", "x"}));

           // Once the temporary of props.a escapes its scope, it keeps its
           // own identity and the next load starts a path from it.
           const BlockId block = block_loading(fn, "a");
           IdentifierId loaded_a;
           for (InstructionIndex i : fn.body.blocks[block].instructions) {
             const Instruction& instr = fn.instruction(i);
             const auto* load = std::get_if<PropertyLoad>(&instr.value);
             if (load && std::get<std::string_view>(load->property) == "a") {
               loaded_a = instr.lvalue.identifier;
             }
           }
           EscapingSet escaping;
           escaping.insert(env.tables.identifiers[loaded_a].declaration_id);
           TemporaryTable cut(env.tables.identifiers.size());
           collect_temporary_paths(fn, env, escaping, cut);
           std::string from_temporary = root_text(loaded_a, env);
           from_temporary += ".b";
           EXPECT_EQ(table_texts(cut, env), (Strings{"props", from_temporary, "x"}));
         });
}

TEST(TemporaryPathsTest, InsideClosuresOnlyCapturedRootsStartPaths) {
  at_row(
      "function C(props) {\n"
      "  const f = () => props.a;\n"
      "  const g = () => { const o = {}; return o.a; };\n"
      "  return <div onClick={f} onKeyDown={g} />;\n"
      "}",
      [](const HIRFunction& fn, const Environment& env) {
        TemporaryTable table(env.tables.identifiers.size());
        collect_temporary_paths(fn, env, {}, table);
        Strings texts = table_texts(table, env);
        std::sort(texts.begin(), texts.end());
        // `o` is the closure's own: neither it nor o.a become paths.
        EXPECT_EQ(texts, (Strings{"f", "g", "props", "props.a"}));
      });
}

// A chain longer than a path may be goes on from the temporary holding the
// value reached, so long chains cost in proportion to their length.
TEST(TemporaryPathsTest, LongChainsGoOnFromATemporary) {
  std::string chain = "props";
  for (uint32_t i = 1; i <= 40; ++i) chain += numbered(".a", i);
  at_row("function C(props) { const x = [" + chain + "]; return <div>{x}</div>; }",
         [](const HIRFunction& fn, const Environment& env) {
           TemporaryTable table(env.tables.identifiers.size());
           collect_temporary_paths(fn, env, {}, table);
           std::vector<const ReactiveScopeDependency*> from_props, from_temporary;
           for (uint32_t i = 0; i < table.size(); ++i) {
             const ReactiveScopeDependency* d = table.find(IdentifierId::from_usize(i));
             if (d == nullptr || d->path.empty()) continue;
             const bool named = env.tables.identifiers[d->identifier].name.has_value();
             (named ? from_props : from_temporary).push_back(d);
           }
           // props.a1 ... props.a1...a32, then nothing for the 33rd load,
           // whose result roots a34 ... a40.
           ASSERT_EQ(from_props.size(), kMaxPathSteps);
           EXPECT_EQ(from_props.back()->path.len(), kMaxPathSteps);
           ASSERT_EQ(from_temporary.size(), 7u);
           EXPECT_EQ(from_temporary.back()->path.len(), 7u);
           EXPECT_EQ(from_temporary.back()->path[0].property, "a34");
           EXPECT_EQ(from_temporary.back()->identifier, from_temporary.front()->identifier);
         });
  std::string optional = "props";
  for (uint32_t i = 1; i <= 40; ++i) optional += numbered("?.a", i);
  at_row("function C(props) { const x = [" + optional + "]; return <div>{x}</div>; }",
         [](const HIRFunction& fn, const Environment& env) {
           OptionalChainLoads loads(env.tables.identifiers.size());
           collect_optional_chain_loads(fn, env, loads);
           // The links up to the longest path match; the outer ones are left
           // as they are.
           size_t longest = 0, entries = 0;
           for (uint32_t i = 0; i < loads.optional_temporaries.size(); ++i) {
             if (const auto* d = loads.optional_temporaries.find(IdentifierId::from_usize(i))) {
               longest = std::max<size_t>(longest, d->path.len());
               ++entries;
             }
           }
           EXPECT_EQ(longest, kMaxPathSteps);
           EXPECT_EQ(entries, 2 * kMaxPathSteps);
         });
}

// The optional-chain paths are merged over the temporaries for the
// candidates and taken back for the non-null facts: taken back, the table
// must be the one from before, down to the order of its ids.
TEST(TemporaryPathsTest, AnUndoneMergeLeavesTheTableAsItWas) {
  using Entries = std::vector<std::pair<uint32_t, uint32_t>>;  // identifier, root
  struct Case {
    const char* name;
    Entries table;
    Entries over;
  };
  const Case cases[] = {
      {"replaces one, adds one", {{1, 10}, {2, 20}}, {{3, 30}, {2, 21}}},
      {"adds only", {}, {{4, 40}, {5, 50}, {0, 1}}},
      {"replaces only", {{6, 60}, {1, 11}}, {{1, 12}, {6, 61}}},
      {"merges nothing", {{1, 10}}, {}},
  };
  constexpr size_t kIds = 8;
  auto dependency = [](uint32_t root) {
    ReactiveScopeDependency d;
    d.identifier = IdentifierId::from_usize(root);
    return d;
  };
  // The root each identifier maps to (or none), and the ids in order.
  auto state = [&](const TemporaryTable& t) {
    std::vector<std::optional<uint32_t>> roots;
    for (uint32_t i = 0; i < kIds; ++i) {
      const ReactiveScopeDependency* d = t.find(IdentifierId::from_usize(i));
      roots.push_back(d ? std::optional(uint32_t(d->identifier.index())) : std::nullopt);
    }
    std::vector<uint32_t> ids;
    for (IdentifierId id : t.ids()) ids.push_back(uint32_t(id.index()));
    return std::make_pair(roots, ids);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryTable table(kIds), over(kIds);
    for (const auto& [id, root] : c.table) table.set(IdentifierId::from_usize(id), dependency(root));
    for (const auto& [id, root] : c.over) over.set(IdentifierId::from_usize(id), dependency(root));
    const auto before = state(table);
    ReplacedPaths replaced{dependency(99)};  // left over from an earlier use
    for (int round = 0; round < 2; ++round) {
      merge_paths(table, over, replaced);
      auto expected = before;
      for (const auto& [id, root] : c.over) {
        if (!expected.first[id]) expected.second.push_back(id);
        expected.first[id] = root;
      }
      EXPECT_EQ(state(table), expected);
      unmerge_paths(table, over, replaced);
      EXPECT_EQ(state(table), before);
    }
  }
}

// A table reset for fewer identifiers keeps its slots but not what they
// held: no entry of the larger run shows through, an identifier past the
// new size has none and takes none, and growing again finds nothing left.
TEST(TemporaryPathsTest, AResetTableShowsNothingOfALargerRun) {
  auto dependency = [](uint32_t root) {
    ReactiveScopeDependency d;
    d.identifier = IdentifierId::from_usize(root);
    return d;
  };
  auto id = [](uint32_t i) { return IdentifierId::from_usize(i); };
  TemporaryTable table(16);
  for (uint32_t i : {2u, 9u, 15u}) table.set(id(i), dependency(100 + i));
  table.reset(8);
  EXPECT_EQ(table.size(), 8u);
  EXPECT_TRUE(table.ids().empty());
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(table.find(id(i)), nullptr) << i;
  EXPECT_EQ(internal_error_text([&] { table.set(id(9), dependency(1)); }),
            "index_vec index overflow");
  table.set(id(7), dependency(7));
  ASSERT_NE(table.find(id(7)), nullptr);
  EXPECT_EQ(table.find(id(7))->identifier, id(7));
  table.reset(16);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(table.find(id(i)), nullptr) << i;
  table.set(id(15), dependency(3));
  EXPECT_EQ(table.find(id(15))->identifier, id(3));
  EXPECT_EQ(table.ids(), std::vector<IdentifierId>{id(15)});
}

// Loads of context variables and into or from named places, on HIR set by
// hand: a context variable in a scope ending at 5, read at `at`.
TEST(TemporaryPathsTest, LoadsBecomePathsOnlyFromNamedPlacesIntoTemporaries) {
  struct Case {
    const char* name;
    int kind;  // 0 LoadLocal into a named place, 1 LoadLocal of a temporary,
               // 2 LoadContext at 3 (scope still open), 3 LoadContext at 5
    Strings expected;
  };
  const Case cases[] = {
      {"into a named place", 0, {}},
      {"of a temporary", 1, {}},
      {"context inside its scope", 2, {}},
      {"context at its scope's end", 3, {"x"}},
  };
  for (const Case& c : cases) {
    HirFixture fx;
    FunctionBuilder f = fx.function();
    const BlockId entry = f.block();
    const Place x = fx.named("x");
    const Place source = c.kind == 1 ? fx.temp() : x;
    const ReactiveScopeId scope = fx.scope(1, 5);
    fx.set_scope(x, scope);
    // Padding so that the load sits at instruction 3 or 5.
    const int padding = c.kind == 3 ? 4 : 2;
    for (int i = 0; i < padding; ++i) f.push(entry, Primitive{1.0});
    Place loaded;
    if (c.kind == 0) {
      loaded = fx.named("y");
      f.push_into(entry, loaded, LoadLocal{source});
    } else if (c.kind == 1) {
      loaded = f.push(entry, LoadLocal{source});
    } else {
      loaded = f.push(entry, LoadContext{source});
    }
    f.terminate(entry, ReturnTerminal{loaded});
    HIRFunction fn = f.finish();
    Environment env = Environment::new_(&fx.allocator, {});
    env.tables = std::move(fx.tables);
    TemporaryTable table(env.tables.identifiers.size());
    collect_temporary_paths(fn, env, {}, table);
    EXPECT_EQ(table_texts(table, env), c.expected) << c.name;
  }
}

// --- Invoked functions

// The variables holding the invoked functions, by the stores of the
// function values, sorted.
Strings invoked_names(const HIRFunction& fn, const Environment& env, const FunctionIdSet& set) {
  Strings out;
  std::function<void(const HIRFunction&)> walk = [&](const HIRFunction& f) {
    absl::flat_hash_map<uint32_t, FunctionId> made;
    for (const auto& [id, block] : f.body.blocks) {
      for (InstructionIndex i : block.instructions) {
        const Instruction& instr = f.instruction(i);
        if (const auto* fe = std::get_if<FunctionExpression>(&instr.value)) {
          made.emplace(instr.lvalue.identifier.index(), fe->lowered_func);
          walk(env.tables.functions[fe->lowered_func]);
        } else if (const auto* store = std::get_if<StoreLocal>(&instr.value)) {
          auto it = made.find(store->value.identifier.index());
          if (it != made.end() && set.contains(it->second)) {
            out.push_back(root_text(store->lvalue.place.identifier, env));
          }
        }
      }
    }
  };
  walk(fn);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(InvokedFunctionsTest, CalledHookArgumentsJsxOperandsReturnedAndWhatTheyCall) {
  struct Case {
    std::string source;
    Strings expected;
  };
  // A closure that is not invoked calls g many times, between the outer
  // function's steps: what the walk of it notes is no step of the outer
  // function, whose steps after it are still read.
  std::string nested_between = "function C(p) {\n  const g = () => p.a;\n  const big = () => { ";
  for (int i = 0; i < 64; ++i) nested_between += "g(); ";
  nested_between += "};\n  const after = () => p.b;\n  after();\n  return <div>{[big]}</div>;\n}";
  // Closures read `p` so that none is outlined as a function of its own.
  const Case cases[] = {
      {nested_between, {"after"}},
      {"function C(p) { const f = () => p.a; f(); return <div />; }", {"f"}},
      {"function C(p) { const f = () => p.a; useEffect(f); return <div />; }", {"f"}},
      {"function C(p) { const f = () => p.a; return <div onClick={f} />; }", {"f"}},
      {"function C(p) { const f = () => p.a; return <>{f}</>; }", {"f"}},
      {"function useF(p) { const f = () => p.a; return f; }", {"f"}},
      // A method call or a constructor may keep the function for later.
      {"function C(p) { const f = () => p.a; p.o.method(f); return <div />; }", {}},
      {"function C(p) { const f = () => p.a; const o = new Foo(f); return <div>{o}</div>; }", {}},
      {"function C(p) { const f = () => p.a; return <div>{[f]}</div>; }", {}},
      // g invoked, g calls h, h calls k: all three.
      {"function C(p) {\n"
       "  const k = () => p.a;\n"
       "  const h = () => { k(); };\n"
       "  const g = () => { h(); };\n"
       "  const unused = () => { k(); };\n"
       "  g();\n"
       "  return <div onClick={unused} />;\n"
       "}",
       {"g", "h", "k", "unused"}},
      {"function C(p) {\n"
       "  const k = () => p.a;\n"
       "  const h = () => { k(); };\n"
       "  const g = () => { h(); };\n"
       "  g();\n"
       "  return <div>{[k, h]}</div>;\n"
       "}",
       {"g", "h", "k"}},
      {"function C(p) {\n"
       "  const k = () => p.a;\n"
       "  const h = () => { k(); };\n"
       "  const g = () => { h(); };\n"
       "  h();\n"
       "  return <div>{[g]}</div>;\n"
       "}",
       {"h", "k"}},
      // Declared after its caller, h is a hoisted context variable: stores
      // into context variables are not followed, so only g is known to run.
      {"function C(p) { const g = () => h(); const h = () => p.a; g(); return <div />; }", {"g"}},
  };
  for (const Case& c : cases) {
    at_row(
        c.source,
        [&](const HIRFunction& fn, const Environment& env) {
          EXPECT_EQ(invoked_names(fn, env, find_invoked_functions(fn, env)), c.expected)
              << c.source;
        },
        compile_all());
  }
}

// A walk keeps the answer for each nested function whose walk read nothing
// made outside it; every kept answer is what a walk of that function alone
// gives, and a function that reads an outer function's variable is walked
// again when asked about.
TEST(InvokedFunctionsTest, AKeptAnswerIsWhatAWalkOfTheFunctionAloneGives) {
  struct Case {
    const char* source;
    Strings kept;
  };
  const Case cases[] = {
      {"function C(p) {\n"
       "  const g = () => { const h = () => p.a; h(); return <div onClick={() => p.b} />; };\n"
       "  return <div onClick={g} />;\n"
       "}",
       {"g", "h"}},
      {"function C(p) { const k = () => p.a; const g = () => { k(); }; g(); return <div />; }",
       {"k"}},
      {"function C(p) {\n"
       "  const k = () => p.a;\n"
       "  const g = () => { const h = () => { k(); }; const m = () => p.c; m(); h(); };\n"
       "  return <div onClick={g} />;\n"
       "}",
       {"k", "m"}},
  };
  for (const Case& c : cases) {
    at_row(
        c.source,
        [&](const HIRFunction& fn, const Environment& env) {
          InvokedFunctionsMemo memo;
          const FunctionIdSet whole = find_invoked_functions(fn, env, &memo);
          EXPECT_TRUE(whole.raw() == find_invoked_functions(fn, env).raw()) << c.source;
          FunctionIdSet kept;
          for (size_t i = 0; i < env.tables.functions.size(); ++i) {
            const FunctionId id = FunctionId::from_usize(i);
            std::optional<FunctionIdSet> answer = memo.take(id);
            if (!answer) continue;
            kept.insert(id);
            EXPECT_TRUE(answer->raw() ==
                        find_invoked_functions(env.tables.functions[id], env).raw())
                << c.source << " at function " << i;
            EXPECT_FALSE(memo.take(id).has_value());
          }
          EXPECT_EQ(invoked_names(fn, env, kept), c.kept) << c.source;
        },
        compile_all());
  }
}

// The walk keeps its tables on the thread from one function to the next:
// what it finds for a function must not depend on the functions walked
// before it, whose identifiers and function ids overlap its own.
TEST(InvokedFunctionsTest, AnAnswerDoesNotDependOnTheFunctionsWalkedBefore) {
  const char* const sources[] = {
      "function C(p) { const f = () => p.a; f(); return <div />; }",
      "function C(p) { const x = p.x; const g = () => p.b; x(); return <div>{[g]}</div>; }",
      "function C(p) {\n"
      "  const k = () => p.a;\n"
      "  const h = () => { k(); };\n"
      "  const g = () => { h(); };\n"
      "  g();\n"
      "  return <div>{[k, h]}</div>;\n"
      "}",
      "function C(p) { const m = p.m; const n = () => p.c; m(n); return <div>{[n]}</div>; }",
  };
  auto answer = [](const char* source) {
    Strings names;
    at_row(source, [&](const HIRFunction& fn, const Environment& env) {
      names = invoked_names(fn, env, find_invoked_functions(fn, env));
    });
    return names;
  };
  // Each alone, on a thread of its own that has kept nothing.
  std::vector<Strings> alone;
  for (const char* source : sources) std::thread([&] { alone.push_back(answer(source)); }).join();
  EXPECT_EQ(alone[0], Strings{"f"});
  std::thread([&] {
    for (int round = 0; round < 2; ++round) {
      for (size_t i = 0; i < std::size(sources); ++i) EXPECT_EQ(answer(sources[i]), alone[i]) << i;
      for (size_t i = std::size(sources); i-- > 0;) EXPECT_EQ(answer(sources[i]), alone[i]) << i;
    }
  }).join();
}

// A callee typed with a shape the environment does not know is no hook:
// its arguments are not assumed to run, and the walk goes on.
TEST(InvokedFunctionsTest, AnUnknownCalleeShapeIsNoHook) {
  HirFixture fx;
  HIRFunction inner = fx.function().finish();
  const FunctionId lowered = fx.add_function(std::move(inner));
  FunctionBuilder f = fx.function();
  const BlockId entry = f.block();
  const Place fn_value = f.push(entry, FunctionExpression{{}, {}, {}, lowered});
  const Place callee = fx.temp();
  fx.tables.types[fx.tables.identifiers[callee.identifier].type] =
      Type::function(Type::poly(), ShapeId("NoSuchShape"), false);
  f.push(entry, CallExpression{callee, fx.list<CallArgument>({fn_value})});
  f.terminate(entry, ReturnTerminal{fx.temp()});
  HIRFunction fn = f.finish();
  Environment env = Environment::new_(&fx.allocator, {});
  env.tables = std::move(fx.tables);
  EXPECT_TRUE(find_invoked_functions(fn, env).empty());
  // The same callee typed as the built-in effect hook makes it invoked.
  const ObjectShape* effect = nullptr;
  at_row("function C() { useEffect(() => {}); return <div />; }",
         [&](const HIRFunction& real, const Environment& real_env) {
           for (const auto& [id, block] : real.body.blocks) {
             for (InstructionIndex i : block.instructions) {
               const auto* call = std::get_if<CallExpression>(&real.instruction(i).value);
               if (call == nullptr) continue;
               const Type& t =
                   real_env.tables.types[real_env.tables.identifiers[call->callee.identifier].type];
               ASSERT_TRUE(t.shape_id);
               effect = real_env.shapes.get(*t.shape_id);
               env.tables.types[env.tables.identifiers[callee.identifier].type] = t;
             }
           }
         });
  ASSERT_NE(effect, nullptr);
  EXPECT_TRUE(find_invoked_functions(fn, env).contains(lowered));
}

// --- Optional chains

struct OptionalTexts {
  Strings temporaries;  // sorted
  Strings non_null;     // sorted
  size_t consumed = 0;
};

OptionalTexts optional_texts(const HIRFunction& fn, const Environment& env) {
  OptionalChainLoads loads(env.tables.identifiers.size());
  collect_optional_chain_loads(fn, env, loads);
  OptionalTexts out;
  out.temporaries = table_texts(loads.optional_temporaries, env);
  std::sort(out.temporaries.begin(), out.temporaries.end());
  for (const auto& [block, d] : loads.non_null_at_block) out.non_null.push_back(path_text(d, env));
  std::sort(out.non_null.begin(), out.non_null.end());
  out.consumed = loads.consumed_by_optional.size();
  return out;
}

TEST(OptionalChainLoadsTest, PropertyChainsBecomePaths) {
  struct Case {
    const char* expression;
    Strings temporaries;
    Strings non_null;
    size_t consumed;  // a store and a test terminal per matched link
  };
  const Case cases[] = {
      {"a?.b", {"a?.b", "a?.b"}, {}, 2},
      {"a?.b.c", {"a?.b", "a?.b", "a?.b.c", "a?.b.c"}, {"a?.b"}, 4},
      {"a?.b?.c", {"a?.b", "a?.b", "a?.b?.c", "a?.b?.c"}, {}, 4},
      {"a.x?.b", {"a.x?.b", "a.x?.b"}, {}, 2},
      // Not made only of property loads from a local.
      {"f()?.x", {}, {}, 0},
      {"a?.[g()]", {}, {}, 0},
      // The outer chain's base is a call; the inner chain stands alone.
      {"g(a?.d)?.e", {"a?.d", "a?.d"}, {}, 2},
  };
  for (const Case& c : cases) {
    const std::string source = std::string("function C(props) { const a = props.a; const x = ") +
                               c.expression + "; return <div>{x}</div>; }";
    at_row(source, [&](const HIRFunction& fn, const Environment& env) {
      const OptionalTexts got = optional_texts(fn, env);
      EXPECT_EQ(got.temporaries, c.temporaries) << c.expression;
      EXPECT_EQ(got.non_null, c.non_null) << c.expression;
      EXPECT_EQ(got.consumed, c.consumed) << c.expression;
    });
  }
}

TEST(OptionalChainLoadsTest, ChainsInsideClosuresAndTheBlocksTheyProve) {
  at_row(
      "function C(props) { const f = () => props.a?.b.c; return <div onClick={f} />; }",
      [](const HIRFunction& fn, const Environment& env) {
        OptionalChainLoads loads(env.tables.identifiers.size());
        collect_optional_chain_loads(fn, env, loads);
        Strings texts = table_texts(loads.optional_temporaries, env);
        EXPECT_EQ(texts, (Strings{"props.a?.b", "props.a?.b", "props.a?.b.c", "props.a?.b.c"}));
        // The block of the `.c` step knows props.a?.b non-null, and it is
        // the block whose optional tests the inner chain.
        ASSERT_EQ(loads.non_null_at_block.size(), 1u);
        const FunctionExpression* closure = nullptr;
        for (const auto& [id, block] : fn.body.blocks) {
          for (InstructionIndex i : block.instructions) {
            if (const auto* fe = std::get_if<FunctionExpression>(&fn.instruction(i).value)) {
              closure = fe;
            }
          }
        }
        ASSERT_NE(closure, nullptr);
        const HIRFunction& inner = env.tables.functions[closure->lowered_func];
        const auto& [block_index, dep] = *loads.non_null_at_block.begin();
        const BasicBlock* block = inner.body.blocks.get(BlockId::from_usize(block_index));
        ASSERT_NE(block, nullptr);
        const auto* optional = std::get_if<OptionalTerminal>(&block->terminal.data);
        ASSERT_NE(optional, nullptr);
        EXPECT_FALSE(optional->optional);
        EXPECT_TRUE(std::holds_alternative<OptionalTerminal>(
            inner.body.blocks[optional->test].terminal.data));
        // Each optional block is walked once.
        size_t optional_blocks = 0;
        for (const auto& [id, b] : inner.body.blocks) {
          optional_blocks += std::holds_alternative<OptionalTerminal>(b.terminal.data);
        }
        EXPECT_EQ(loads.seen_optionals.size(), optional_blocks);
      });
}

// --- Path registry and node sets

TEST(PathNodeRegistryTest, PathsAreInternedOnceAndOptionalStepsApart) {
  Allocator arena;
  PathNodeRegistry registry(arena);
  const IdentifierId a = IdentifierId::from_usize(3);
  auto step = [](std::string_view p, bool optional) {
    return DependencyPathEntry{p, std::nullopt, optional, 0};
  };
  const PathNodeId root = registry.root_node(a, true, std::nullopt);
  EXPECT_EQ(registry.root_node(a, false, Span(1, 2)), root);
  EXPECT_TRUE(registry.node(root).full_path.reactive);  // the first flag stays
  const PathNodeId ab = registry.child_node(root, step("b", false));
  const PathNodeId aqb = registry.child_node(root, step("b", true));
  EXPECT_NE(ab, aqb);
  EXPECT_EQ(registry.child_node(root, step("b", false)), ab);
  const PathNodeId aqbc = registry.child_node(aqb, step("c", false));
  EXPECT_FALSE(registry.node(ab).has_optional);
  EXPECT_TRUE(registry.node(aqb).has_optional);
  EXPECT_TRUE(registry.node(aqbc).has_optional);
  EXPECT_EQ(registry.node(aqbc).full_path.path.len(), 2u);
  // The node of a dependency is found through the same steps.
  EXPECT_EQ(registry.node_of(registry.node(aqbc).full_path), aqbc);
  EXPECT_EQ(registry.size(), 4u);
}

TEST(NodeSetTest, StaysSortedAndUniquePastItsInlineRoom) {
  NodeSet set;
  for (PathNodeId id : {9u, 3u, 14u, 3u, 0u, 11u, 7u, 5u, 12u, 1u, 9u}) set.insert(id);
  EXPECT_EQ(std::vector<PathNodeId>(set.begin(), set.end()),
            (std::vector<PathNodeId>{0, 1, 3, 5, 7, 9, 11, 12, 14}));
  EXPECT_TRUE(set.contains(12));
  EXPECT_FALSE(set.contains(2));
  EXPECT_TRUE(set.erase(0));
  EXPECT_FALSE(set.erase(0));

  NodeSet other{2, 3, 9, 20};
  NodeSet both = set;
  both.intersect_with(other);
  EXPECT_EQ(both, (NodeSet{3, 9}));
  NodeSet either = set;
  either.union_with(other);
  EXPECT_EQ(either, (NodeSet{1, 2, 3, 5, 7, 9, 11, 12, 14, 20}));
  NodeSet none = set;
  none.intersect_with(NodeSet{});
  EXPECT_TRUE(none.empty());
  // An intersection assigned over a set drops every member it held, also
  // past its inline room.
  NodeSet reused{30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
  reused.assign_intersection(set, other);
  EXPECT_EQ(reused, (NodeSet{3, 9}));
  reused.assign_intersection(other, NodeSet{});
  EXPECT_TRUE(reused.empty());
  // Members past the last of the other set go too.
  NodeSet tail{1, 2, 50, 60};
  tail.intersect_with(NodeSet{1, 2, 3});
  EXPECT_EQ(tail, (NodeSet{1, 2}));
  // A bounded union takes the smallest new members only.
  NodeSet bounded = set;
  bounded.union_with(other, 1);
  EXPECT_EQ(bounded, (NodeSet{1, 2, 3, 5, 7, 9, 11, 12, 14}));
  // Unions into an empty set and unions whose new members all come after
  // the set's own, bounded or not.
  struct Union {
    NodeSet own, other;
    size_t max_added;
    NodeSet expected;
  };
  const Union unions[] = {
      {{}, {4, 8, 15}, SIZE_MAX, {4, 8, 15}},
      {{}, {4, 8, 15}, 2, {4, 8}},
      {{1, 3}, {4, 8, 15}, SIZE_MAX, {1, 3, 4, 8, 15}},
      {{1, 3}, {4, 8, 15}, 1, {1, 3, 4}},
      {{1, 4}, {4, 8}, 1, {1, 4, 8}},
  };
  for (const Union& u : unions) {
    NodeSet got = u.own;
    got.union_with(u.other, u.max_added);
    EXPECT_EQ(got, u.expected) << u.max_added;
  }
}

// Members below and past the word's ids behave as one sorted set: every
// operation on sets drawn across the boundary agrees with an ordered set of
// the same members, bounded unions taking the smallest new ones.
TEST(NodeSetTest, WordAndListMembersActAsOneSortedSet) {
  using Model = std::set<PathNodeId>;
  uint64_t seed = 0x9e3779b97f4a7c15u;
  auto next = [&] {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return uint32_t(seed >> 33);
  };
  // Ids around the boundary are drawn most: 0..159.
  auto draw = [&](NodeSet& set, Model& model) {
    const uint32_t count = next() % 24;
    for (uint32_t n = 0; n < count; ++n) {
      const PathNodeId id = next() % 160;
      EXPECT_EQ(set.insert(id), model.insert(id).second);
    }
  };
  auto members = [](const NodeSet& set) { return std::vector<PathNodeId>(set.begin(), set.end()); };
  auto listed = [](const Model& model) {
    return std::vector<PathNodeId>(model.begin(), model.end());
  };
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    NodeSet a, b;
    Model ma, mb;
    draw(a, ma);
    draw(b, mb);
    ASSERT_EQ(members(a), listed(ma));
    EXPECT_EQ(a.size(), ma.size());
    EXPECT_EQ(a.empty(), ma.empty());
    for (PathNodeId id = 0; id < 160; id += 7) EXPECT_EQ(a.contains(id), ma.count(id) != 0);
    EXPECT_EQ(a.includes(b), std::includes(ma.begin(), ma.end(), mb.begin(), mb.end()));

    Model both;
    std::set_intersection(ma.begin(), ma.end(), mb.begin(), mb.end(),
                          std::inserter(both, both.end()));
    NodeSet kept = a;
    kept.intersect_with(b);
    EXPECT_EQ(members(kept), listed(both));
    NodeSet assigned{1, 70, 150};  // members of its own, replaced
    assigned.assign_intersection(a, b);
    EXPECT_EQ(members(assigned), listed(both));
    EXPECT_EQ(assigned, kept);

    const size_t bound = next() % 3 == 0 ? SIZE_MAX : next() % 12;
    Model fresh;
    std::set_difference(mb.begin(), mb.end(), ma.begin(), ma.end(),
                        std::inserter(fresh, fresh.end()));
    Model either = ma;
    size_t taken = 0;
    for (PathNodeId id : fresh) {
      if (taken++ == bound) break;
      either.insert(id);
    }
    NodeSet joined = a;
    joined.union_with(b, bound);
    EXPECT_EQ(members(joined), listed(either)) << bound;
    EXPECT_EQ(joined.size(), either.size());

    if (!ma.empty()) {
      const PathNodeId gone = *std::next(ma.begin(), next() % ma.size());
      EXPECT_TRUE(a.erase(gone));
      EXPECT_FALSE(a.erase(gone));
      ma.erase(gone);
      EXPECT_EQ(members(a), listed(ma));
    }
    a.clear(next() % 2 == 0 ? 0 : 64);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.begin(), a.end());
  }
}

TEST(BlockNodeSetsTest, BlocksSetInAnyOrderAreFoundAndReplaced) {
  // (block, one member of its set), set in this order; a block set again
  // keeps only its last set.
  const std::vector<std::pair<uint32_t, PathNodeId>> writes = {
      {40, 1}, {42, 2}, {7, 3}, {41, 4}, {0, 5}, {42, 6}, {90, 7}};
  BlockNodeSets sets;
  std::map<uint32_t, PathNodeId> expected;
  for (const auto& [block, member] : writes) {
    sets.set(BlockId::from_usize(block), NodeSet{member});
    expected[block] = member;
    EXPECT_EQ(sets.size(), expected.size());
    for (uint32_t b = 0; b <= 100; ++b) {
      const NodeSet* found = sets.find(BlockId::from_usize(b));
      const auto it = expected.find(b);
      if (it == expected.end()) {
        EXPECT_EQ(found, nullptr) << "block " << b;
      } else {
        ASSERT_NE(found, nullptr) << "block " << b;
        EXPECT_EQ(*found, NodeSet{it->second}) << "block " << b;
      }
    }
  }
}

// A cleared map keeps its sets for the next function's blocks, whose ids
// lie elsewhere and span more or fewer: every set of a new window starts
// empty, whichever sets of earlier windows its positions held.
TEST(BlockNodeSetsTest, AClearedMapStartsEveryWindowEmpty) {
  struct Window {
    uint32_t low;
    uint32_t high;
    bool reserved;  // placed by `reserve_range` first, else by the entries
  };
  const Window windows[] = {{100, 160, true}, {3, 9, true},      {50, 80, false},
                            {0, 200, true},   {120, 125, false}, {10, 300, true}};
  BlockNodeSets sets;
  for (const Window& w : windows) {
    sets.clear();
    EXPECT_EQ(sets.size(), 0u);
    if (w.reserved) sets.reserve_range(BlockId::from_usize(w.low), BlockId::from_usize(w.high));
    // From the top down, so that entries alone grow the window downwards.
    for (uint32_t b = w.high + 1; b-- > w.low;) {
      NodeSet& set = sets.entry(BlockId::from_usize(b));
      EXPECT_TRUE(set.empty()) << w.low << ".." << w.high << " block " << b;
      // More members than a set holds inline, different in every window.
      for (uint32_t k = 0; k < 12; ++k) set.insert(w.low * 1000 + b * 20 + k);
    }
    EXPECT_EQ(sets.size(), size_t(w.high - w.low + 1));
    for (uint32_t b = 0; b <= 310; ++b) {
      const bool inside = b >= w.low && b <= w.high;
      EXPECT_EQ(sets.find(BlockId::from_usize(b)) != nullptr, inside) << "block " << b;
    }
  }
}

// --- Non-null paths

TEST(NonNullPathsTest, PropsAndTheObjectsOfPropertyLoads) {
  at_row("function C(props) { const x = [props.a.b]; return <div>{x}</div>; }",
         [](const HIRFunction& fn, const Environment& env) {
           const Facts facts(fn, env);
           // props.a is proven by reading .b from it; props.a.b itself is not.
           EXPECT_EQ(facts.at(block_loading(fn, "b")), (Strings{"props", "props.a"}));
           for (const auto& [id, block] : fn.body.blocks) {
             EXPECT_EQ(facts.at(id).front(), "props");
           }
         });
}

TEST(NonNullPathsTest, WhatEachBlockProvesByItself) {
  struct Case {
    const char* source;  // one block
    Strings expected;
  };
  const Case cases[] = {
      {"function C(props) { const {z} = props.a; return <div>{z}</div>; }", {"props", "props.a"}},
      {"function C(props) { const z = props.a[props.k]; return <div>{z}</div>; }",
       {"props", "props.a"}},
      // Only the object read from counts: z itself may be null.
      {"function C(props) { const o = props.o; const z = o.z; return <div>{z}</div>; }",
       {"props", "o"}},
      // A value still being built is not proven by reading from it.
      {"function C(props) { const o = {}; o.y = props.y; const z = o.z; o.w = z; "
       "return <div>{o}</div>; }",
       {"props"}},
  };
  for (const Case& c : cases) {
    at_row(c.source, [&](const HIRFunction& fn, const Environment& env) {
      const Facts facts(fn, env);
      Strings got = node_texts(*facts.per_block.find(fn.body.entry), facts.registry, env);
      EXPECT_EQ(got, c.expected) << c.source;
    });
  }
}

// Whether a value may be taken as settled at an instruction: its own range
// tells whether it changes after its creation at all, its scope's range
// when; parameters of components and hooks are settled throughout.
TEST(NonNullPathsTest, AValueIsSettledOutsideItsScopeOrWhenKnownImmutable) {
  struct Case {
    const char* name;
    uint32_t start, end;  // the identifier's own range
    bool scoped;          // in a scope over [4, 8)
    uint32_t at;
    bool known_immutable;
    int nested;  // inside an invoked closure: 0 no, 1 that captured it settled, 2 not
    bool expected;
  };
  const Case cases[] = {
      {"never changed after its creation", 4, 5, true, 5, false, 0, true},
      {"without a scope", 4, 7, false, 5, false, 0, true},
      {"before its scope", 4, 7, true, 3, false, 0, true},
      {"at its scope's end", 4, 7, true, 8, false, 0, true},
      {"inside its scope", 4, 7, true, 5, false, 0, false},
      {"inside its scope, a parameter", 4, 7, true, 5, true, 0, true},
      {"in a closure, whatever the ranges", 4, 7, true, 5, false, 1, true},
      {"in a closure that did not capture it settled", 4, 5, false, 3, true, 2, false},
  };
  for (const Case& c : cases) {
    HirFixture fx;
    const Place v = fx.named("v");
    fx.tables.identifiers[v.identifier].mutable_range.start = InstructionId::from_usize(c.start);
    fx.tables.identifiers[v.identifier].mutable_range.end = InstructionId::from_usize(c.end);
    if (c.scoped) fx.set_scope(v, fx.scope(4, 8));
    Environment env = Environment::new_(&fx.allocator, {});
    env.tables = std::move(fx.tables);
    const TemporaryTable temporaries(env.tables.identifiers.size());
    IdentifierIdSet known;
    if (c.known_immutable) known.insert(v.identifier.index());
    const IdentifierIdSet captured{v.identifier.index()};
    const IdentifierIdSet nothing;
    const absl::flat_hash_map<uint32_t, ReactiveScopeDependency> no_optionals;
    const FunctionIdSet no_functions;
    PathNodeRegistry registry(fx.allocator);
    const NonNullContext context{temporaries, known,    no_optionals,
                                 no_functions,
                                 c.nested == 0 ? nullptr : c.nested == 1 ? &captured : &nothing,
                                 registry};
    EXPECT_EQ(is_immutable_at(v.identifier, InstructionId::from_usize(c.at), context, env),
              c.expected)
        << c.name;
  }
}

TEST(NonNullPathsTest, InvokedClosuresLendTheirEntryFacts) {
  struct Case {
    const char* source;
    Strings expected;  // at the block creating the closure
  };
  const Case cases[] = {
      {"function useX(a) { const f = () => a.b.c; f(); return 1; }", {"a", "a.b"}},
      {"function useX(a) { const f = () => a.b.c; return [f]; }", {}},
      // Props stay proven inside; the closure adds props.a.
      {"function C(props) { const f = () => props.a.b; return <div onClick={f} />; }",
       {"props", "props.a"}},
  };
  for (const Case& c : cases) {
    at_row(c.source, [&](const HIRFunction& fn, const Environment& env) {
      const Facts facts(fn, env);
      const BlockId block = block_where(fn, [](const BasicBlock&, const Instruction& instr) {
        return std::holds_alternative<FunctionExpression>(instr.value);
      });
      EXPECT_EQ(node_texts(*facts.per_block.find(block), facts.registry, env), c.expected)
          << c.source;
    });
  }
}

TEST(NonNullPathsTest, ManualMemoizationDependenciesProveTheirObjects) {
  const char* source =
      "import {useMemo} from 'vavuv';\n"
      "function useX(a) { const v = useMemo(() => [a.b.c], [a.b.c, a.d?.e]); return v; }";
  for (bool guarantees : {true, false}) {
    PluginOptions options = compile_all();
    options.environment.enable_preserve_existing_memoization_guarantees = guarantees;
    options.environment.validate_preserve_existing_memoization_guarantees = true;
    at_row(
        source,
        [&](const HIRFunction& fn, const Environment& env) {
          const Facts facts(fn, env);
          const BlockId block = block_where(fn, [](const BasicBlock&, const Instruction& instr) {
            return std::holds_alternative<StartMemoize>(instr.value);
          });
          Strings got = node_texts(*facts.per_block.find(block), facts.registry, env);
          // a and a.b from a.b.c; only a from a.d?.e.
          EXPECT_EQ(got, guarantees ? (Strings{"a", "a.b"}) : Strings{}) << guarantees;
        },
        options);
  }
}

// --- Propagation over the control-flow graph

// A function of blocks built by `shape`, each block's own facts given by
// the `x.<p>` loads it holds.
struct Graph {
  HirFixture fx;
  Place x = fx.named("x");
  Place y = fx.named("y");

  void read(FunctionBuilder& f, BlockId block, const Place& object, std::string_view p) {
    const Place loaded = f.push(block, LoadLocal{object});
    f.push(block, PropertyLoad{loaded, PropertyLiteral(p)});
  }
};

std::vector<Strings> propagate_all(Graph& g, HIRFunction& fn) {
  Environment env = Environment::new_(&g.fx.allocator, {});
  env.tables = std::move(g.fx.tables);
  const Facts facts(fn, env);
  std::vector<Strings> out;
  for (const auto& [id, block] : fn.body.blocks) out.push_back(facts.at(id));
  g.fx.tables = std::move(env.tables);
  return out;
}

TEST(NonNullPropagationTest, AllWaysInOrAllWaysOutProveAPath) {
  for (bool both_arms : {true, false}) {
    Graph g;
    FunctionBuilder f = g.fx.function();
    const BlockId branch = f.block(), left = f.block(), right = f.block(), join = f.block();
    const Place test = f.push(branch, Primitive{true});
    f.terminate(branch, IfTerminal{test, left, right, join});
    g.read(f, left, g.x, "y");
    if (both_arms) g.read(f, right, g.x, "y");
    g.read(f, right, g.y, "z");
    f.terminate(left, GotoTerminal{join});
    f.terminate(right, GotoTerminal{join});
    f.terminate(join, ReturnTerminal{test});
    HIRFunction fn = f.finish();
    const std::vector<Strings> got = propagate_all(g, fn);
    const Strings agreed = both_arms ? Strings{"x"} : Strings{};
    EXPECT_EQ(got[0], agreed) << both_arms;  // every way out
    EXPECT_EQ(got[1], Strings{"x"});
    EXPECT_EQ(got[2], both_arms ? (Strings{"x", "y"}) : Strings{"y"});
    EXPECT_EQ(got[3], agreed) << both_arms;  // every way in
  }
}

TEST(NonNullPropagationTest, APredecessorStillOnTheWalkIsLeftOutOfTheAgreement) {
  // entry -> header -> (body -> header) | exit; the exit reads x.y. The
  // header's ways out are the body, still being visited when the header is
  // settled in the backward sweep, and the exit: the exit alone decides.
  Graph g;
  FunctionBuilder f = g.fx.function();
  const BlockId entry = f.block(), header = f.block(), body = f.block(), exit = f.block();
  f.terminate(entry, GotoTerminal{header});
  const Place test = f.push(header, Primitive{true});
  f.terminate(header, BranchTerminal{test, body, exit, exit});
  f.terminate(body, GotoTerminal{header, GotoVariant::Continue});
  g.read(f, exit, g.x, "y");
  f.terminate(exit, ReturnTerminal{test});
  HIRFunction fn = f.finish();
  const std::vector<Strings> got = propagate_all(g, fn);
  for (const Strings& block : got) EXPECT_EQ(block, Strings{"x"});
}

// A ladder of four-block stages, each linked to the stages beside it, along
// which a fact read in the first block climbs one stage per round: the
// sweeps keep changing the facts for as many rounds as there are stages.
std::vector<bool> climb_ladder(uint32_t stages) {
  Graph g;
  FunctionBuilder f = g.fx.function();
  std::vector<BlockId> blocks;
  for (uint32_t i = 0; i < 4 * stages; ++i) blocks.push_back(f.block());
  g.read(f, blocks[0], g.x, "y");
  for (BlockId b : blocks) f.terminate(b, UnreachableTerminal{});
  HIRFunction fn = f.finish(false);
  // (from stage offset, from block, to stage offset, to block), per stage.
  const int edges[][4] = {{0, 3, 0, 1}, {0, 1, 1, 0}, {0, 0, -1, 0}, {0, 2, 0, 3},
                          {0, 2, -1, 0}, {0, 0, 0, 1}, {0, 3, 0, 2}};
  for (int s = 0; s < int(stages); ++s) {
    for (const auto& e : edges) {
      const int from_stage = s + e[0], to_stage = s + e[2];
      if (from_stage < 0 || to_stage < 0 || from_stage >= int(stages) ||
          to_stage >= int(stages)) {
        continue;
      }
      fn.body.blocks[blocks[4 * to_stage + e[3]]].preds.insert(blocks[4 * from_stage + e[1]]);
    }
  }
  const std::vector<Strings> facts = propagate_all(g, fn);
  std::vector<bool> holds;
  for (const Strings& block : facts) holds.push_back(block == Strings{"x"});
  return holds;
}

TEST(NonNullPropagationTest, FactsStillChangingAfterTheLastRoundAreLeftAsReached) {
  // Thirty stages settle: the last stage is reached.
  const std::vector<bool> short_ladder = climb_ladder(30);
  EXPECT_TRUE(short_ladder[4 * 29]);
  // A hundred and twenty stages need as many rounds; after the hundredth
  // the climb stops about a hundred stages up, without an error.
  const std::vector<bool> long_ladder = climb_ladder(120);
  for (uint32_t stage : {1u, 50u, 90u}) EXPECT_TRUE(long_ladder[4 * stage]) << stage;
  for (uint32_t stage : {110u, 119u}) EXPECT_FALSE(long_ladder[4 * stage]) << stage;
}

TEST(NonNullPropagationTest, ABlockTakesAgainWhatItsNeighboursLearnLater) {
  // loop <-> latch is a cycle; the latch leads on to `top` (which loops on
  // itself), the loop to `side`. Each block reads from objects of its own.
  // The first forward sweep gives the latch the loop's r; the backward
  // sweep then gives the loop what its one way out, `side`, knows: q. The
  // latch, and `top` after it, take q only in the second round, though
  // they took the loop's facts in the first.
  Graph g;
  FunctionBuilder f = g.fx.function();
  const BlockId top = f.block(), side = f.block(), loop = f.block(), latch = f.block();
  g.read(f, top, g.fx.named("p"), "v");
  g.read(f, side, g.fx.named("q"), "v");
  g.read(f, loop, g.fx.named("r"), "v");
  g.read(f, latch, g.fx.named("s"), "v");
  g.read(f, latch, g.fx.named("t"), "v");
  for (BlockId b : {top, side, loop, latch}) f.terminate(b, UnreachableTerminal{});
  HIRFunction fn = f.finish(false);
  const std::pair<BlockId, BlockId> edges[] = {
      {top, top}, {latch, top}, {loop, side}, {latch, loop}, {loop, latch}};
  for (const auto& [from, to] : edges) fn.body.blocks[to].preds.insert(from);
  std::vector<Strings> got = propagate_all(g, fn);
  for (Strings& block : got) std::sort(block.begin(), block.end());
  EXPECT_EQ(got[0], (Strings{"p", "q", "r", "s", "t"}));
  EXPECT_EQ(got[1], (Strings{"q", "r"}));
  EXPECT_EQ(got[2], (Strings{"q", "r"}));
  EXPECT_EQ(got[3], (Strings{"q", "r", "s", "t"}));
}

// Along a straight line of blocks, each reading from an object of its own,
// every block would know every object; what a block takes in stops at a
// fixed number of facts, keeping its own.
TEST(NonNullPropagationTest, TheFactsTakenFromNeighboursAreBounded) {
  const uint32_t length = kMaxAgreedNonNullFacts + 100;
  Graph g;
  FunctionBuilder f = g.fx.function();
  std::vector<BlockId> blocks;
  for (uint32_t i = 0; i < length; ++i) blocks.push_back(f.block());
  for (uint32_t i = 0; i < length; ++i) {
    g.read(f, blocks[i], g.fx.named(numbered("o", i)), "y");
    if (i + 1 < length) {
      f.terminate(blocks[i], GotoTerminal{blocks[i + 1]});
    } else {
      f.terminate(blocks[i], ReturnTerminal{g.x});
    }
  }
  HIRFunction fn = f.finish();
  // Every way through the line reads every object, so each block would know
  // all of them.
  const std::vector<Strings> facts = propagate_all(g, fn);
  for (uint32_t i = 0; i < length; ++i) {
    EXPECT_EQ(facts[i].size(), kMaxAgreedNonNullFacts) << i;
    EXPECT_NE(std::find(facts[i].begin(), facts[i].end(), numbered("o", i)), facts[i].end()) << i;
  }
}

TEST(NonNullPropagationTest, OptionalStepsFromANonNullBaseBecomePlain) {
  Allocator arena;
  PathNodeRegistry registry(arena);
  const IdentifierId a = IdentifierId::from_usize(0);
  auto step = [](std::string_view p, bool optional) {
    return DependencyPathEntry{p, std::nullopt, optional, 0};
  };
  const PathNodeId root = registry.root_node(a, false, std::nullopt);
  const PathNodeId aqb = registry.child_node(root, step("b", true));
  const PathNodeId aqbqc = registry.child_node(aqb, step("c", true));
  const PathNodeId ab = registry.child_node(root, step("b", false));
  const PathNodeId abqc = registry.child_node(ab, step("c", true));
  const PathNodeId abc = registry.child_node(ab, step("c", false));

  struct Case {
    NodeSet own;
    NodeSet expected;
  };
  const Case cases[] = {
      {{root, aqbqc}, {root, abqc}},
      {{root, ab, aqbqc}, {root, ab, abc}},
      {{aqbqc}, {aqbqc}},
  };
  for (const Case& c : cases) {
    HirFixture fx;
    FunctionBuilder f = fx.function();
    const BlockId only = f.block();
    f.terminate(only, ReturnTerminal{fx.temp()});
    HIRFunction fn = f.finish();
    BlockNodeSets sets;
    sets.set(only, c.own);
    const BlockNodeSets out = propagate_non_null_paths(fn, sets, registry);
    EXPECT_EQ(*out.find(only), c.expected);
  }
}

TEST(NonNullPropagationTest, ABlockWithoutFactsIsAnInternalError) {
  Allocator arena;
  PathNodeRegistry registry(arena);
  HirFixture fx;
  FunctionBuilder f = fx.function();
  const BlockId only = f.block();
  f.terminate(only, ReturnTerminal{fx.temp()});
  HIRFunction fn = f.finish();
  EXPECT_EQ(internal_error_text([&] { propagate_non_null_paths(fn, BlockNodeSets{}, registry); }),
            kMissingNonNullBlock);
}

}  // namespace
}  // namespace nuv::vavuv
