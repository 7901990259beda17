// The late passes before code generation: lvalue clearing, variable
// renaming and hoisted-context pruning, on hand-built trees and through the
// pipeline.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/testing/fixture.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"
#include "vuz_ovozi_vivevozu/testing/reactive_tree.h"

namespace nuv::vavuv {
namespace {

struct Tree : hir_testing::ReactiveTreeBase {
  // A temporary with a promoted placeholder: "#t<declaration>" or "#T...".
  Place promoted(char letter = 't') {
    Place p = temp();
    std::string text = "#";
    text.push_back(letter);
    text += std::to_string(ident(p).declaration_id.index());
    ident(p).name = IdentifierName{IdentifierNameKind::Promoted, allocator.alloc_str(text)};
    return p;
  }
  std::string name_of(const Place& p) {
    const auto& n = ident(p).name;
    return n ? std::string(n->value) : std::string("<none>");
  }

  // A maker of `(into = p, p)` sequence values: the one inner instruction
  // that stores `p` into `into` is made now (and given to `made`), each
  // made value is new.
  auto storing_sequence(const Place& p, const Place& into, ReactiveInstruction** made = nullptr) {
    auto* inner = allocator.alloc<ReactiveInstruction>(ReactiveInstruction{
        std::nullopt, into, ReactiveValue{LoadLocal{p}}, InstructionId::from_usize(next_id++)});
    if (made != nullptr) *made = inner;
    return [this, inner, p] {
      return box_value(
          ReactiveValue{SequenceValue{std::span<ReactiveInstruction>(inner, 1),
                                      box_value(ReactiveValue{LoadLocal{p}}, allocator),
                                      InstructionId::from_usize(next_id++)}},
          allocator);
    };
  }

  ReactiveStatement instr(std::optional<Place> lvalue, InstructionValue value) {
    return make_instruction_statement(ReactiveInstruction{
        std::nullopt, lvalue, ReactiveValue{std::move(value)}, InstructionId::from_usize(next_id++)});
  }
  // `name = value` as a declaring store.
  ReactiveStatement declare(const Place& target, const Place& value) {
    return instr(std::nullopt, StoreLocal{LValue{target, InstructionKind::Const}, value});
  }
  ReactiveStatement read(const Place& lvalue, const Place& from) {
    return instr(lvalue, LoadLocal{from});
  }
  ReactiveStatement terminal(ReactiveTerminal t) {
    return make_terminal_statement(ReactiveTerminalStatement{t, std::nullopt, Span(0, 0)},
                                   allocator);
  }
  ReactiveStatement if_(const Place& test, ReactiveBlock consequent,
                        std::optional<ReactiveBlock> alternate = std::nullopt) {
    ReactiveIfTerminal t;
    t.test = test;
    t.consequent = consequent;
    t.alternate = alternate;
    t.id = InstructionId::from_usize(next_id++);
    return terminal(t);
  }
  ReactiveStatement ret(const Place& value) {
    return terminal(ReactiveReturnTerminal{value, InstructionId::from_usize(next_id++)});
  }
  ReactiveStatement scope(std::initializer_list<Place> declarations, ReactiveBlock body) {
    ReactiveScope record;
    record.id = ReactiveScopeId::from_usize(env.tables.scopes.size());
    record.declarations = ArenaVec<IdentifierId>(allocator);
    for (const Place& p : declarations) record.declarations.push(p.identifier);
    const ReactiveScopeId id = env.tables.scopes.push(std::move(record));
    for (const Place& p : declarations) ident(p).scope = id;
    return make_scope_statement(body, id, allocator);
  }
  ReactiveFunction function(std::initializer_list<Place> params, ReactiveBlock body) {
    ReactiveFunction fn;
    fn.params = ArenaVec<Param>(allocator);
    for (const Place& p : params) fn.params.push(Param{p});
    fn.body = body;
    return fn;
  }
};

bool contains(const std::vector<std::string_view>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The renaming's answer as a plain list.
std::vector<std::string_view> rename(ReactiveFunction& fn, Environment& env) {
  const Renaming renaming = rename_variables(fn, env);
  return std::vector<std::string_view>(renaming.names.begin(), renaming.names.end());
}

using Changes = std::vector<std::pair<uint32_t, std::string>>;
Changes changes_of(const Renaming& renaming) {
  Changes out;
  for (const RenamedIdentifier& entry : renaming.changed) {
    out.emplace_back(entry.index, std::string(entry.before));
  }
  return out;
}

// --- Renaming

TEST(RenameVariablesTest, PromotedTemporariesReuseNamesOfClosedLevels) {
  Tree t;
  const Place cond = t.named("cond");
  const Place a = t.promoted(), b = t.promoted(), after = t.promoted();
  const Place in_loop_1 = t.promoted(), in_loop_2 = t.promoted(), in_body = t.promoted();
  const Place jsx_tag = t.promoted('T');
  const Place v = t.temp();
  ReactiveWhileTerminal loop;
  loop.test = box_value(ReactiveValue{LoadLocal{cond}}, t.allocator);
  loop.loop = t.block({t.read(in_body, cond)});
  ReactiveFunction fn = t.function(
      {cond}, t.block({t.if_(cond, t.block({t.read(a, cond)}), t.block({t.read(b, cond)})),
                       t.read(after, cond), t.read(in_loop_1, cond), t.read(in_loop_2, cond),
                       t.terminal(loop), t.read(jsx_tag, cond), t.ret(v)}));
  const std::vector<std::string_view> answer = rename(fn, t.env);
  // Sibling branches both take t0; after the `if` the enclosing level takes
  // t0, t1, t2, and a loop body inside it goes on at t3. JSX tags count apart.
  EXPECT_EQ(t.name_of(a), "t0");
  EXPECT_EQ(t.name_of(b), "t0");
  EXPECT_EQ(t.name_of(after), "t0");
  EXPECT_EQ(t.name_of(in_loop_1), "t1");
  EXPECT_EQ(t.name_of(in_loop_2), "t2");
  EXPECT_EQ(t.name_of(in_body), "t3");
  EXPECT_EQ(t.name_of(jsx_tag), "T0");
  EXPECT_EQ(t.name_of(cond), "cond");
  EXPECT_EQ(t.name_of(v), "<none>");
  EXPECT_EQ(t.ident(a).name->kind, IdentifierNameKind::Named);
  for (std::string_view n : {"t0", "t1", "t2", "t3", "T0", "cond"}) {
    EXPECT_TRUE(contains(answer, n)) << n;
  }
  EXPECT_EQ(answer.size(), 6u);
}

// Names go to identifiers in the order the renaming meets them, a loop's
// parts in the generic walk's order: a for loop's update after its body, a
// do-while's test after its body, a while's test before it. A name a body
// held is free again after the body, so a part met later takes it.
TEST(RenameVariablesTest, LoopPartsAreNamedInWalkOrder) {
  enum class Shape : uint8_t { For, DoWhile, While };
  struct Case {
    Shape shape;
    const char* in_body;
    const char* in_part;  // the for update's or the loop test's
  };
  const Case cases[] = {
      {Shape::For, "t1", "t1"},
      {Shape::DoWhile, "t0", "t0"},
      {Shape::While, "t1", "t0"},
  };
  for (const Case& c : cases) {
    Tree t;
    const Place p = t.named("p");
    const Place before = t.promoted(), in_body = t.promoted(), in_part = t.promoted();
    auto storing = t.storing_sequence(p, in_part);
    auto load_p = [&] { return box_value(ReactiveValue{LoadLocal{p}}, t.allocator); };
    ReactiveBlock body = t.block({t.read(in_body, p)});
    ReactiveTerminal loop;
    if (c.shape == Shape::For) {
      ReactiveForTerminal f;
      f.init = load_p();
      f.test = load_p();
      f.update = storing();
      f.loop = body;
      loop = f;
    } else if (c.shape == Shape::DoWhile) {
      ReactiveDoWhileTerminal d;
      d.loop = body;
      d.test = storing();
      loop = d;
    } else {
      ReactiveWhileTerminal w;
      w.test = storing();
      w.loop = body;
      loop = w;
    }
    const bool named_before = c.shape == Shape::For;
    ReactiveFunction fn =
        t.function({p}, named_before ? t.block({t.read(before, p), t.terminal(loop)})
                                     : t.block({t.terminal(loop)}));
    (void)rename(fn, t.env);
    if (named_before) {
      EXPECT_EQ(t.name_of(before), "t0");
    }
    EXPECT_EQ(t.name_of(in_body), c.in_body) << int(c.shape);
    EXPECT_EQ(t.name_of(in_part), c.in_part) << int(c.shape);
  }
}

TEST(RenameVariablesTest, ClashesWithOuterLevelsAndGlobalsTakeASuffix) {
  Tree t;
  const Place param = t.named("a"), inner = t.named("a"), global_clash = t.named("y");
  const Place g = t.temp(), one = t.temp(), r = t.temp();
  // The same declaration seen through a second identifier keeps the first
  // name, even where the bare name would be free; an unnamed identifier of
  // that declaration stays unnamed.
  const Place inner_again = t.named("a");
  t.ident(inner_again).declaration_id = t.ident(inner).declaration_id;
  const Place unnamed_alias = t.temp();
  t.ident(unnamed_alias).declaration_id = t.ident(inner).declaration_id;
  ReactiveFunction fn = t.function(
      {param},
      t.block({t.if_(param, t.block({t.instr(one, Primitive{}), t.declare(inner, one),
                                     t.declare(global_clash, one)})),
               t.read(r, inner_again), t.read(unnamed_alias, param),
               t.instr(g, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "y"}}),
               t.ret(g)}));
  const std::vector<std::string_view> answer = rename(fn, t.env);
  EXPECT_EQ(t.name_of(param), "a");
  EXPECT_EQ(t.name_of(inner), "a$0");
  EXPECT_EQ(t.name_of(inner_again), "a$0");
  EXPECT_EQ(t.name_of(unnamed_alias), "<none>");
  EXPECT_EQ(t.name_of(global_clash), "y$0");
  for (std::string_view n : {"a", "a$0", "y$0", "y"}) EXPECT_TRUE(contains(answer, n)) << n;
  EXPECT_EQ(answer.size(), 4u);
}

TEST(RenameVariablesTest, ScopeDeclarationsAreNamedAtTheLevelAroundTheScope) {
  Tree t;
  const Place x = t.promoted(), inside = t.promoted(), after = t.promoted();
  const Place c = t.named("c");
  ReactiveFunction fn = t.function(
      {c}, t.block({t.scope({x}, t.block({t.read(inside, c), t.read(x, inside)})),
                    t.read(after, x), t.ret(after)}));
  (void)rename_variables(fn, t.env);
  // x takes t0 before the scope's statements are visited; the scope's own
  // temporary t1 is forgotten when the scope's level closes, so `after`
  // takes t1 again.
  EXPECT_EQ(t.name_of(x), "t0");
  EXPECT_EQ(t.name_of(inside), "t1");
  EXPECT_EQ(t.name_of(after), "t1");
}

// The renaming notes each identifier it gave another text, with the text
// it had, by rising index: not one it kept or left unnamed. Its lists are
// kept per thread, and the second function's hold nothing of the first's.
TEST(RenameVariablesTest, TheRenamedIdentifiersAreNotedWithTheirFormerNames) {
  Changes first_changes;
  {
    Tree t;
    const Place param = t.named("b"), inner = t.named("b"), temp = t.promoted();
    const std::string temp_before = t.name_of(temp);
    ReactiveFunction fn = t.function(
        {param}, t.block({t.if_(param, t.block({t.read(temp, param), t.declare(inner, temp)})),
                          t.ret(param)}));
    first_changes = changes_of(rename_variables(fn, t.env));
    EXPECT_EQ(first_changes, (Changes{{inner.identifier.index(), "b"},
                                      {temp.identifier.index(), temp_before}}));
  }
  Tree t;
  const Place param = t.named("a"), inner = t.named("a"), temp = t.promoted();
  const Place unnamed = t.temp();
  const std::string temp_before = t.name_of(temp);
  ReactiveFunction fn = t.function(
      {param}, t.block({t.if_(param, t.block({t.read(temp, param), t.declare(inner, temp)})),
                        t.read(unnamed, param), t.ret(unnamed)}));
  const Renaming renaming = rename_variables(fn, t.env);
  EXPECT_EQ(t.name_of(inner), "a$0");
  EXPECT_EQ(t.name_of(temp), "t0");
  ASSERT_LT(inner.identifier.index(), temp.identifier.index());
  EXPECT_EQ(changes_of(renaming),
            (Changes{{inner.identifier.index(), "a"}, {temp.identifier.index(), temp_before}}));
  EXPECT_EQ(std::vector<std::string_view>(renaming.names.begin(), renaming.names.end()),
            (std::vector<std::string_view>{"a", "t0", "a$0"}));
}

// A chain of nested functions, each holding a local `v` and a read of the
// global `v`: every function is walked once, all in the level of the outer
// statement, so the locals become v$0, v$1, ... in nesting order.
TEST(RenameVariablesTest, DeepNestedFunctionsAreEachWalkedOnce) {
  constexpr int kDepth = 40;
  hir_testing::HirFixture fx;
  std::vector<Place> locals;
  FunctionId inner{};
  for (int i = 0; i < kDepth; ++i) {
    hir_testing::FunctionBuilder b = fx.function();
    const BlockId entry = b.block();
    const Place global = b.push(entry, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "v"}});
    const Place local = fx.named("v");
    b.push(entry, StoreLocal{LValue{local, InstructionKind::Const}, global});
    if (inner) b.push(entry, FunctionExpression{std::nullopt, std::nullopt, std::nullopt, inner});
    b.terminate(entry, ReturnTerminal{global});
    inner = fx.add_function(b.finish());
    locals.push_back(local);
  }
  Tree t;
  t.env.tables = std::move(fx.tables);
  const Place fn_value = t.temp();
  ReactiveFunction fn = t.function(
      {}, t.block({t.instr(fn_value, FunctionExpression{std::nullopt, std::nullopt, std::nullopt,
                                                         inner}),
                   t.ret(fn_value)}));
  const std::vector<std::string_view> answer = rename(fn, t.env);
  // The outermost function was built last.
  for (int i = 0; i < kDepth; ++i) {
    EXPECT_EQ(t.name_of(locals[kDepth - 1 - i]), "v$" + std::to_string(i)) << i;
  }
  EXPECT_EQ(answer.size(), size_t{kDepth} + 1);
  EXPECT_TRUE(contains(answer, "v"));
  EXPECT_EQ(collect_referenced_globals(fn, t.env), std::vector<std::string_view>{"v"});
}

// The renaming keeps its tables from one function to the next on a thread:
// nothing of the first function (its globals, its chosen names) reaches the
// second, whose local named like the first one's global keeps its name and
// whose answer lists its own names only.
TEST(RenameVariablesTest, NothingOfOneFunctionReachesTheNext) {
  auto load_global = [](Tree& t, const Place& into, std::string_view name) {
    return t.instr(into, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, name}});
  };
  Tree first;
  const Place a = first.named("a"), first_temp = first.promoted(), g = first.temp();
  ReactiveFunction fn1 = first.function(
      {a}, first.block({load_global(first, g, "shared"), first.read(first_temp, a),
                        first.declare(first.named("kept"), first_temp), first.ret(g)}));
  const std::vector<std::string_view> answer1 = rename(fn1, first.env);
  EXPECT_EQ(answer1, (std::vector<std::string_view>{"a", "t0", "kept", "shared"}));

  Tree second;
  const Place local = second.named("shared"), other = second.temp();
  const Place second_temp = second.promoted();
  ReactiveFunction fn2 = second.function(
      {}, second.block({load_global(second, other, "other"), second.read(second_temp, other),
                        second.declare(local, second_temp), second.ret(local)}));
  const std::vector<std::string_view> answer2 = rename(fn2, second.env);
  EXPECT_EQ(second.name_of(local), "shared");
  EXPECT_EQ(second.name_of(second_temp), "t0");
  EXPECT_EQ(answer2, (std::vector<std::string_view>{"t0", "shared", "other"}));
}

// The global reads the promotion notes in its walk stand for the renaming's
// own walk of the tree: through the passes in the pipeline's order, the
// renaming finds the same globals in the same order, and renames the same
// way, as when it walks the tree itself.
void run_passes_to_renaming(ReactiveFunction& fn, Environment& env) {
  ASSERT_TRUE(hir_testing::run_reactive_rows_through_clearing(fn, env));
  promote_used_temporaries(fn, env);
  ASSERT_FALSE(extract_scope_declarations_from_destructuring(fn, env).has_value());
  renumber_block_labels(fn, env);
}

TEST(RenameVariablesTest, ThePromotionsNotesOfGlobalReadsMatchTheWalk) {
  struct Case {
    const char* source;
    const char* global;  // among those read
  };
  const Case cases[] = {
      // Globals in nested functions two levels deep, between the tree's own.
      {"function C(p) { const f = () => { const g = () => fmt(p.a, helper); return g; }; "
       "useEffect(f); return <div onClick={f}>{format(p.x)}{Math.max(p.y, 1)}</div>; }",
       "helper"},
      // A local named like a global read after it: the local takes a suffix.
      {"function C(p) { const f = () => { const name = p.a; return name; }; "
       "return <div f={f}>{name}{p.b}</div>; }",
       "name"},
      // An early return out of a scope reads `Symbol`, added by a pass before.
      {"function C(p) { const x = []; if (p.a) { return null; } x.push(p.b); "
       "return <Foo x={x} />; }",
       "Symbol"},
      // A destructuring split between the promotion and the renaming.
      {"function C(p) { let a; const [b, c] = p.l; [a] = p.m; "
       "return <T a={a} b={b}>{c}{window.x}</T>; }",
       "window"},
  };
  struct Outcome {
    std::vector<std::string> globals;
    std::vector<std::string> names;
    Changes changed;
  };
  auto run = [](const char* source, bool notes, Outcome& out) {
    return hir_testing::run_pipeline_to_reactive_function(
        source, [&](ReactiveFunction& fn, Environment& env) {
          run_passes_to_renaming(fn, env);
          ASSERT_TRUE(fn.value_notes_known);
          fn.value_notes_known = notes;
          for (std::string_view g : collect_referenced_globals(fn, env)) out.globals.emplace_back(g);
          const Renaming renaming = rename_variables(fn, env);
          for (std::string_view name : renaming.names) out.names.emplace_back(name);
          out.changed = changes_of(renaming);
        });
  };
  for (const Case& c : cases) {
    Outcome noted, walked;
    ASSERT_TRUE(run(c.source, true, noted)) << c.source;
    ASSERT_TRUE(run(c.source, false, walked)) << c.source;
    EXPECT_NE(std::find(walked.globals.begin(), walked.globals.end(), c.global),
              walked.globals.end())
        << c.source;
    EXPECT_EQ(noted.globals, walked.globals) << c.source;
    EXPECT_EQ(noted.names, walked.names) << c.source;
    EXPECT_EQ(noted.changed, walked.changed) << c.source;
  }
}

// The renaming uses the notes up: a pass after it may change the values,
// so a later search for the globals walks the tree as it is then.
TEST(RenameVariablesTest, TheNotesDoNotOutliveTheRenaming) {
  bool checked = false;
  ASSERT_TRUE(hir_testing::run_pipeline_to_reactive_function(
      "function C(p) { return <div>{format(p.x)}</div>; }",
      [&](ReactiveFunction& fn, Environment& env) {
        run_passes_to_renaming(fn, env);
        (void)rename_variables(fn, env);
        const IdentifierId late = env.new_identifier();
        fn.body.push(make_instruction_statement(ReactiveInstruction{
            std::nullopt, Place{late, Effect::Unknown, false, std::nullopt},
            ReactiveValue{LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "late"}}},
            InstructionId::from_usize(0)}));
        const std::vector<std::string_view> globals = collect_referenced_globals(fn, env);
        EXPECT_TRUE(contains(globals, "late"));
        EXPECT_TRUE(contains(globals, "format"));
        checked = true;
      }));
  EXPECT_TRUE(checked);
}

// --- Lvalue clearing

TEST(ClearUnusedLvaluesTest, OnlyUnreadTemporariesLoseTheirLvalues) {
  Tree t;
  const Place p = t.named("p");
  const Place read_later = t.temp(), read_earlier = t.temp(), never = t.temp(), returned = t.temp();
  const Place named_unread = t.named("n"), in_sequence = t.temp(), seq_result = t.temp();
  const Place test = t.temp();
  // `read_earlier` is read by an instruction that comes before it in walk
  // order, which does not count.
  ReactiveStatement earlier_read = t.instr(t.temp(), LoadLocal{read_earlier});
  ReactiveInstruction seq_inner{std::nullopt, in_sequence, ReactiveValue{LoadLocal{p}},
                                InstructionId::from_usize(90)};
  ReactiveInstruction* inner_storage = t.allocator.alloc<ReactiveInstruction>(seq_inner);
  SequenceValue sequence{std::span<ReactiveInstruction>(inner_storage, 1),
                         box_value(ReactiveValue{LoadLocal{read_later}}, t.allocator),
                         InstructionId::from_usize(91)};
  ReactiveFunction fn = t.function(
      {p}, t.block({earlier_read, t.read(read_later, p), t.read(read_earlier, p),
                    t.read(never, p), t.read(named_unread, p),
                    t.instr(seq_result, LoadLocal{read_later}), t.read(test, p),
                    t.if_(test, t.block({t.read(returned, p), t.ret(returned)}))}));
  fn.body[5].instruction()->value = ReactiveValue{sequence};
  clear_unused_lvalues(fn, t.env);
  auto lvalue_of = [&](size_t i) { return fn.body[i].instruction()->lvalue.has_value(); };
  EXPECT_FALSE(lvalue_of(0)) << "a load nothing reads";
  EXPECT_TRUE(lvalue_of(1)) << "read later";
  EXPECT_FALSE(lvalue_of(2)) << "read only before it";
  EXPECT_FALSE(lvalue_of(3)) << "never read";
  EXPECT_TRUE(lvalue_of(4)) << "a named lvalue stays";
  EXPECT_FALSE(lvalue_of(5)) << "the sequence's own result";
  EXPECT_TRUE(lvalue_of(6)) << "an if test";
  EXPECT_FALSE(inner_storage->lvalue.has_value()) << "an unread instruction inside a sequence";
  ReactiveIfTerminal& branch = std::get<ReactiveIfTerminal>(fn.body[7].terminal()->terminal);
  EXPECT_TRUE(branch.consequent[0].instruction()->lvalue.has_value()) << "a returned value";
}

TEST(ClearUnusedLvaluesTest, NothingUnusedLeavesTheTreeAsItWas) {
  Tree t;
  const Place p = t.named("p"), x = t.temp();
  ReactiveFunction fn = t.function({p}, t.block({t.read(x, p), t.ret(x)}));
  EXPECT_TRUE(collect_unused_lvalues(fn, t.env).empty());
  clear_unused_lvalues(fn, t.env);
  EXPECT_TRUE(fn.body[0].instruction()->lvalue.has_value());
}

// The clearing reaches every instruction the walk meets, wherever it sits,
// and goes by declaration: every lvalue of a declaration left unread loses
// it, a named one and one read before a later store of the same
// declaration included; an instruction met twice is cleared once.
TEST(ClearUnusedLvaluesTest, ClearsByDeclarationInEveryPositionOfTheTree) {
  Tree t;
  const Place p = t.named("p");
  auto load_p = [&] { return box_value(ReactiveValue{LoadLocal{p}}, t.allocator); };
  // A sequence whose one instruction stores an unread temporary.
  auto sequence_storing_unread = [&] {
    auto* inner = t.allocator.alloc<ReactiveInstruction>(ReactiveInstruction{
        std::nullopt, t.temp(), ReactiveValue{LoadLocal{p}}, InstructionId::from_usize(t.next_id++)});
    return box_value(ReactiveValue{SequenceValue{std::span<ReactiveInstruction>(inner, 1), load_p(),
                                                 InstructionId::from_usize(t.next_id++)}},
                     t.allocator);
  };
  auto inner_of = [](ReactiveValue* sequence) {
    return &std::get<SequenceValue>(sequence->data).instructions[0];
  };

  ReactiveWhileTerminal loop;
  loop.test = sequence_storing_unread();
  loop.loop = t.block({});
  ReactiveForTerminal for_loop;
  for_loop.init = sequence_storing_unread();
  for_loop.test = load_p();
  for_loop.update = sequence_storing_unread();
  for_loop.loop = t.block({});
  ReactiveTryTerminal attempt;
  attempt.block = t.block({});
  attempt.handler = t.block({t.read(t.temp(), p)});
  ReactiveValue* logical_left = sequence_storing_unread();
  // Met twice: as a statement's value and as a loop's test.
  ReactiveValue* shared = sequence_storing_unread();
  ReactiveWhileTerminal shared_loop;
  shared_loop.test = shared;
  shared_loop.loop = t.block({});
  // One declaration stored, read, stored again, and stored under a name.
  const Place first = t.temp(), second = t.temp(), named = t.named("n");
  t.ident(second).declaration_id = t.ident(first).declaration_id;
  t.ident(named).declaration_id = t.ident(first).declaration_id;
  // Read by a loop's test, after its store: kept.
  const Place tested = t.temp();
  ReactiveWhileTerminal reading_loop;
  reading_loop.test = box_value(ReactiveValue{LoadLocal{tested}}, t.allocator);
  reading_loop.loop = t.block({});

  ReactiveFunction fn = t.function(
      {p},
      t.block({t.terminal(loop), t.terminal(for_loop), t.terminal(attempt),
               t.scope({}, t.block({t.read(t.temp(), p)})),
               make_pruned_scope_statement(t.block({t.read(t.temp(), p)}),
                                           ReactiveScopeId::from_usize(0), t.allocator),
               t.instr(std::nullopt, LoadLocal{p}), t.instr(t.temp(), LoadLocal{p}),
               t.terminal(shared_loop), t.read(first, p), t.instr(std::nullopt, LoadLocal{first}),
               t.read(second, p), t.read(named, p), t.read(tested, p), t.terminal(reading_loop)}));
  fn.body[5].instruction()->value = ReactiveValue{LogicalValue{logical_left, load_p(), 0}};
  fn.body[6].instruction()->value = *shared;

  const std::pair<const ReactiveInstruction*, const char*> cleared[] = {
      {inner_of(loop.test), "a while test"},
      {inner_of(for_loop.init), "a for init"},
      {inner_of(for_loop.update), "a for update"},
      {std::get<ReactiveTryTerminal>(fn.body[2].terminal()->terminal).handler[0].instruction(),
       "a catch handler"},
      {fn.body[3].scope()->instructions[0].instruction(), "a scope"},
      {fn.body[4].pruned_scope()->instructions[0].instruction(), "a pruned scope"},
      {inner_of(logical_left), "the left of a logical value"},
      {inner_of(shared), "an instruction met twice"},
      {fn.body[6].instruction(), "a sequence's own result"},
      {fn.body[8].instruction(), "stored, read, then stored again"},
      {fn.body[10].instruction(), "the later store of the same declaration"},
      {fn.body[11].instruction(), "a named store of the same declaration"},
  };
  clear_unused_lvalues(fn, t.env);
  for (const auto& [instruction, where] : cleared) {
    EXPECT_FALSE(instruction->lvalue.has_value()) << where;
  }
  EXPECT_TRUE(fn.body[12].instruction()->lvalue.has_value()) << "read by a loop's test";
}

// A temporary stored in one part of a loop and read in another stays used
// only when the read comes after the store in the walk's order (a for
// loop's update after its body, a do-while's test after its body), which
// the clearing's own walk keeps as the generic walk has it.
TEST(ClearUnusedLvaluesTest, ALoopKeepsATemporaryReadAfterItsStoreInWalkOrder) {
  enum class Shape : uint8_t { ForUpdateReadInBody, ForTestReadInUpdate, WhileTestReadInBody,
                               DoWhileTestReadInBody, ForOfTestReadInBody };
  struct Case {
    Shape shape;
    bool kept;
    const char* what;
  };
  const Case cases[] = {
      {Shape::ForUpdateReadInBody, false, "a for update read by the body"},
      {Shape::ForTestReadInUpdate, true, "a for test read by the update"},
      {Shape::WhileTestReadInBody, true, "a while test read by the body"},
      {Shape::DoWhileTestReadInBody, false, "a do-while test read by the body"},
      {Shape::ForOfTestReadInBody, true, "a for-of test read by the body"},
  };
  for (const Case& c : cases) {
    Tree t;
    const Place p = t.named("p"), stored = t.temp();
    ReactiveInstruction* inner = nullptr;
    auto storing = t.storing_sequence(p, stored, &inner);
    auto reading = [&] { return box_value(ReactiveValue{LoadLocal{stored}}, t.allocator); };
    auto load_p = [&] { return box_value(ReactiveValue{LoadLocal{p}}, t.allocator); };
    ReactiveBlock body = t.block({t.instr(std::nullopt, LoadLocal{stored})});
    ReactiveTerminal loop;
    switch (c.shape) {
      case Shape::ForUpdateReadInBody:
      case Shape::ForTestReadInUpdate: {
        const bool update_reads = c.shape == Shape::ForTestReadInUpdate;
        ReactiveForTerminal f;
        f.init = load_p();
        f.test = update_reads ? storing() : load_p();
        f.update = update_reads ? reading() : storing();
        f.loop = update_reads ? t.block({}) : body;
        loop = f;
        break;
      }
      case Shape::WhileTestReadInBody: {
        ReactiveWhileTerminal w;
        w.test = storing();
        w.loop = body;
        loop = w;
        break;
      }
      case Shape::DoWhileTestReadInBody: {
        ReactiveDoWhileTerminal d;
        d.loop = body;
        d.test = storing();
        loop = d;
        break;
      }
      case Shape::ForOfTestReadInBody: {
        ReactiveForOfTerminal f;
        f.init = load_p();
        f.test = storing();
        f.loop = body;
        loop = f;
        break;
      }
    }
    ReactiveFunction fn = t.function({p}, t.block({t.terminal(loop)}));
    const UnusedLvalues generic = collect_unused_lvalues(fn, t.env);
    EXPECT_EQ(generic.contains(t.ident(stored).declaration_id.raw()), !c.kept) << c.what;
    clear_unused_lvalues(fn, t.env);
    EXPECT_EQ(inner->lvalue.has_value(), c.kept) << c.what;
  }
}

// --- Hoisted contexts

struct HoistCase {
  const char* what;
  // Builds the body; `x` is a context variable.
  std::function<ReactiveBlock(Tree&, const Place& x)> body;
  std::optional<std::string> error;
};

TEST(PruneHoistedContextsTest, HoistedDeclarationsAndStoresInScopes) {
  auto declare_ctx = [](Tree& t, const Place& x, InstructionKind kind) {
    return t.instr(std::nullopt, DeclareContext{LValue{x, kind}});
  };
  auto store_ctx = [](Tree& t, const Place& x, InstructionKind kind) {
    return t.instr(std::nullopt, StoreContext{LValue{x, kind}, t.temp()});
  };
  auto use = [](Tree& t, const Place& x) { return t.instr(t.temp(), LoadContext{x}); };
  const std::vector<HoistCase> cases = {
      {"a hoisted function referenced before its definition",
       [&](Tree& t, const Place& x) {
         return t.block({t.scope({x}, t.block({declare_ctx(t, x, InstructionKind::HoistedFunction),
                                               use(t, x),
                                               store_ctx(t, x, InstructionKind::Function)}))});
       },
       "[PruneHoistedContexts] Rewrite hoisted function references"},
      {"the same function referenced only after its definition",
       [&](Tree& t, const Place& x) {
         return t.block({t.scope({x}, t.block({declare_ctx(t, x, InstructionKind::HoistedFunction),
                                               store_ctx(t, x, InstructionKind::Function),
                                               use(t, x)}))});
       },
       std::nullopt},
      {"a function definition of a scope declaration never hoisted",
       [&](Tree& t, const Place& x) {
         return t.block({t.scope({x}, t.block({store_ctx(t, x, InstructionKind::Function)}))});
       },
       "[PruneHoistedContexts] Unexpected hoisted function"},
      {"a catch store of a scope declaration",
       [&](Tree& t, const Place& x) {
         return t.block({t.scope({x}, t.block({store_ctx(t, x, InstructionKind::Catch)}))});
       },
       "[PruneHoistedContexts] Unexpected kind"},
      {"a hoisted function read inside a logical value before its definition",
       [&](Tree& t, const Place& x) {
         ReactiveValue* left = box_value(ReactiveValue{LoadContext{x}}, t.allocator);
         ReactiveValue* right = box_value(ReactiveValue{Primitive{}}, t.allocator);
         ReactiveStatement logical = make_instruction_statement(ReactiveInstruction{
             std::nullopt, t.temp(), ReactiveValue{LogicalValue{left, right, 0}},
             InstructionId::from_usize(t.next_id++)});
         return t.block({t.scope({x}, t.block({declare_ctx(t, x, InstructionKind::HoistedFunction),
                                               logical,
                                               store_ctx(t, x, InstructionKind::Function)}))});
       },
       "[PruneHoistedContexts] Rewrite hoisted function references"},
      {"a hoisted function read after its scope ended",
       [&](Tree& t, const Place& x) {
         return t.block({t.scope({x}, t.block({declare_ctx(t, x, InstructionKind::HoistedFunction)})),
                         use(t, x)});
       },
       std::nullopt},
      {"a catch store outside any scope declaring the variable",
       [&](Tree& t, const Place& x) {
         return t.block({store_ctx(t, x, InstructionKind::Catch)});
       },
       std::nullopt},
  };
  for (const HoistCase& c : cases) {
    SCOPED_TRACE(c.what);
    Tree t;
    const Place x = t.named("x");
    ReactiveFunction fn = t.function({}, c.body(t, x));
    const std::optional<NuvDiagnostic> error = prune_hoisted_contexts(fn, t.env);
    ASSERT_EQ(error.has_value(), c.error.has_value());
    if (error) {
      EXPECT_EQ(error->message(), *c.error);
    }
  }
}

TEST(PruneHoistedContextsTest, RemovesHoistedDeclarationsAndTurnsScopeStoresIntoReassignments) {
  Tree t;
  const Place x = t.named("x"), y = t.named("y"), v = t.temp();
  ReactiveFunction fn = t.function(
      {}, t.block({t.instr(std::nullopt, DeclareContext{LValue{y, InstructionKind::HoistedLet}}),
                   t.scope({x}, t.block({t.instr(std::nullopt,
                                                 DeclareContext{LValue{x, InstructionKind::HoistedConst}}),
                                         t.instr(std::nullopt,
                                                 StoreContext{LValue{x, InstructionKind::Const}, v})})),
                   t.instr(std::nullopt, StoreContext{LValue{y, InstructionKind::Let}, v})}));
  ASSERT_FALSE(prune_hoisted_contexts(fn, t.env).has_value());
  // The hoisted declarations are gone, inside a scope or not.
  ASSERT_EQ(fn.body.len(), 2u);
  ReactiveBlock& inside = fn.body[0].scope()->instructions;
  ASSERT_EQ(inside.len(), 1u);
  EXPECT_EQ(std::get<StoreContext>(*inside[0].instruction()->value.instruction()).lvalue.kind,
            InstructionKind::Reassign);
  // A store outside any scope that declares it keeps its kind.
  EXPECT_EQ(std::get<StoreContext>(*fn.body[1].instruction()->value.instruction()).lvalue.kind,
            InstructionKind::Let);
}

// A scope that lists a declaration more than once opens it once and closes
// it once, whether the list is short (searched) or long (a table finds the
// repeats): a store inside still counts as inside after a nested scope of
// the same variable closes, and nothing stays open after the scope.
TEST(PruneHoistedContextsTest, ScopeCountsARepeatedDeclarationOnce) {
  for (const uint32_t fillers : {0u, 20u}) {
    SCOPED_TRACE(fillers);
    Tree t;
    const Place x = t.named("x"), v = t.temp();
    auto scope_of = [&](const std::vector<Place>& declarations, ReactiveBlock body) {
      ReactiveScope record;
      record.id = ReactiveScopeId::from_usize(t.env.tables.scopes.size());
      record.declarations = ArenaVec<IdentifierId>(t.allocator);
      for (const Place& p : declarations) record.declarations.push(p.identifier);
      const ReactiveScopeId id = t.env.tables.scopes.push(std::move(record));
      return make_scope_statement(body, id, t.allocator);
    };
    std::vector<Place> outer_declarations = {x};
    for (uint32_t i = 0; i < fillers; ++i) outer_declarations.push_back(t.named("f"));
    outer_declarations.push_back(x);
    auto store = [&](InstructionKind kind) {
      return t.instr(std::nullopt, StoreContext{LValue{x, kind}, v});
    };
    ReactiveFunction fn = t.function(
        {}, t.block({scope_of(outer_declarations,
                              t.block({scope_of({x, x}, t.block({})), store(InstructionKind::Let)})),
                     store(InstructionKind::Let),
                     t.instr(std::nullopt, DeclareContext{LValue{x, InstructionKind::HoistedFunction}}),
                     t.instr(t.temp(), LoadContext{x})}));
    ASSERT_FALSE(prune_hoisted_contexts(fn, t.env).has_value())
        << "a hoisted function after every scope closed reads nothing uninitialized";
    auto kind_of = [](ReactiveStatement& s) {
      return std::get<StoreContext>(*s.instruction()->value.instruction()).lvalue.kind;
    };
    EXPECT_EQ(kind_of(fn.body[0].scope()->instructions[1]), InstructionKind::Reassign);
    EXPECT_EQ(kind_of(fn.body[1]), InstructionKind::Let);
  }
}

// --- Promotion

std::string placeholder(Tree& t, const Place& p, char letter = 't') {
  std::string text = "#";
  text.push_back(letter);
  return text + std::to_string(t.ident(p).declaration_id.index());
}

TEST(PromoteUsedTemporariesTest, ParametersScopeBoundariesAndJsxTags) {
  Tree t;
  const Place unnamed_param = t.temp(), named_param = t.named("p");
  const Place tag = t.temp(), dep = t.temp(), plain_out = t.temp(), inner = t.temp();
  const Place jsx = t.temp();
  // A second identifier of the tag's declaration, standing as an operand
  // after the scope: promoted with the same text.
  const Place tag_again = t.temp();
  t.ident(tag_again).declaration_id = t.ident(tag).declaration_id;
  ReactiveStatement s = t.scope({tag, plain_out},
                                t.block({t.read(tag, named_param), t.read(plain_out, dep),
                                         t.read(inner, plain_out),
                                         t.instr(jsx, JsxExpression{JsxTag{tag}})}));
  t.env.tables.scopes[s.scope()->scope].dependencies = ArenaVec<ReactiveScopeDependency>(t.allocator);
  t.env.tables.scopes[s.scope()->scope].dependencies.push(ReactiveScopeDependency{dep.identifier});
  ReactiveFunction fn = t.function({unnamed_param, named_param},
                                   t.block({t.read(dep, unnamed_param), s, t.ret(tag_again)}));
  promote_used_temporaries(fn, t.env);
  EXPECT_EQ(t.name_of(unnamed_param), placeholder(t, unnamed_param));
  EXPECT_EQ(t.name_of(named_param), "p");
  EXPECT_EQ(t.name_of(tag), placeholder(t, tag, 'T'));
  EXPECT_EQ(t.name_of(tag_again), placeholder(t, tag, 'T'));
  EXPECT_EQ(t.name_of(plain_out), placeholder(t, plain_out));
  EXPECT_EQ(t.name_of(dep), placeholder(t, dep));
  EXPECT_EQ(t.name_of(inner), "<none>") << "used only inside the scope";
  EXPECT_EQ(t.name_of(jsx), "<none>");
  EXPECT_EQ(t.ident(tag).name->kind, IdentifierNameKind::Promoted);
}

TEST(PromoteUsedTemporariesTest, ATemporaryReadAfterAStatementThatMayChangeIt) {
  struct Case {
    const char* what;
    // The statement between the property load and its read.
    std::function<ReactiveStatement(Tree&, const Place& obj)> between;
    bool global_object;
    bool promoted;
  };
  const std::vector<Case> cases = {
      {"a call whose result is discarded",
       [](Tree& t, const Place& obj) {
         return t.instr(std::nullopt, CallExpression{obj, ArenaVec<CallArgument>(t.allocator)});
       },
       false, true},
      {"a call whose temporary result is kept",
       [](Tree& t, const Place& obj) {
         return t.instr(t.temp(), CallExpression{obj, ArenaVec<CallArgument>(t.allocator)});
       },
       false, false},
      {"a const store",
       [](Tree& t, const Place& obj) {
         return t.instr(std::nullopt, StoreLocal{LValue{t.named("c"), InstructionKind::Const}, obj});
       },
       false, false},
      {"a let store",
       [](Tree& t, const Place& obj) {
         return t.instr(std::nullopt, StoreLocal{LValue{t.named("l"), InstructionKind::Let}, obj});
       },
       false, true},
      {"a discarded call, but the object is a global",
       [](Tree& t, const Place& obj) {
         return t.instr(std::nullopt, CallExpression{obj, ArenaVec<CallArgument>(t.allocator)});
       },
       true, false},
      {"a plain read in between", [](Tree& t, const Place& obj) { return t.read(t.temp(), obj); },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree t;
    const Place a = t.named("a"), obj = t.temp(), loaded = t.temp();
    ReactiveStatement make_obj =
        c.global_object ? t.instr(obj, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "g"}})
                        : t.instr(obj, LoadLocal{t.named("local")});
    ReactiveFunction fn = t.function(
        {a}, t.block({make_obj, t.instr(loaded, PropertyLoad{obj, PropertyLiteral{}}),
                      c.between(t, obj), t.ret(loaded)}));
    promote_used_temporaries(fn, t.env);
    EXPECT_EQ(t.name_of(loaded), c.promoted ? placeholder(t, loaded) : "<none>");
  }
}

TEST(PromoteUsedTemporariesTest, PrunedDeclarationsReadOutsideTheirScopes) {
  // Outer scope @A holds a pruned scope declaring `d`; `d` is read in a
  // sibling scope @B (promoted), inside @A (not), or outside any scope (not).
  enum class ReadIn { Sibling, Enclosing, NoScope };
  for (ReadIn where : {ReadIn::Sibling, ReadIn::Enclosing, ReadIn::NoScope}) {
    SCOPED_TRACE(int(where));
    Tree t;
    const Place p = t.named("p"), d = t.temp(), use = t.temp();
    ReactiveStatement pruned = t.scope({d}, t.block({t.read(d, p)}));
    make_pruned(pruned, t.allocator);
    ReactiveStatement read = t.read(use, d);
    ReactiveBlock outer_body = where == ReadIn::Enclosing ? t.block({pruned, read})
                                                          : t.block({pruned});
    ReactiveBlock body = t.block({t.scope({}, outer_body)});
    if (where == ReadIn::Sibling) body.push(t.scope({}, t.block({read})));
    if (where == ReadIn::NoScope) body.push(read);
    ReactiveFunction fn = t.function({p}, body);
    promote_used_temporaries(fn, t.env);
    EXPECT_EQ(t.name_of(d), where == ReadIn::Sibling ? placeholder(t, d) : "<none>");
  }
}

// Every promotion waits for the whole tree's JSX tags: a temporary that a
// scope boundary promotes takes the capital even when its use as a tag
// comes later in the tree than the boundary.
TEST(PromoteUsedTemporariesTest, ATagMetAfterItsBoundaryStillTakesTheCapital) {
  enum class Boundary { Declaration, Dependency, PrunedReadOutside };
  for (Boundary boundary :
       {Boundary::Declaration, Boundary::Dependency, Boundary::PrunedReadOutside}) {
    SCOPED_TRACE(int(boundary));
    Tree t;
    const Place p = t.named("p"), x = t.temp();
    ReactiveBlock body = t.block({});
    switch (boundary) {
      case Boundary::Declaration:
        body.push(t.scope({x}, t.block({t.read(x, p)})));
        break;
      case Boundary::Dependency: {
        body.push(t.read(x, p));
        ReactiveStatement s = t.scope({}, t.block({t.read(t.temp(), x)}));
        ReactiveScope& record = t.env.tables.scopes[s.scope()->scope];
        record.dependencies = ArenaVec<ReactiveScopeDependency>(t.allocator);
        record.dependencies.push(ReactiveScopeDependency{x.identifier});
        body.push(s);
        break;
      }
      case Boundary::PrunedReadOutside: {
        ReactiveStatement pruned = t.scope({x}, t.block({t.read(x, p)}));
        make_pruned(pruned, t.allocator);
        body.push(t.scope({}, t.block({pruned})));
        body.push(t.scope({}, t.block({t.read(t.temp(), x)})));
        break;
      }
    }
    body.push(t.instr(t.temp(), JsxExpression{JsxTag{x}}));
    ReactiveFunction fn = t.function({p}, body);
    promote_used_temporaries(fn, t.env);
    EXPECT_EQ(t.name_of(x), placeholder(t, x, 'T'));
  }
}

// Once a declaration is promoted, its other identifiers take the name where
// the tree reads or stores them (an instruction's lvalue, a read inside a
// value block, a terminal's read, a scope's dependency), and only there: a
// store's target inside the value is not among them.
TEST(PromoteUsedTemporariesTest, OtherInstancesOfAPromotedDeclarationWhereTheTreeHoldsThem) {
  enum class Where { InstructionLvalue, ReadInSequence, TerminalRead, ScopeDependency, StoreTarget };
  for (Where where : {Where::InstructionLvalue, Where::ReadInSequence, Where::TerminalRead,
                      Where::ScopeDependency, Where::StoreTarget}) {
    SCOPED_TRACE(int(where));
    Tree t;
    const Place p = t.named("p"), x = t.temp(), other = t.temp();
    t.ident(other).declaration_id = t.ident(x).declaration_id;
    // `x` is promoted as the declaration of a scope.
    ReactiveBlock body = t.block({t.scope({x}, t.block({t.read(x, p)}))});
    switch (where) {
      case Where::InstructionLvalue:
        body.push(t.read(other, p));
        break;
      case Where::ReadInSequence: {
        auto* inner = t.allocator.alloc<ReactiveInstruction>(ReactiveInstruction{
            std::nullopt, t.temp(), ReactiveValue{LoadLocal{other}},
            InstructionId::from_usize(t.next_id++)});
        ReactiveValue* sequence = box_value(
            ReactiveValue{SequenceValue{std::span<ReactiveInstruction>(inner, 1),
                                        box_value(ReactiveValue{LoadLocal{p}}, t.allocator),
                                        InstructionId::from_usize(t.next_id++)}},
            t.allocator);
        body.push(t.instr(t.temp(), LoadLocal{p}));
        body[body.len() - 1].instruction()->value = ReactiveValue{
            LogicalValue{sequence, box_value(ReactiveValue{LoadLocal{p}}, t.allocator), 0}};
        break;
      }
      case Where::TerminalRead:
        body.push(t.ret(other));
        break;
      case Where::ScopeDependency: {
        ReactiveStatement s = t.scope({}, t.block({t.read(t.temp(), p)}));
        ReactiveScope& record = t.env.tables.scopes[s.scope()->scope];
        record.dependencies = ArenaVec<ReactiveScopeDependency>(t.allocator);
        record.dependencies.push(ReactiveScopeDependency{other.identifier});
        body.push(s);
        break;
      }
      case Where::StoreTarget:
        body.push(t.instr(std::nullopt, StoreLocal{LValue{other, InstructionKind::Reassign}, p}));
        break;
    }
    ReactiveFunction fn = t.function({p}, body);
    promote_used_temporaries(fn, t.env);
    EXPECT_EQ(t.name_of(x), placeholder(t, x));
    EXPECT_EQ(t.name_of(other), where == Where::StoreTarget ? "<none>" : placeholder(t, x));
  }
}

TEST(PromoteUsedTemporariesTest, ThroughThePipelineAFunctionWithoutScopesKeepsItsTemporaries) {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  const hir_testing::PipelineRun before = hir_testing::run_pipeline_until(
      "function Foo(a) { const x = a.b; return x + a.c; }", "clear_unused_lvalues", {}, options);
  const hir_testing::PipelineRun after = hir_testing::run_pipeline_until(
      "function Foo(a) { const x = a.b; return x + a.c; }", "promote_used_temporaries", {},
      options);
  ASSERT_TRUE(before.reached && after.reached);
  // Only primitives: no value gets a scope.
  EXPECT_EQ(after.reactive.find("Scope"), std::string::npos) << after.reactive;
  EXPECT_EQ(before.reactive, after.reactive);
}

// --- Destructuring

ReactiveStatement destructure(Tree& t, std::initializer_list<Place> targets, const Place& value,
                              InstructionKind kind = InstructionKind::Const) {
  ArrayPattern pattern{ArenaVec<ArrayPatternItem>(t.allocator)};
  for (const Place& p : targets) pattern.items.push(ArrayPatternItem{p});
  return t.instr(std::nullopt, Destructure{LValuePattern{Pattern{pattern}, kind}, value});
}

TEST(ExtractScopeDeclarationsTest, AMixedDestructuringAssignsTheDeclaredTargetsThroughTemporaries) {
  Tree t;
  const Place p = t.named("p"), declared = t.named("a"), fresh = t.named("b");
  const Place let_target = t.named("l"), reassigned_only = t.named("r"), pruned_decl = t.named("q");
  ReactiveStatement pruned = t.scope({pruned_decl}, t.block({}));
  make_pruned(pruned, t.allocator);
  ReactiveFunction fn = t.function(
      {p},
      t.block({pruned,
               t.instr(std::nullopt, StoreLocal{LValue{let_target, InstructionKind::Let}, p}),
               t.instr(std::nullopt, StoreLocal{LValue{reassigned_only, InstructionKind::Reassign}, p}),
               t.scope({declared}, t.block({destructure(t, {declared, fresh}, p)})),
               destructure(t, {p, let_target}, p),
               destructure(t, {reassigned_only, pruned_decl}, p)}));
  const size_t identifiers = t.env.tables.identifiers.size();
  ASSERT_FALSE(extract_scope_declarations_from_destructuring(fn, t.env).has_value());

  ReactiveBlock& inside = fn.body[3].scope()->instructions;
  ASSERT_EQ(inside.len(), 2u);
  const ReactiveInstruction& split = *inside[0].instruction();
  const Destructure& d = std::get<Destructure>(*split.value.instruction());
  EXPECT_EQ(d.lvalue.kind, InstructionKind::Const);
  const PlaceList targets = each_pattern_operand(d.lvalue.pattern);
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[1].identifier, fresh.identifier);
  const Place temporary = targets[0];
  ASSERT_EQ(t.env.tables.identifiers.size(), identifiers + 1);
  EXPECT_EQ(temporary.identifier.index(), identifiers);
  EXPECT_EQ(t.name_of(temporary), "#t" + std::to_string(t.ident(temporary).declaration_id.index()));
  EXPECT_EQ(t.ident(temporary).name->kind, IdentifierNameKind::Promoted);
  const ReactiveInstruction& store = *inside[1].instruction();
  EXPECT_EQ(store.id, split.id);
  EXPECT_FALSE(store.lvalue.has_value());
  const StoreLocal& s = std::get<StoreLocal>(*store.value.instruction());
  EXPECT_EQ(s.lvalue.kind, InstructionKind::Reassign);
  EXPECT_EQ(s.lvalue.place.identifier, declared.identifier);
  EXPECT_EQ(s.value.identifier, temporary.identifier);

  // A parameter and a `let` target: all declared, a reassignment as a whole.
  ASSERT_EQ(fn.body.len(), 6u);
  EXPECT_EQ(std::get<Destructure>(*fn.body[4].instruction()->value.instruction()).lvalue.kind,
            InstructionKind::Reassign);
  // A target only reassigned before and a pruned scope's declaration both
  // count as new: the destructuring stays as it was.
  const Destructure& untouched = std::get<Destructure>(*fn.body[5].instruction()->value.instruction());
  EXPECT_EQ(untouched.lvalue.kind, InstructionKind::Const);
  EXPECT_EQ(each_pattern_operand(untouched.lvalue.pattern)[0].identifier, reassigned_only.identifier);
}

TEST(ExtractScopeDeclarationsTest, NewTargetsJoinTheDeclaredSet) {
  Tree t;
  const Place p = t.named("p"), x = t.named("x");
  ReactiveFunction fn = t.function(
      {p}, t.block({destructure(t, {x}, p), destructure(t, {x}, p)}));
  ASSERT_FALSE(extract_scope_declarations_from_destructuring(fn, t.env).has_value());
  ASSERT_EQ(fn.body.len(), 2u);
  EXPECT_EQ(std::get<Destructure>(*fn.body[0].instruction()->value.instruction()).lvalue.kind,
            InstructionKind::Const);
  EXPECT_EQ(std::get<Destructure>(*fn.body[1].instruction()->value.instruction()).lvalue.kind,
            InstructionKind::Reassign);
}

}  // namespace
}  // namespace nuv::vavuv
