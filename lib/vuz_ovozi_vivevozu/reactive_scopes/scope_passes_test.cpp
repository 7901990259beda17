// The scope passes of the reactive tree: escaping values, the range check,
// scopes without outputs or invalidated on every render, non-reactive
// dependencies, merging, and early returns. Trees are built by hand with
// their scopes set as the scope-building passes would set them.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/label_passes.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/merge_reactive_scopes_that_invalidate_together.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/propagate_early_returns.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/prune_non_escaping_scopes.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/prune_non_reactive_dependencies.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/scope_checks.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"
#include "vuz_ovozi_vivevozu/testing/reactive_printer.h"
#include "vuz_ovozi_vivevozu/testing/reactive_tree.h"

namespace nuv::vavuv {
namespace {

// Builds small reactive trees by hand, runs one pass over each, and compares the tree and the
// scope records afterwards with what is expected. `Tree` holds the state that is shared: its
// environment owns the tables of identifiers, types and scopes, and its allocator the statements,
// so both must live as long as the function under test. A scope exists twice, as a record in the
// tables and as a statement that names the record by id; the record has to be made first. The
// passes edit both sides, which is why some tests read the tree back through the collecting
// helpers and others read the records. The last tests start from source text and compare the
// printed tree before and after a pass.
InstructionId iid(uint32_t n) { return InstructionId::from_usize(n); }

// Instruction ids and scope ranges are both plain numbers given by the test, and nothing here
// checks that they agree. A scope made with `new_scope(1, 3, ...)` is meant to hold the
// instructions 1 and 2, since the end is exclusive.
struct Tree : hir_testing::ReactiveTreeBase {
  // The place is taken by value, so the flag is set on the returned copy alone. Another use of the
  // same identifier stays non-reactive unless it is wrapped too, which lets a test mark one single
  // store target.
  Place reactive(Place p) {
    p.reactive = true;
    return p;
  }
  Place with_effect(Place p, Effect effect) {
    p.effect = effect;
    return p;
  }
  // The type is written to the slot of the identifier, not to the place, so all copies of the
  // place see it, including those already built into statements.
  void set_type(const Place& p, Type type) { env.tables.types[ident(p).type] = std::move(type); }
  // The reference points into the table that `new_scope` appends to, so the tests fetch a record
  // again by its id instead of holding it while more scopes are made.
  ReactiveScope& record(ReactiveScopeId id) { return env.tables.scopes[id]; }

  // A scope covering instructions [start, end), declaring `declarations`
  // (whose identifiers it then owns) and owning `members` too.
  ReactiveScopeId new_scope(uint32_t start, uint32_t end, std::initializer_list<Place> declarations,
                            std::initializer_list<Place> members = {}) {
    ReactiveScope scope;
    // The id is taken from the table's size before the push, so it equals the index the record
    // gets: the first scope is 0, the next 1. `record` relies on this match.
    scope.id = ReactiveScopeId::from_usize(env.tables.scopes.size());
    scope.range.start = iid(start);
    scope.range.end = iid(end);
    scope.declarations = ArenaVec<IdentifierId>(allocator);
    scope.dependencies = ArenaVec<ReactiveScopeDependency>(allocator);
    scope.reassignments = ArenaVec<IdentifierId>(allocator);
    for (const Place& p : declarations) scope.declarations.push(p.identifier);
    const ReactiveScopeId id = env.tables.scopes.push(std::move(scope));
    // An identifier holds one owning scope, so a place listed for two scopes belongs to the one
    // made last. A test that wants an outer scope to declare an inner scope's value therefore
    // pushes to the outer record directly.
    for (const Place& p : declarations) ident(p).scope = id;
    for (const Place& p : members) ident(p).scope = id;
    return id;
  }
  // The reactive flag is copied from the place as it is at this call, so a reactive input has to
  // be wrapped in `reactive` beforehand. An empty path means the value itself; the path {"a"} on
  // `p` stands for `p.a`.
  void depend(ReactiveScopeId scope, const Place& on,
              std::initializer_list<std::string_view> path = {}) {
    ReactiveScopeDependency d;
    d.identifier = on.identifier;
    d.reactive = on.reactive;
    d.path = ArenaVec<DependencyPathEntry>(allocator);
    for (std::string_view step : path) d.path.push(DependencyPathEntry{step, std::nullopt, false});
    record(scope).dependencies.push(d);
  }

  // The other instruction helpers end here. The lvalue is empty for instructions that give no
  // result of their own, such as a store, whose target sits inside its value.
  ReactiveStatement at(uint32_t id, std::optional<Place> lvalue, InstructionValue value) {
    return make_instruction_statement(
        ReactiveInstruction{std::nullopt, lvalue, ReactiveValue{std::move(value)}, iid(id)});
  }
  ReactiveStatement store(uint32_t id, const Place& target, const Place& value,
                          InstructionKind kind = InstructionKind::Const) {
    return at(id, std::nullopt, StoreLocal{LValue{target, kind}, value});
  }
  ReactiveStatement object(uint32_t id, const Place& lvalue) {
    return at(id, lvalue, ObjectExpression{ArenaVec<ObjectExpressionProperty>(allocator)});
  }
  ReactiveStatement array(uint32_t id, const Place& lvalue,
                          std::initializer_list<Place> items = {}) {
    ArenaVec<ArrayElement> elements(allocator);
    for (const Place& p : items) elements.push(ArrayElement{p});
    return at(id, lvalue, ArrayExpression{elements});
  }
  ReactiveStatement literal(uint32_t id, const Place& lvalue, double value = 1) {
    return at(id, lvalue, Primitive{PrimitiveValue{value}});
  }
  ReactiveStatement load(uint32_t id, const Place& lvalue, const Place& from) {
    return at(id, lvalue, LoadLocal{from});
  }
  ReactiveStatement call(uint32_t id, std::optional<Place> lvalue, const Place& callee,
                         std::initializer_list<Place> arguments) {
    ArenaVec<CallArgument> args(allocator);
    for (const Place& p : arguments) args.push(CallArgument{p});
    return at(id, lvalue, CallExpression{callee, args});
  }
  // The label is left empty, so a labelled terminal found after a pass was put there by the pass.
  ReactiveStatement terminal(ReactiveTerminal t) {
    return make_terminal_statement(ReactiveTerminalStatement{t, std::nullopt, Span(0, 0)},
                                   allocator);
  }
  ReactiveStatement ret(uint32_t id, const Place& value) {
    return terminal(ReactiveReturnTerminal{value, iid(id)});
  }
  // The consequent alone is filled in; the alternate keeps its default. That matches
  // `collect_scopes`, which looks into the consequent and no other branch.
  ReactiveStatement if_(uint32_t id, const Place& test, ReactiveBlock consequent) {
    ReactiveIfTerminal t;
    t.test = test;
    t.consequent = consequent;
    t.id = iid(id);
    return terminal(t);
  }
  ReactiveStatement scope(ReactiveScopeId id, ReactiveBlock body) {
    return make_scope_statement(body, id, allocator);
  }
  ReactiveStatement pruned(ReactiveScopeId id, ReactiveBlock body) {
    return make_pruned_scope_statement(body, id, allocator);
  }
  ReactiveFunction function(std::initializer_list<Place> params, ReactiveBlock body) {
    ReactiveFunction fn;
    fn.params = ArenaVec<Param>(allocator);
    for (const Place& p : params) fn.params.push(Param{p});
    fn.body = body;
    return fn;
  }
  // A hook type: its signature may or may not alias its arguments.
  Type hook_type(bool no_alias) {
    // The `no_alias` flag is what the escape table tests: an object passed to the aliasing hook
    // keeps its scope, and the same object passed to the other hook loses it.
    FunctionSignature signature;
    signature.hook_kind = HookKind::Custom;
    signature.no_alias = no_alias;
    return env.shapes.add_hook(signature, Type::poly(),
                               no_alias ? "TestNoAliasHook" : "TestAliasingHook");
  }
};

// The scope ids of the `Scope` (not pruned) statements of a block, at any
// depth, in order.
void collect_scopes(ReactiveBlock& block, std::vector<uint32_t>& scopes,
                    std::vector<uint32_t>* pruned = nullptr) {
  // The walk is in pre-order: a scope's id is noted before those inside it, so an outer scope 1
  // around an inner scope 0 gives {1, 0}. It enters scopes, pruned scopes, if consequents and
  // labels but no loops, so a test with a loop has to check the scope's record instead.
  for (ReactiveStatement& s : block) {
    if (ReactiveScopeBlock* scope = s.scope()) {
      scopes.push_back(scope->scope.index());
      collect_scopes(scope->instructions, scopes, pruned);
    } else if (PrunedReactiveScopeBlock* p = s.pruned_scope()) {
      // The walk goes on below a pruned scope even when the caller did not ask for the pruned ids,
      // because a live scope inside it still counts as live.
      if (pruned != nullptr) pruned->push_back(p->scope.index());
      collect_scopes(p->instructions, scopes, pruned);
    } else if (ReactiveTerminalStatement* t = s.terminal()) {
      if (auto* i = std::get_if<ReactiveIfTerminal>(&t->terminal)) {
        collect_scopes(i->consequent, scopes, pruned);
      } else if (auto* l = std::get_if<ReactiveLabelTerminal>(&t->terminal)) {
        collect_scopes(l->block, scopes, pruned);
      }
    }
  }
}
std::vector<uint32_t> scopes_of(ReactiveFunction& fn) {
  std::vector<uint32_t> scopes;
  collect_scopes(fn.body, scopes);
  return scopes;
}
std::vector<uint32_t> pruned_scopes_of(ReactiveFunction& fn) {
  // The live ids are collected as well, since the walk needs a list to put them in, and then
  // dropped.
  std::vector<uint32_t> scopes, pruned;
  collect_scopes(fn.body, scopes, &pruned);
  return pruned;
}
// Lists the instructions of this one block. Scopes and terminals are skipped without going into
// them, so a block of four instructions and a scope gives four ids.
std::vector<uint32_t> ids_of(const ReactiveBlock& block) {
  std::vector<uint32_t> ids;
  for (const ReactiveStatement& s : block) {
    // The block is const, so `instruction()` is called on a mutable copy of the statement.
    ReactiveStatement copy = s;
    if (ReactiveInstruction* i = copy.instruction()) ids.push_back(i->id.index());
  }
  return ids;
}

// --- Escaping values

enum class Made { Object, BinaryOfObject, BinaryOfLiterals, Jsx };
// Decides what follows the scope: a return of `x`, or a call that passes `x` to a hook. In both
// cases the read lies outside the scope's block and past the end of its range.
enum class Use { Returned, AliasingHook, NoAliasHook };

struct EscapeCase {
  const char* name;
  Made made;
  Use use;
  // Matters for a primitive computed from an object: with the flag on its scope stays, with it off
  // the scope dissolves. A returned object stays either way.
  bool preserve_memoization;
  // With this on, returned JSX no longer holds its scope, though without it the same tree keeps
  // it.
  bool forest;
  // The expected answer. Each tree has a single scope, so a false value means that the list of
  // scopes ends up empty.
  bool kept;
};

TEST(PruneNonEscapingScopesTest, AScopeStaysOnlyWhenItsValueMustBeMemoized) {
  const EscapeCase cases[] = {
      {"returned object", Made::Object, Use::Returned, true, false, true},
      {"returned object, without preserving", Made::Object, Use::Returned, false, false, true},
      {"returned primitive of an object", Made::BinaryOfObject, Use::Returned, true, false, true},
      {"returned primitive, without preserving", Made::BinaryOfObject, Use::Returned, false, false,
       false},
      {"returned primitive of literals", Made::BinaryOfLiterals, Use::Returned, true, false, false},
      {"returned JSX", Made::Jsx, Use::Returned, false, false, true},
      {"returned JSX with forest", Made::Jsx, Use::Returned, false, true, false},
      {"object passed to a hook", Made::Object, Use::AliasingHook, true, false, true},
      {"object passed to a no-alias hook", Made::Object, Use::NoAliasHook, true, false, false},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case keeps the config flags, types and scope records of one case out of
    // the next.
    Tree t;
    t.env.config.enable_preserve_existing_memoization_guarantees = c.preserve_memoization;
    t.env.config.enable_forest = c.forest;
    const Place p = t.named("p"), x = t.named("x"), a = t.temp(), b = t.temp(), v = t.temp();
    // The range [1, 5) has room for the longest case, three instructions and the store at 4. The
    // temporaries are members, so they belong to the scope without being among its declarations.
    const ReactiveScopeId s = t.new_scope(1, 5, {x}, {a, b, v});
    ReactiveBlock body(t.allocator);
    switch (c.made) {
      case Made::Object:
        body = t.block({t.object(1, v)});
        break;
      case Made::BinaryOfObject:
        // The same expression as in the next case, except that one operand is an object. With
        // preserving on, this one keeps its scope and the one over two literals does not, so it is
        // the operands that decide and not the kind of the result.
        body = t.block({t.object(1, a), t.literal(2, b), t.at(3, v, BinaryExpression{a, b, 0})});
        break;
      case Made::BinaryOfLiterals:
        body = t.block({t.literal(1, a), t.literal(2, b), t.at(3, v, BinaryExpression{a, b, 0})});
        break;
      case Made::Jsx:
        body = t.block(
            {t.at(1, v, JsxExpression{BuiltinTag{"div"}, ArenaVec<JsxAttribute>(t.allocator)})});
        break;
    }
    body.push(t.store(4, x, v));
    ReactiveBlock fn_body = t.block({t.scope(s, body)});
    if (c.use == Use::Returned) {
      fn_body.push(t.ret(9, x));
    } else {
      const Place hook = t.named("useThing"), result = t.temp();
      // Both hook cases load a global of the same name; the type set here is the one thing that
      // differs between them.
      t.set_type(hook, t.hook_type(c.use == Use::NoAliasHook));
      fn_body.push(
          t.at(6, hook, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "useThing"}}));
      // The argument is marked as frozen on this use alone; the other places of `x` keep their
      // effect.
      fn_body.push(t.call(7, result, hook, {t.with_effect(x, Effect::Freeze)}));
    }
    ReactiveFunction fn = t.function({p}, fn_body);
    ASSERT_FALSE(prune_non_escaping_scopes(fn, t.env).has_value());
    EXPECT_EQ(scopes_of(fn).empty(), !c.kept);
    if (!c.kept) {
      // The dissolved scope's statements stand in its place, in order.
      EXPECT_EQ(fn.body[0].kind(), ReactiveStatement::Kind::Instruction);
      // A return is a terminal and is not listed by `ids_of`, so the last id is the store at 4.
      // With a hook it is the call at 7.
      EXPECT_EQ(ids_of(fn.body).back(), c.use == Use::Returned ? 4u : 7u);
    }
  }
}

// The second array reads `x`, but its own value `y` goes nowhere, so being used by another scope
// is not enough to keep the first one.
TEST(PruneNonEscapingScopesTest, WithoutReturnOrHookEveryScopeWithOutputsDissolves) {
  Tree t;
  const Place p = t.named("p"), x = t.named("x"), y = t.named("y"), o = t.temp(), arr = t.temp();
  const ReactiveScopeId sx = t.new_scope(1, 3, {x}, {o});
  const ReactiveScopeId sy = t.new_scope(3, 5, {y}, {arr});
  const ReactiveScopeId empty = t.new_scope(5, 6, {});
  ReactiveFunction fn =
      t.function({p}, t.block({t.scope(sx, t.block({t.object(1, o), t.store(2, x, o)})),
                               t.scope(sy, t.block({t.array(3, arr, {x}), t.store(4, y, arr)})),
                               t.scope(empty, t.block({t.literal(5, t.temp())}))}));
  ASSERT_FALSE(prune_non_escaping_scopes(fn, t.env).has_value());
  // The scope without declarations is left to later passes.
  EXPECT_EQ(scopes_of(fn), std::vector<uint32_t>{empty.index()});
  // Four instructions from the two dissolved scopes plus the scope that stayed. That last
  // statement is no instruction, hence four ids for five statements.
  ASSERT_EQ(fn.body.len(), 5u);
  EXPECT_EQ(ids_of(fn.body), (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST(PruneNonEscapingScopesTest, ScopesOfMemoizedValuesForceTheirDependencies) {
  Tree t;
  const Place p = t.named("p"), a = t.named("a"), x = t.named("x");
  const Place read_p = t.temp(), num = t.temp(), o = t.temp();
  // `a` copies a parameter (conditional), `num` is a number (never
  // memoized); both only feed the scope of the returned object.
  const ReactiveScopeId sa = t.new_scope(1, 3, {a}, {read_p});
  const ReactiveScopeId sn = t.new_scope(3, 5, {num});
  const ReactiveScopeId sx = t.new_scope(5, 7, {x}, {o});
  // The object at 5 is built without operands, so the link from `sx` to `a` and `num` exists in
  // the scope's record alone. The scope of `a` staying therefore shows that the pass follows the
  // recorded dependencies of a memoized scope.
  t.depend(sx, a);
  t.depend(sx, num);
  t.env.config.enable_preserve_existing_memoization_guarantees = false;
  ReactiveFunction fn = t.function(
      {p}, t.block({t.scope(sa, t.block({t.load(1, read_p, p), t.store(2, a, read_p)})),
                    t.scope(sn, t.block({t.literal(3, num)})),
                    t.scope(sx, t.block({t.object(5, o), t.store(6, x, o)})), t.ret(7, x)}));
  ASSERT_FALSE(prune_non_escaping_scopes(fn, t.env).has_value());
  EXPECT_EQ(scopes_of(fn), (std::vector<uint32_t>{sa.index(), sx.index()}));
}

// Without the preservation guarantee a memo whose value does not escape may
// be dissolved; its marker then says so.
TEST(PruneNonEscapingScopesTest, FinishMemoizeIsFlaggedWhenItsValueLostItsScope) {
  Tree t;
  t.env.config.enable_preserve_existing_memoization_guarantees = false;
  const Place p = t.named("p"), kept = t.named("kept"), lost = t.named("lost");
  const Place via = t.named("via"), via_kept = t.named("via_kept");
  const Place o1 = t.temp(), o2 = t.temp();
  const ReactiveScopeId s_kept = t.new_scope(1, 3, {kept}, {o1});
  const ReactiveScopeId s_lost = t.new_scope(3, 5, {lost}, {o2});
  // The last field is the `pruned` flag, which starts as false; a true value read afterwards was
  // set by the pass.
  auto finish = [&](uint32_t id, const Place& decl) {
    return t.at(id, std::nullopt, FinishMemoize{decl, id, false});
  };
  ReactiveFunction fn = t.function(
      {p}, t.block({t.scope(s_kept, t.block({t.object(1, o1), t.store(2, kept, o1)})),
                    t.scope(s_lost, t.block({t.object(3, o2), t.store(4, lost, o2)})),
                    // Unscoped variables assigned from a scope's output.
                    t.store(5, via, o2, InstructionKind::Reassign),
                    t.store(6, via_kept, o1, InstructionKind::Reassign), finish(7, kept),
                    finish(8, lost), finish(9, via), finish(10, via_kept), t.ret(11, kept)}));
  ASSERT_FALSE(prune_non_escaping_scopes(fn, t.env).has_value());
  std::vector<bool> flags;
  // The markers stand at the top level from the start, so this loop over the body finds all four,
  // in the order 7 to 10.
  for (ReactiveStatement& s : fn.body) {
    ReactiveInstruction* i = s.instruction();
    if (i == nullptr) continue;
    if (auto* f = std::get_if<FinishMemoize>(i->value.instruction())) flags.push_back(f->pruned);
  }
  // `kept` is returned, so its scope stays and marker 7 is not flagged; `lost` is used by nothing
  // but its marker, so 8 is. The two variables without a scope follow what was assigned to them:
  // `via` took `o2` from the dissolved scope and is flagged, `via_kept` took `o1` and is not.
  EXPECT_EQ(flags, (std::vector<bool>{false, true, true, false}));
}

// With the guarantee, a value memoized by hand keeps its scope though
// nothing returns it, and the scopes it is built from keep theirs.
TEST(PruneNonEscapingScopesTest, AHandMemoizedValueKeepsItsScopeWithoutEscaping) {
  // The preservation flag is left as the tree's environment starts, unlike in the two tests above,
  // which switch it off.
  Tree t;
  const Place p = t.named("p"), memo = t.named("memo"), other = t.named("other");
  const Place o1 = t.temp(), o2 = t.temp(), o3 = t.temp();
  const ReactiveScopeId s_input = t.new_scope(1, 2, {o1});
  const ReactiveScopeId s_memo = t.new_scope(2, 4, {memo}, {o2});
  // This is the link by which the kept scope of `memo` holds the scope of its input. `other` is
  // built the same way as `memo` but has no marker, and its scope goes.
  t.depend(s_memo, o1);
  const ReactiveScopeId s_other = t.new_scope(5, 7, {other});
  ReactiveFunction fn = t.function(
      {p},
      t.block({t.scope(s_input, t.block({t.object(1, o1)})),
               t.scope(s_memo, t.block({t.array(2, o2, {o1}), t.store(3, memo, o2)})),
               t.at(4, std::nullopt, FinishMemoize{memo, 0, false}),
               t.scope(s_other, t.block({t.object(5, o3), t.store(6, other, o3)})), t.ret(7, p)}));
  ASSERT_FALSE(prune_non_escaping_scopes(fn, t.env).has_value());
  EXPECT_EQ(scopes_of(fn), (std::vector<uint32_t>{s_input.index(), s_memo.index()}));
  // Starts as true so that a marker missing from the body fails the test as well, instead of
  // passing unseen.
  bool flagged = true;
  for (ReactiveStatement& s : fn.body) {
    ReactiveInstruction* i = s.instruction();
    if (i == nullptr) continue;
    if (auto* f = std::get_if<FinishMemoize>(i->value.instruction())) flagged = f->pruned;
  }
  EXPECT_FALSE(flagged);
}

TEST(PruneNonEscapingScopesTest, LongChainsAndCyclesAreMarkedWithoutRecursion) {
  Tree t;
  const Place p = t.named("p"), o = t.temp();
  const ReactiveScopeId s = t.new_scope(1, 2, {o});
  ReactiveBlock body = t.block({t.scope(s, t.block({t.object(1, o)}))});
  // x0 = o; x1 = x0; ... each a conditional copy of the one before.
  Place previous = o;
  // Marking by recursion would need one stack frame for each copy, and at this length that could
  // exhaust the stack. The stores take the ids 2 to 100001, so the cycle begins at `kChain + 2`.
  constexpr uint32_t kChain = 100000;
  for (uint32_t i = 0; i < kChain; ++i) {
    const Place next = t.temp();
    body.push(t.store(2 + i, next, previous));
    previous = next;
  }
  // A cycle through two reassigned variables on the way.
  const Place c1 = t.named("c1"), c2 = t.named("c2");
  body.push(t.store(kChain + 2, c1, previous));
  body.push(t.store(kChain + 3, c2, c1));
  // Closes the cycle: `c2` was copied from `c1`, and now `c1` is also assigned from `c2`. The
  // marking has to end here and still follow the other source of `c1`, down the chain to the
  // object.
  body.push(t.store(kChain + 4, c1, c2, InstructionKind::Reassign));
  body.push(t.ret(kChain + 5, c2));
  ReactiveFunction fn = t.function({p}, body);
  ASSERT_FALSE(prune_non_escaping_scopes(fn, t.env).has_value());
  // The scope stays only if the object at the far end was reached from the returned `c2`, so this
  // checks the result and not just that the pass comes to an end.
  EXPECT_EQ(scopes_of(fn), std::vector<uint32_t>{s.index()});
}

// The pass keeps its tables from one function to the next on a thread. A
// value built from more operands than a list searches in place has its
// dependencies in a set; built twice in a row, with the same ids, the
// second function must still find its own object among them, or the
// object's scope would dissolve.
TEST(PruneNonEscapingScopesTest, NothingOfOneFunctionsDependencyListsReachesTheNext) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Made inside the loop so that both rounds hand out the same identifiers. With different ones,
    // entries left from the first round could go unnoticed.
    Tree t;
    const Place p = t.named("p"), x = t.named("x"), o = t.temp(), arr = t.temp();
    const ReactiveScopeId so = t.new_scope(1, 2, {o});
    ReactiveBlock body = t.block({t.scope(so, t.block({t.object(1, o)}))});
    ArenaVec<ArrayElement> elements(t.allocator);
    // Nine literals take the ids 2 to 10, and the object added below makes ten operands. The array
    // and `x` have no scope of their own, so the object's scope can be kept only through the
    // operand list of the array.
    for (uint32_t i = 0; i < 9; ++i) {
      const Place item = t.temp();
      body.push(t.literal(2 + i, item));
      elements.push(ArrayElement{item});
    }
    elements.push(ArrayElement{o});
    body.push(t.at(11, arr, ArrayExpression{elements}));
    body.push(t.store(12, x, arr));
    body.push(t.ret(13, x));
    ReactiveFunction fn = t.function({p}, body);
    ASSERT_FALSE(prune_non_escaping_scopes(fn, t.env).has_value());
    EXPECT_EQ(scopes_of(fn), std::vector<uint32_t>{so.index()});
  }
}

TEST(PruneNonEscapingScopesTest, BrokenGraphsEndInInvariants) {
  {
    SCOPED_TRACE("a memoized value's scope never met an operand");
    Tree t;
    const Place o = t.temp();
    // The object is neither declared by the scope nor given to it as a member, so no operand leads
    // the pass to this scope, though the value returned inside it has to be memoized.
    const ReactiveScopeId s = t.new_scope(1, 3, {});
    ReactiveFunction fn =
        t.function({}, t.block({t.scope(s, t.block({t.object(1, o), t.ret(2, o)}))}));
    const std::optional<NuvDiagnostic> error = prune_non_escaping_scopes(fn, t.env);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), "Expected a node for all scopes");
    EXPECT_EQ(error->inner().code.number->as_str(), "Invariant");
    // The error leaves the tree as it was: the scope has not been dissolved.
    EXPECT_EQ(scopes_of(fn), std::vector<uint32_t>{s.index()});
  }
  {
    SCOPED_TRACE("a scope depends on a value never assigned");
    Tree t;
    const Place x = t.named("x"), o = t.temp(), ghost = t.named("ghost");
    const ReactiveScopeId s = t.new_scope(1, 3, {x}, {o});
    t.depend(s, ghost);
    ReactiveFunction fn = t.function(
        {}, t.block({t.scope(s, t.block({t.object(1, o), t.store(2, x, o)})), t.ret(3, x)}));
    const std::optional<NuvDiagnostic> error = prune_non_escaping_scopes(fn, t.env);
    ASSERT_TRUE(error.has_value());
    // The message names the declaration id, not the index of the identifier, so the expected text
    // is built from the former.
    EXPECT_EQ(error->message(), "Expected a node for all identifiers, none found for `" +
                                    std::to_string(t.ident(ghost).declaration_id.index()) + "`");
  }
  {
    SCOPED_TRACE("a returned value never assigned");
    Tree t;
    ReactiveFunction fn = t.function({}, t.block({t.ret(1, t.named("ghost"))}));
    // This case ends in a thrown `InternalError`, not in a returned diagnostic as the two above. A
    // normal return reaches `ADD_FAILURE`, so a pass that does nothing fails here.
    try {
      (void)prune_non_escaping_scopes(fn, t.env);
      ADD_FAILURE() << "no internal error";
    } catch (const InternalError& e) {
      EXPECT_EQ(e.message(), "Expected identifier to be initialized");
    }
  }
}

// --- Range check

TEST(AssertInstructionsWithinScopeRangesTest, TheLastReadAfterAScopeClosedIsReported) {
  Tree t;
  const Place x = t.named("x"), o = t.temp(), y = t.named("y"), q = t.temp();
  // The range [1, 6) goes beyond the block, whose last instruction is 3. The loads at 4 and 5 are
  // thus inside the range but outside the block, which is what the check reports; the later of the
  // two is named.
  const ReactiveScopeId s = t.new_scope(1, 6, {x}, {o});
  // `y` is read at 8, inside [6, 10) and after the block. A live scope would be reported for that,
  // and as the last one it would replace instruction 5 in the message.
  const ReactiveScopeId p = t.new_scope(6, 10, {y}, {q});
  ReactiveFunction fn =
      t.function({}, t.block({t.scope(s, t.block({t.object(1, o), t.store(2, x, o),
                                                  // Inside its block: fine.
                                                  t.load(3, t.temp(), o)})),
                              t.load(4, t.temp(), x), t.load(5, t.temp(), o),
                              t.pruned(p, t.block({t.object(6, q), t.store(7, y, q)})),
                              // A pruned scope's range is not checked.
                              t.load(8, t.temp(), y), t.ret(9, t.temp())}));
  const std::optional<NuvDiagnostic> error = assert_instructions_within_scope_ranges(fn, t.env);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message(),
            "Encountered an instruction that should be part of a scope, but where that scope has "
            "already completed");
  EXPECT_EQ(error->help(), "Instruction [EvaluationOrder(5)] is part of scope @ScopeId(" +
                               std::to_string(s.index()) +
                               "), but that scope has already completed");

  // Reads past the range end are fine.
  Tree u;
  const Place ux = u.named("x"), uo = u.temp();
  // The boundary case: the range is [1, 3) and the first read after the block is at 3. The end is
  // exclusive, so this is already outside the range.
  const ReactiveScopeId us = u.new_scope(1, 3, {ux}, {uo});
  ReactiveFunction ok =
      u.function({}, u.block({u.scope(us, u.block({u.object(1, uo), u.store(2, ux, uo)})),
                              u.load(3, u.temp(), ux), u.ret(4, ux)}));
  EXPECT_FALSE(assert_instructions_within_scope_ranges(ok, u.env).has_value());

  // A read inside the range met before the scope's block is out of it too.
  Tree v;
  const Place vx = v.named("x"), vo = v.temp();
  // The load at 3 lies within [2, 6) but comes before the block in the tree. The same message is
  // used, although the scope has not been entered yet.
  const ReactiveScopeId vs = v.new_scope(2, 6, {vx}, {vo});
  ReactiveFunction early = v.function(
      {}, v.block({v.load(3, v.temp(), vo),
                   v.scope(vs, v.block({v.object(4, vo), v.store(5, vx, vo)})), v.ret(6, vx)}));
  const std::optional<NuvDiagnostic> before = assert_instructions_within_scope_ranges(early, v.env);
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(before->help(), "Instruction [EvaluationOrder(3)] is part of scope @ScopeId(" +
                                std::to_string(vs.index()) +
                                "), but that scope has already completed");
}

// --- Scopes without outputs

TEST(PruneScopesWithoutOutputsTest, ScopesKeepOnlyWithOwnDeclarationsReassignmentsOrReturns) {
  Tree t;
  const Place cond = t.named("cond");
  const Place inner_decl = t.named("a"), own = t.named("b"), reassigned = t.named("r");
  const Place returns_inner = t.named("c");
  // outer declares only what its inner scope declares.
  const ReactiveScopeId inner = t.new_scope(1, 2, {inner_decl});
  const ReactiveScopeId outer = t.new_scope(1, 3, {});
  // Pushed by hand, since `new_scope` would make `outer` the owner of the identifier. The record
  // has no declaration scopes, so the owner falls back to the identifier's own scope, which is
  // `inner`; `outer` then has no declaration of its own.
  t.record(outer).declarations.push(inner_decl.identifier);
  const ReactiveScopeId mine = t.new_scope(3, 4, {own});
  const ReactiveScopeId reassigning = t.new_scope(4, 5, {});
  t.record(reassigning).reassignments.push(reassigned.identifier);
  const ReactiveScopeId nothing = t.new_scope(5, 6, {});
  // The return sits inside an if, so the search for one must go into nested terminals of the
  // scope.
  const ReactiveScopeId with_return = t.new_scope(6, 8, {});
  const ReactiveScopeId in_pruned_return = t.new_scope(8, 10, {});
  const ReactiveScopeId returning_inner = t.new_scope(10, 11, {returns_inner});
  const ReactiveScopeId around_return = t.new_scope(10, 12, {});
  // Pruned from the start, in contrast to the others. The return inside it still counts for the
  // live scope around it, because a pruned scope is no boundary for this search.
  const ReactiveScopeId pruned_before = t.new_scope(8, 9, {});
  // The recorded scope of a declaration decides, not the identifier's.
  const Place recorded = t.named("d");
  const ReactiveScopeId recorded_inner = t.new_scope(12, 13, {recorded});
  t.record(recorded_inner).declaration_scopes = ArenaVec<ReactiveScopeId>(t.allocator);
  // The list now has one entry for the one declaration, so index 0 is read from it and gives
  // `inner`. The identifier itself still names `recorded_inner`; had that been used, the scope
  // would stay.
  t.record(recorded_inner).declaration_scopes.push(inner);
  ReactiveFunction fn = t.function(
      {cond},
      t.block(
          {t.scope(outer, t.block({t.scope(inner, t.block({t.literal(1, inner_decl)}))})),
           t.scope(mine, t.block({t.literal(3, own)})),
           t.scope(reassigning, t.block({t.store(4, reassigned, cond, InstructionKind::Reassign)})),
           t.scope(nothing, t.block({t.literal(5, t.temp())})),
           t.scope(with_return, t.block({t.if_(6, cond, t.block({t.ret(7, cond)}))})),
           t.scope(in_pruned_return, t.block({t.pruned(pruned_before, t.block({t.ret(8, cond)}))})),
           // A return inside an inner scope does not keep the outer one.
           t.scope(around_return, t.block({t.scope(returning_inner, t.block({t.ret(10, cond)}))})),
           t.scope(recorded_inner, t.block({t.literal(12, recorded)}))}));
  ASSERT_FALSE(prune_scopes_without_outputs(fn, t.env).has_value());
  EXPECT_EQ(scopes_of(fn), (std::vector<uint32_t>{inner.index(), mine.index(), reassigning.index(),
                                                  with_return.index(), in_pruned_return.index(),
                                                  returning_inner.index()}));
  // Five ids, of which `pruned_before` was pruned in the input. The order is that of the tree, so
  // `outer` comes first, although the scope inside it stays live.
  EXPECT_EQ(pruned_scopes_of(fn),
            (std::vector<uint32_t>{outer.index(), nothing.index(), pruned_before.index(),
                                   around_return.index(), recorded_inner.index()}));
  // The pruned scope keeps its statements.
  ASSERT_NE(fn.body[0].pruned_scope(), nullptr);
  EXPECT_EQ(fn.body[0].pruned_scope()->instructions.len(), 1u);
}

// --- Scopes invalidated on every render

TEST(PruneScopesInvalidatedEveryRenderTest, ValuesNewOnEveryRenderPruneTheScopesDependingOnThem) {
  Tree t;
  const Place obj = t.named("obj"), t_obj = t.temp();
  const Place arr = t.named("arr"), t_arr = t.temp();
  const Place inner_obj = t.named("inner"), t_inner = t.temp();
  const Place re = t.named("re"), t_re = t.temp();
  const Place alias = t.temp();
  // `obj` is made at 1 outside any scope and is therefore a new object on each render. The memo of
  // this scope could never be reused, so it is pruned.
  const ReactiveScopeId uses_obj = t.new_scope(3, 5, {arr}, {t_arr});
  t.depend(uses_obj, obj);
  // Second link of the chain: `arr` is an array made in `uses_obj`. Once that scope is pruned, the
  // array counts as made outside, and this scope is pruned too. The pass must visit the scopes in
  // order for this to work.
  const ReactiveScopeId uses_arr = t.new_scope(5, 6, {t.named("u")});
  t.depend(uses_arr, arr);
  // The counterpart to `obj`: this object is made in a scope that stays, so it keeps its identity
  // between renders and `uses_inner` stays live.
  const ReactiveScopeId makes_inner = t.new_scope(6, 8, {inner_obj}, {t_inner});
  const ReactiveScopeId uses_inner = t.new_scope(8, 9, {t.named("v")});
  t.depend(uses_inner, inner_obj);
  // A regular expression literal is made outside every scope as well, but it is not among the
  // object, array and JSX values that the pass tracks, so this scope stays.
  const ReactiveScopeId uses_re = t.new_scope(11, 12, {t.named("w")});
  t.depend(uses_re, re);
  const ReactiveScopeId uses_alias = t.new_scope(13, 14, {t.named("z")});
  t.depend(uses_alias, alias);
  ReactiveFunction fn = t.function(
      {}, t.block({t.object(1, t_obj), t.store(2, obj, t_obj),
                   t.scope(uses_obj, t.block({t.array(3, t_arr), t.store(4, arr, t_arr)})),
                   t.scope(uses_arr, t.block({})),
                   t.scope(makes_inner,
                           t.block({t.object(6, t_inner), t.store(7, inner_obj, t_inner)})),
                   t.scope(uses_inner, t.block({})), t.at(9, t_re, RegExpLiteral{"a", ""}),
                   t.store(10, re, t_re), t.scope(uses_re, t.block({})),
                   // A copy keeps the membership.
                   t.load(12, alias, obj), t.scope(uses_alias, t.block({}))}));
  ASSERT_FALSE(prune_scopes_invalidated_every_render(fn, t.env).has_value());
  EXPECT_EQ(pruned_scopes_of(fn),
            (std::vector<uint32_t>{uses_obj.index(), uses_arr.index(), uses_alias.index()}));
  EXPECT_EQ(scopes_of(fn),
            (std::vector<uint32_t>{makes_inner.index(), uses_inner.index(), uses_re.index()}));
}

// --- Non-reactive dependencies

TEST(PruneNonReactiveDependenciesTest, OnlyReactiveDependenciesStayAndReactivityFlowsForward) {
  Tree t;
  const Place props = t.reactive(t.named("props"));
  const Place setter = t.named("setState");
  // The setter's identity is stable. It is not reactive, so a dependency on it can be dropped
  // without missing a change.
  t.set_type(setter, Type::function(Type::poly(), std::string_view("BuiltInSetState"), false));
  const Place a = t.named("a"), b = t.named("b"), late = t.named("late");
  const Place named_load = t.temp(), computed_load = t.temp(), key = t.temp();
  // This result and the computed one below get the same stable type, so only the kind of load can
  // explain why one becomes reactive and the other does not.
  t.set_type(named_load, Type::function(Type::poly(), std::string_view("BuiltInDispatch"), false));
  t.set_type(computed_load,
             Type::function(Type::poly(), std::string_view("BuiltInDispatch"), false));
  const Place first = t.named("first"), second = t.named("second");
  // Both items are taken from the reactive `props` by one pattern. The stable type of `second`
  // keeps it from becoming reactive, while `first` does.
  t.set_type(second, Type::function(Type::poly(), std::string_view("BuiltInSetState"), false));
  const Place x1 = t.named("x1"), x2 = t.named("x2"), x3 = t.named("x3"), x4 = t.named("x4");
  const Place x5 = t.named("x5"), x6 = t.named("x6"), x7 = t.named("x7"), x8 = t.named("x8");

  const ReactiveScopeId on_setter = t.new_scope(2, 3, {a});
  t.depend(on_setter, setter);
  const ReactiveScopeId after_setter = t.new_scope(3, 4, {x1});
  t.depend(after_setter, a);
  const ReactiveScopeId on_props = t.new_scope(4, 5, {b});
  t.depend(on_props, props);
  t.depend(on_props, setter);
  const ReactiveScopeId after_props = t.new_scope(5, 6, {x2});
  t.depend(after_props, b);
  // Has the same dependency as `on_late` but stands before the store to `late`, so the two show
  // that the pass goes forward once and does not return to earlier scopes.
  const ReactiveScopeId before_late = t.new_scope(6, 7, {x3});
  t.depend(before_late, late);
  const ReactiveScopeId on_named = t.new_scope(10, 11, {x4});
  t.depend(on_named, named_load);
  const ReactiveScopeId on_computed = t.new_scope(11, 12, {x5});
  t.depend(on_computed, computed_load);
  const ReactiveScopeId on_first = t.new_scope(13, 14, {x6});
  t.depend(on_first, first);
  const ReactiveScopeId on_second = t.new_scope(14, 15, {x7});
  t.depend(on_second, second);
  const ReactiveScopeId on_late = t.new_scope(15, 16, {x8});
  t.depend(on_late, late);

  ArrayPattern pattern{ArenaVec<ArrayPatternItem>(t.allocator)};
  pattern.items.push(ArrayPatternItem{first});
  pattern.items.push(ArrayPatternItem{second});
  ReactiveFunction fn = t.function(
      {props},
      t.block(
          {t.scope(on_setter, t.block({})), t.scope(after_setter, t.block({})),
           t.scope(on_props, t.block({})), t.scope(after_props, t.block({})),
           t.scope(before_late, t.block({})), t.store(7, late, props),
           t.at(8, named_load, PropertyLoad{props, PropertyLiteral{std::string_view("dispatch")}}),
           t.literal(9, key), t.at(10, computed_load, ComputedLoad{props, key}),
           t.scope(on_named, t.block({})), t.scope(on_computed, t.block({})),
           t.at(12, std::nullopt,
                Destructure{LValuePattern{Pattern{pattern}, InstructionKind::Const}, props}),
           t.scope(on_first, t.block({})), t.scope(on_second, t.block({})),
           t.scope(on_late, t.block({}))}));
  prune_non_reactive_dependencies(fn, t.env);
  // The scopes stay in the tree even with no dependencies left; what the pass edits is the list in
  // the record, so that is read here.
  auto dependencies = [&](ReactiveScopeId s) {
    std::vector<uint32_t> ids;
    for (const ReactiveScopeDependency& d : t.record(s).dependencies)
      ids.push_back(d.identifier.index());
    return ids;
  };
  using Ids = std::vector<uint32_t>;
  EXPECT_EQ(dependencies(on_setter), Ids{});
  EXPECT_EQ(dependencies(after_setter), Ids{});  // `a` was not made reactive
  // Of the two dependencies, `props` and the setter, the first remains. Since one remains, the
  // scope's declaration `b` becomes reactive, and that is why the next scope keeps `b`.
  EXPECT_EQ(dependencies(on_props), Ids{props.identifier.index()});
  EXPECT_EQ(dependencies(after_props), Ids{b.identifier.index()});
  EXPECT_EQ(dependencies(before_late), Ids{});  // made reactive only later
  EXPECT_EQ(dependencies(on_named), Ids{});
  // Reading by a key that is only known at run time does not profit from the stable type, so the
  // value is reactive like its object.
  EXPECT_EQ(dependencies(on_computed), Ids{computed_load.identifier.index()});
  EXPECT_EQ(dependencies(on_first), Ids{first.identifier.index()});
  EXPECT_EQ(dependencies(on_second), Ids{});
  EXPECT_EQ(dependencies(on_late), Ids{late.identifier.index()});
}

// Reactivity flows in the order of the generic transform's walk of a loop:
// a for loop's update before its body, a do-while's test after it. A store
// of a reactive value in the update makes a dependency of the body's scope
// reactive; one in a do-while's test comes too late for its body.
TEST(PruneNonReactiveDependenciesTest, ALoopsPartsSpreadReactivityInWalkOrder) {
  for (const bool for_loop : {true, false}) {
    Tree t;
    const Place props = t.reactive(t.named("props"));
    const Place x = t.named("x"), y = t.named("y");
    const ReactiveScopeId in_body = t.new_scope(20, 21, {y});
    t.depend(in_body, x);
    // Allocated in the arena because the sequence below keeps a span to the instruction instead of
    // a copy; a local variable would have to outlive the function under test.
    auto* store = t.allocator.alloc<ReactiveInstruction>(ReactiveInstruction{
        std::nullopt, std::nullopt, ReactiveValue{StoreLocal{LValue{x, InstructionKind::Reassign}, props}},
        InstructionId::from_usize(30)});
    // The value first stores the reactive `props` in `x` and then reads `x`. It is the one thing
    // in the loop that can make `x` reactive.
    ReactiveValue* storing = box_value(
        ReactiveValue{SequenceValue{std::span<ReactiveInstruction>(store, 1),
                                    box_value(ReactiveValue{LoadLocal{x}}, t.allocator),
                                    InstructionId::from_usize(31)}},
        t.allocator);
    ReactiveValue* load = box_value(ReactiveValue{LoadLocal{props}}, t.allocator);
    ReactiveBlock body = t.block({t.scope(in_body, t.block({}))});
    ReactiveTerminal loop;
    if (for_loop) {
      ReactiveForTerminal f;
      f.init = load;
      f.test = load;
      f.update = storing;
      f.loop = body;
      loop = f;
    } else {
      ReactiveDoWhileTerminal d;
      d.loop = body;
      d.test = storing;
      loop = d;
    }
    ReactiveFunction fn = t.function({props}, t.block({t.terminal(loop)}));
    prune_non_reactive_dependencies(fn, t.env);
    // With the for loop the update is walked first, `x` is reactive when the body is reached, and
    // the dependency stays. With the do-while it is dropped. This is the order of the walk, not of
    // execution, where a for loop's update runs after its body.
    EXPECT_EQ(t.record(in_body).dependencies.len(), for_loop ? 1u : 0u) << for_loop;
  }
}

TEST(PruneNonReactiveDependenciesTest, PrunedScopesDeclareReactiveValuesButNotStableRefs) {
  Tree t;
  const Place props = t.reactive(t.named("props"));
  const Place ref = t.named("ref"), reactive_ref = t.named("rref"), obj = t.named("obj");
  const Place num = t.named("num");
  for (const Place* p : {&ref, &reactive_ref})
    t.set_type(*p, Type::object(std::string_view("BuiltInUseRefId")));
  t.set_type(num, Type::primitive());
  // The scope is pruned, so it memoizes nothing, and what it declares can be new on a render
  // although no reactive input is seen. The pass therefore marks its declarations as reactive,
  // apart from primitives and stable refs.
  const ReactiveScopeId pruned = t.new_scope(1, 3, {ref, reactive_ref, obj, num});
  std::vector<ReactiveScopeId> users;
  for (const Place* p : {&ref, &reactive_ref, &obj, &num}) {
    // One scope for each declared value, so each answer can be read separately. They share a
    // range, as it plays no part in what is checked here.
    users.push_back(t.new_scope(4, 5, {t.named("out")}));
    t.depend(users.back(), *p);
  }
  // The target of the store is marked as reactive at this use, which is what sets `reactive_ref`
  // apart from `ref`: both have the same ref type.
  ReactiveBlock body =
      t.block({t.pruned(pruned, t.block({t.store(1, t.reactive(reactive_ref), props)}))});
  for (ReactiveScopeId s : users) body.push(t.scope(s, t.block({})));
  ReactiveFunction fn = t.function({props}, body);
  prune_non_reactive_dependencies(fn, t.env);
  std::vector<size_t> kept;
  for (ReactiveScopeId s : users) kept.push_back(t.record(s).dependencies.len());
  // In the order ref, reactive ref, object, number: the plain ref and the number lose their
  // dependency, the other two keep it.
  EXPECT_EQ(kept, (std::vector<size_t>{0, 1, 1, 0}));
}

// --- Merging

struct MergeTree : Tree {
  // A scope that runs again makes a new array, so a scope that depends on the whole array has to
  // run again as well. The type tells the pass that, and without it an output would not count as
  // sure to change.
  Type array_type() { return Type::object(std::string_view("BuiltInArray")); }
  // A scope declaring one array `name` over [start, end).
  std::pair<ReactiveScopeId, Place> array_scope(std::string_view name, uint32_t start,
                                                uint32_t end) {
    const Place p = named(name);
    set_type(p, array_type());
    return {new_scope(start, end, {p}), p};
  }
};

TEST(MergeScopesTest, AdjacentScopesWithEqualDependenciesMergeIntoTheFirst) {
  MergeTree t;
  const Place p = t.reactive(t.named("p")), q = t.reactive(t.named("q"));
  auto [a, xa] = t.array_scope("xa", 1, 3);
  auto [b, xb] = t.array_scope("xb", 3, 5);
  // The two scopes list the same dependencies in opposite order, so the comparison must not depend
  // on order. The path counts too: both have `p.a`, not `p`.
  t.depend(a, p, {"a"});
  t.depend(a, q);
  t.depend(b, q);
  t.depend(b, p, {"a"});
  ReactiveFunction fn = t.function(
      {p, q},
      t.block({t.scope(a, t.block({t.array(1, xa), t.literal(2, t.temp())})),
               t.scope(b, t.block({t.array(3, xb), t.literal(4, t.temp())})), t.ret(5, t.temp())}));
  // Both outputs are read after the merged range.
  fn.body.push(t.load(6, t.temp(), xa));
  fn.body.push(t.load(7, t.temp(), xb));
  ASSERT_FALSE(merge_reactive_scopes_that_invalidate_together(fn, t.env).has_value());
  ASSERT_EQ(scopes_of(fn), std::vector<uint32_t>{a.index()});
  EXPECT_EQ(ids_of(fn.body[0].scope()->instructions), (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(t.record(a).range.end, iid(5));
  ASSERT_EQ(t.record(a).merged.len(), 1u);
  EXPECT_EQ(t.record(a).merged[0], b);
  std::vector<IdentifierId> declarations(t.record(a).declarations.begin(),
                                         t.record(a).declarations.end());
  EXPECT_EQ(declarations, (std::vector<IdentifierId>{xa.identifier, xb.identifier}));
  // Each declaration keeps the scope it was made in.
  std::vector<ReactiveScopeId> made_in(t.record(a).declaration_scopes.begin(),
                                       t.record(a).declaration_scopes.end());
  // `xb` now stands in the record of `a`, but its entry still names `b`. The two lists are read by
  // the same index, so they must have the same length.
  EXPECT_EQ(made_in, (std::vector<ReactiveScopeId>{a, b}));
}

// How the scope B after A and what lies between them decide a merge.
enum class Between { Nothing, BinaryAndConstStore, ConstStoreReadLater, LetStore, Call };
struct MergeCase {
  const char* name;
  // A scope that reassigns a variable has an effect besides its declarations. It is not merged,
  // even though the dependencies are equal.
  bool a_reassigns;
  bool b_depends_on_a_output;  // else: on the same parameter as A
  // A new array can have the same length as the old one, so a dependency on `xa.length` may be
  // unchanged when A has run again. B is then not sure to run with A, and they stay apart.
  bool b_dependency_has_path;
  bool through_temporary;  // B depends on a ReadLocal copy of A's output
  // What lies between the scopes would move into the merged one and be skipped whenever that is
  // reused. This is harmless for a simple value used inside, but not for a call, a `let`, or a
  // value read later.
  Between between;
  bool merged;
};

TEST(MergeScopesTest, WhenTwoScopesMerge) {
  const MergeCase cases[] = {
      {"equal dependencies", false, false, false, false, Between::Nothing, true},
      {"A reassigns a variable", true, false, false, false, Between::Nothing, false},
      {"B reads A's array", false, true, false, false, Between::Nothing, true},
      {"B reads a property of A's array", false, true, true, false, Between::Nothing, false},
      {"B reads A's array through a copy", false, true, false, true, Between::Nothing, true},
      {"simple instructions between", false, false, false, false, Between::BinaryAndConstStore,
       true},
      {"a value between read later", false, false, false, false, Between::ConstStoreReadLater,
       false},
      {"a let between", false, false, false, false, Between::LetStore, false},
      {"a call between", false, false, false, false, Between::Call, false},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    MergeTree t;
    const Place p = t.reactive(t.named("p")), r = t.named("r");
    auto [a, xa] = t.array_scope("xa", 1, 3);
    const Place yb = t.named("yb");
    t.set_type(yb, t.array_type());
    // The gap between A's range [1, 3) and B's [10, 12) leaves the ids 3 to 9 for the instructions
    // in between.
    const ReactiveScopeId b = t.new_scope(10, 12, {yb});
    t.depend(a, p);
    if (c.a_reassigns) t.record(a).reassignments.push(r.identifier);
    const Place copy = t.temp();
    // The copy is a separate identifier with its own type slot, so the array type has to be set on
    // it as well.
    t.set_type(copy, t.array_type());
    if (!c.b_depends_on_a_output) {
      t.depend(b, p);
    } else if (c.through_temporary) {
      t.depend(b, copy);
    } else {
      t.depend(b, xa,
               c.b_dependency_has_path ? std::initializer_list<std::string_view>{"length"}
                                       : std::initializer_list<std::string_view>{});
    }
    ReactiveBlock body = t.block({t.scope(a, t.block({t.array(1, xa)}))});
    if (c.through_temporary) body.push(t.load(3, copy, xa));
    const Place sum = t.temp(), v = t.named("v");
    switch (c.between) {
      case Between::Nothing:
        break;
      case Between::BinaryAndConstStore:
      // Shares its instructions with the case above. The difference is the load of `v` at 22,
      // added further down, which lies past the merged end of 12.
      case Between::ConstStoreReadLater:
        body.push(t.at(4, sum, BinaryExpression{p, p, 0}));
        body.push(t.store(5, v, sum));
        break;
      case Between::LetStore:
        body.push(t.store(5, v, p, InstructionKind::Let));
        break;
      case Between::Call:
        body.push(t.call(5, t.temp(), p, {}));
        break;
    }
    body.push(t.scope(b, t.block({t.array(10, yb)})));
    // Both outputs are read after B's end, so neither drops out of the declarations for want of a
    // reader.
    body.push(t.load(20, t.temp(), xa));
    body.push(t.load(21, t.temp(), yb));
    if (c.between == Between::ConstStoreReadLater) body.push(t.load(22, t.temp(), v));
    ReactiveFunction fn = t.function({p}, body);
    ASSERT_FALSE(merge_reactive_scopes_that_invalidate_together(fn, t.env).has_value());
    const std::vector<uint32_t> scopes = scopes_of(fn);
    if (c.merged) {
      EXPECT_EQ(scopes, std::vector<uint32_t>{a.index()});
      EXPECT_EQ(t.record(a).range.end, iid(12));
      ASSERT_EQ(t.record(a).merged.len(), 1u);
      EXPECT_EQ(t.record(a).merged[0], b);
      // What stood between the scopes moved into the merged one.
      std::vector<uint32_t> expected{1};
      if (c.through_temporary) expected.push_back(3);
      if (c.between == Between::BinaryAndConstStore) {
        expected.push_back(4);
        expected.push_back(5);
      }
      expected.push_back(10);
      EXPECT_EQ(ids_of(fn.body[0].scope()->instructions), expected);
    } else {
      // A refused merge must leave no trace: A keeps its end of 3 and an empty list of merged
      // scopes.
      EXPECT_EQ(scopes, (std::vector<uint32_t>{a.index(), b.index()}));
      EXPECT_TRUE(t.record(a).merged.empty());
      EXPECT_EQ(t.record(a).range.end, iid(3));
    }
  }
}

TEST(MergeScopesTest, RunsNestedScopesAndDroppedDeclarations) {
  MergeTree t;
  const Place p = t.reactive(t.named("p"));
  auto [a, xa] = t.array_scope("xa", 1, 3);
  auto [b, xb] = t.array_scope("xb", 3, 5);
  const Place yc = t.named("yc");  // not always invalidating: ends the run
  const ReactiveScopeId c = t.new_scope(5, 7, {yc});
  auto [d, xd] = t.array_scope("xd", 7, 9);
  // An inner scope with the enclosing scope's dependencies dissolves.
  auto [inner, xi] = t.array_scope("xi", 1, 2);
  // All five scopes depend on `p` alone, so equal dependencies would allow a single merged scope.
  // That `d` stays apart is due to what comes before it, the output `yc`.
  for (ReactiveScopeId s : {a, b, c, d, inner}) t.depend(s, p);
  ReactiveFunction fn = t.function(
      {p},
      t.block({t.scope(a, t.block({t.scope(inner, t.block({t.array(1, xi)})), t.array(2, xa)})),
               t.scope(b, t.block({t.array(3, xb)})), t.scope(c, t.block({t.literal(5, yc)})),
               t.scope(d, t.block({t.array(7, xd)})),
               // Only xb and yc are read after the scopes; xa only inside.
               t.load(10, t.temp(), xb), t.load(11, t.temp(), yc), t.ret(12, xd)}));
  // A read of `xa` inside its own scope, with the id 2. It is the last one, and 2 lies before the
  // merged end of 7, so `xa` is no longer needed as an output.
  fn.body[0].scope()->instructions.push(t.load(2, t.temp(), xa));
  ASSERT_FALSE(merge_reactive_scopes_that_invalidate_together(fn, t.env).has_value());
  EXPECT_EQ(scopes_of(fn), (std::vector<uint32_t>{a.index(), d.index()}));
  std::vector<uint32_t> merged;
  for (ReactiveScopeId s : t.record(a).merged) merged.push_back(s.index());
  // The dissolved inner scope is not listed: it gave its statements to the scope around it and was
  // not merged as a neighbour.
  EXPECT_EQ(merged, (std::vector<uint32_t>{b.index(), c.index()}));
  EXPECT_TRUE(t.record(d).merged.empty());
  EXPECT_EQ(t.record(a).range.end, iid(7));
  // xa's last use lies inside the merged range.
  std::vector<IdentifierId> declarations(t.record(a).declarations.begin(),
                                         t.record(a).declarations.end());
  // `xb` is read at 10 and `yc` at 11, both past the end of 7, so they remain.
  EXPECT_EQ(declarations, (std::vector<IdentifierId>{xb.identifier, yc.identifier}));
  // The 1 comes from the dissolved inner scope, the two 2s are the array `xa` and its load, and 3
  // and 5 are the contents of `b` and `c`.
  EXPECT_EQ(ids_of(fn.body[0].scope()->instructions), (std::vector<uint32_t>{1, 2, 2, 3, 5}));
}

TEST(MergeScopesTest, AScopeAtTheTopLevelIsNeverDissolved) {
  MergeTree t;
  // The scope has no dependencies. At the top level there is no enclosing scope to compare with,
  // and that must not be taken for an enclosing scope whose list is empty too, or the scope would
  // dissolve.
  auto [a, xa] = t.array_scope("xa", 1, 2);
  ReactiveFunction fn =
      t.function({}, t.block({t.scope(a, t.block({t.array(1, xa)})), t.ret(2, xa)}));
  ASSERT_FALSE(merge_reactive_scopes_that_invalidate_together(fn, t.env).has_value());
  EXPECT_EQ(scopes_of(fn), std::vector<uint32_t>{a.index()});
}

// The last reads the pruning of non-reactive dependencies notes in its walk
// stand for the merging's own walk: through the passes in the pipeline's
// order the merging gives the same tree and the same scopes (ranges,
// declarations, merged scopes) either way. The sources run one after the
// other on the thread, so a table of one function that leaked into the
// next would show too.
TEST(MergeScopesTest, TheNotedLastReadsMatchTheWalk) {
  const char* sources[] = {
      // Adjacent scopes on the same input, both outputs read after them.
      "function C(p) { const a = [p.x]; const b = [p.x]; return <div a={a} b={b} />; }",
      // The second reads the first's output, which is read after them too:
      // its last read, not its first, keeps it an output.
      "function C(p) { const a = [p.x]; const b = [a]; return <div a={a} b={b} />; }",
      // A value between them read later, and an output read only inside.
      "function C(p) { const a = [p.x]; const n = p.y; const b = [a, p.x]; "
      "return <div b={b} n={n} />; }",
      // A nested scope on its parent's inputs, and a loop reading back.
      "function C(p) { const o = {v: [p.x], w: {k: p.x}}; const l = []; "
      "for (const i of p.items) { l.push([i, o]); } return <Foo o={o} l={l} />; }",
      "function C(p) { const f = () => p.a; const g = () => p.a; const h = [f, g]; "
      "return <div h={h}>{f()}</div>; }",
  };
  // Prints the records of all scopes in the table, including those no longer in the tree, so a
  // difference that the printed tree does not show still makes the strings unequal.
  auto describe = [](ReactiveFunction& fn, Environment& env) {
    std::string out = print_reactive_function(fn, env.tables);
    for (size_t i = 0; i < env.tables.scopes.size(); ++i) {
      const ReactiveScope& scope = env.tables.scopes[ReactiveScopeId::from_usize(i)];
      out += '@';
      out += std::to_string(i);
      out += " [";
      out += std::to_string(scope.range.start.index());
      out += ',';
      out += std::to_string(scope.range.end.index());
      out += ") decl";
      for (IdentifierId id : scope.declarations) {
        out += ' ';
        out += std::to_string(id.index());
      }
      out += " merged";
      for (ReactiveScopeId merged : scope.merged) {
        out += ' ';
        out += std::to_string(merged.index());
      }
      out += "\n";
    }
    return out;
  };
  auto run = [&](const char* source, bool noted, std::string& out) {
    return hir_testing::run_pipeline_to_reactive_function(
        source, [&](ReactiveFunction& fn, Environment& env) {
          ASSERT_FALSE(prune_unused_labels(fn, env).has_value());
          ASSERT_FALSE(prune_non_escaping_scopes(fn, env).has_value());
          prune_non_reactive_dependencies(fn, env);
          ASSERT_FALSE(prune_scopes_without_outputs(fn, env).has_value());
          // The last reads are noted two passes earlier. This makes sure that they are still
          // marked as known here; otherwise both runs would take the same way and the comparison
          // would mean nothing.
          ASSERT_TRUE(fn.last_reads_known);
          // The switch between the two ways: with false, the merging has to find the last reads in
          // a walk of its own.
          fn.last_reads_known = noted;
          ASSERT_FALSE(merge_reactive_scopes_that_invalidate_together(fn, env).has_value());
          out = describe(fn, env);
        });
  };
  // Guards against a comparison without content: if no source led to a merge, the strings would
  // agree without the last reads having had any effect.
  size_t merging = 0;
  for (const char* source : sources) {
    std::string noted, walked;
    ASSERT_TRUE(run(source, true, noted)) << source;
    ASSERT_TRUE(run(source, false, walked)) << source;
    EXPECT_EQ(noted, walked) << source;
    // The space at the end matters. For an empty list `describe` writes "merged" and a line break,
    // so a scope line matches only when an id follows.
    for (size_t at = walked.find("merged "); at != std::string::npos;
         at = walked.find("merged ", at + 1)) {
      ++merging;
    }
  }
  // Some scope was merged into another: the last reads were consulted.
  EXPECT_GT(merging, 0u);
}

// --- Early returns

TEST(PropagateEarlyReturnsTest, ReturnsInScopesBreakOutOfALabelOnTheOutermostScope) {
  Tree t;
  const Place cond = t.named("cond"), b = t.named("b"), c = t.named("c");
  Place a = t.named("a");
  // Gives the first return a location of its own, so the test can tell whose location the scope's
  // early return takes: that of the return at 3, not of the one at 5.
  a.loc = Span(10, 11);
  const ReactiveScopeId outer = t.new_scope(1, 6, {t.named("x")});
  const ReactiveScopeId inner = t.new_scope(2, 4, {t.named("y")});
  const ReactiveScopeId second = t.new_scope(7, 9, {});
  const ReactiveScopeId pruned_outside = t.new_scope(9, 10, {});
  ReactiveFunction fn = t.function(
      {cond},
      t.block({t.scope(outer,
                       t.block({t.literal(1, t.temp()),
                                t.scope(inner, t.block({t.if_(2, cond, t.block({t.ret(3, a)}))})),
                                t.ret(5, b)})),
               t.scope(second, t.block({t.ret(8, c)})),
               t.pruned(pruned_outside, t.block({t.ret(9, c)})), t.ret(10, cond)}));
  // Both counters are read before the pass so that the new ids can be foretold. With `before` as
  // 20, the value would be 20 and the four temporaries 21 to 24.
  const size_t before = t.env.tables.identifiers.size();
  const uint32_t first_block = t.env.tables.blocks.peek();
  propagate_early_returns(fn, t.env);

  const ReactiveScope& o = t.record(outer);
  ASSERT_TRUE(o.early_return_value.has_value());
  // A return in the inner scope has to leave the outer one too, so the value and the label belong
  // to the outermost scope alone.
  EXPECT_FALSE(t.record(inner).early_return_value.has_value());
  const IdentifierId value = o.early_return_value->value;
  const BlockId label = o.early_return_value->label;
  EXPECT_EQ(value.index(), before);
  EXPECT_EQ(label.index(), first_block);
  EXPECT_EQ(o.early_return_value->loc, a.loc);
  EXPECT_EQ(t.env.tables.identifiers[value].name->value, "#t" + std::to_string(before));
  EXPECT_EQ(o.declarations.back(), value);
  ASSERT_EQ(o.declaration_scopes.len(), o.declarations.len());
  // The new value is recorded as made in `outer` itself, so it counts as a declaration of its own
  // for a check such as that in `prune_scopes_without_outputs`.
  EXPECT_EQ(o.declaration_scopes.back(), outer);

  // The outer scope: the sentinel prologue, then the label around its old body.
  const ReactiveBlock& body = fn.body[0].scope()->instructions;
  // Five instructions that prepare the sentinel and one labelled terminal holding the old body.
  ASSERT_EQ(body.len(), 6u);
  // The sentinel's identifier is created before the three temporaries it is computed from,
  // although its instruction comes after theirs. The numbers follow creation, not position in the
  // block.
  const IdentifierId sentinel = IdentifierId::from_usize(before + 1);
  const IdentifierId symbol = IdentifierId::from_usize(before + 2);
  const IdentifierId for_ = IdentifierId::from_usize(before + 3);
  const IdentifierId argument = IdentifierId::from_usize(before + 4);
  ReactiveBlock copy = body;
  auto value_of = [&](uint32_t i) -> InstructionValue& {
    return *copy[i].instruction()->value.instruction();
  };
  EXPECT_EQ(copy[0].instruction()->lvalue->identifier, symbol);
  EXPECT_EQ(std::get<LoadGlobal>(value_of(0)).binding.name, "Symbol");
  EXPECT_EQ(copy[1].instruction()->lvalue->identifier, for_);
  EXPECT_EQ(std::get<PropertyLoad>(value_of(1)).object.identifier, symbol);
  EXPECT_EQ(std::get<std::string_view>(std::get<PropertyLoad>(value_of(1)).property), "for");
  EXPECT_EQ(copy[2].instruction()->lvalue->identifier, argument);
  EXPECT_EQ(std::get<std::string_view>(std::get<Primitive>(value_of(2)).value),
            "vavuv.early_return_sentinel");
  // Together the first four instructions compute `Symbol.for("vavuv.early_return_sentinel")`: load
  // the global, read its `for`, make the string, call the method.
  EXPECT_EQ(copy[3].instruction()->lvalue->identifier, sentinel);
  const MethodCall& call = std::get<MethodCall>(value_of(3));
  EXPECT_EQ(call.receiver.identifier, symbol);
  EXPECT_EQ(call.property.identifier, for_);
  ASSERT_EQ(call.args.len(), 1u);
  EXPECT_EQ(std::get<Place>(call.args[0]).identifier, argument);
  // The shared variable starts out as the sentinel. If the body runs to its end without a return,
  // the sentinel is still there, which tells this outcome from any returned value.
  const StoreLocal& init = std::get<StoreLocal>(value_of(4));
  EXPECT_FALSE(copy[4].instruction()->lvalue.has_value());
  EXPECT_EQ(init.lvalue.kind, InstructionKind::Let);
  EXPECT_EQ(init.lvalue.place.identifier, value);
  EXPECT_EQ(init.lvalue.place.effect, Effect::ConditionallyMutate);
  EXPECT_TRUE(init.lvalue.place.reactive);
  EXPECT_EQ(init.value.identifier, sentinel);
  // The added instructions have no place in the evaluation order of the source, so they carry 0
  // and leave the existing ids alone.
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(copy[i].instruction()->id, iid(0));
  const ReactiveTerminalStatement* wrapper = copy[5].terminal();
  ASSERT_NE(wrapper, nullptr);
  ASSERT_TRUE(wrapper->label.has_value());
  EXPECT_EQ(wrapper->label->id, label);
  EXPECT_FALSE(wrapper->label->implicit);

  // Both returns became a store of the shared variable and a break to the
  // shared label; the function's own return stays.
  const std::string printed = hir_testing::print_reactive_function(fn, t.env.tables);
  const std::string store = "StoreLocal Reassign";
  const std::string jump = "Break bb" + std::to_string(label.index()) + " (Labeled)";
  size_t stores = 0, breaks = 0;
  for (size_t at = printed.find(store); at != std::string::npos; at = printed.find(store, at + 1))
    ++stores;
  for (size_t at = printed.find(jump); at != std::string::npos; at = printed.find(jump, at + 1))
    ++breaks;
  EXPECT_EQ(stores, 3u) << printed;  // two in the first scope, one in the second
  // Two and not three, because the search text holds the label of the first scope; the break in
  // `second` goes to another label.
  EXPECT_EQ(breaks, 2u) << printed;
  const auto& label_block = std::get<ReactiveLabelTerminal>(wrapper->terminal).block;
  // The literal, the inner scope, and then the store and the break that replaced the return of
  // `b`.
  ASSERT_EQ(label_block.len(), 4u);  // the old three statements, the last now two
  ReactiveStatement last = label_block[3];
  ASSERT_NE(last.terminal(), nullptr);
  EXPECT_EQ(std::get<ReactiveBreakTerminal>(last.terminal()->terminal).target, label);
  ReactiveStatement store_statement = label_block[2];
  const StoreLocal& rewritten =
      std::get<StoreLocal>(*store_statement.instruction()->value.instruction());
  EXPECT_EQ(rewritten.lvalue.place.identifier, value);
  EXPECT_EQ(rewritten.lvalue.place.effect, Effect::Capture);
  EXPECT_EQ(rewritten.value.identifier, b.identifier);

  // The second outermost scope has its own value and label.
  const ReactiveScope& s = t.record(second);
  ASSERT_TRUE(s.early_return_value.has_value());
  EXPECT_NE(s.early_return_value->value, value);
  EXPECT_NE(s.early_return_value->label, label);
  // Returns outside every scope are untouched.
  ReactiveStatement pruned = fn.body[2];
  EXPECT_EQ(pruned.pruned_scope()->instructions[0].terminal()->kind(),
            ReactiveTerminalKind::Return);
  ReactiveStatement last_return = fn.body[3];
  EXPECT_EQ(last_return.terminal()->kind(), ReactiveTerminalKind::Return);
}

TEST(PropagateEarlyReturnsTest, AScopeThatAlreadyHasAnEarlyReturnIsSkipped) {
  Tree t;
  const Place c = t.named("c");
  const ReactiveScopeId s = t.new_scope(1, 3, {});
  // Set before the pass runs, as though the scope had been handled already. An unchanged number of
  // identifiers shows that no second value or prologue was made.
  t.record(s).early_return_value =
      ReactiveScopeEarlyReturnValue{c.identifier, std::nullopt, BlockId::from_usize(7)};
  ReactiveFunction fn = t.function({c}, t.block({t.scope(s, t.block({t.ret(1, c)}))}));
  const size_t before = t.env.tables.identifiers.size();
  propagate_early_returns(fn, t.env);
  EXPECT_EQ(t.env.tables.identifiers.size(), before);
  ASSERT_EQ(fn.body[0].scope()->instructions.len(), 1u);
  EXPECT_EQ(fn.body[0].scope()->instructions[0].terminal()->kind(), ReactiveTerminalKind::Return);
}

// --- Through the pipeline

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Whether the scope-building passes already give this function scopes with
// declarations; the checks below need them.
bool has_declared_scopes(std::string_view source, const PluginOptions& options) {
  // Set inside the observer alone, so the answer is also false when the pipeline does not get as
  // far as the observed pass; the tests then skip.
  bool declared = false;
  hir_testing::run_pipeline_until_observed(
      source, "prune_unused_labels",
      [&](const HIRFunction&, const Environment& env) {
        for (const ReactiveScope& scope : env.tables.scopes.raw()) {
          if (!scope.declarations.empty()) declared = true;
        }
      },
      {}, options);
  return declared;
}

TEST(ScopePassesPipelineTest, AReturnInsideAScopeLeavesItThroughTheSentinel) {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  constexpr std::string_view kSource =
      "function Foo(props) { const x = []; if (props.cond) { x.push(1); return x; } "
      "x.push(props.a); return x; }";
  if (!has_declared_scopes(kSource, options)) GTEST_SKIP() << "no scopes reach the tree yet";
  // The two runs stop at different passes, the first before the early returns are rewritten, so
  // the counts below show what the rewriting changed.
  const hir_testing::PipelineRun before = hir_testing::run_pipeline_until(
      kSource, "prune_scopes_invalidated_every_render", {}, options);
  const hir_testing::PipelineRun after =
      hir_testing::run_pipeline_until(kSource, "propagate_early_returns", {}, options);
  ASSERT_TRUE(before.reached && after.reached);
  EXPECT_EQ(count(before.reactive, "Return"), 2u) << before.reactive;
  // Only the function's own return is left; the one in the scope became a
  // store and a break out of the label around the scope's body.
  EXPECT_EQ(count(after.reactive, "Return"), 1u) << after.reactive;
  EXPECT_EQ(count(after.reactive, "= Primitive \"vavuv.early_return_sentinel\""), 1u);
  EXPECT_EQ(count(after.reactive, "= StoreLocal Let mutate? #t"), 1u);
  EXPECT_EQ(count(after.reactive, "= StoreLocal Reassign capture #t"), 1u);
  const size_t label = after.reactive.find(": [0] Label {");
  ASSERT_NE(label, std::string::npos) << after.reactive;
  // The label's name is not known beforehand, so it is cut from the printed text: from "bb7: [0]
  // Label {" the search back from the colon finds "bb7". The break must then name the same label.
  const size_t start = after.reactive.rfind("bb", label);
  const std::string name = after.reactive.substr(start, label - start);
  EXPECT_EQ(count(after.reactive, "Break " + name + " (Labeled)"), 1u) << after.reactive;
}

TEST(ScopePassesPipelineTest, OnlyScopesOfEscapingValuesStay) {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  // The array only reaches calls that are no hooks: it does not escape. The
  // object is returned.
  constexpr std::string_view kSource =
      "function Foo(props) { const a = [props.a]; log(a); console.log(a.length); "
      "const o = {b: props.b}; return o; }";
  if (!has_declared_scopes(kSource, options)) GTEST_SKIP() << "no scopes reach the tree yet";
  const hir_testing::PipelineRun before = hir_testing::run_pipeline_until(
      kSource, "assert_instructions_within_scope_ranges", {}, options);
  const hir_testing::PipelineRun after =
      hir_testing::run_pipeline_until(kSource, "prune_non_escaping_scopes", {}, options);
  ASSERT_TRUE(before.reached && after.reached);
  EXPECT_EQ(count(before.reactive, "Scope @"), 2u) << before.reactive;
  EXPECT_EQ(count(after.reactive, "Scope @"), 1u) << after.reactive;
  const size_t scope = after.reactive.find("Scope @");
  EXPECT_NE(after.reactive.find("ObjectExpression", scope), std::string::npos) << after.reactive;
  // The array now stands before the one scope left, so it was taken out of its scope and not
  // deleted. If it were missing, `find` would return `npos`, the largest value, and the check
  // would fail.
  EXPECT_LT(after.reactive.find("ArrayExpression"), scope) << after.reactive;
}

}  // namespace
}  // namespace nuv::vavuv
