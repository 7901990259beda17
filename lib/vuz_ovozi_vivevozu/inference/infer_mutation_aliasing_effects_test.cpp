// The aliasing-effects inference on whole functions (through the pipeline)
// and on small records built by hand.
#include "vuz_ovozi_vivevozu/inference/infer_mutation_aliasing_effects.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/inference/apply_aliasing_effect.h"
#include "vuz_ovozi_vivevozu/inference/call_effects.h"
#include "vuz_ovozi_vivevozu/inference/infer_block_effects.h"
#include "vuz_ovozi_vivevozu/testing/fixture.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"
#include "vuz_ovozi_vivevozu/testing/printer.h"

namespace nuv::vavuv {
namespace {

using hir_testing::HirFixture;
using hir_testing::print_aliasing_effect;
using hir_testing::print_aliasing_effects;

// Ids for the values a test makes by hand, far above those a run draws
// from 1, below the placeholders' bit.
ValueId take_value_id() {
  // The counter is shared by every test in the process, so the number a test gets depends on what
  // ran before it. Compare such ids with each other, not with a literal.
  static ValueId next = ValueId(1) << 40;
  return next++;
}

using hir_testing::run_pipeline_until_observed;
using K = AliasingEffectKind;
using M = MutabilityKind;
using R = FreezeReason;

PluginOptions compile_all() {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  return options;
}

// Flattens a diagnostic into one line: message, help, then the labels in order, joined by " | ". A
// message M with help H and one primary label L gives "M | H | L". An absent help still leaves its
// separators, as in "M |  | L", and a secondary label is marked, so expected texts must reproduce
// both.
std::string diagnostic_text(const NuvDiagnostic& d) {
  std::string text(d.message());
  text += " | ";
  text += d.help().value_or("");
  for (const LabeledSpan& label : d.labels()) {
    text += label.primary ? " | " : " | (secondary) ";
    // The separator is already written, so a label without text still shows up as an empty field.
    if (label.label) text += *label.label;
  }
  return text;
}

// The effects of every instruction and terminal after the pass, under their
// ids, and the diagnostics interned meanwhile.
struct EffectsRun {
  hir_testing::PipelineRun run;
  std::string effects;
  std::vector<std::string> interned;
};

// Walks the blocks in block order and prints an id header followed by that entry's effects,
// instructions before their block's terminal. Of the terminals, just Return and MaybeThrow carry
// effects, so the others add nothing.
std::string print_effects_by_id(const HIRFunction& fn, const HirTables& tables) {
  std::string out;
  auto add = [&](InstructionId id, const AliasingEffects& effects) {
    const std::string lines = print_aliasing_effects(effects, tables);
    // An entry that prints as nothing gets no header either. An id absent from an expected text
    // therefore means that nothing was recorded under it, which some tests rely on by matching one
    // header right up to the next.
    if (lines.empty()) return;
    out += '[';
    out += std::to_string(id.index());
    out += "]\n";
    out += lines;
  };
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (InstructionIndex index : block.instructions) {
      add(fn.instruction(index).id, fn.instruction(index).effects);
    }
    if (const auto* r = std::get_if<ReturnTerminal>(&block.terminal.data)) {
      add(block.terminal.id, r->effects);
    }
    if (const auto* m = std::get_if<MaybeThrowTerminal>(&block.terminal.data)) {
      add(block.terminal.id, m->effects);
    }
  }
  return out;
}

// Runs the pipeline up to the pass and copies what it left into strings while the function and its
// environment are still at hand. When a diagnostic ends the pipeline first, the observer does not
// run: `run.reached` is false and both texts stay empty, so check `reached` before reading them.
EffectsRun effects_after(std::string_view source, PluginOptions options = compile_all()) {
  EffectsRun out;
  out.run = run_pipeline_until_observed(
      source, "infer_mutation_aliasing_effects",
      [&](const HIRFunction& fn, const Environment& env) {
        out.effects = print_effects_by_id(fn, env.tables);
        for (const NuvDiagnostic& d : env.interned_errors) out.interned.push_back(diagnostic_text(d));
      },
      {}, options);
  return out;
}

// Runs `check` on the function as it enters the pass. The observer's view
// is read-only; the tests own the run, so they may edit it.
void before_effects(std::string_view source,
                    const std::function<void(HIRFunction&, Environment&)>& check) {
  // The observed step is the one before the effects pass, so the function arrives with its nested
  // functions analysed but without effects of its own. `check` runs inside the observer, and what
  // it needs afterwards has to be copied out through its captures.
  const auto run = run_pipeline_until_observed(
      source, "analyse_functions",
      [&](const HIRFunction& fn, const Environment& env) {
        check(const_cast<HIRFunction&>(fn), const_cast<Environment&>(env));
      },
      {}, compile_all());
  // A failed assertion here leaves just this helper, and one inside `check` leaves just that
  // lambda. The calling test goes on either way, with whatever its captured variables held, which
  // is why some tests keep a flag that the callback sets.
  ASSERT_TRUE(run.reached) << source;
}

// The tables of a fixture moved into an environment of their own.
Environment environment_of(HirFixture& fx, EnvironmentConfig config = {}) {
  // The tables are moved out of the fixture, so make every named place, type change and nested
  // function before this call and edit `env.tables` after it. Places stay usable because they
  // refer to identifiers by id. The environment is built on the fixture's allocator, so the
  // fixture has to outlive it.
  Environment env = Environment::new_(&fx.allocator, std::move(config));
  env.tables = std::move(fx.tables);
  return env;
}

// Works on a copy and gives it a one-character span, so two uses of the same identifier can be
// told apart by start offset in a reported label.
Place with_loc(Place p, uint32_t start) {
  p.loc = Span(start, start + 1);
  return p;
}

// --- Whole functions

TEST(InferEffectsTest, MutatingPropsRecordsAFrozenError) {
  // The parameter starts out Frozen with reason ComponentInput, so loading it is a CaptureFrozen
  // and the temporary $8 is frozen as well. The store proposes a mutation, a capture of the stored
  // value and a primitive result. The mutation turns into the error with handle error0, and the
  // capture of the literal 1 is dropped because a primitive has nothing to share. The last entry
  // is the Return terminal's freeze.
  const EffectsRun r = effects_after("function C(props) { props.x = 1; return <div/>; }");
  ASSERT_TRUE(r.run.reached);
  EXPECT_EQ(r.effects,
            "[1]\nCaptureFrozen props$7 -> $8\n"
            "[2]\nCreate $9 = Primitive Other\n"
            "[3]\nMutateFrozenError $8 error0\nCreate $10 = Primitive Other\n"
            "[4]\nCreate $11 = Frozen JsxOperand\n"
            "[5]\nFreeze $11 JsxOperand\n");
  // The object is the temporary the load of `props` wrote: it has no name.
  EXPECT_EQ(r.interned, std::vector<std::string>{
                            "This value cannot be modified | Do not mutate component props or hook "
                            "arguments. If the value should change, update it where it is owned "
                            "and pass an update callback, or use local state | value cannot be "
                            "modified"});
}

TEST(InferEffectsTest, ReassigningAGlobalRecordsAGlobalError) {
  const EffectsRun r = effects_after("function C() { g = 1; return <div/>; }");
  ASSERT_TRUE(r.run.reached);
  // Matching from header [2] up to header [3] pins that the store to the global records the error
  // and nothing else.
  EXPECT_NE(r.effects.find("[2]\nMutateGlobalError $5 error0\n[3]"), std::string::npos)
      << r.effects;
  EXPECT_EQ(r.interned,
            std::vector<std::string>{
                "Cannot reassign variables declared outside of the component/hook | Variable `g` "
                "is declared outside of the component/hook. Reassigning this value during render "
                "is a side effect which can cause unpredictable behavior. If this variable is "
                "used in rendering, use useState instead. Otherwise, update it in an effect | `g` "
                "cannot be reassigned"});
}

TEST(InferEffectsTest, ComponentReturnFreezesOnceAndNestedReturnNothing) {
  // One and the same component is run twice with just the flag changed. The flag decides two
  // things: the kind the first parameter starts with, and whether the return freezes its value.
  for (const bool nested : {false, true}) {
    before_effects("function C(props) { const x = [props.a]; return x; }",
                   [&](HIRFunction& fn, Environment& env) {
                     ASSERT_FALSE(infer_mutation_aliasing_effects(fn, env, nested).has_value());
                     const std::string effects = print_effects_by_id(fn, env.tables);
                     // The body has no branch, so the entry block is also the one that ends in the
                     // return.
                     const Terminal& last = fn.body.blocks[fn.body.entry].terminal;
                     const auto& ret = std::get<ReturnTerminal>(last.data);
                     if (nested) {
                       // The list is left unset for a nested function, not set to an empty one.
                       EXPECT_FALSE(ret.effects.has_value()) << effects;
                     } else {
                       ASSERT_TRUE(ret.effects.has_value());
                       ASSERT_EQ(ret.effects->len(), 1u);
                       EXPECT_EQ((*ret.effects)[0].kind, K::Freeze);
                       EXPECT_EQ((*ret.effects)[0].reason, R::JsxOperand);
                       EXPECT_EQ((*ret.effects)[0].value.identifier, ret.value.identifier);
                     }
                     // Parameters: frozen props, or mutable for a nested function,
                     // whose array captures them instead of freezing them.
                     EXPECT_EQ(effects.find("CaptureFrozen") != std::string::npos, !nested)
                         << effects;
                   });
  }
}

TEST(InferEffectsTest, ImpureCallsNeedTheFlagAndNoArgumentsForDate) {
  struct Case {
    const char* call;
    bool flag;
    bool impure;
  };
  // The first two rows differ by an argument alone: `Date()` depends on the clock while `Date(1)`
  // is not reported. The third shows that nothing is recorded without the option, and the fourth
  // that a callee other than Date is covered too.
  const Case cases[] = {
      {"Date()", true, true},
      {"Date(1)", true, false},
      {"Date()", false, false},
      {"Math.random()", true, true},
  };
  for (const Case& c : cases) {
    PluginOptions options = compile_all();
    options.environment.validate_no_impure_functions_in_render = c.flag;
    const std::string source =
        std::string("function C() { const d = ") + c.call + "; return <div>{d}</div>; }";
    const EffectsRun r = effects_after(source, options);
    ASSERT_TRUE(r.run.reached) << source;
    EXPECT_EQ(r.effects.find("Impure ") != std::string::npos, c.impure) << source << r.effects;
    // The emptiness test has to come first, since the rows that report nothing leave no element to
    // look at.
    const bool reported =
        !r.interned.empty() &&
        r.interned[0].starts_with("Cannot call impure function during render");
    EXPECT_EQ(reported, c.impure) << source;
  }
}

TEST(InferEffectsTest, FreezingASpreadOfAnUnknownValueIntoAHookIsUnsupported) {
  const EffectsRun spread =
      effects_after("function C(props) { useEffect(...props.deps); return <div/>; }");
  // The diagnostic ends the pipeline, so the observer is not reached and the text is found among
  // the run's own diagnostics instead of the interned ones.
  EXPECT_FALSE(spread.run.reached);
  EXPECT_EQ(spread.run.diagnostics,
            std::vector<std::string>{"Support spread syntax for hook arguments"});
  // An array spread is iterated without being mutated: no question arises.
  const EffectsRun array = effects_after(
      "function C(props) { const deps = [props.a]; useEffect(...deps); return <div/>; }");
  EXPECT_TRUE(array.run.reached) << (array.run.diagnostics.empty() ? "" : array.run.diagnostics[0]);
}

TEST(InferEffectsTest, TaggedTemplateIsOneApplyWithAHoleFirst) {
  // Checks the candidate effects before any state is applied, so a bare context is enough and no
  // run is needed.
  before_effects("function C(a, b) { return f`x${a}y${b}`; }", [](HIRFunction& fn,
                                                                  Environment& env) {
    EffectsContext context;
    for (const Instruction& instruction : fn.instructions) {
      const auto* tagged = std::get_if<TaggedTemplateExpression>(&instruction.value);
      if (tagged == nullptr) continue;
      const std::vector<AliasingEffect> effects = instruction_effects(context, env, instruction);
      ASSERT_EQ(effects.size(), 1u);
      EXPECT_EQ(effects[0].kind, K::Apply);
      EXPECT_EQ(effects[0].into.identifier, instruction.lvalue.identifier);
      ASSERT_NE(effects[0].call, nullptr);
      const ApplyCall& apply = *effects[0].call;
      EXPECT_TRUE(apply.mutates_function);
      // The tag fills both the receiver and the function slot of the call.
      EXPECT_EQ(apply.receiver.identifier, tagged->tag.identifier);
      EXPECT_EQ(apply.function.identifier, tagged->tag.identifier);
      // Two substitutions make three arguments. A tag function gets the array of template strings
      // first, and the hole keeps that position, so `a` and `b` land at 1 and 2 as the callee sees
      // them.
      ASSERT_EQ(apply.args.len(), 3u);
      EXPECT_EQ(apply.args[0].kind, ApplyArgumentKind::Hole);
      EXPECT_EQ(apply.args[1].kind, ApplyArgumentKind::Plain);
      EXPECT_EQ(apply.args[1].place.identifier, tagged->subexprs[0].identifier);
      EXPECT_EQ(apply.args[2].place.identifier, tagged->subexprs[1].identifier);
      // Stops at the first tagged template. Falling out of the loop means that none was found, and
      // that has to fail the test instead of passing without a check.
      return;
    }
    ADD_FAILURE() << "no tagged template";
  });
}

// --- The fixpoint

constexpr std::string_view kPushLoop =
    "function C() { const arr = []; for (let i = 0; i < 10; i++) { arr.push(i); } return arr; }";

TEST(InferEffectsTest, LoopSettlesAndAcyclicFunctionsTakeOneIteration) {
  before_effects(kPushLoop, [](HIRFunction& fn, Environment& env) {
    EffectsRunStats stats;
    ASSERT_FALSE(
        run_mutation_aliasing_effects(fn, env, false, infer_block_effects, &stats).has_value());
    // On its first visit the loop header has seen just the state from before the loop. The back
    // edge then brings the body's changes, the joined state differs from the stored one, and the
    // header is queued again. Once a round adds nothing to the stored entry state the block is not
    // queued, so two or three visits must do.
    EXPECT_GE(stats.iterations, 2u);
    EXPECT_LE(stats.iterations, 3u);
    EXPECT_GT(stats.block_visits, fn.body.blocks.len());
    const std::string effects = print_effects_by_id(fn, env.tables);
    EXPECT_NE(effects.find("Mutate $"), std::string::npos) << effects;  // the push
  });
  before_effects("function C(p) { let x; if (p.a) { x = [1]; } else { x = {}; } return x; }",
                 [](HIRFunction& fn, Environment& env) {
                   EffectsRunStats stats;
                   ASSERT_FALSE(
                       run_mutation_aliasing_effects(fn, env, false, infer_block_effects, &stats)
                           .has_value());
                   // Both branches come before the join in block order, so the second one to
                   // finish folds its state into the one already waiting there. The join therefore
                   // runs once on the merged state, and the visits add up to exactly the number of
                   // blocks.
                   EXPECT_EQ(stats.iterations, 1u);
                   EXPECT_EQ(stats.block_visits, fn.body.blocks.len());
                 });
}

// Loop after loop: each one settles before the next sees its exit state,
// so the joins look at what each loop changed, not at every change of the
// loops before it again. Four times the loops, about four times the work.
TEST(InferEffectsTest, SequentialLoopsCostWhatEachLoopChanges) {
  // Builds a component with the given number of loops in a row, each reading its own counter and
  // changing the shared `s` and `a`, and returns how many state entries the joins looked at.
  auto run = [](int loops) {
    std::string source = "function C(props) { let s = 0; const a = [];\n";
    for (int i = 0; i < loops; ++i) {
      source += "for (let i" + std::to_string(i) + " = 0; i" + std::to_string(i) +
                " < props.n; i" + std::to_string(i) + "++) { s += i" + std::to_string(i) +
                "; a.push(s); }\n";
    }
    source += "return <div>{s}{a}</div>; }";
    EffectsRunStats stats;
    uint32_t blocks = 0;
    before_effects(source, [&](HIRFunction& fn, Environment& env) {
      ASSERT_FALSE(
          run_mutation_aliasing_effects(fn, env, false, infer_block_effects, &stats).has_value());
      blocks = fn.body.blocks.len();
    });
    // The visits per block must not grow with the number of loops: a loop's change must not send
    // the loops behind it round again.
    EXPECT_LE(stats.iterations, 3u);
    EXPECT_LE(stats.block_visits, 3 * blocks);
    return stats.merged_entries;
  };
  const uint64_t small = run(8), large = run(32);
  // Without any joined entries the ratio below would say nothing.
  EXPECT_GT(small, 0u);
  // Four times the loops should cost about four times the entries, and the factor 6 leaves room
  // for fixed costs. Work growing with the square of the loop count would come out near 16 times
  // and fail.
  EXPECT_LE(large, 6 * small) << small << " -> " << large;
}

// The loop pushes into `row`, puts it in JSX (frozen) and replaces it: at
// the loop header `row` holds the first array, frozen in the round before,
// or the fresh one. The untyped push may still mutate it, so the first array
// shares the scope of the loop's `row` instead of being a constant.
TEST(InferEffectsTest, AConditionalMutationOfAValueFrozenOnAnotherPathCounts) {
  constexpr std::string_view kSource =
      "function C({ xs }) { const out = []; let row = []; "
      "for (const x of xs) { row.push(x); out.push(<b>{row}</b>); row = []; } "
      "return <p>{out}</p>; }";
  // Set as the last step of the observer. It stays false when the observer is not reached or when
  // one of its assertions returns early.
  bool checked = false;
  run_pipeline_until_observed(
      kSource, "infer_reactive_scope_variables",
      [&](const HIRFunction& fn, const Environment& env) {
        std::vector<IdentifierId> arrays;
        std::optional<IdentifierId> phi;
        for (const BasicBlock& block : fn.body.blocks.values()) {
          // Takes the first phi in block order, which here stands for `row` at the loop header.
          if (!block.phis.empty() && !phi) phi = block.phis[0].place.identifier;
          for (InstructionIndex index : block.instructions) {
            const Instruction& instr = fn.instruction(index);
            if (std::holds_alternative<ArrayExpression>(instr.value)) {
              arrays.push_back(instr.lvalue.identifier);
            }
          }
        }
        // In block order the arrays are `out`, the first `row` and the replacement made in the
        // loop, so index 1 below is the array made before the loop.
        ASSERT_EQ(arrays.size(), 3u);
        ASSERT_TRUE(phi.has_value());
        const auto& first_row = env.tables.identifiers[arrays[1]].scope;
        // Without the possible mutation being recorded this array would have no scope, so check
        // that there is one before comparing: two absent scopes would compare equal.
        ASSERT_TRUE(first_row.has_value());
        EXPECT_EQ(first_row, env.tables.identifiers[*phi].scope);
        checked = true;
      },
      {}, compile_all());
  EXPECT_TRUE(checked);
}

TEST(InferEffectsTest, AStepDrawingFreshIdsNeverSettles) {
  before_effects(kPushLoop, [](HIRFunction& fn, Environment& env) {
    EffectsRunStats stats;
    // `const arr = []` is the first thing the function does, so the first instruction of the entry
    // block makes the array and its lvalue is the temporary holding it.
    const IdentifierId arr =
        fn.instruction(fn.body.blocks[fn.body.entry].instructions[0]).lvalue.identifier;
    // Runs the real step and then adds a number drawn straight from the context, not looked up by
    // an effect's content. The value set of `arr` so gains a new member at every visit, the state
    // sent along the back edge always differs, and the worklist cannot run dry by itself.
    auto careless = [&](EffectsContext& context, EffectsState& state, BlockId block,
                        HIRFunction& f, Environment& e) {
      auto error = infer_block_effects(context, state, block, f, e);
      state.add_to_variable(arr, context.take_value_id());  // a value that is not cached
      return error;
    };
    const auto error = run_mutation_aliasing_effects(fn, env, false, careless, &stats);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(),
              "[InferMutationAliasingEffects] Potential infinite loop: A value, temporary "
              "place, or effect was not cached properly");
    EXPECT_TRUE(has_category(*error, ErrorCategory::Invariant));
    // The limit is tested before the visit is counted, so a block gets its 100 full visits and the
    // run ends when it is taken from the queue once more. The count stops at the limit, not one
    // past it.
    EXPECT_EQ(stats.iterations, kMaxEffectsIterations);
  });
}

TEST(InferEffectsTest, TwoVisitsOfABlockGiveTheSameValueIds) {
  before_effects(
      "function C(p) { const a = [], o = {x: a}; const y = o.x; const z = f(y); "
      "const g = () => 1; return <div>{z}{g}</div>; }",
      [](HIRFunction& fn, Environment& env) {
        EffectsContext context;
        const BlockId entry = fn.body.entry;
        // Both states start empty and share one context, so the second visit can find the ids the
        // first one was given. The parameter has no value in either state. The block step just
        // notes such a read on the state, and turning it into an error is left to the driver,
        // which is not used here.
        EffectsState first(false), second(false);
        ASSERT_FALSE(infer_block_effects(context, first, entry, fn, env).has_value());
        const std::string effects = print_effects_by_id(fn, env.tables);
        const size_t identifiers = env.tables.identifiers.size();
        ASSERT_FALSE(infer_block_effects(context, second, entry, fn, env).has_value());
        EXPECT_EQ(print_effects_by_id(fn, env.tables), effects);
        // A temporary made while effects are applied has to be found again on the next visit. If
        // it were made anew, the table would grow with every round of a loop.
        EXPECT_EQ(env.tables.identifiers.size(), identifiers);  // no new identifiers either
        // With equal sizes, finding each variable of the first state in the second is enough to
        // show that both hold the same variables.
        ASSERT_EQ(first.variables().size(), second.variables().size());
        first.variables().for_each([&](uint32_t variable, const ValueSet& set) {
          const ValueSet* other = second.variable(IdentifierId::from_usize(variable));
          ASSERT_NE(other, nullptr);
          // The ids are compared in stored order, so the two visits must also have added them in
          // the same order.
          EXPECT_EQ(std::vector<ValueId>(set.ids().begin(), set.ids().end()),
                    std::vector<ValueId>(other->ids().begin(), other->ids().end()));
        });
        // The tracked kinds and reasons have to agree too, not just the ids bound to variables.
        EXPECT_EQ(first.values(), second.values());
      });
}

// Candidate effects are kept by instruction id, so two instructions sharing
// an id both get the effects of the one visited first, even in a function
// every block of which runs once. The shared id is found whether it lies
// among the ids the function's size accounts for or far past them.
TEST(InferEffectsTest, InstructionsSharingAnIdShareTheFirstOnesEffects) {
  constexpr std::string_view kSource =
      "function C(p) { const a = []; const o = {x: p.y}; return <div>{a}{o}</div>; }";
  // The first instruction whose value passes `is`.
  auto first_of = [](const HIRFunction& fn, auto is) {
    for (const BasicBlock& block : fn.body.blocks.values()) {
      for (InstructionIndex index : block.instructions) {
        const Instruction& instruction = fn.instruction(index);
        if (is(instruction.value)) return index;
      }
    }
    ADD_FAILURE() << "no such instruction";
    return InstructionIndex{};
  };
  auto array = [](const InstructionValue& v) { return std::holds_alternative<ArrayExpression>(v); };
  auto object = [](const InstructionValue& v) {
    return std::holds_alternative<ObjectExpression>(v);
  };
  struct Case {
    const char* name;
    std::optional<size_t> shared_id;  // none: the ids stay as numbered
  };
  // The driver keeps candidate effects when there is a back edge or when its scan sees an id
  // twice. The scan's table starts with one slot per instruction and block plus one. Id 1 falls
  // inside it, while 5000 forces it to grow to at least 5001 slots, so both ways of meeting a
  // repeated id are covered.
  const Case cases[] = {{"ids as numbered", std::nullopt},
                        {"a shared id among the usual ones", 1},
                        {"a shared id far past them", 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    before_effects(kSource, [&](HIRFunction& fn, Environment& env) {
      const InstructionIndex a = first_of(fn, array);
      const InstructionIndex o = first_of(fn, object);
      if (c.shared_id) {
        fn.instruction(a).id = InstructionId::from_usize(*c.shared_id);
        fn.instruction(o).id = InstructionId::from_usize(*c.shared_id);
      }
      ASSERT_FALSE(infer_mutation_aliasing_effects(fn, env, false).has_value());
      const std::string array_effects = print_aliasing_effects(fn.instruction(a).effects, env.tables);
      const std::string object_effects =
          print_aliasing_effects(fn.instruction(o).effects, env.tables);
      // Two empty lists would compare equal and prove nothing.
      ASSERT_FALSE(array_effects.empty());
      if (c.shared_id) {
        // The object's instruction ends up with the effects computed for the array, down to the
        // identifier they name.
        EXPECT_EQ(object_effects, array_effects);
      } else {
        // The control case: with ids of their own the lists differ, so the equality in the other
        // cases comes from the shared id and not from the two expressions being alike.
        EXPECT_NE(object_effects, array_effects);
      }
    });
  }
}

// A run borrows its context and scratch from the thread and hands them back
// emptied: neither what an earlier run left nor a run started in the middle
// of another may change a result.
TEST(InferEffectsTest, ARunInsideAnotherGivesWhatEachGivesAlone) {
  // One function with a loop, one with branches and a closure, and one with a try and an object
  // spread, so that different parts of the context are filled before it is lent again.
  const std::string_view kSources[] = {
      kPushLoop,
      "function C(p) { let x; if (p.a) { x = [1]; } else { x = {}; } "
      "const g = () => x.push(p.b); g(); return <div>{x}</div>; }",
      "function C(p) { const a = []; try { a.push(f(p.x)); } catch (e) { a.push(e); } "
      "const o = {...p, a}; return <b>{o}</b>; }",
  };
  // Sends the source through a pipeline of its own and returns its printed effects. It serves both
  // as the reference and as the run started in the middle of another.
  auto alone = [](std::string_view source) {
    std::string printed;
    before_effects(source, [&](HIRFunction& fn, Environment& env) {
      ASSERT_FALSE(infer_mutation_aliasing_effects(fn, env, false).has_value());
      printed = print_effects_by_id(fn, env.tables);
    });
    return printed;
  };
  for (std::string_view outer : kSources) {
    // Every source is put inside every source, itself included, which makes nine pairs. A function
    // nested in itself is the case where leftovers would match most easily by content.
    for (std::string_view inner : kSources) {
      const std::string outer_alone = alone(outer), inner_alone = alone(inner);
      ASSERT_FALSE(outer_alone.empty());
      std::string outer_nested, inner_nested;
      before_effects(outer, [&](HIRFunction& fn, Environment& env) {
        // The inner run starts once, at the outer run's first block. At that moment the outer run
        // has its context on loan, so the inner one has to get a different one, and the outer must
        // then go on as if nothing had happened.
        bool started = false;
        auto step = [&](EffectsContext& context, EffectsState& state, BlockId block,
                        HIRFunction& f, Environment& e) {
          if (!started) {
            started = true;
            inner_nested = alone(inner);
          }
          return infer_block_effects(context, state, block, f, e);
        };
        ASSERT_FALSE(run_mutation_aliasing_effects(fn, env, false, step).has_value());
        outer_nested = print_effects_by_id(fn, env.tables);
      });
      EXPECT_EQ(outer_nested, outer_alone) << outer << "\n  around " << inner;
      EXPECT_EQ(inner_nested, inner_alone) << inner << "\n  inside " << outer;
    }
  }
}

// A run that fails while other blocks wait keeps their states until it
// hands its scratch back; the next run on the thread starts from none of
// them. Here each branch must see the entry's state: the first freezes `a`
// in JSX, the other pushes into it, a plain mutation there.
TEST(InferEffectsTest, ARunFailingWithBlocksQueuedLeavesNothingToTheNext) {
  constexpr std::string_view kBranches =
      "function C(p) { const a = []; let y; if (p.a) { y = <i>{a}</i>; } else { a.push(1); } "
      "return <b>{y}{a}</b>; }";
  // Runs the pass with a step that fails at the given visit and hands back what was printed.
  // Visits count from 1, so passing 0 gives a run that does not fail.
  auto run = [&](int fail_at, std::string& printed) {
    std::optional<NuvDiagnostic> error;
    before_effects(kBranches, [&](HIRFunction& fn, Environment& env) {
      int visits = 0;
      auto step = [&](EffectsContext& context, EffectsState& state, BlockId block,
                      HIRFunction& f, Environment& e) -> std::optional<NuvDiagnostic> {
        // The visit is counted before the comparison. Any diagnostic would do here, as the driver
        // returns the step's error unchanged and the test just asks whether there was one.
        if (++visits == fail_at) return err_configured_impure_call();
        return infer_block_effects(context, state, block, f, e);
      };
      error = run_mutation_aliasing_effects(fn, env, false, step);
      printed = print_effects_by_id(fn, env.tables);
    });
    return error.has_value();
  };
  // The second visit is the first branch: the other one is then queued.
  for (int fail_at = 2; fail_at <= 3; ++fail_at) {
    // With 2 the failure comes while the other branch still waits. With 3 it comes in that other
    // branch, when the join already holds the state left by the first. Each is followed by a full
    // run on the same thread.
    std::string failed, after;
    EXPECT_TRUE(run(fail_at, failed)) << fail_at;
    ASSERT_FALSE(run(0, after));
    EXPECT_NE(after.find("Mutate $"), std::string::npos) << after;
    // Had the state with the frozen `a` been carried over into the branch that pushes, the push
    // would show up as a frozen error instead of a plain mutation.
    EXPECT_EQ(after.find("MutateFrozen"), std::string::npos) << after;
  }
}

// The values a run names by an effect's content are its own, numbered by
// the run: the next run on the thread, over a function of the same shape
// (so the same contents), draws the same ids afresh, none taken from what
// the earlier run named, and gives the same effects.
TEST(InferEffectsTest, ARunNamesNoValueByWhatAnEarlierRunDrew) {
  const std::string_view kSource =
      "function C(p) { const a = [], o = {x: a}; const y = o.x; let z = f(y); "
      "if (p.q) { z = y; } return <div>{z}</div>; }";
  // Collects the ids bound to variables after every block and the effects at the end, so two runs
  // can be compared by what they drew as well as by what they printed.
  auto run = [&](std::set<ValueId>& drawn, std::string& printed) {
    before_effects(kSource, [&](HIRFunction& fn, Environment& env) {
      auto step = [&](EffectsContext& context, EffectsState& state, BlockId block,
                      HIRFunction& f, Environment& e) {
        auto error = infer_block_effects(context, state, block, f, e);
        state.variables().for_each([&](uint32_t, const ValueSet& set) {
          for (ValueId id : set.ids()) {
            // Placeholders carry a bit of their own and are left out, so the set holds just the
            // ids numbered from the run's counter.
            if ((id & kPlaceholderValueBit) == 0) drawn.insert(id);
          }
        });
        return error;
      };
      ASSERT_FALSE(run_mutation_aliasing_effects(fn, env, false, step).has_value());
      printed = print_effects_by_id(fn, env.tables);
    });
  };
  std::set<ValueId> first, second;
  std::string first_effects, second_effects;
  run(first, first_effects);
  run(second, second_effects);
  EXPECT_EQ(first_effects, second_effects);
  // Makes sure that the comparison below covers a number of values and not a nearly empty set.
  ASSERT_GT(first.size(), 3u);
  EXPECT_EQ(first, second);
  // Numbering starts at 1 in every run. Going on from the previous run's counter would show up
  // here as well as in the set comparison.
  EXPECT_EQ(*first.begin(), 1u);
}

// The identifiers one instruction initializes: a short list that spills
// into a hash set, answering as a plain set does on both sides of the spill
// and after it is cleared.
TEST(ApplyEffectTest, InitializedSetAnswersAsASetOnBothSidesOfItsShortList) {
  // The counts are loop counts, not sizes. For 16 the two offers cover i and i + 8, that is 0 to
  // 23, so 24 different ids go in; for 1 both offers are the id 0, and 40 reaches all 53 possible
  // ids.
  for (const size_t count : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17),
                             size_t(40)}) {
    InitializedSet set;
    // The second round fills the same object again after it was cleared, so a set that once
    // spilled must start over as an empty one.
    for (int round = 0; round < 2; ++round) {
      std::set<uint32_t> model;
      for (size_t i = 0; i < count; ++i) {
        // Ids out of order, each offered twice: once new, once again later.
        for (const uint32_t id : {uint32_t(i * 7 % 53), uint32_t((i + count / 2) * 7 % 53)}) {
          // The answer of the insert itself is compared, since callers can act on whether the id
          // was new. With count 16, i = 0 offers 0 and then 56 % 53 = 3, and i = 8 offers 3 again,
          // which must be refused.
          EXPECT_EQ(set.insert(id), model.insert(id).second) << count << " " << id;
        }
      }
      // Ids stay below 53, so the probes from 53 to 59 are absent in each case and check the
      // negative answer.
      for (uint32_t probe = 0; probe < 60; ++probe) {
        EXPECT_EQ(set.contains(probe), model.contains(probe)) << count << " " << probe;
      }
      set.clear();
      for (uint32_t probe = 0; probe < 60; ++probe) EXPECT_FALSE(set.contains(probe));
    }
  }
}

// Builds a function by hand that loads a variable no instruction defines. The block step goes
// through, the read is noted on the state, and the driver turns the note into this error after the
// step.
TEST(InferEffectsTest, ReadBeforeAnyDefinitionIsAnInvariant) {
  HirFixture fx;
  auto f = fx.function();
  const BlockId entry = f.block();
  const Place arr = with_loc(fx.named("arr"), 4);
  // The type is changed in the fixture's tables, before they move into the environment. It is what
  // puts the suffix ":TObject<BuiltInArray>" into the message.
  fx.tables.types[fx.tables.identifiers[arr.identifier].type] = Type::object("BuiltInArray");
  const Place loaded = f.push(entry, LoadLocal{arr});
  f.terminate(entry, ReturnTerminal{loaded});
  HIRFunction fn = f.finish();
  Environment env = environment_of(fx);
  const auto error = infer_mutation_aliasing_effects(fn, env, false);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(diagnostic_text(*error),
            "[InferMutationAliasingEffects] Expected value kind to be initialized | <unknown> "
            "arr$" + std::to_string(arr.identifier.index()) +
                ":TObject<BuiltInArray> | this is uninitialized");
  // The label points at the place that was read. The identifier's own location would be used just
  // when the read has none.
  EXPECT_EQ(error->labels()[0].span, Span(4, 5));
}

// --- Single effects

struct Applied {
  std::string effects;
  std::vector<std::string> interned;
};

// Applies one effect to the given state and prints what was recorded in its place. `initialized`
// is taken by value, so each call starts from its own set. `interned` lists everything the
// environment holds so far, so calls sharing an environment also see the errors of earlier calls.
Applied apply_one(Environment& env, EffectsContext& context, EffectsState& state,
                  const AliasingEffect& effect, InitializedSet initialized = {}) {
  std::vector<AliasingEffect> output;
  const auto error = apply_aliasing_effect(context, state, effect, initialized, output, env);
  EXPECT_FALSE(error.has_value()) << (error ? error->message() : "");
  Applied out;
  for (const AliasingEffect& e : output) out.effects += print_aliasing_effect(e, env.tables) + "\n";
  for (const NuvDiagnostic& d : env.interned_errors) out.interned.push_back(diagnostic_text(d));
  return out;
}

// Gives the place a value of its own, so two places defined this way do not share one. The value
// is initialized before it is bound, in the same order as the driver's entry state.
void define(EffectsState& state, const Place& p, M kind, R reason = R::Other) {
  const ValueId v = take_value_id();
  state.initialize(v, TrackedValue{kind, reason_mask(reason)});
  state.define(p.identifier, v);
}

TEST(ApplyEffectTest, MutatingNamedPropsNamesThemInBothDetails) {
  HirFixture fx;
  Place props = fx.named("props");
  // Two different locations: the identifier's is where `props` was declared and feeds the
  // secondary label, the place's is where the mutation happens. Being named, it appears as `props`
  // in both details, unlike the unnamed temporary of a load.
  fx.tables.identifiers[props.identifier].loc = Span(10, 15);
  props.loc = Span(20, 25);
  Environment env = environment_of(fx);
  EffectsContext context;
  EffectsState state;
  define(state, props, M::Frozen, R::ComponentInput);
  const Applied r = apply_one(env, context, state, mutate_effect(props));
  EXPECT_EQ(r.effects, "MutateFrozenError props$0 error0\n");
  EXPECT_EQ(r.interned,
            std::vector<std::string>{
                "This value cannot be modified | Do not mutate component props or hook arguments. "
                "If the value should change, update it where it is owned and pass an update "
                "callback, or use local state | `props` cannot be modified | (secondary) `props` "
                "originates here"});
  // The same mutation again answers the same handle.
  const Applied again = apply_one(env, context, state, mutate_effect(props));
  EXPECT_EQ(again.effects, "MutateFrozenError props$0 error0\n");
  // The count stays at one although `interned` covers both calls, so the second mutation reused
  // the diagnostic instead of adding another.
  EXPECT_EQ(again.interned.size(), 1u);
}

TEST(ApplyEffectTest, MutationsByKind) {
  struct Case {
    M kind;
    K effect;
    const char* recorded;  // "" for nothing
  };
  // The conditional kinds are silent on a value that is surely immutable and are kept where some
  // path leaves it mutable. The unconditional ones are reported on frozen, possibly frozen and
  // global values, and on a primitive they simply vanish. Just Frozen gives the frozen error: a
  // possibly frozen value is recorded under the global one.
  const Case cases[] = {
      {M::Mutable, K::Mutate, "Mutate x$0"},
      {M::Context, K::MutateDeep, "MutateDeep x$0"},
      {M::Primitive, K::Mutate, ""},
      {M::Frozen, K::MutateIfMutable, ""},
      // Mutable on some path: the mutation may happen.
      {M::PossiblyFrozen, K::MutateIfMutable, "MutateIfMutable x$0"},
      {M::PossiblyFrozen, K::MutateDeepIfMutable, "MutateDeepIfMutable x$0"},
      {M::Frozen, K::MutateDeep, "MutateFrozenError x$0 error0"},
      {M::PossiblyFrozen, K::Mutate, "MutateGlobalError x$0 error0"},
      {M::Global, K::Mutate, "MutateGlobalError x$0 error0"},
      {M::Global, K::MutateDeepIfMutable, ""},
  };
  // A new fixture and environment per row keep the names at x$0 and the first error at handle
  // error0.
  for (const Case& c : cases) {
    HirFixture fx;
    const Place x = fx.named("x");
    Environment env = environment_of(fx);
    EffectsContext context;
    EffectsState state;
    define(state, x, c.kind);
    const Applied r = apply_one(env, context, state, effect_on(c.effect, x));
    EXPECT_EQ(r.effects, c.recorded[0] ? std::string(c.recorded) + "\n" : "")
        << mutability_kind_name(c.kind) << " " << aliasing_effect_kind_name(c.effect);
  }
  // A ref is never reported, whatever its kind.
  HirFixture fx;
  const Place ref = fx.named("ref");
  fx.tables.types[fx.tables.identifiers[ref.identifier].type] = Type::object("BuiltInUseRefId");
  Environment env = environment_of(fx);
  EffectsContext context;
  EffectsState state;
  define(state, ref, M::Frozen);
  // The same Frozen kind gives an error in the table above for a value of no particular type. It
  // is the type of the place that lets the ref through.
  EXPECT_EQ(apply_one(env, context, state, mutate_effect(ref)).effects, "");
}

TEST(ApplyEffectTest, CapturesAndAssignmentsByKind) {
  struct Case {
    K effect;
    M from, into;
    const char* recorded;
  };
  // Read a row as an effect from `a` into `b`. A capture out of a frozen value stays visible as
  // CaptureFrozen, one that touches a context value weakens to PossibleAlias, and one into a
  // frozen value or out of a primitive is dropped. A derived value takes over kind and reason of
  // its source: from a frozen hook result come a Create with that reason and a CaptureFrozen.
  const Case cases[] = {
      {K::Capture, M::Frozen, M::Mutable, "CaptureFrozen a$0 -> b$1"},
      {K::Capture, M::Mutable, M::Mutable, "Capture a$0 -> b$1"},
      {K::Capture, M::Mutable, M::Context, "PossibleAlias a$0 -> b$1"},
      {K::Capture, M::Context, M::Mutable, "PossibleAlias a$0 -> b$1"},
      {K::Capture, M::Mutable, M::Frozen, ""},
      {K::Capture, M::Primitive, M::Mutable, ""},
      {K::PossibleAlias, M::Primitive, M::Mutable, "PossibleAlias a$0 -> b$1"},
      {K::CaptureFrozen, M::Global, M::Mutable, ""},
      {K::CreateDerived, M::Global, M::Mutable, "Create b$1 = Global GlobalValue"},
      {K::CreateDerived, M::Frozen, M::Mutable,
       "Create b$1 = Frozen HookResult\nCaptureFrozen a$0 -> b$1"},
      {K::CreateDerived, M::Mutable, M::Mutable, "CreateDerived a$0 -> b$1"},
      {K::Assign, M::Frozen, M::Mutable, "CaptureFrozen a$0 -> b$1"},
      {K::Assign, M::Primitive, M::Mutable, ""},
      {K::Assign, M::Mutable, M::Mutable, "Assign a$0 -> b$1"},
  };
  for (const Case& c : cases) {
    HirFixture fx;
    const Place a = fx.named("a"), b = fx.named("b");
    Environment env = environment_of(fx);
    EffectsContext context;
    EffectsState state;
    // The reason follows the kind, so that rows which create a value also show whose reason it was
    // given.
    define(state, a, c.from,
           c.from == M::Global ? R::GlobalValue : c.from == M::Frozen ? R::HookResult : R::Other);
    define(state, b, c.into);
    const Applied r = apply_one(env, context, state, effect_between(c.effect, a, b));
    const std::string label = std::string(aliasing_effect_kind_name(c.effect)) + " from " +
                              std::string(mutability_kind_name(c.from)) + " into " +
                              std::string(mutability_kind_name(c.into));
    EXPECT_EQ(r.effects, c.recorded[0] ? std::string(c.recorded) + "\n" : "") << label;
    if (c.effect == K::Assign) {
      // A frozen source gives a new frozen value; a mutable one is shared.
      const bool shared = state.values_of(b.identifier) == state.values_of(a.identifier);
      EXPECT_EQ(shared, c.from == M::Mutable) << label;
      EXPECT_EQ(state.kind_of(b).kind, c.from) << label;
    }
  }
}

TEST(ApplyEffectTest, UnknownCalleeMutatesCapturesAndAliasesEveryOperand) {
  for (const bool mutates_function : {true, false}) {
    HirFixture fx;
    const Place f = fx.named("f"), a = fx.named("a"), b = fx.named("b"), x = fx.named("x");
    Environment env = environment_of(fx);
    EffectsContext context;
    EffectsState state;
    // The result x gets no value here. It is the Create at the head of the expected list that
    // gives it one.
    for (const Place& p : {f, a, b}) define(state, p, M::Mutable);
    ApplyCall call;
    call.receiver = f;
    call.function = f;
    call.mutates_function = mutates_function;
    // No signature is set on the call, so it takes the path for a callee about which nothing is
    // known.
    call.args =
        fx.list<ApplyArgument>({{ApplyArgumentKind::Plain, a}, {ApplyArgumentKind::Plain, b}});
    AliasingEffect apply;
    apply.kind = K::Apply;
    apply.into = x;
    apply.call = &call;
    // The flag decides about the callee's own mutation alone. Every other line of the expected
    // text is the same with it and without it.
    const std::string f_mutated = mutates_function ? "MutateDeepIfMutable f$0\n" : "";
    // The operands are taken in the order receiver, function, a, b. For each one come its possible
    // mutation, its alias into the result and a capture into every other operand. As f is both
    // receiver and function, its block appears twice and a and b each capture into it twice, but f
    // is not captured into itself.
    EXPECT_EQ(apply_one(env, context, state, apply).effects,
              "Create x$3 = Mutable Other\n" + f_mutated +
                  "PossibleAlias f$0 -> x$3\nCapture f$0 -> a$1\nCapture f$0 -> b$2\n" +
                  f_mutated +
                  "PossibleAlias f$0 -> x$3\nCapture f$0 -> a$1\nCapture f$0 -> b$2\n"
                  "MutateDeepIfMutable a$1\nPossibleAlias a$1 -> x$3\n"
                  "Capture a$1 -> f$0\nCapture a$1 -> f$0\nCapture a$1 -> b$2\n"
                  "MutateDeepIfMutable b$2\nPossibleAlias b$2 -> x$3\n"
                  "Capture b$2 -> f$0\nCapture b$2 -> f$0\nCapture b$2 -> a$1\n")
        << "mutates_function " << mutates_function;
  }
}

// Between operands of different kinds a capture is kept, becomes a possible
// alias or a frozen capture, or is dropped; an operand with no variable
// reads as mutable, and the first such read is the one recorded.
TEST(ApplyEffectTest, UnknownCalleeCapturesFollowTheOperandKinds) {
  const std::string expected =
      "Create x$3 = Mutable Other\n"
      // f (context) as the receiver, then as the function it is not mutated.
      "PossibleAlias f$0 -> x$3\nPossibleAlias f$0 -> b$2\n"
      "PossibleAlias f$0 -> x$3\nPossibleAlias f$0 -> b$2\n"
      // a (frozen): no mutation, every flow out of it is a frozen capture.
      "CaptureFrozen a$1 -> x$3\nCaptureFrozen a$1 -> f$0\nCaptureFrozen a$1 -> f$0\n"
      "CaptureFrozen a$1 -> b$2\n"
      // b (mutable): into the context value only as a possible alias,
      // nothing into the frozen one.
      "MutateDeepIfMutable b$2\nPossibleAlias b$2 -> x$3\n"
      "PossibleAlias b$2 -> f$0\nPossibleAlias b$2 -> f$0\n";
  // Both rounds expect the same effects. They differ just in whether the state noted a read of b
  // before it had a value.
  for (const bool b_defined : {true, false}) {
    HirFixture fx;
    const Place f = fx.named("f"), a = fx.named("a"), b = fx.named("b"), x = fx.named("x");
    Environment env = environment_of(fx);
    EffectsContext context;
    EffectsState state;
    define(state, f, M::Context);
    define(state, a, M::Frozen);
    if (b_defined) define(state, b, M::Mutable);
    ApplyCall call;
    call.receiver = f;
    call.function = f;
    call.args =
        fx.list<ApplyArgument>({{ApplyArgumentKind::Plain, a}, {ApplyArgumentKind::Plain, b}});
    AliasingEffect apply;
    apply.kind = K::Apply;
    apply.into = x;
    apply.call = &call;
    EXPECT_EQ(apply_one(env, context, state, apply).effects, expected) << "b defined " << b_defined;
    // The application reports no error for such a read. It leaves the note on the state, where the
    // driver looks for it after each block.
    const auto& read = state.first_uninitialized_read();
    EXPECT_EQ(read.has_value(), !b_defined);
    if (read) {
      EXPECT_EQ(read->identifier, b.identifier);
    }
  }
}

// --- Signatures

struct SignatureRun {
  std::string effects;
  std::vector<std::string> errors;
};

// Runs a call of `f` with the given signature and argument kinds and prints the proposed effects.
// `storage` is a list lent to the callee to build its answer in.
SignatureRun from_signature(const FunctionSignature& signature, std::vector<M> argument_kinds,
                            bool impure_flag = false, bool spread = false,
                            std::vector<AliasingEffect> storage = {}) {
  HirFixture fx;
  // The order of creation fixes the numbers in the expected texts: the callee is f$0, the result
  // x$1, and the arguments follow as a$2 and b$3.
  const Place callee = fx.named("f"), into = fx.named("x");
  std::vector<Place> args;
  for (size_t i = 0; i < argument_kinds.size(); ++i) {
    args.push_back(fx.named(i == 0 ? "a" : "b"));
  }
  EnvironmentConfig config;
  config.validate_no_impure_functions_in_render = impure_flag;
  Environment env = environment_of(fx, config);
  EffectsState state;
  std::vector<ApplyArgument> arguments;
  for (size_t i = 0; i < args.size(); ++i) {
    // Just the arguments get values. The callee and the result stay undefined in the state.
    define(state, args[i], argument_kinds[i]);
    arguments.push_back({spread ? ApplyArgumentKind::Spread : ApplyArgumentKind::Plain, args[i]});
  }
  std::vector<NuvDiagnostic> errors;
  const auto effects = call_effects_from_signature(state, signature, into, callee, arguments,
                                                   Span(1, 2), env, {}, errors, std::move(storage));
  SignatureRun out;
  for (const AliasingEffect& e : effects) out.effects += print_aliasing_effect(e, env.tables) + "\n";
  // The two sources are printed differently. Diagnostics handed back by the call give their
  // message alone, those interned in the environment give message, help and labels.
  for (const NuvDiagnostic& d : errors) out.errors.emplace_back(d.message());
  for (const NuvDiagnostic& d : env.interned_errors) out.errors.push_back(diagnostic_text(d));
  return out;
}

TEST(SignatureEffectsTest, ImpureCallsReportOnlyWhenAskedAndAllowed) {
  struct Case {
    bool without_arguments_only;
    size_t arguments;
    bool flag;
    bool impure;
  };
  // An argument silences the report just when the signature restricts it to calls without
  // arguments: compare rows two and three. With the option off, neither form reports anything.
  const Case cases[] = {
      {true, 0, true, true},  {true, 1, true, false}, {false, 1, true, true},
      {true, 0, false, false}, {false, 0, false, false},
  };
  for (const Case& c : cases) {
    FunctionSignature signature;
    signature.impure = true;
    signature.impure_only_without_arguments = c.without_arguments_only;
    signature.canonical_name = "Date";
    signature.rest_param = Effect::Read;
    const SignatureRun r =
        from_signature(signature, std::vector<M>(c.arguments, M::Mutable), c.flag);
    EXPECT_EQ(r.effects.find("Impure f$0 error0\n") != std::string::npos, c.impure)
        << r.effects;
    if (c.impure) {
      EXPECT_EQ(r.errors, std::vector<std::string>{
                              "Cannot call impure function during render | `Date` is an impure "
                              "function. Calling an impure function can produce unstable "
                              "results that update unpredictably when the component re-renders | "
                              "Cannot call impure function"});
    } else {
      EXPECT_TRUE(r.errors.empty());
    }
  }
}

TEST(SignatureEffectsTest, ImmutableOperandsTakeTheShortcut) {
  FunctionSignature signature;
  signature.mutable_only_if_operands_are_mutable = true;
  signature.rest_param = Effect::Capture;
  signature.callee_effect = Effect::Capture;
  // Neither a frozen nor a primitive argument can be changed by the call, so both merely flow into
  // the result as frozen captures.
  const SignatureRun immutable = from_signature(signature, {M::Frozen, M::Primitive});
  EXPECT_EQ(immutable.effects,
            "Create x$1 = Mutable Other\nAlias f$0 -> x$1\n"
            "CaptureFrozen a$2 -> x$1\nCaptureFrozen b$3 -> x$1\n");
  // One mutable operand sends the call down the general path: the callee
  // effect Capture draws no Alias of the callee, the captures alias the result.
  const SignatureRun general = from_signature(signature, {M::Frozen, M::Mutable});
  // Once b is mutable, the frozen a is listed as an Alias too and no longer as a CaptureFrozen.
  // The choice between the two paths is made for the whole call, not per argument.
  EXPECT_EQ(general.effects,
            "Create x$1 = Mutable Other\nAlias f$0 -> x$1\nAlias a$2 -> x$1\nAlias b$3 -> x$1\n");
}

TEST(SignatureEffectsTest, CapturesGoIntoStoredOperands) {
  FunctionSignature signature;
  signature.positional_params = {Effect::Capture, Effect::Store};
  signature.rest_param = Effect::Capture;
  signature.callee_effect = Effect::Read;
  const SignatureRun r = from_signature(signature, {M::Mutable, M::Mutable});
  // The stored operand b is mutated and becomes the target of the capture, so a flows into b and
  // no longer into the result. In the general path above, where no argument is stored into, the
  // captured arguments alias the result instead.
  EXPECT_EQ(r.effects,
            "Create x$1 = Mutable Other\nAlias f$0 -> x$1\nCaptureFrozen f$0 -> x$1\n"
            "Mutate b$3\nCapture a$2 -> b$3\n");
  // A lent list's old entries never reach the answer.
  const Place stale{IdentifierId::from_usize(0)};
  const SignatureRun lent = from_signature(signature, {M::Mutable, M::Mutable}, false, false,
                                           {effect_on(K::Render, stale)});
  EXPECT_EQ(lent.effects, r.effects);
}

TEST(SignatureEffectsTest, SpreadIntoAFrozenRestIsUnsupported) {
  FunctionSignature signature;
  signature.rest_param = Effect::Freeze;
  // The argument is a spread of a mutable value with no known type, so iterating it may change it,
  // while the rest parameter asks for a freeze.
  const SignatureRun r = from_signature(signature, {M::Mutable}, false, true);
  EXPECT_EQ(r.errors, std::vector<std::string>{"Support spread syntax for hook arguments"});
  // The effects are still handed back along with the diagnostic, and ending the run on it is up to
  // the caller.
  EXPECT_NE(r.effects.find("MutateDeepIfMutable a$2\nCapture a$2 -> x$1"), std::string::npos)
      << r.effects;
}

TEST(SignatureEffectsTest, NestedSignaturesFitByArity) {
  HirFixture fx;
  // The creation order gives the numbers used below: the result is x$5 and the first argument a$7.
  const Place recv = fx.temp(), ret = fx.temp(), pa = fx.temp(), pb = fx.temp(), rest = fx.temp();
  const Place into = fx.named("x"), callee = fx.named("f");
  const Place a = fx.named("a"), b = fx.named("b"), c = fx.named("c");
  Environment env = environment_of(fx);
  FunctionAliasingSignature signature;
  signature.receiver = recv.identifier;
  signature.returns = ret.identifier;
  signature.params = {pa.identifier, pb.identifier};
  // `pb` occurs in no effect, so the second argument counts for the arity but adds nothing to the
  // answer.
  signature.effects = {effect_between(K::Capture, pa, ret), effect_between(K::Capture, rest, ret)};
  auto run = [&](std::vector<Place> places, std::vector<AliasingEffect> storage = {}) {
    std::vector<ApplyArgument> args;
    for (const Place& p : places) args.push_back({ApplyArgumentKind::Plain, p});
    return aliasing_signature_effects(env, signature, into, callee, args, {}, std::nullopt,
                                      std::move(storage));
  };
  // Two parameters need two arguments: one is too few, and three are too many as long as the
  // signature has no rest to take the third.
  EXPECT_FALSE(run({a}).fits);
  EXPECT_FALSE(run({a, b, c}).fits);
  signature.rest = rest.identifier;
  const SignatureEffects fits = run({a, b, c});
  ASSERT_TRUE(fits.fits);
  // Three arguments still give two effects, one per effect of the signature and not one per
  // argument.
  ASSERT_EQ(fits.effects.size(), 2u);
  EXPECT_EQ(print_aliasing_effect(fits.effects[0], env.tables), "Capture a$7 -> x$5");
  EXPECT_EQ(fits.effects[1].from.identifier, c.identifier);  // the third lands in the rest
  // A lent list's old entries never reach the answer.
  const SignatureEffects lent = run({a, b, c}, {effect_on(K::Render, a)});
  ASSERT_EQ(lent.effects.size(), 2u);
  EXPECT_EQ(print_aliasing_effect(lent.effects[0], env.tables), "Capture a$7 -> x$5");
}

// --- Performance

TEST(InferEffectsTest, LargeComponentStaysInOneIteration) {
  // Builds 1000 groups of five lines, each with a branch but no loop. However large the function
  // gets, there is no back edge, so each block must run exactly once.
  std::string source = "function Big(props) {\n  const items = [];\n";
  constexpr int kLines = 5000;
  for (int i = 0; i < kLines / 5; ++i) {
    const std::string n = std::to_string(i);
    source += "  const v" + n + " = {a: props.p" + n + ", b: [" + n + "]};\n";
    source += "  if (props.c" + n + ") {\n";
    source += "    items.push(<span key=\"" + n + "\">{v" + n + ".a}</span>);\n";
    source += "  }\n";
    source += "  const w" + n + " = f(v" + n + ".b);\n";
  }
  source += "  return <div>{items}</div>;\n}\n";
  before_effects(source, [](HIRFunction& fn, Environment& env) {
    EffectsRunStats stats;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_FALSE(
        run_mutation_aliasing_effects(fn, env, false, infer_block_effects, &stats).has_value());
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(stats.iterations, 1u);
    EXPECT_EQ(stats.block_visits, fn.body.blocks.len());
    // The time is recorded and printed but not compared with a limit, so a slow machine cannot
    // fail the test.
    RecordProperty("inference_ms", std::to_string(ms));
    std::cout << "effects inference, " << fn.instructions.size() << " instructions, "
              << fn.body.blocks.len() << " blocks: " << ms << " ms\n";
  });
}


// A chain of branches each joining the values of the next one costs the
// square of its length in the joins: a short chain runs to its end, a chain
// far past the function's bound stops with the function left as written.
TEST(InferEffectsTest, JoinsOfAChainOfBranchesAreBoundedByTheFunctionsSize) {
  // Joins n links into one text, handing each its number as a string.
  auto repeat = [](int n, auto&& link) {
    std::string out;
    for (int i = 0; i < n; ++i) out += link(std::to_string(i));
    return out;
  };
  // For n = 2 the body reads: if (props.a0) v = 0; else if (props.a1) v = 1; else v = 0. The joins
  // nest from the inside out, so the set of values for `v` grows by one link at each.
  auto if_else = [&](int n) {
    return "function C(props) { let v; " +
           repeat(n, [](const std::string& i) { return "if (props.a" + i + ") v = " + i + "; else "; }) +
           " v = 0; return <div>{v}</div>; }";
  };
  // The same shape as an expression. For n = 1 it returns props.a0 ? <b0 /> : null.
  auto ternary = [&](int n) {
    return "function C(props) { return " +
           repeat(n, [](const std::string& i) { return "props.a" + i + " ? <b" + i + " /> : "; }) +
           "null; }";
  };
  struct Case {
    std::string name;
    std::string source;
    bool stops;
  };
  // Counting values alone, sets growing from 1 to 50 add up to 1275, far below the base allowance
  // of 524288. From 1 to 10000 they add up to about 50 million, while the allowance grows just by
  // 64 for each instruction, block and phi entry, so the long chains have to stop.
  const std::vector<Case> cases = {
      {"if-else chain of 50", if_else(50), false},
      {"if-else chain of 10000", if_else(10000), true},
      {"ternary chain of 50", ternary(50), false},
      {"ternary chain of 10000", ternary(10000), true},
  };
  for (const Case& c : cases) {
    // Shows that the callback was entered. Without it, a source that did not get as far as the
    // pass would go unnoticed in the cases that expect no error.
    bool ran = false;
    before_effects(c.source, [&](HIRFunction& fn, Environment& env) {
      ran = true;
      EffectsRunStats stats;
      const auto error = run_mutation_aliasing_effects(fn, env, false, infer_block_effects, &stats);
      if (!c.stops) {
        // The streamed text is evaluated just when the expectation fails, and then `error` holds a
        // diagnostic, so dereferencing it is valid.
        EXPECT_FALSE(error.has_value()) << c.name << ": " << diagnostic_text(*error);
        EXPECT_EQ(stats.block_visits, fn.body.blocks.len()) << c.name;
        return;
      }
      ASSERT_TRUE(error.has_value()) << c.name;
      EXPECT_EQ(error->message(),
                "Functions whose values flow through chains too long to analyse are not compiled")
          << c.name;
      EXPECT_TRUE(has_category(*error, ErrorCategory::Todo)) << c.name;
      // A function without loops visits a block at most once, so fewer visits than blocks means
      // that the run broke off on the way instead of finishing and then complaining.
      EXPECT_LT(stats.block_visits, fn.body.blocks.len()) << c.name;
    });
    EXPECT_TRUE(ran) << c.name;
  }
}

TEST(InferEffectsTest, ObjectRestOfAHookResultStaysFrozenUntilPassedOn) {
  struct Case {
    const char* source;
    const char* rest_created;
  };
  // The pass looks for rests that nothing can mutate. JSX and property loads leave `rest` a
  // candidate, and so does the copy into `r`, which is tracked back to the spread. Passing it to g
  // releases it: the temporary loaded for the call leads to the spread's own entry, that entry is
  // erased, and the rest is created Mutable.
  const Case cases[] = {
      {"function C() { const {a, ...rest} = useFoo(); return <div {...rest}>{rest.x}</div>; }",
       "Frozen"},
      {"function C() { const {a, ...rest} = useFoo(); const r = rest; return <div {...r}/>; }",
       "Frozen"},
      {"function C() { const {a, ...rest} = useFoo(); g(rest); return <div {...rest}/>; }",
       "Mutable"},
  };
  for (const Case& c : cases) {
    const EffectsRun r = effects_after(c.source);
    ASSERT_TRUE(r.run.reached) << c.source;
    const size_t at = r.effects.find("Create rest$");
    ASSERT_NE(at, std::string::npos) << c.source << r.effects;
    // Cuts out the one line that creates the rest, so that the kind found below cannot come from
    // another value's Create.
    const std::string line = r.effects.substr(at, r.effects.find('\n', at) - at);
    EXPECT_NE(line.find(std::string("= ") + c.rest_created + " Other"), std::string::npos)
        << c.source << ": " << line;
  }
}

TEST(InferEffectsTest, CallResultsInATryAliasIntoTheCatchBinding) {
  const EffectsRun r = effects_after(
      "function C() { let y; try { const x = f(); y = x.a; } catch (e) { y = e; } return y; }");
  ASSERT_TRUE(r.run.reached);
  // The call's MaybeThrow aliases its mutable result into the binding; the
  // one after the property load does not.
  size_t aliases = 0;
  for (size_t at = r.effects.find("Alias $"); at != std::string::npos;
       at = r.effects.find("Alias $", at + 1)) {
    // Counts a match just at the start of a line. The tail of a "PossibleAlias $" line contains
    // the same characters and must not be taken for a plain Alias.
    if (at > 0 && r.effects[at - 1] == '\n') ++aliases;
  }
  EXPECT_EQ(aliases, 1u) << r.effects;
  EXPECT_NE(r.effects.find(" -> #t"), std::string::npos) << r.effects;
}

// A nested function capturing `captures` (with Effect Capture) and
// recording `recorded`.
FunctionId nested_function(HirFixture& fx, std::vector<Place> captures,
                           std::vector<AliasingEffect> recorded = {}) {
  // Adds an otherwise empty function to the fixture's tables, so call it before they move into an
  // environment. `recorded` stands for what the inference of the nested function would have left
  // on it. The captures come by value because their effect is overwritten here.
  HIRFunction nested = fx.function().finish(false);
  for (Place& p : captures) p.effect = Effect::Capture;
  nested.context = ArenaVec<Place>::from_iter_in(captures, fx.allocator);
  nested.aliasing_effects = ArenaVec<AliasingEffect>::from_iter_in(recorded, fx.allocator);
  return fx.add_function(std::move(nested));
}

TEST(ApplyEffectTest, ClosuresAreMutableOnlyWhenTheyCanChangeSomething) {
  struct Case {
    M captured;  // the kind of the one capture, Primitive for none
    bool captures;
    bool records_global_error;
    M closure;
    Effect capture_effect_after;
  };
  // A closure over nothing but a frozen value can change nothing, so it is Frozen itself and the
  // capture is lowered to Read. A mutable or context capture keeps it Mutable. The last two rows
  // have no capture: a recorded global error alone makes the closure Mutable, and with neither it
  // is Frozen.
  const Case cases[] = {
      {M::Frozen, true, false, M::Frozen, Effect::Read},
      {M::Mutable, true, false, M::Mutable, Effect::Capture},
      {M::Context, true, false, M::Mutable, Effect::Capture},
      {M::Primitive, false, true, M::Mutable, Effect::Capture},
      {M::Primitive, false, false, M::Frozen, Effect::Capture},
  };
  for (const Case& c : cases) {
    HirFixture fx;
    const Place x = fx.named("x"), fn = fx.named("fn");
    std::vector<AliasingEffect> recorded;
    if (c.records_global_error) recorded.push_back(error_effect(K::MutateGlobalError, x, {}));
    const FunctionId id =
        nested_function(fx, c.captures ? std::vector<Place>{x} : std::vector<Place>{}, recorded);
    AliasingEffect closure;
    closure.kind = K::CreateClosure;
    closure.into = fn;
    closure.lowered_func = id;
    // Taken from the tables of the fixture, as they move into the environment just below.
    closure.captures = fx.tables.functions[id].context;
    Environment env = environment_of(fx);
    EffectsContext context;
    EffectsState state;
    define(state, x, c.captured);
    apply_one(env, context, state, closure);
    EXPECT_EQ(state.kind_of(fn).kind, c.closure) << mutability_kind_name(c.captured);
    // The context remembers which function the new value stands for. Freezing the closure later
    // depends on this entry to find the captures.
    ASSERT_EQ(context.function_values.size(), 1u);
    EXPECT_EQ(context.function_values.begin()->second, id);
    if (c.captures) {
      EXPECT_EQ(env.tables.functions[id].context[0].effect, c.capture_effect_after);
    }
  }
}

// The value an effect makes is named by the effect's whole content: the
// same content answers the same id, any difference a new one, and a reset
// context forgets every id it gave.
TEST(ApplyEffectTest, EffectValueIdsFollowTheContent) {
  HirFixture fx;
  const Place a = fx.named("a"), b = fx.named("b"), x = fx.named("x"), y = fx.named("y");
  auto closure = [&](size_t function, const Place& into, std::vector<Place> captures) {
    AliasingEffect e;
    e.kind = K::CreateClosure;
    e.into = into;
    e.lowered_func = FunctionId::from_usize(function);
    e.captures = ArenaVec<Place>::from_iter_in(captures, fx.allocator);
    return e;
  };
  const AliasingEffect base = closure(1, x, {a, b});
  struct Case {
    const char* name;
    AliasingEffect other;
    bool same;
  };
  // Each row but the first changes one part of the base effect. Reordered captures count as
  // different content, so the comparison goes by position and not by membership.
  const Case cases[] = {
      {"the same closure", closure(1, x, {a, b}), true},
      {"a capture fewer", closure(1, x, {a}), false},
      {"the captures reordered", closure(1, x, {b, a}), false},
      {"no captures", closure(1, x, {}), false},
      {"another identifier made", closure(1, y, {a, b}), false},
      {"another function", closure(2, x, {a, b}), false},
      {"not a closure", create_effect(x, M::Mutable, FreezeReason::Other), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectsContext context;
    const ValueId first = effect_value_id(context, base);
    // The order matters: the base is named first, then the other effect, then the base again, so
    // an entry pushed out by a later one would be noticed.
    EXPECT_EQ(effect_value_id(context, c.other) == first, c.same);
    EXPECT_EQ(effect_value_id(context, base), first);  // still the first, whatever came between
    // A reset forgets the contents: the same one draws afresh, from the
    // run's own first number.
    context.reset(false);
    EXPECT_EQ(context.next_value_id, 1u);
    // The id equals the counter's first value, so it was drawn again and not remembered from
    // before the reset.
    EXPECT_EQ(effect_value_id(context, base), 1u);
    EXPECT_EQ(context.next_value_id, 2u);
  }
  EffectsContext context;
  const AliasingEffect made = create_effect(x, M::Mutable, FreezeReason::Other);
  const ValueId first = effect_value_id(context, made);
  EXPECT_EQ(effect_value_id(context, create_effect(x, M::Mutable, FreezeReason::Other)), first);
  EXPECT_NE(effect_value_id(context, create_effect(x, M::Frozen, FreezeReason::Other)), first);
  EXPECT_NE(effect_value_id(context, create_effect(y, M::Mutable, FreezeReason::Other)), first);
  const AliasingEffect derived = effect_between(K::CreateDerived, a, x);
  const ValueId derived_id = effect_value_id(context, derived);
  EXPECT_NE(derived_id, first);
  EXPECT_EQ(effect_value_id(context, effect_between(K::CreateDerived, a, x)), derived_id);
  // The same two places in swapped roles are different content.
  EXPECT_NE(effect_value_id(context, effect_between(K::CreateDerived, x, a)), derived_id);
  // A place past the two usual ones is part of the content too.
  AliasingEffect wider = derived;
  wider.value = b;
  const ValueId wider_id = effect_value_id(context, wider);
  EXPECT_NE(wider_id, derived_id);
  EXPECT_EQ(effect_value_id(context, wider), wider_id);
  // After a reset both contents draw afresh, in the order asked.
  context.reset(false);
  // The numbers follow the order of asking and not that of the round before, when `made` was named
  // first.
  EXPECT_EQ(effect_value_id(context, wider), 1u);
  EXPECT_EQ(effect_value_id(context, made), 2u);
  EXPECT_EQ(context.next_value_id, 3u);
}

TEST(ApplyEffectTest, FreezingAClosureFreezesWhatItCapturesTransitively) {
  HirFixture fx;
  const Place o = fx.named("o"), g = fx.named("g"), frozen = fx.named("p");
  // The outer closure captures o, g and p, while g is itself a closure over o. So o is reached
  // twice, directly and through g, and the second time it must stay as the first left it.
  const FunctionId inner = nested_function(fx, {o});
  const FunctionId outer = nested_function(fx, {o, g, frozen});
  Environment env = environment_of(fx);
  EffectsContext context;
  EffectsState state;
  define(state, o, M::Mutable);
  define(state, frozen, M::Frozen, R::HookResult);
  const ValueId g_value = take_value_id(), closure = take_value_id();
  state.initialize(g_value, {M::Mutable, 0});
  state.define(g.identifier, g_value);
  // These entries are what lets the freeze go from a value to a function and its captures. The
  // outer closure is bound to no variable, as it is passed by value id.
  context.function_values[g_value] = inner;
  context.function_values[closure] = outer;
  freeze_function_captures(state, context, env, closure, R::EffectCapture);
  const TrackedValue expected{M::Frozen, reason_mask(R::EffectCapture)};
  EXPECT_EQ(state.kind_of(o), expected);
  EXPECT_EQ(state.kind_of(g), expected);
  // A value that is already frozen keeps its first reason, so a later report still names where the
  // freeze came from.
  EXPECT_EQ(state.kind_of(frozen).reasons, reason_mask(R::HookResult));  // left alone
}

TEST(InferEffectsTest, NestedMutationOfAFrozenCaptureIsReportedFirst) {
  for (const M kind : {M::Frozen, M::PossiblyFrozen}) {
    HirFixture fx;
    Place x = fx.named("x");
    fx.tables.identifiers[x.identifier].loc = Span(1, 2);
    // The nested function already carries a mutation of its capture, located apart from the
    // declaration of x.
    const FunctionId id = nested_function(fx, {x}, {mutate_effect(with_loc(x, 5))});
    auto f = fx.function();
    const BlockId entry = f.block();
    const Place closure = f.push(entry, FunctionExpression{{}, {}, {}, id});
    f.terminate(entry, ReturnTerminal{closure});
    HIRFunction fn = f.finish();
    Environment env = environment_of(fx);
    EffectsContext context;
    EffectsState state(true);
    // x is defined by no instruction of the outer function, so the state is prepared by hand and
    // the block step is called directly, without the driver's entry state.
    define(state, x, kind, R::JsxOperand);
    ASSERT_FALSE(infer_block_effects(context, state, entry, fn, env).has_value());
    const std::string effects = print_aliasing_effects(fn.instructions[0].effects, env.tables);
    if (kind == M::Frozen) {
      // The error is placed ahead of the closure's creation. The reason JsxOperand selects the
      // help text about JSX, and the secondary label uses the declaration's span.
      EXPECT_TRUE(effects.starts_with("MutateFrozenError x$0 error0\nCreateClosure ")) << effects;
      ASSERT_EQ(env.interned_errors.size(), 1u);
      EXPECT_EQ(diagnostic_text(env.interned_errors[0]),
                "This value cannot be modified | Modifying a value used previously in JSX is not "
                "allowed. Consider moving the modification before the JSX | `x` cannot be "
                "modified | (secondary) `x` originates here");
    } else {
      // A value that is frozen just on some paths gives no frozen error at this point, so the
      // creation of the closure comes first.
      EXPECT_TRUE(effects.starts_with("CreateClosure ")) << effects;
    }
  }
}

TEST(InferEffectsTest, TypeAnnotationSuffixes) {
  const Type array = Type::object("BuiltInArray");
  const Type hook = Type::function(array, "DefaultMutatingHook", false);
  struct Case {
    Type type;
    std::string_view text;
  };
  // A function with a shape prints its return type after a colon and two spaces, and nested ones
  // chain on: F returning the hook returning an array gives three parts. A return type that prints
  // as nothing leaves out the gap as well. Without a shape the text stops at ":TFunction",
  // whatever the function returns.
  const Case cases[] = {
      {Type::primitive(), ""},
      {Type::type_var(TypeId::from_usize(3)), ""},
      {array, ":TObject<BuiltInArray>"},
      {Type::object(std::nullopt), ":TObject"},
      {hook, ":TFunction<DefaultMutatingHook>():  :TObject<BuiltInArray>"},
      {Type::function(Type::type_var(TypeId::from_usize(1)), "DefaultMutatingHook", false),
       ":TFunction<DefaultMutatingHook>()"},
      {Type::function(hook, "F", false),
       ":TFunction<F>():  :TFunction<DefaultMutatingHook>():  :TObject<BuiltInArray>"},
      {Type::function(array, std::nullopt, false), ":TFunction"},
      {Type::poly(), ":TPoly"},
      {Type::phi({array, Type::primitive()}), ":TPhi"},
      {Type::property("a", array, std::nullopt), ":TProperty"},
      {Type::object_method(), ":TObjectMethod"},
  };
  for (const Case& c : cases) EXPECT_EQ(type_annotation_suffix(c.type), c.text);
}

TEST(ApplyEffectTest, MutatingAHoistedDeclarationBeforeItsInitialization) {
  HirFixture fx;
  Place x = fx.named("x");
  x.loc = Span(30, 31);
  const Place first_read = with_loc(x, 12);
  Environment env = environment_of(fx);
  EffectsContext context;
  // The table is keyed by declaration, not by identifier, and holds the first read seen after the
  // hoisted declaration.
  context.hoisted_context_declarations.emplace(
      uint32_t(env.tables.identifiers[x.identifier].declaration_id.index()), first_read);
  EffectsState state;
  define(state, x, M::Frozen);
  const Applied r = apply_one(env, context, state, mutate_effect(x));
  // The recorded effect is the usual frozen error. It is the entry in the table that changes the
  // diagnostic behind it.
  EXPECT_EQ(r.effects, "MutateFrozenError x$0 error0\n");
  EXPECT_EQ(r.interned,
            std::vector<std::string>{
                "Cannot access variable while it is being initialized | `x` is read while its "
                "declaration is still being initialized. Move the access after initialization. "
                "For a recursive callback, use a named function expression or restructure the "
                "callback so it does not capture itself during initialization | `x` is read "
                "during its own initialization"});
  // The label points at the first read at 12, not at the mutation at 30 that set off the report.
  EXPECT_EQ(env.interned_errors[0].labels()[0].span, Span(12, 13));
}

TEST(InstructionEffectsTest, CandidatesByVariant) {
  HirFixture fx;
  const Place obj = fx.named("o"), typed = fx.named("t"), value = fx.named("v"),
              set = fx.named("s"), any = fx.named("u"), render = fx.named("r"),
              lvalue = fx.named("l"), tag = fx.named("T");
  fx.tables.types[fx.tables.identifiers[typed.identifier].type] = Type::object("BuiltInObject");
  fx.tables.types[fx.tables.identifiers[set.identifier].type] = Type::object("BuiltInSet");
  fx.tables.types[fx.tables.identifiers[render.identifier].type] =
      Type::function(Type::object("BuiltInJsx"), "BuiltInFunction", false);
  struct Case {
    InstructionValue value;
    std::string_view effects;
  };
  // A store to `current` on the untyped o is printed with that name, while on the typed object and
  // for a computed key it is an ordinary mutation. Iterating the Set just captures it; iterating
  // u, of unknown type, may also mutate it. In JSX the tag, the tag's operands and the children
  // are frozen and captured, and Render goes to the tag, the child and the attribute r, whose
  // function type returns JSX, but not to the spread u.
  const Case cases[] = {
      {PropertyStore{obj, std::string_view("current"), {}, value},
       "Mutate o$0 (current)\nCapture v$2 -> o$0\nCreate l$6 = Primitive Other\n"},
      {PropertyStore{typed, std::string_view("current"), {}, value},
       "Mutate t$1\nCapture v$2 -> t$1\nCreate l$6 = Primitive Other\n"},
      {ComputedStore{obj, value, value},
       "Mutate o$0\nCapture v$2 -> o$0\nCreate l$6 = Primitive Other\n"},
      {ArrayExpression{fx.list<ArrayElement>({SpreadPattern{set}})},
       "Create l$6 = Mutable Other\nCapture s$3 -> l$6\n"},
      {ArrayExpression{fx.list<ArrayElement>({SpreadPattern{any}, Hole{}, value})},
       "Create l$6 = Mutable Other\nMutateDeepIfMutable u$4\nCapture u$4 -> l$6\n"
       "Capture v$2 -> l$6\n"},
      {JsxExpression{tag,
                     fx.list<JsxAttribute>({JsxPlainAttribute{"a", {}, render},
                                            JsxSpreadAttribute{any, {}}}),
                     fx.list<Place>({value})},
       "Create l$6 = Frozen JsxOperand\nFreeze T$7 JsxOperand\nCapture T$7 -> l$6\n"
       "Freeze r$5 JsxOperand\nCapture r$5 -> l$6\nFreeze u$4 JsxOperand\n"
       "Capture u$4 -> l$6\nFreeze v$2 JsxOperand\nCapture v$2 -> l$6\n"
       "Render T$7\nRender v$2\nRender r$5\n"},
      {JsxExpression{BuiltinTag{"div"}, fx.list<JsxAttribute>({JsxPlainAttribute{"a", {}, value}})},
       "Create l$6 = Frozen JsxOperand\nFreeze v$2 JsxOperand\nCapture v$2 -> l$6\n"},
      {GetIterator{set}, "Create l$6 = Mutable Other\nCapture s$3 -> l$6\n"},
      {GetIterator{any},
       "Create l$6 = Mutable Other\nAlias u$4 -> l$6\nMutateDeepIfMutable u$4\n"},
      {IteratorNext{any, set}, "MutateIfMutable u$4\nCreateDerived s$3 -> l$6\n"},
      {Await{value},
       "Create l$6 = Mutable Other\nMutateDeepIfMutable v$2\nCapture v$2 -> l$6\n"},
      {PropertyDelete{obj, std::string_view("a")}, "Create l$6 = Primitive Other\nMutate o$0\n"},
      {LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "g"}},
       "Create l$6 = Global GlobalValue\n"},
      {LoadContext{obj}, "CreateDerived o$0 -> l$6\n"},
      {StoreLocal{LValue{obj, InstructionKind::Const}, value},
       "Assign v$2 -> o$0\nAssign v$2 -> l$6\n"},
      {StoreContext{LValue{obj, InstructionKind::Reassign}, value},
       "Mutate o$0\nCapture v$2 -> o$0\nAssign v$2 -> l$6\n"},
      {StoreContext{LValue{obj, InstructionKind::Let}, value},
       "Create o$0 = Mutable Other\nCapture v$2 -> o$0\nAssign v$2 -> l$6\n"},
      {BinaryExpression{obj, value}, "Create l$6 = Primitive Other\n"},
  };
  Environment env = environment_of(fx);
  // No state is prepared, because candidates do not depend on the kinds values have at run time.
  EffectsContext context;
  for (const Case& c : cases) {
    // The rows share one instruction id and one context and still get lists of their own. Keeping
    // lists by id belongs to the run, not to this function.
    const Instruction instruction{InstructionId::from_usize(1), lvalue, c.value, {}, {}};
    std::string printed;
    for (const AliasingEffect& e : instruction_effects(context, env, instruction)) {
      printed += print_aliasing_effect(e, env.tables) + "\n";
    }
    EXPECT_EQ(printed, c.effects) << value_kind_name(value_kind(c.value));
  }
}

TEST(InstructionEffectsTest, HoistedContextDeclarationsAreCreatedThenMutated) {
  HirFixture fx;
  const Place x = fx.named("x"), lvalue = fx.temp();
  Environment env = environment_of(fx);
  EffectsContext context;
  // The entry without a place says that the declaration was hoisted and that no read has been seen
  // yet.
  context.hoisted_context_declarations.emplace(
      uint32_t(env.tables.identifiers[x.identifier].declaration_id.index()), std::nullopt);
  // Prints just the first candidate, the one that tells a creation from a mutation.
  auto first = [&](InstructionKind kind) {
    const Instruction instruction{InstructionId::from_usize(1), lvalue,
                                  DeclareContext{LValue{x, kind}}, {}, {}};
    return print_aliasing_effect(instruction_effects(context, env, instruction)[0], env.tables);
  };
  EXPECT_EQ(first(InstructionKind::HoistedLet), "Create x$0 = Mutable Other");
  // The hoisted declaration has already made the variable, so reaching the real one changes an
  // existing value. Creating it again would cut it off from closures that captured it before.
  EXPECT_EQ(first(InstructionKind::Let), "Mutate x$0");
  // Without the entry, the same declaration is the variable's first appearance and has to create
  // it.
  context.hoisted_context_declarations.clear();
  EXPECT_EQ(first(InstructionKind::Let), "Create x$0 = Mutable Other");
}

TEST(SignatureEffectsTest, TheFirstDescribedFunctionArgumentDecidesTheShortcut) {
  // A function argument whose signature mutates nothing passes the test at
  // once: the mutable argument after it is not looked at.
  HirFixture fx;
  const Place callee = fx.named("f"), into = fx.named("x"), callback = fx.named("cb"),
              mutable_arg = fx.named("m");
  Environment env = environment_of(fx);
  FunctionSignature reads_only;
  reads_only.positional_params = {Effect::Read};
  // The callback's type comes from a signature with one Read parameter. It is set through `env`,
  // since the tables have already left the fixture.
  env.tables.types[env.tables.identifiers[callback.identifier].type] =
      env.shapes.add_function({}, reads_only, Type::poly(), "TestReadsOnly", false);
  FunctionSignature signature;
  signature.mutable_only_if_operands_are_mutable = true;
  signature.rest_param = Effect::ConditionallyMutate;
  EffectsState state;
  define(state, callback, M::Mutable);
  define(state, mutable_arg, M::Mutable);
  std::vector<NuvDiagnostic> errors;
  const std::vector<ApplyArgument> args = {{ApplyArgumentKind::Plain, callback},
                                           {ApplyArgumentKind::Plain, mutable_arg}};
  std::string printed;
  for (const AliasingEffect& e : call_effects_from_signature(state, signature, into, callee, args,
                                                             std::nullopt, env, {}, errors)) {
    printed += print_aliasing_effect(e, env.tables) + "\n";
  }
  // m is mutable and the rest parameter may mutate it, yet it comes out as a frozen capture,
  // because the callback ahead of it settled the choice for the whole call.
  EXPECT_EQ(printed,
            "Create x$1 = Mutable Other\nAlias f$0 -> x$1\nCaptureFrozen cb$2 -> x$1\n"
            "CaptureFrozen m$3 -> x$1\n");
}

TEST(ApplyEffectTest, ConfiguredSignaturesSubstituteNamesAndKeepTheirTemporaries) {
  HirFixture fx;
  const Place callee = fx.named("f"), into = fx.named("x"), a = fx.named("a"), b = fx.named("b");
  Environment env = environment_of(fx);
  // Names stand for places and are replaced per call: @returns by the result x, @a by the first
  // argument a, and @rest by the second, b. @t belongs to no operand and gets an identifier of its
  // own. The rows come out as effects in the order written.
  AliasingSignature config;
  config.receiver = "@receiver";
  config.params = {"@a"};
  config.rest = "@rest";
  config.returns = "@returns";
  config.temporaries = {"@t"};
  config.effects = {
      {1, uint8_t(R::Other), uint8_t(M::Mutable), {"@returns", {}, {}}, {}},
      {1, uint8_t(R::Other), uint8_t(M::Mutable), {"@t", {}, {}}, {}},
      {5, 0, 0, {"@a", "@t", {}}, {}},
      {5, 0, 0, {"@rest", "@returns", {}}, {}},
      {7, 0, 0, {"@a", {}, {}}, {}},
  };
  FunctionSignature signature;
  signature.aliasing = config;
  const Type type = env.shapes.add_function({}, signature, Type::poly(), "TestConfigured", false);
  // The call refers to its signature by type id, so the type has to enter the table first.
  const TypeId type_id = env.tables.types.push(type);
  ApplyCall call;
  call.receiver = callee;
  call.function = callee;
  call.signature = type_id;
  call.args =
      fx.list<ApplyArgument>({{ApplyArgumentKind::Plain, a}, {ApplyArgumentKind::Plain, b}});
  AliasingEffect apply;
  apply.kind = K::Apply;
  apply.into = into;
  apply.call = &call;
  // The context outlives both visits while the state is made anew for each, as when a loop brings
  // a block round again. The temporary standing for @t therefore has to be found through the
  // context.
  EffectsContext context;
  std::string first;
  for (int visit = 0; visit < 2; ++visit) {
    EffectsState state;
    for (const Place& p : {callee, a, b}) define(state, p, M::Mutable);
    // Counted before the effect is applied: on the first visit this is the number before the
    // temporary exists, on the second the number that must not change.
    const size_t identifiers = env.tables.identifiers.size();
    const Applied r = apply_one(env, context, state, apply);
    if (visit == 0) {
      first = r.effects;
      ASSERT_EQ(identifiers, 4u);  // the temporary is the fifth identifier
      EXPECT_EQ(r.effects,
                "Create x$1 = Mutable Other\nCreate $4 = Mutable Other\nCapture a$2 -> $4\n"
                "Capture b$3 -> x$1\nImpure a$2 error0\n");
      // Reported without the impurity flag, under its own reason and the
      // category's help.
      EXPECT_EQ(r.interned, std::vector<std::string>{
                                "Impure function call | Rewrite the highlighted code to follow "
                                "the Rules of Vavuv"});
    } else {
      EXPECT_EQ(r.effects, first);  // the same temporary again
      EXPECT_EQ(env.tables.identifiers.size(), identifiers);
    }
  }
}

}  // namespace
}  // namespace nuv::vavuv
