#include "vuz_ovozi_vivevozu/inference/infer_mutation_aliasing_ranges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "vuz_ovozi_vivevozu/diagnostics/compiler_diagnostic.h"
#include "vuz_ovozi_vivevozu/inference/analyse_functions.h"
#include "vuz_ovozi_vivevozu/testing/fixture.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"
#include "vuz_ovozi_vivevozu/testing/printer.h"

namespace nuv::vavuv {
namespace {

using hir_testing::FunctionBuilder;
using hir_testing::HirFixture;
using K = AliasingEffectKind;

AliasingEffect on(K kind, Place value) {
  AliasingEffect e{kind};
  e.value = value;
  return e;
}
AliasingEffect flow(K kind, Place from, Place into) {
  AliasingEffect e{kind};
  e.from = from;
  e.into = into;
  return e;
}
AliasingEffect create(Place into) {
  AliasingEffect e{K::Create};
  e.into = into;
  return e;
}

struct Bench {
  HirFixture fx;
  Environment env = Environment::new_(nullptr, {});
  // An instruction whose only role is to carry `effects`.
  Place step(FunctionBuilder& f, BlockId block, std::initializer_list<AliasingEffect> effects) {
    const Place lvalue = f.push(block, Primitive{0.0});
    f.function().instructions.back().effects = fx.list<AliasingEffect>(effects);
    return lvalue;
  }
  void adopt() {
    env = Environment::new_(&fx.allocator, {});
    env.tables = std::move(fx.tables);
  }
  uint32_t end_of(const Place& p) {
    return uint32_t(env.tables.identifiers[p.identifier].mutable_range.end.index());
  }
  std::string effects(const AliasingEffects& list) {
    return hir_testing::print_aliasing_effects(list, env.tables);
  }
};

// Parameters `a` and `b` of the function `f` builds, and its entry block.
struct ParamsAB {
  Place a;
  Place b;
  BlockId entry;
};
ParamsAB params_a_b(HirFixture& fx, FunctionBuilder& f) {
  const Place a = fx.named("a"), b = fx.named("b");
  f.function().params.push(Param{a});
  f.function().params.push(Param{b});
  return ParamsAB{a, b, f.block()};
}


// Ends of ranges after one mutation, on straight-line code: each case's
// effects sit on instructions 1, 2, 3 in order. Effects name x and y: a
// `Create` the `into`, a mutation its value, a flow from `a` into `b`.
TEST(InferMutationAliasingRangesTest, MutationsReachWhatFlowedTogetherBeforeThem) {
  struct Named {
    K kind;
    char a;
    char b = ' ';
  };
  struct Case {
    const char* name;
    std::vector<std::vector<Named>> steps;
    uint32_t x_end, y_end;
  };
  const Named cx{K::Create, 'x'}, cy{K::Create, 'y'};
  const std::vector<Case> cases = {
      {"an assigned value is mutated through its copy",
       {{cx}, {{K::Assign, 'x', 'y'}}, {{K::Mutate, 'y'}}},
       4,
       4},
      {"a value mutated before the capture leaves the capturer alone",
       {{cx, cy}, {{K::Mutate, 'x'}}, {{K::Capture, 'x', 'y'}}},
       3,
       0},
      {"a shallow mutation of a container leaves a captured element alone",
       {{cx, cy}, {{K::Capture, 'x', 'y'}}, {{K::Mutate, 'y'}}},
       0,
       4},
      {"a deep one reaches it", {{cx, cy}, {{K::Capture, 'x', 'y'}}, {{K::MutateDeep, 'y'}}}, 4, 4},
      {"a value made again forgets what flowed into it before",
       {{cx, cy}, {{K::Capture, 'x', 'y'}}, {{K::Create, 'y'}}, {{K::MutateDeep, 'y'}}},
       0,
       5},
      {"a possible alias is reached conditionally, its range still grows",
       {{cx, cy}, {{K::PossibleAlias, 'x', 'y'}}, {{K::MutateIfMutable, 'y'}}},
       4,
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    const Place x = b.fx.named("x"), y = b.fx.named("y");
    auto place = [&](char n) { return n == 'x' ? x : y; };
    FunctionBuilder f = b.fx.function();
    const BlockId entry = f.block();
    for (const auto& step : c.steps) {
      std::vector<AliasingEffect> effects;
      for (const Named& e : step) {
        if (e.kind == K::Create) {
          effects.push_back(create(place(e.a)));
        } else if (e.b == ' ') {
          effects.push_back(on(e.kind, place(e.a)));
        } else {
          effects.push_back(flow(e.kind, place(e.a), place(e.b)));
        }
      }
      f.push(entry, Primitive{0.0});
      f.function().instructions.back().effects =
          ArenaVec<AliasingEffect>::from_iter_in(effects, b.fx.allocator);
    }
    f.terminate(entry, ReturnTerminal{f.push(entry, Primitive{0.0})});
    HIRFunction fn = f.finish();
    b.adopt();
    const auto result = infer_mutation_aliasing_ranges(fn, b.env, false);
    ASSERT_TRUE(std::holds_alternative<AliasingEffects>(result));
    EXPECT_EQ(b.end_of(x), c.x_end);
    EXPECT_EQ(b.end_of(y), c.y_end);
  }
}

// if (c) { a = [] } else { b = [] }; p = phi(a, b), then one mutation in
// the join block.
TEST(InferMutationAliasingRangesTest, PhisReachTheirOperandsButNotTheirSiblings) {
  for (const bool mutate_phi : {true, false}) {
    SCOPED_TRACE(mutate_phi ? "the phi" : "one operand");
    Bench b;
    FunctionBuilder f = b.fx.function();
    const Place a = b.fx.named("a"), bb = b.fx.named("b"), p = b.fx.named("p");
    const BlockId entry = f.block(), left = f.block(), right = f.block(), join = f.block();
    const Place test = f.push(entry, Primitive{true});        // 1
    f.terminate(entry, IfTerminal{test, left, right, join});  // 2
    b.step(f, left, {create(a)});                             // 3
    f.terminate(left, GotoTerminal{join});                    // 4
    b.step(f, right, {create(bb)});                           // 5
    f.terminate(right, GotoTerminal{join});                   // 6
    f.phi(join, p, {{left, a}, {right, bb}});
    b.step(f, join, {on(K::Mutate, mutate_phi ? p : a)});             // 7
    f.terminate(join, ReturnTerminal{f.push(join, Primitive{0.0})});  // 8, 9
    HIRFunction fn = f.finish();
    b.adopt();
    ASSERT_TRUE(
        std::holds_alternative<AliasingEffects>(infer_mutation_aliasing_ranges(fn, b.env, false)));
    EXPECT_EQ(b.end_of(a), 8u);
    EXPECT_EQ(b.end_of(p), 8u);
    EXPECT_EQ(b.end_of(bb), mutate_phi ? 8u : 0u);
    // A phi mutated after its block starts is captured by its operands and
    // starts just before the block.
    const Phi& phi = fn.body.blocks[join].phis[0];
    EXPECT_EQ(phi.place.effect, Effect::Store);
    for (const auto& operand : phi.operands) EXPECT_EQ(operand.value.effect, Effect::Capture);
    EXPECT_EQ(b.env.tables.identifiers[p.identifier].mutable_range.start.index(), 6u);
  }
}

// The effects a nested function has seen from outside.
TEST(InferMutationAliasingRangesTest, OutsideEffectsOfANestedFunction) {
  enum class Body {
    ReturnsParameter,
    StoresBIntoA,
    ReturnsJsx,
    MutatesParameter,
    ReachedMaybeThenSurely,
    LeftoverApply
  };
  struct Case {
    const char* name;
    Body body;
    std::string effects;  // empty: the Invariant of a leftover `Apply`
  };
  const std::vector<Case> cases = {
      {"returning a parameter aliases it to the result", Body::ReturnsParameter,
       "Create $0 = Mutable NonMutableReturn\nAlias a$1 -> $0\n"},
      {"storing b into a captures each into the other", Body::StoresBIntoA,
       "Create $0 = Mutable NonMutableReturn\nCapture b$2 -> a$1\nCapture a$1 -> b$2\n"},
      {"returning JSX creates a frozen value", Body::ReturnsJsx,
       "Create $0 = Frozen NonMutableReturn\n"},
      {"a mutated parameter is mutated from outside", Body::MutatesParameter,
       "Mutate a$1\nCreate $0 = Mutable NonMutableReturn\n"},
      // x = maybe-alias(a), y = alias(a), x = alias(y); mutate x. The walk
      // takes a through the possible alias first, then again surely
      // through y: the stronger visit decides.
      {"a parameter reached maybe, then surely, is surely mutated",
       Body::ReachedMaybeThenSurely, "Mutate a$1\nCreate $0 = Mutable NonMutableReturn\n"},
      {"a leftover apply", Body::LeftoverApply, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    FunctionBuilder f = b.fx.function();
    const ParamsAB params = params_a_b(b.fx, f);
    const Place a = params.a, bb = params.b;
    const BlockId entry = params.entry;
    Place returned;
    switch (c.body) {
      case Body::ReturnsParameter:
        returned = f.push(entry, LoadLocal{a});
        f.function().instructions.back().effects =
            b.fx.list<AliasingEffect>({flow(K::Assign, a, returned)});
        break;
      case Body::StoresBIntoA:
        b.step(f, entry, {flow(K::Capture, bb, a)});
        returned = b.step(f, entry, {create(Place{})});
        break;
      case Body::ReturnsJsx:
        returned = b.step(f, entry, {});
        b.fx.tables.types[b.fx.tables.identifiers[f.function().returns.identifier].type] =
            Type::object("BuiltInJsx");
        break;
      case Body::MutatesParameter:
        returned = b.step(f, entry, {on(K::Mutate, a)});
        break;
      case Body::ReachedMaybeThenSurely: {
        const Place x = b.fx.named("x"), y = b.fx.named("y");
        b.step(f, entry, {create(x), create(y)});
        b.step(f, entry, {flow(K::Alias, a, y)});
        b.step(f, entry, {flow(K::Alias, y, x)});
        b.step(f, entry, {flow(K::PossibleAlias, a, x)});
        returned = b.step(f, entry, {on(K::Mutate, x)});
        break;
      }
      case Body::LeftoverApply:
        returned = b.step(f, entry, {AliasingEffect{K::Apply}});
        break;
    }
    f.terminate(entry, ReturnTerminal{returned});
    HIRFunction fn = f.finish();
    b.adopt();
    auto result = infer_mutation_aliasing_ranges(fn, b.env, true);
    if (c.effects.empty()) {
      ASSERT_TRUE(std::holds_alternative<NuvDiagnostic>(result));
      EXPECT_EQ(std::get<NuvDiagnostic>(result).message(),
                "[AnalyzeFunctions] Expected Apply effects to be replaced with more precise "
                "effects");
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<AliasingEffects>(result));
    EXPECT_EQ(b.effects(std::get<AliasingEffects>(result)), c.effects);
    // A nested function's result is read; a mutated input is captured.
    EXPECT_EQ(std::get<ReturnTerminal>(fn.body.blocks[entry].terminal.data).value.effect,
              Effect::Read);
    const bool mutated = c.body == Body::MutatesParameter || c.body == Body::ReachedMaybeThenSurely;
    EXPECT_EQ(std::get<Place>(fn.params[0]).effect, mutated ? Effect::Capture : Effect::Unknown);
  }
}

// Runs on one thread reuse the nodes of earlier runs: a node keeps no mark
// and no mark's place from the run before. Each step is a nested function
// with parameters a and b; in turn they are mutated (at a place of their
// own), only captured into each other, or left alone.
TEST(InferMutationAliasingRangesTest, NodesOfAnEarlierRunLeaveNoMarks) {
  enum class Body { MutatesA, MutatesBDeeply, CapturesOnly, Untouched };
  struct Step {
    Body body;
    uint32_t at;          // where the mutation is written
    std::string effects;  // the outside view
    Span loc;             // where its first mutation is located
  };
  const std::vector<Step> steps = {
      {Body::MutatesA, 10, "Mutate a$1\nCreate $0 = Mutable NonMutableReturn\n", Span(10, 11)},
      {Body::Untouched, 0, "Create $0 = Mutable NonMutableReturn\n", Span()},
      {Body::MutatesBDeeply, 20, "MutateDeep b$2\nCreate $0 = Mutable NonMutableReturn\n",
       Span(20, 21)},
      {Body::CapturesOnly, 0,
       "Create $0 = Mutable NonMutableReturn\nCapture b$2 -> a$1\nCapture a$1 -> b$2\n", Span()},
      {Body::MutatesA, 30, "Mutate a$1\nCreate $0 = Mutable NonMutableReturn\n", Span(30, 31)},
      {Body::MutatesBDeeply, 40, "MutateDeep b$2\nCreate $0 = Mutable NonMutableReturn\n",
       Span(40, 41)},
  };
  for (size_t k = 0; k < steps.size(); ++k) {
    const Step& step = steps[k];
    SCOPED_TRACE(k);
    Bench b;
    FunctionBuilder f = b.fx.function();
    const ParamsAB params = params_a_b(b.fx, f);
    const Place a = params.a, bb = params.b;
    const BlockId entry = params.entry;
    auto located = [&](Place place) {
      place.loc = Span(step.at, step.at + 1);
      return place;
    };
    switch (step.body) {
      case Body::MutatesA:
        b.step(f, entry, {on(K::Mutate, located(a))});
        break;
      case Body::MutatesBDeeply:
        b.step(f, entry, {on(K::MutateDeep, located(bb))});
        break;
      case Body::CapturesOnly:
        b.step(f, entry, {flow(K::Capture, a, bb)});
        break;
      case Body::Untouched:
        break;
    }
    f.terminate(entry, ReturnTerminal{b.step(f, entry, {})});
    HIRFunction fn = f.finish();
    b.adopt();
    auto result = infer_mutation_aliasing_ranges(fn, b.env, true);
    ASSERT_TRUE(std::holds_alternative<AliasingEffects>(result));
    const AliasingEffects& effects = std::get<AliasingEffects>(result);
    EXPECT_EQ(b.effects(effects), step.effects);
    const bool mutated = step.body == Body::MutatesA || step.body == Body::MutatesBDeeply;
    if (mutated) {
      EXPECT_EQ((*effects)[0].value.loc, OptSpan(step.loc));
    }
    const Effect a_effect = step.body == Body::MutatesA ? Effect::Capture : Effect::Unknown;
    const Effect b_effect = step.body == Body::MutatesBDeeply ? Effect::Capture : Effect::Unknown;
    EXPECT_EQ(std::get<Place>(fn.params[0]).effect, a_effect);
    EXPECT_EQ(std::get<Place>(fn.params[1]).effect, b_effect);
  }
}

// The flows between a nested function's inputs and its result, on graphs
// of random flows: the walks that find them stop once they have reached
// every input, unless some node lies past the identifier table. Each graph
// runs both ways (the second with one more value, made past the table and
// linked to nothing) and must give the same outside effects.
TEST(InferMutationAliasingRangesTest, FlowsBetweenInputsDoNotDependOnWhereTheirWalksStop) {
  static constexpr K kFlows[] = {K::Capture, K::Alias, K::PossibleAlias, K::Assign,
                                 K::CreateDerived};
  auto run = [](uint32_t seed, bool far_value) {
    Bench b;
    uint32_t state = seed;
    auto next = [&](uint32_t n) {
      state = state * 1664525u + 1013904223u;
      return (state >> 8) % n;
    };
    FunctionBuilder f = b.fx.function();
    // Three parameters, two captured variables and four values of its own.
    std::vector<Place> places;
    for (const char* name : {"a", "b", "c", "d", "e", "x", "y", "z", "w"}) {
      places.push_back(b.fx.named(name));
    }
    for (size_t i = 0; i < 3; ++i) f.function().params.push(Param{places[i]});
    f.function().context.push(places[3]);
    f.function().context.push(places[4]);
    const BlockId entry = f.block();
    for (size_t i = 5; i < places.size(); ++i) b.step(f, entry, {create(places[i])});
    if (far_value) {
      Place far = places[0];
      far.identifier = IdentifierId::from_usize(b.fx.tables.identifiers.size() + 1000);
      b.step(f, entry, {create(far)});
    }
    const uint32_t flows = 4 + next(10);
    for (uint32_t i = 0; i < flows; ++i) {
      const Place& from = places[next(uint32_t(places.size()))];
      const Place& into = places[next(uint32_t(places.size()))];
      if (from.identifier == into.identifier) continue;
      const K kind = kFlows[next(5)];
      b.step(f, entry, {flow(kind, from, into)});
    }
    const Place& returned = places[next(uint32_t(places.size()))];
    const Place result = f.push(entry, LoadLocal{returned});
    f.function().instructions.back().effects =
        b.fx.list<AliasingEffect>({flow(K::Assign, returned, result)});
    f.terminate(entry, ReturnTerminal{result});
    HIRFunction fn = f.finish();
    b.adopt();
    auto outcome = infer_mutation_aliasing_ranges(fn, b.env, true);
    if (!std::holds_alternative<AliasingEffects>(outcome)) return std::string("error");
    return b.effects(std::get<AliasingEffects>(outcome));
  };
  size_t with_flows = 0;
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    const std::string stopped = run(seed, false);
    EXPECT_EQ(stopped, run(seed, true));
    // Some graphs must link inputs to each other, or nothing is tested.
    if (stopped.find("Capture") != std::string::npos) ++with_flows;
  }
  EXPECT_GT(with_flows, 50u);
}

TEST(InferMutationAliasingRangesTest, PlaceEffectsAndRangeStarts) {
  Bench b;
  FunctionBuilder f = b.fx.function();
  const Place x = b.fx.named("x"), y = b.fx.named("y");
  const BlockId entry = f.block();
  const Place made = b.step(f, entry, {create(x)});                            // 1
  const Place read = f.push(entry, LoadLocal{x});                              // 2
  const Place stored = b.step(f, entry, {create(y), flow(K::Capture, x, y)});  // 3
  b.step(f, entry, {on(K::MutateDeep, y)});                                    // 4
  f.terminate(entry, ReturnTerminal{read});                                    // 5
  HIRFunction fn = f.finish();
  // The capture's operand list must name x and y.
  fn.instruction(fn.body.blocks[entry].instructions[2]).value =
      ArrayExpression{b.fx.list<ArrayElement>({x})};
  b.adopt();
  ASSERT_TRUE(
      std::holds_alternative<AliasingEffects>(infer_mutation_aliasing_ranges(fn, b.env, false)));
  const auto& ids = b.env.tables.identifiers;
  // Every lvalue lives at least for its instruction.
  EXPECT_EQ(ids[made.identifier].mutable_range.start.index(), 1u);
  EXPECT_EQ(ids[read.identifier].mutable_range.end.index(), 3u);
  // x flowed into y, which lives on, so x is captured there; the deep
  // mutation of y reaches x, which starts at the capture: the read at 2
  // carries no effects, so it fixes no start.
  const auto& array =
      std::get<ArrayExpression>(fn.instruction(fn.body.blocks[entry].instructions[2]).value);
  EXPECT_EQ(std::get<Place>(array.elements[0]).effect, Effect::Capture);
  EXPECT_EQ(ids[x.identifier].mutable_range.start.index(), 3u);
  EXPECT_EQ(ids[x.identifier].mutable_range.end.index(), 5u);
  EXPECT_EQ(ids[y.identifier].mutable_range.end.index(), 5u);
  EXPECT_EQ(fn.instruction(fn.body.blocks[entry].instructions[2]).lvalue.effect,
            Effect::ConditionallyMutate);
  (void)stored;
  // The compiled function's result is frozen.
  EXPECT_EQ(std::get<ReturnTerminal>(fn.body.blocks[entry].terminal.data).value.effect,
            Effect::Freeze);
}

// The effects an instruction's places take from its own effects: an lvalue
// is conditionally mutated and an operand read unless an effect names them,
// also when none of the instruction's effects gives any place an effect.
TEST(InferMutationAliasingRangesTest, PlacesTakeTheirInstructionsEffects) {
  enum class Names { Lvalue, Operand };
  struct Case {
    const char* name;
    std::vector<std::pair<K, Names>> effects;  // empty: the instruction has none
    bool has_effects;
    Effect lvalue, operand;
  };
  const std::vector<Case> cases = {
      {"no effects", {}, false, Effect::ConditionallyMutate, Effect::Read},
      {"an empty list", {}, true, Effect::ConditionallyMutate, Effect::Read},
      {"only a creation", {{K::Create, Names::Lvalue}}, true, Effect::ConditionallyMutate,
       Effect::Read},
      {"a render of the operand", {{K::Render, Names::Operand}}, true,
       Effect::ConditionallyMutate, Effect::Read},
      {"a frozen lvalue", {{K::Freeze, Names::Lvalue}}, true, Effect::Freeze, Effect::Read},
      {"a frozen operand", {{K::Freeze, Names::Operand}}, true, Effect::ConditionallyMutate,
       Effect::Freeze},
      {"a created, then mutated lvalue", {{K::Create, Names::Lvalue}, {K::Mutate, Names::Lvalue}},
       true, Effect::Store, Effect::Read},
      {"a creation, then a mutated operand",
       {{K::Create, Names::Lvalue}, {K::MutateIfMutable, Names::Operand}}, true,
       Effect::ConditionallyMutate, Effect::ConditionallyMutate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    FunctionBuilder f = b.fx.function();
    const Place x = b.fx.named("x");
    const BlockId entry = f.block();
    b.step(f, entry, {create(x)});
    const Place lvalue = f.push(entry, ArrayExpression{b.fx.list<ArrayElement>({x})});
    if (c.has_effects) {
      std::vector<AliasingEffect> effects;
      for (const auto& [kind, names] : c.effects) {
        const Place place = names == Names::Lvalue ? lvalue : x;
        effects.push_back(kind == K::Create ? create(place) : on(kind, place));
      }
      auto list = ArenaVec<AliasingEffect>::with_capacity_in(effects.size(), b.fx.allocator);
      list.extend(effects);
      f.function().instructions.back().effects = AliasingEffects{list};
    }
    f.terminate(entry, ReturnTerminal{b.step(f, entry, {})});
    HIRFunction fn = f.finish();
    b.adopt();
    ASSERT_TRUE(
        std::holds_alternative<AliasingEffects>(infer_mutation_aliasing_ranges(fn, b.env, false)));
    const Instruction& made = fn.instruction(fn.body.blocks[entry].instructions[1]);
    EXPECT_EQ(made.lvalue.effect, c.lvalue);
    EXPECT_EQ(std::get<Place>(std::get<ArrayExpression>(made.value).elements[0]).effect,
              c.operand);
  }
}

// Each instruction's places take the effects of its own list, whatever the
// lists of the instructions around it hold: instructions with no list, an
// empty one or one of each kind, in two orders, in one block or split over
// two.
TEST(InferMutationAliasingRangesTest, EachInstructionTakesItsOwnListsEffects) {
  enum class Spec {
    NoList,
    EmptyList,
    CreateOnly,
    FreezeOperand,
    MutateLvalue,
    DeepOperand,
    CaptureIntoLvalue
  };
  struct Expected {
    Spec spec;
    Effect lvalue, operand;
  };
  const std::vector<Expected> specs = {
      {Spec::FreezeOperand, Effect::ConditionallyMutate, Effect::Freeze},
      {Spec::NoList, Effect::ConditionallyMutate, Effect::Read},
      {Spec::MutateLvalue, Effect::Store, Effect::Read},
      {Spec::EmptyList, Effect::ConditionallyMutate, Effect::Read},
      {Spec::DeepOperand, Effect::ConditionallyMutate, Effect::ConditionallyMutate},
      {Spec::CreateOnly, Effect::ConditionallyMutate, Effect::Read},
      {Spec::CaptureIntoLvalue, Effect::Store, Effect::Capture},
      {Spec::NoList, Effect::ConditionallyMutate, Effect::Read},
      {Spec::FreezeOperand, Effect::ConditionallyMutate, Effect::Freeze},
  };
  for (const bool reversed : {false, true}) {
    for (const bool split : {false, true}) {
      SCOPED_TRACE(std::string(reversed ? "reversed" : "in order") + (split ? ", split" : ""));
      std::vector<Expected> order = specs;
      if (reversed) std::reverse(order.begin(), order.end());
      Bench b;
      FunctionBuilder f = b.fx.function();
      const Place x = b.fx.named("x");
      const BlockId entry = f.block();
      const BlockId second = split ? f.block() : entry;
      b.step(f, entry, {create(x)});
      std::vector<std::pair<BlockId, size_t>> made;  // block, position in it
      for (size_t k = 0; k < order.size(); ++k) {
        const BlockId block = k < order.size() / 2 ? entry : second;
        const Place lvalue = f.push(block, ArrayExpression{b.fx.list<ArrayElement>({x})});
        made.emplace_back(block, f.at(block).instructions.len() - 1);
        AliasingEffects& effects = f.function().instructions.back().effects;
        switch (order[k].spec) {
          case Spec::NoList:
            break;
          case Spec::EmptyList:
            effects = b.fx.list<AliasingEffect>({});
            break;
          case Spec::CreateOnly:
            effects = b.fx.list<AliasingEffect>({create(lvalue)});
            break;
          case Spec::FreezeOperand:
            effects = b.fx.list<AliasingEffect>({on(K::Freeze, x)});
            break;
          case Spec::MutateLvalue:
            effects = b.fx.list<AliasingEffect>({create(lvalue), on(K::Mutate, lvalue)});
            break;
          case Spec::DeepOperand:
            effects = b.fx.list<AliasingEffect>({on(K::MutateDeep, x)});
            break;
          case Spec::CaptureIntoLvalue:
            effects = b.fx.list<AliasingEffect>({create(lvalue), flow(K::Capture, x, lvalue)});
            break;
        }
      }
      if (split) f.terminate(entry, GotoTerminal{second});
      f.terminate(second, ReturnTerminal{b.step(f, second, {})});
      HIRFunction fn = f.finish();
      b.adopt();
      ASSERT_TRUE(std::holds_alternative<AliasingEffects>(
          infer_mutation_aliasing_ranges(fn, b.env, false)));
      for (size_t k = 0; k < order.size(); ++k) {
        SCOPED_TRACE(k);
        const auto& [block, position] = made[k];
        const Instruction& instruction =
            fn.instruction(fn.body.blocks[block].instructions[position]);
        EXPECT_EQ(instruction.lvalue.effect, order[k].lvalue);
        EXPECT_EQ(std::get<Place>(std::get<ArrayExpression>(instruction.value).elements[0]).effect,
                  order[k].operand);
      }
    }
  }
}

// The component creates `() => arr.push(1)` and `() => arr.length` (with the
// effects their inference leaves), and an object method holding an arrow.
// In a chain of calls each mutating the value the one before made, every
// mutation reaches the whole chain before it: a short chain runs to its
// end, a chain far past the function's bound stops with the function left
// as written.
TEST(InferMutationAliasingRangesTest, WalksOfAChainOfMutationsAreBoundedByTheFunctionsSize) {
  // Each link is a call with its index as argument, or in the mixed chain
  // every other link reads a member named by it.
  auto chain = [](int n, bool members) {
    std::string links;
    for (int i = 0; i < n; ++i) {
      const std::string at = std::to_string(i);
      links += members && i % 2 ? "?.a" + at : "?.(" + at + ")";
    }
    return "function Component(props) { const v = props.f" + links +
           "; return <div>{v}</div>; }";
  };
  struct Case {
    std::string name;
    std::string source;
    bool stops;
  };
  const std::vector<Case> cases = {
      {"optional calls, 50", chain(50, false), false},
      {"optional calls, 20000", chain(20000, false), true},
      {"calls and members, 50", chain(50, true), false},
      {"calls and members, 20000", chain(20000, true), true},
  };
  for (const Case& c : cases) {
    bool ran = false;
    // The row before this pass, whose observer sees the function it gets.
    const bool reached = hir_testing::run_pipeline_to(
        c.source, "dead_code_elimination", [&](HIRFunction& fn, Environment& env) {
          ran = true;
          auto result = infer_mutation_aliasing_ranges(fn, env, false);
          const NuvDiagnostic* error = std::get_if<NuvDiagnostic>(&result);
          if (!c.stops) {
            EXPECT_EQ(error, nullptr) << c.name << ": " << error->message();
            return;
          }
          ASSERT_NE(error, nullptr) << c.name;
          EXPECT_EQ(error->message(),
                    "Functions whose values flow through chains too long to analyse are not "
                    "compiled")
              << c.name;
          EXPECT_TRUE(has_category(*error, ErrorCategory::Todo)) << c.name;
        });
    EXPECT_TRUE(reached && ran) << c.name;
  }
}

// The compiled function's own outside view is read by nobody, so it is not
// made; but the walks that make it count towards the function's bound. On a
// chain of values each captured into the next, with inputs captured into
// its head and its tail mutated deeply again and again, the walks of the
// mutations alone stay under the bound for fewer mutations than the walks
// from the inputs added on top: the compiled function must stop where the
// same function run as a nested one stops.
TEST(InferMutationAliasingRangesTest, CompiledFunctionStopsWhereItsWalksAsANestedOneWould) {
  constexpr size_t kChain = 4000, kInputs = 60;
  auto run = [](size_t mutations, bool nested) -> std::string {
    Bench b;
    FunctionBuilder f = b.fx.function();
    const BlockId entry = f.block();
    // Built piece by piece: a concatenation starting from a literal draws
    // a false overlap warning from g++ 12.
    auto name = [](char head, size_t i) {
      std::string out(1, head);
      out += std::to_string(i);
      return out;
    };
    std::vector<Place> chain;
    for (size_t i = 0; i < kChain; ++i) chain.push_back(b.fx.named(name('v', i)));
    b.step(f, entry, {create(chain[0])});
    for (size_t i = 0; i < kInputs; ++i) {
      const Place input = b.fx.named(name('p', i));
      f.function().params.push(Param{input});
      b.step(f, entry, {flow(K::Capture, input, chain[0])});
    }
    for (size_t i = 1; i < kChain; ++i) {
      b.step(f, entry, {create(chain[i]), flow(K::Capture, chain[i - 1], chain[i])});
    }
    for (size_t i = 0; i < mutations; ++i) b.step(f, entry, {on(K::MutateDeep, chain.back())});
    f.terminate(entry, ReturnTerminal{b.step(f, entry, {})});
    HIRFunction fn = f.finish();
    b.adopt();
    auto outcome = infer_mutation_aliasing_ranges(fn, b.env, nested);
    if (const auto* error = std::get_if<NuvDiagnostic>(&outcome)) return std::string(error->message());
    return "compiled";
  };
  size_t stopped = 0;
  for (const size_t mutations : {0, 150, 250, 280, 300, 320, 350, 500}) {
    SCOPED_TRACE(mutations);
    const std::string compiled = run(mutations, false);
    EXPECT_EQ(compiled, run(mutations, true));
    if (compiled != "compiled") ++stopped;
  }
  // Both outcomes must occur, or the bound is not tested.
  EXPECT_GT(stopped, 0u);
  EXPECT_LT(stopped, 8u);
}

TEST(AnalyseFunctionsTest, CapturesInnermostFirstAndCleanRanges) {
  Bench b;
  const Place arr = b.fx.named("arr");
  // Each closure loads the captured variable; one stores into it, the other
  // only compares it. Neither returns it, so only the store captures.
  auto closure = [&](bool stores) {
    FunctionBuilder g = b.fx.function();
    const BlockId entry = g.block();
    const Place value = g.push(entry, LoadContext{arr});
    const Place one = g.push(entry, Primitive{1.0});
    const Place result = stores ? g.push(entry, PropertyStore{value, std::string_view("x"), {}, one})
                                : g.push(entry, BinaryExpression{value, one});
    g.terminate(entry, ReturnTerminal{result});
    g.function().context.push(arr);
    return b.fx.add_function(g.finish());
  };
  const FunctionId pushes = closure(true);
  const FunctionId reads = closure(false);
  // An arrow inside a method; each makes an array, so each gets a scope.
  auto allocating = [&](std::optional<FunctionId> inner) {
    FunctionBuilder g = b.fx.function();
    const BlockId entry = g.block();
    if (inner) g.push(entry, FunctionExpression{std::nullopt, {}, std::nullopt, *inner});
    const Place made = g.push(entry, ArrayExpression{b.fx.list<ArrayElement>({})});
    g.function().instructions.back().effects = b.fx.list<AliasingEffect>({create(made)});
    g.terminate(entry, ReturnTerminal{made});
    return b.fx.add_function(g.finish());
  };
  const FunctionId arrow = allocating(std::nullopt);
  const FunctionId method = allocating(arrow);

  FunctionBuilder f = b.fx.function();
  const BlockId entry = f.block();
  f.push(entry, FunctionExpression{std::nullopt, {}, std::nullopt, pushes});
  f.push(entry, FunctionExpression{std::nullopt, {}, std::nullopt, reads});
  f.push(entry, ObjectMethod{method});
  f.terminate(entry, ReturnTerminal{f.push(entry, Primitive{0.0})});
  HIRFunction fn = f.finish();
  b.fx.set_scope(arr, b.fx.scope(1, 9));
  b.adopt();
  ASSERT_FALSE(analyse_functions(fn, b.env).has_value());
  for (const auto& d : b.env.errors.list) ADD_FAILURE() << d.message();
  const auto& functions = b.env.tables.functions;
  EXPECT_EQ(functions[pushes].context[0].effect, Effect::Capture);
  EXPECT_EQ(functions[reads].context[0].effect, Effect::Read);
  ASSERT_TRUE(functions[pushes].aliasing_effects.has_value());
  // The store goes through the loaded value, so the variable itself is
  // mutated transitively.
  EXPECT_NE(b.effects(functions[pushes].aliasing_effects).find("MutateDeep arr$"),
            std::string::npos)
      << b.effects(functions[pushes].aliasing_effects);
  EXPECT_EQ(b.effects(functions[reads].aliasing_effects).find("arr$"), std::string::npos);
  // The captured variable starts clean for the outer function.
  const Identifier& captured = b.env.tables.identifiers[arr.identifier];
  EXPECT_EQ(captured.mutable_range.start.index(), 0u);
  EXPECT_EQ(captured.mutable_range.end.index(), 0u);
  EXPECT_FALSE(captured.scope.has_value());
  // The arrow was summarised before the method that holds it.
  auto scope_of_result = [&](FunctionId id) {
    const HIRFunction& g = functions[id];
    const Place& made = std::get<ReturnTerminal>(g.body.blocks[g.body.entry].terminal.data).value;
    return b.env.tables.identifiers[made.identifier].scope;
  };
  ASSERT_TRUE(scope_of_result(arrow).has_value());
  ASSERT_TRUE(scope_of_result(method).has_value());
  EXPECT_LT(scope_of_result(arrow)->index(), scope_of_result(method)->index());
}

}  // namespace
}  // namespace nuv::vavuv
