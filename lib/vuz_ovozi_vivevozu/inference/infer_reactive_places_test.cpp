/*
 * Compiles small JavaScript functions and checks which places carry the `{reactive}` mark once the
 * pass has run. Most tests stop the pipeline at that row and search the printed HIR for fragments,
 * so they depend on identifier numbers, block numbers and the print format. The failure test
 * instead stops one row earlier, edits a call in place and invokes the pass by hand, so that it
 * can read the diagnostic and the flags directly. Another test compares fresh threads with a
 * reused one, because the pass keeps its tables per thread.
 */
#include "vuz_ovozi_vivevozu/inference/infer_reactive_places.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"

namespace nuv::vavuv {
namespace {

using hir_testing::run_pipeline_to;
using hir_testing::run_pipeline_until;

// Several sources return no JSX and call no hook, so the tests ask for every function to be
// compiled instead of relying on how a function is recognised.
PluginOptions compile_all() {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  return options;
}

// Printed places that must or must not carry the flag after the row.
TEST(InferReactivePlacesTest, SourcesAndTheirFlow) {
  struct Case {
    const char* what;
    const char* source;
    // Each entry must occur somewhere in the dump; neither order nor number of occurrences is
    // checked.
    std::vector<const char*> present;
    // Entries usually name one numbered identifier with its mark, which is meaningful only while
    // the numbering holds. A bare `{reactive}` forbids the mark in the whole dump.
    std::vector<const char*> absent;
  };
  // In the loop of three assignments, `p` first flags a$53. The back edge takes that to the phi
  // a$47 on the next walk, which flags b$49; the walk after goes through the phi b$43 to c$45, and
  // one more reaches the phi c$57 and the returned $58. Stopping before nothing changes would lose
  // the later steps.
  const std::vector<Case> cases = {
      {"state is reactive, its setter is stable although the hook result is reactive",
       "function C() { const [s, setS] = useState(0); "
       "return <div onClick={() => setS(1)}>{s}</div>; }",
       {"$18{reactive}:TObject<BuiltInUseState> = CallExpression",
        "[mutate? s$19{reactive}, mutate? setS$20] = read $18{reactive}",
        "= FunctionExpression fn0 context(read setS$20)\n"},
       {"setS$20{reactive}"}},
      {"a setter chosen by a reactive condition is reactive",
       "function C(c) { const [a, setA] = useState(0); const [b, setB] = useState(0); "
       "const set = c ? setA : setB; return <div onClick={() => set(1)}>{a}{b}</div>; }",
       {"$52{reactive}:TFunction<BuiltInSetState>() = phi(bb3: read $47, bb4: read $50)",
        "StoreLocal Const mutate? set$53{reactive}", "context(read set$53{reactive})"},
       {"setA$37{reactive}", "setB$43{reactive}"}},
      {"constants in both arms of an if on a reactive test meet reactively",
       "function C(c) { let x; if (c) { x = 1; } else { x = 2; } return x; }",
       {"x$21{reactive} = phi(bb2: read x$16, bb3: read x$19)",
        "Return Statement freeze $22{reactive}"},
       {"x$16{reactive}", "x$19{reactive}"}},
      {"the same arms on a test that is not reactive stay plain",
       "function C() { let x; if (g) { x = 1; } else { x = 2; } return x; }",
       {"x$19 = phi(bb2: read x$14, bb3: read x$17)"},
       {"{reactive}"}},
      {"an object mutated by a call with a reactive argument becomes reactive, with its set",
       "function C(p) { const o = {}; mutate(o, p); return o; }",
       // The object's own definition has no reactive input; its reads show the flag.
       {"store o$13[2:7]{reactive} = capture $12[1:7]{reactive}",
        "CallExpression capture $15(capture $16[4:7]{reactive}, read $17{reactive})"},
       {"$15{reactive}"}},
      {"a tagged template is a source even with nothing reactive in it",
       "function C() { return tag`a${1}`; }",
       {"store $7{reactive} = TaggedTemplateExpression capture $5, capture $6"},
       {"$5{reactive}", "$6{reactive}"}},
      {"values carried around a loop reach the reads before their assignments, each "
       "step a pass over the blocks later",
       "function C(p) { let a = 0; let b = 0; let c = 0; "
       "for (let i = 0; i < 10; i++) { c = b; b = a; a = p; } return c; }",
       {"store a$47{reactive}:TPhi = phi(bb3: read a$28, bb4: read a$53)",
        "StoreLocal Reassign mutate? b$49{reactive} = read $48{reactive}",
        "store b$43{reactive}:TPhi = phi(bb3: read b$31, bb4: read b$49)",
        "store c$57{reactive}:TPhi = phi(bb3: read c$34, bb4: read c$45)",
        "Return Statement freeze $58{reactive}"},
       {"i$39{reactive}", "i$55{reactive}"}},
      {"a loop's value assigned after its only read, the loop header's phi",
       "function C(p) { let a = 0; for (let i = 0; i < 10; i++) { a = p; } return a; }",
       {"store a$33{reactive}:TPhi = phi(bb3: read a$18, bb4: read a$29)",
        "Return Statement freeze $34{reactive}"},
       {"i$23{reactive}"}},
      {"a read of an object made reactive by a later mutation is reactive",
       "function C(p) { const o = {}; const x = o.a + 1; mutate(o, p); return [x, o]; }",
       {"mutate? $24{reactive} = PropertyLoad read $23[3:12]{reactive}.a",
        "StoreLocal Const mutate? x$27{reactive} = read $26{reactive}"},
       {"$25{reactive}"}},
      {"without parameters or sources nothing is reactive",
       "function C() { const o = { a: 1 }; return o; }",
       {},
       {"{reactive}"}},
  };
  for (const Case& c : cases) {
    const auto run = run_pipeline_until(c.source, "infer_reactive_places", {}, compile_all());
    // Checked first because a dump that lacks the row's output would satisfy the absent entries
    // without proving anything. A failure here ends the test, so later rows do not run.
    ASSERT_TRUE(run.reached) << c.what;
    for (const char* line : c.present) {
      EXPECT_NE(run.hir.find(line), std::string::npos) << c.what << ": " << line << "\n" << run.hir;
    }
    for (const char* line : c.absent) {
      EXPECT_EQ(run.hir.find(line), std::string::npos) << c.what << ": " << line << "\n" << run.hir;
    }
  }
}

// The thread keeps the walk's tables from one function to the next: a
// function's flags are those it gets on a thread that has kept nothing,
// whichever functions ran before it, with more rounds or fewer.
TEST(InferReactivePlacesTest, AFunctionsFlagsDoNotDependOnTheFunctionsBeforeIt) {
  // The order matters to the checks below, which use the first source as the one with flags and
  // the second as the one without. The first also needs the most walks, so it is the one likeliest
  // to leave something behind for a shorter run.
  const std::vector<const char*> sources = {
      "function C(p) { let a = 0; let b = 0; let c = 0; "
      "for (let i = 0; i < 10; i++) { c = b; b = a; a = p; } return c; }",
      "function C() { const o = { a: 1 }; let x; if (g) { x = o; } else { x = 2; } return x; }",
      "function C() { const [s, setS] = useState(0); "
      "return <div onClick={() => setS(1)}>{s}</div>; }",
      "function C(c) { let x; if (c) { x = 1; } else { x = 2; } return x; }",
  };
  // Uses EXPECT, since the ASSERT macros return void from the enclosing function and this lambda
  // returns a string.
  auto flags = [](const char* source) {
    const auto run = run_pipeline_until(source, "infer_reactive_places", {}, compile_all());
    EXPECT_TRUE(run.reached) << source;
    return run.hir;
  };
  std::vector<std::string> alone;
  // A new thread per source starts with empty thread-local tables. Joining at once keeps the
  // results in the order of `sources` and means only one thread touches `alone` at a time.
  for (const char* source : sources) std::thread([&] { alone.push_back(flags(source)); }).join();
  // Comparing dumps would also succeed if none had any marks, so one dump without them and one
  // with them are pinned first.
  EXPECT_EQ(alone[1].find("{reactive}"), std::string::npos) << alone[1];
  EXPECT_NE(alone[0].find("{reactive}"), std::string::npos) << alone[0];
  // All these runs share one thread, so each starts with whatever the previous run left in the
  // tables.
  std::thread([&] {
    for (int round = 0; round < 2; ++round) {
      // Forward and then backward gives 0 1 2 3 3 2 1 0, twice over, so functions follow their
      // neighbours in both directions, and the end ones also follow themselves.
      for (size_t i = 0; i < sources.size(); ++i) EXPECT_EQ(flags(sources[i]), alone[i]) << i;
      // The test compares before it decrements, so the body sees 3 down to 0 and the unsigned
      // index is never used after it wraps.
      for (size_t i = sources.size(); i-- > 0;) EXPECT_EQ(flags(sources[i]), alone[i]) << i;
    }
  }).join();
}

TEST(InferReactivePlacesTest, TheReturnedPropertyOfPropsIsReactiveAllTheWay) {
  const auto run = run_pipeline_until("function C(props) { const x = props.a; return x; }",
                                      "infer_reactive_places", {}, compile_all());
  ASSERT_TRUE(run.reached);
  // Every line but the header reads or writes a reactive place.
  size_t lines = 0, flagged = 0;
  // Starting at the first newline skips the header line.
  for (size_t at = run.hir.find('\n'); at != std::string::npos;) {
    const size_t next = run.hir.find('\n', at + 1);
    // With newlines at 10 and 25 this takes 14 characters from 11. After a final newline, `at + 1`
    // equals the size, for which `substr` gives an empty string and does not throw.
    const std::string line =
        run.hir.substr(at + 1, next == std::string::npos ? next : next - at - 1);
    // Block labels and other lines without an assignment or a return are not counted.
    if (line.find(" = ") != std::string::npos || line.find("Return") != std::string::npos) {
      ++lines;
      if (line.find("{reactive}") != std::string::npos) ++flagged;
    }
    at = next;
  }
  // A floor on the count, as zero flagged out of zero lines would pass the next check.
  EXPECT_GE(lines, 4u) << run.hir;
  EXPECT_EQ(flagged, lines) << run.hir;
}

// Nested functions take the flags of what they capture, on their operands.
TEST(InferReactivePlacesTest, NestedFunctionsReadTheOuterFlags) {
  // `q` is used only by the inner arrow, so its flag has to cross two function boundaries, while
  // `p` crosses one.
  const auto run = run_pipeline_until(
      "function C(p, q) { const f = () => { const g = () => q; return p.x + g(); }; "
      "return <div onClick={f} />; }",
      "infer_reactive_places", {}, compile_all());
  ASSERT_TRUE(run.reached);
  // Must hold before the two dumps are indexed.
  ASSERT_EQ(run.nested.size(), 2u);
  // Joined, so the checks do not depend on which nested function comes first.
  std::string all = run.nested[0] + run.nested[1];
  for (const char* line :
       {"context: read q$23{reactive}, read p$22{reactive}\n", "context: capture q$23{reactive}\n",
        "= LoadLocal capture p$22{reactive}\n", "= LoadLocal capture q$23{reactive}\n",
        "FunctionExpression fn0 context(capture q$23{reactive})\n"}) {
    EXPECT_NE(all.find(line), std::string::npos) << line << "\n" << all;
  }
  // Lvalues inside are not flagged.
  EXPECT_EQ(all.find("{reactive} = "), std::string::npos) << all;
}

// The fixpoint's failures, on a real function whose effects are edited at the
// row before: the one fixed form of a present location, and none when absent.
TEST(InferReactivePlacesTest, FailuresLeaveTheFlagsUntouched) {
  struct Case {
    const char* what;
    const char* source;
    // Edits the call of the function; none edits nothing.
    std::function<void(Instruction&, Environment&)> edit;
    // Empty when the pass is expected to succeed.
    std::optional<std::string> message;
  };
  const auto unknown_argument = [](Instruction& call, Environment& env) {
    // The operands include the callee, not just the arguments, so both `f` and `p` become unknown
    // in `f(p)`.
    map_instruction_value_operands(call.value, env.tables.functions,
                                   [](Place& p) { p.effect = Effect::Unknown; });
  };
  // In `function C(p) { return f(p); }` the callee `f` sits at offset 23 and the argument at 25.
  // The expected span 23 to 24 therefore shows that the callee is examined first.
  const std::vector<Case> cases = {
      {"an unknown effect under a reactive input, at the span of the first such operand, the "
       "callee",
       "function C(p) { return f(p); }", unknown_argument,
       "Unexpected unknown effect at Some(Span { start: 23, end: 24 })"},
      {"the same without a location", "function C(p) { return f(p); }",
       [&](Instruction& call, Environment& env) {
         unknown_argument(call, env);
         map_instruction_value_operands(call.value, env.tables.functions,
                                        [](Place& p) { p.loc = std::nullopt; });
       },
       "Unexpected unknown effect at None"},
      {"an unknown effect with no reactive input in an uncontrolled block passes",
       "function C() { return f(g); }", unknown_argument, std::nullopt},
      {"a function-typed callee whose shape is not registered", "function C(p) { return f(p); }",
       [](Instruction& call, Environment& env) {
         const IdentifierId callee = std::get<CallExpression>(call.value).callee.identifier;
         // Overwrites the table entry that the callee's type id points to, leaving the instruction
         // itself alone. The pass then meets a function type whose shape id has no registration.
         env.tables.types[env.tables.identifiers[callee].type] =
             Type::function(Type::poly(), ShapeId("NoSuchShape"), false);
       },
       "[HIR] Vevari internal error: cannot resolve shape NoSuchShape"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> message;
    bool any_flag = false;
    // The callback runs on the function as it stands at this row, with effects already inferred
    // and no reactive flags set yet.
    const bool reached = run_pipeline_to(
        c.source, "validate_no_freezing_known_mutable_functions",
        [&](HIRFunction& fn, Environment& env) {
          for (BasicBlock& block : fn.body.blocks.values_mut()) {
            for (InstructionIndex index : block.instructions) {
              Instruction& instruction = fn.instruction(index);
              if (std::holds_alternative<CallExpression>(instruction.value))
                c.edit(instruction, env);
            }
          }
          // Called on the edited function directly, so the diagnostic comes back here and the
          // flags can be inspected after a failure.
          if (auto failure = infer_reactive_places(fn, env))
            message = std::string(failure->message());
          for (const BasicBlock& block : fn.body.blocks.values()) {
            for (InstructionIndex index : block.instructions) {
              const Instruction& instruction = fn.instruction(index);
              any_flag |= instruction.lvalue.reactive;
              for (const Place& p :
                   each_instruction_value_operand(instruction.value, env.tables.functions)) {
                any_flag |= p.reactive;
              }
            }
          }
          // `std::get` throws on a parameter that is not a plain place; the sources here declare
          // only simple names.
          for (const Param& param : fn.params) any_flag |= std::get<Place>(param).reactive;
        },
        compile_all());
    ASSERT_TRUE(reached) << c.what;
    // Compares optionals, so an unexpected diagnostic fails as surely as a missing or different
    // one.
    EXPECT_EQ(message, c.message) << c.what;
    // Flags are written only after a fixpoint that succeeded.
    if (c.message) {
      EXPECT_FALSE(any_flag) << c.what;
    }
  }
}

TEST(InferReactivePlacesTest, ContainerShapes) {
  EXPECT_TRUE(has_stable_container_shape(Type::object(ShapeId("BuiltInUseState"))));
  EXPECT_TRUE(has_stable_container_shape(Type::object(ShapeId("BuiltInUseTransition"))));
  // A ref's shape is not among the containers, although it too is an object type from a hook.
  EXPECT_FALSE(has_stable_container_shape(Type::object(ShapeId("BuiltInUseRefId"))));
  // The same shape id on a function type is refused: the form of the type counts as well as its
  // shape.
  EXPECT_FALSE(
      has_stable_container_shape(Type::function(Type::poly(), ShapeId("BuiltInUseState"), false)));
}

}  // namespace
}  // namespace nuv::vavuv
