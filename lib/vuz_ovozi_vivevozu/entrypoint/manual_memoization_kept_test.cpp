// The last check of hand-written memoization, on trees built by hand: a
// memoized value is judged by where it comes from, and the work of its
// computation must run inside a scope.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vuz_ovozi_vivevozu/entrypoint/output_check.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/prune_hoisted_contexts.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/rename_variables.h"
#include "vuz_ovozi_vivevozu/testing/reactive_tree.h"

namespace nuv::vavuv {
namespace {

struct Tree : hir_testing::ReactiveTreeBase {
  // Another version of the same variable.
  Place version_of(const Place& variable) {
    Place p = named("v");
    env.tables.identifiers[p.identifier].declaration_id =
        env.tables.identifiers[variable.identifier].declaration_id;
    return p;
  }
  InstructionId id() { return InstructionId::from_usize(next_id++); }

  ReactiveStatement at(std::optional<Place> lvalue, InstructionValue value) {
    return make_instruction_statement(
        ReactiveInstruction{std::nullopt, lvalue, ReactiveValue{std::move(value)}, id()});
  }
  ReactiveStatement start() {
    StartMemoize marker;
    marker.manual_memo_id = 0;
    return at(std::nullopt, marker);
  }
  ReactiveStatement finish(const Place& decl, bool pruned = false) {
    return at(std::nullopt, FinishMemoize{decl, 0, pruned, std::nullopt});
  }
  ReactiveStatement array(const Place& lvalue) {
    return at(lvalue, ArrayExpression{ArenaVec<ArrayElement>(allocator)});
  }
  ReactiveStatement call(const Place& lvalue, const Place& callee) {
    return at(lvalue, CallExpression{callee, ArenaVec<CallArgument>(allocator)});
  }
  ReactiveStatement load(const Place& lvalue, const Place& from) {
    return at(lvalue, LoadLocal{from});
  }
  ReactiveStatement store(const Place& target, const Place& value,
                          InstructionKind kind = InstructionKind::Const) {
    return at(std::nullopt, StoreLocal{LValue{target, kind}, value});
  }
  ReactiveStatement literal(const Place& lvalue) {
    return at(lvalue, Primitive{PrimitiveValue{1.0}});
  }
  ReactiveStatement scope(ReactiveBlock body) {
    ReactiveScope record;
    record.id = ReactiveScopeId::from_usize(env.tables.scopes.size());
    const ReactiveScopeId scope_id = env.tables.scopes.push(std::move(record));
    return make_scope_statement(body, scope_id, allocator);
  }
  ReactiveStatement pruned(ReactiveBlock body) {
    ReactiveScope record;
    record.id = ReactiveScopeId::from_usize(env.tables.scopes.size());
    const ReactiveScopeId scope_id = env.tables.scopes.push(std::move(record));
    return make_pruned_scope_statement(body, scope_id, allocator);
  }
  ReactiveStatement loop(ReactiveBlock body) {
    ReactiveWhileTerminal t;
    t.test = box_value(ReactiveValue{Primitive{PrimitiveValue{true}}}, allocator);
    t.loop = body;
    t.id = id();
    return make_terminal_statement(ReactiveTerminalStatement{t, std::nullopt, Span(0, 0)},
                                   allocator);
  }
  ReactiveStatement declare(const Place& variable) {
    return at(std::nullopt, DeclareLocal{LValue{variable, InstructionKind::Let}, std::nullopt});
  }
  ReactiveStatement declare_context(const Place& variable, const Place& lvalue) {
    return at(lvalue, DeclareContext{LValue{variable, InstructionKind::HoistedLet}});
  }
  // The answers by a walk of their own; the renaming's walk, which keeps
  // them on the tree, must give the same. These trees hold no context
  // declaration, so the renaming keeps its answers.
  OutputTreeChecks checks(ReactiveBlock body) {
    ReactiveFunction fn;
    fn.body = body;
    const OutputTreeChecks walked = check_output_tree(fn, env);
    EXPECT_EQ(manual_memoization_kept(fn, env), walked.manual_memoization_kept);
    fn.value_kinds &= ~(uint64_t{1} << uint32_t(InstructionValueKind::DeclareContext));
    (void)rename_variables(fn, env);
    EXPECT_TRUE(fn.output_checks.has_value());
    if (fn.output_checks) {
      EXPECT_EQ(fn.output_checks->manual_memoization_kept, walked.manual_memoization_kept);
      EXPECT_EQ(fn.output_checks->temporaries_defined, walked.temporaries_defined);
    }
    return walked;
  }
  bool kept(ReactiveBlock body) { return checks(body).manual_memoization_kept; }
};

TEST(ManualMemoizationKeptTest, AValueIsJudgedByWhereItComesFrom) {
  struct Case {
    const char* what;
    bool kept;
    std::function<ReactiveBlock(Tree&)> tree;
  };
  const std::vector<Case> cases = {
      // The value made in a scope and read after it, the marker after the
      // scope's end: kept.
      {"a copy of a scope's output", true,
       [](Tree& t) {
         const Place made = t.temp(), read = t.temp(), v = t.named("v");
         return t.block({t.start(), t.scope(t.block({t.array(made)})), t.load(read, made),
                         t.finish(read), t.store(v, read)});
       }},
      {"a value made in a scope", true,
       [](Tree& t) {
         const Place made = t.temp();
         return t.block({t.start(), t.scope(t.block({t.array(made)})), t.finish(made)});
       }},
      // A variable every version of which is written inside the scope: its
      // phi is read by the marker.
      {"a variable written only in the scope", true,
       [](Tree& t) {
         const Place var = t.named("r"), first = t.version_of(var), joined = t.version_of(var);
         const Place made = t.temp(), other = t.temp();
         return t.block(
             {t.start(),
              t.scope(t.block({t.array(made), t.store(first, made), t.array(other),
                               t.store(t.version_of(var), other, InstructionKind::Reassign)})),
              t.finish(joined)});
       }},
      {"cheap values only, no scope", true,
       [](Tree& t) {
         const Place one = t.temp();
         return t.block({t.start(), t.literal(one), t.finish(one)});
       }},
      {"a value made outside any scope", false,
       [](Tree& t) {
         const Place made = t.temp();
         return t.block({t.start(), t.array(made), t.finish(made)});
       }},
      {"a value made in a dissolved scope", false,
       [](Tree& t) {
         const Place made = t.temp();
         return t.block({t.start(), t.pruned(t.block({t.array(made)})), t.finish(made)});
       }},
      // The value comes from the scope but a call of the computation runs on
      // every render.
      {"work outside the scope", false,
       [](Tree& t) {
         const Place f = t.named("f"), result = t.temp(), made = t.temp();
         return t.block(
             {t.start(), t.call(result, f), t.scope(t.block({t.array(made)})), t.finish(made)});
       }},
      {"a loop outside the scope", false,
       [](Tree& t) {
         const Place one = t.temp(), made = t.temp();
         return t.block({t.start(), t.loop(t.block({t.literal(one)})),
                         t.scope(t.block({t.array(made)})), t.finish(made)});
       }},
      // A variable written in the scope and again outside it.
      {"a variable written outside the scope too", false,
       [](Tree& t) {
         const Place var = t.named("r"), joined = t.version_of(var);
         const Place made = t.temp(), fresh = t.temp();
         return t.block(
             {t.start(), t.scope(t.block({t.array(made), t.store(var, made)})), t.literal(fresh),
              t.store(t.version_of(var), fresh, InstructionKind::Reassign), t.finish(joined)});
       }},
      {"a marker flagged as dissolved", false,
       [](Tree& t) {
         const Place made = t.temp();
         return t.block({t.start(), t.scope(t.block({t.array(made)})), t.finish(made, true)});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree t;
    EXPECT_EQ(t.kept(c.tree(t)), c.kept);
  }
}

// Without the preservation guarantee a memo may be dissolved when its value
// does not escape; a value still marked as memoized is judged as before.
TEST(ManualMemoizationKeptTest, WithoutTheGuaranteeADissolvedMemoIsAllowed) {
  Tree t;
  t.env.config.enable_preserve_existing_memoization_guarantees = false;
  const Place made = t.temp(), other = t.temp();
  EXPECT_TRUE(t.kept(t.block({t.start(), t.array(made), t.finish(made, true)})));
  EXPECT_FALSE(t.kept(t.block({t.start(), t.array(other), t.finish(other)})));
}

// A declaration without a value writes nothing the provenance follows and
// is no work: a variable declared outside the scope and assigned there is
// still cached.
TEST(ManualMemoizationKeptTest, ADeclarationWritesNothing) {
  Tree t;
  const Place made = t.temp(), v = t.named("v");
  const Place assigned = t.version_of(v), read = t.version_of(v);
  const ReactiveStatement assign = t.store(assigned, made, InstructionKind::Reassign);
  EXPECT_TRUE(t.kept(t.block({t.start(), t.declare(v), t.scope(t.block({t.array(made), assign})),
                              t.finish(read)})));
}

// Both answers of the one walk, each on its own: a temporary counts as
// written when any version of its declaration is written anywhere in the
// tree, a declaration's place included.
TEST(ManualMemoizationKeptTest, TheTreeChecksAnswerEachOnItsOwn) {
  struct Case {
    const char* what;
    bool kept;
    bool temporaries;
    std::function<ReactiveBlock(Tree&)> tree;
  };
  const std::vector<Case> cases = {
      {"a temporary written then read", true, true,
       [](Tree& t) {
         const Place made = t.temp();
         return t.block({t.array(made), t.load(t.named("v"), made)});
       }},
      {"a temporary read and written after", true, true,
       [](Tree& t) {
         const Place made = t.temp();
         return t.block({t.load(t.named("v"), made), t.array(made)});
       }},
      {"a temporary read and never written", true, false,
       [](Tree& t) { return t.block({t.load(t.named("v"), t.temp())}); }},
      {"another version of the temporary written", true, true,
       [](Tree& t) {
         const Place made = t.temp();
         Place read = t.temp();
         t.env.tables.identifiers[read.identifier].declaration_id =
             t.env.tables.identifiers[made.identifier].declaration_id;
         return t.block({t.array(made), t.load(t.named("v"), read)});
       }},
      {"a temporary written by a declaration", true, true,
       [](Tree& t) {
         const Place made = t.temp();
         return t.block({t.declare(made), t.load(t.named("v"), made)});
       }},
      {"a temporary read in a scope and never written", true, false,
       [](Tree& t) { return t.block({t.scope(t.block({t.load(t.named("v"), t.temp())}))}); }},
      {"memoization lost, temporaries written", false, true,
       [](Tree& t) {
         const Place made = t.temp();
         return t.block({t.start(), t.array(made), t.finish(made)});
       }},
      // The work is in the scope but the memoized value is a cheap one
      // made outside it: that the temporary is written and read must not
      // make it count as cached.
      {"a temporary written and read outside the scope", false, true,
       [](Tree& t) {
         const Place made = t.temp(), plain = t.temp();
         return t.block({t.start(), t.scope(t.block({t.array(made)})), t.literal(plain),
                         t.load(t.named("v"), plain), t.finish(plain)});
       }},
      {"memoization kept, a temporary unwritten", true, false,
       [](Tree& t) {
         const Place made = t.temp();
         return t.block({t.start(), t.scope(t.block({t.array(made)})), t.finish(made),
                         t.load(t.named("v"), t.temp())});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree t;
    ReactiveBlock body = c.tree(t);
    const OutputTreeChecks both = t.checks(body);
    EXPECT_EQ(both.manual_memoization_kept, c.kept);
    EXPECT_EQ(both.temporaries_defined, c.temporaries);
    ReactiveFunction fn;
    fn.body = body;
    EXPECT_EQ(temporaries_defined(fn, t.env), c.temporaries);
  }
}

// The renaming keeps the tree checks' answers only where no later row can
// change what they read. The pruning of hoisted contexts drops a context
// declaration, and with it the only write of a temporary here: an answer
// kept from before the pruning would call the temporary written. A tree
// that may hold a context declaration keeps none, and loses one it had.
TEST(ManualMemoizationKeptTest, AnAnswerKeptBeforeAChangeOfTheTreeIsNotUsed) {
  Tree t;
  const Place declared = t.temp(), variable = t.named("x");
  ReactiveFunction fn;
  fn.body = t.block({t.declare_context(variable, declared), t.load(t.named("v"), declared)});
  EXPECT_TRUE(check_output_tree(fn, t.env).temporaries_defined);
  fn.output_checks = OutputTreeChecks{};
  (void)rename_variables(fn, t.env);
  EXPECT_FALSE(fn.output_checks.has_value());
  ASSERT_FALSE(prune_hoisted_contexts(fn, t.env).has_value());
  ASSERT_EQ(fn.body.size(), 1u);
  EXPECT_FALSE(check_output_tree(fn, t.env).temporaries_defined);
}

// A function with reactive scopes must read a reactive parameter, wherever
// the scope sits: at the top, in a loop's body, in a pruned scope, or past
// statements and terminals without one.
TEST(MemoizationHasInputsTest, AScopeAtAnyDepthNeedsAReactiveParameter) {
  struct Case {
    const char* what;
    bool has_inputs;
    bool reactive_param;
    std::function<ReactiveBlock(Tree&)> tree;
  };
  const std::vector<Case> cases = {
      {"no scope", true, false,
       [](Tree& t) { return t.block({t.array(t.temp()), t.loop(t.block({t.array(t.temp())}))}); }},
      {"a scope at the top", false, false,
       [](Tree& t) { return t.block({t.scope(t.block({t.array(t.temp())}))}); }},
      {"a scope at the top, read reactive", true, true,
       [](Tree& t) { return t.block({t.scope(t.block({t.array(t.temp())}))}); }},
      {"a scope in a loop after others", false, false,
       [](Tree& t) {
         return t.block({t.array(t.temp()), t.loop(t.block({t.array(t.temp())})),
                         t.loop(t.block({t.scope(t.block({t.array(t.temp())}))}))});
       }},
      {"a scope in a pruned scope", false, false,
       [](Tree& t) {
         return t.block({t.pruned(t.block({t.array(t.temp())})),
                         t.pruned(t.block({t.scope(t.block({t.array(t.temp())}))}))});
       }},
      {"only pruned scopes", true, false,
       [](Tree& t) { return t.block({t.pruned(t.block({t.array(t.temp())}))}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree t;
    ReactiveFunction fn;
    fn.body = c.tree(t);
    Place param = t.named("p");
    param.reactive = c.reactive_param;
    fn.params = ArenaVec<Param>(t.allocator);
    fn.params.push(Param{param});
    EXPECT_EQ(memoization_has_inputs(fn, t.env), c.has_inputs);
    // Without parameters there is nothing to depend on, and nothing to ask.
    fn.params = ArenaVec<Param>(t.allocator);
    EXPECT_TRUE(memoization_has_inputs(fn, t.env));
  }
}

}  // namespace
}  // namespace nuv::vavuv
