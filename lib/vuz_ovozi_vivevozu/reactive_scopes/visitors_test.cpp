/*
 * Checks the rewriting transform, the read-only visitor and the light place walk by recording what
 * each pass is asked and comparing it with expected lists. The transform tests run small
 * hand-built blocks through a pass that answers for one chosen statement, then look at the block
 * left behind. The order tests label each place with a name and the id it was visited with, so
 * both the sequence and the ids are pinned down. The last test runs compiled sources through the
 * visitor and the light walk and requires their step records to match entry by entry.
 */
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/build_reactive_function.h"
#include "vuz_ovozi_vivevozu/testing/fixture.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"

namespace nuv::vavuv {
namespace {

// Holds what a hand-built tree needs. The environment is built on the allocator's address, so the
// allocator must stay declared before it: it is then constructed first and destroyed last. The
// names are kept by identifier index, so that a recording pass can turn a visited place back into
// text.
struct Tree {
  Allocator allocator;
  Environment env = Environment::new_(&allocator, {});
  absl::flat_hash_map<uint32_t, std::string> names;

  // Each call takes a new identifier, so two places made with the same name are still distinct to
  // the walks.
  Place place(std::string name) {
    const Place p{env.tables.new_identifier(), Effect::Read, false, std::nullopt};
    names[p.identifier.index()] = std::move(name);
    return p;
  }
  // The instruction has no lvalue and its value is a plain load, so a recording pass sees one
  // place for it: the operand, with the instruction's id.
  ReactiveInstruction load(uint32_t id, Place from) {
    return ReactiveInstruction{std::nullopt, std::nullopt, ReactiveValue{LoadLocal{from}},
                               InstructionId::from_usize(id)};
  }
  // The operand is named after the id, so instruction 2 shows up in a recording as s2@2.
  ReactiveStatement instruction(uint32_t id) {
    std::string name = "s";
    name += std::to_string(id);
    return make_instruction_statement(load(id, place(std::move(name))));
  }
  ReactiveBlock block(std::initializer_list<uint32_t> ids) {
    ReactiveBlock b(allocator);
    for (uint32_t id : ids) b.push(instruction(id));
    return b;
  }
};

// Reads each statement as an instruction, so it fits only blocks that hold no terminal or scope;
// std::get throws on another alternative.
std::vector<uint32_t> ids_of(const ReactiveBlock& block) {
  std::vector<uint32_t> ids;
  for (const ReactiveStatement& s : block) {
    ids.push_back(std::get<ReactiveInstruction>(s.data).id.index());
  }
  return ids;
}

// Answers `answer` for the statement with id `at`, Keep for the others, and
// records which statements it was asked about.
class Answering : public ReactiveFunctionTransform<Answering> {
 public:
  // The answer is built before the pass and its statements live in the tree's allocator, so the
  // tree must outlive the pass.
  Answering(Tree& tree, uint32_t at, Transformed answer)
      : ReactiveFunctionTransform(tree.env), at_(at), answer_(answer) {}

  std::vector<uint32_t> asked;

  // Replaces the default step and does not walk the instruction's value. Recording comes before
  // answering, so a removed or replaced statement is listed too.
  TransformResult transform_instruction(ReactiveInstruction& instruction) {
    asked.push_back(instruction.id.index());
    return instruction.id.index() == at_ ? answer_ : Transformed::keep();
  }

 private:
  uint32_t at_;
  Transformed answer_;
};

// Runs each answer at the first, middle and last of three statements. For ReplaceMany at 2,
// statement 1 is kept, 3 moves out to the rest, the block is cut to {1} and extended by 10 and 11,
// then 3 is asked about and pushed back, which gives {1, 10, 11, 3}.
TEST(ReactiveTransformTest, EachAnswerAtEachPositionRewritesTheBlock) {
  enum class Answer { Keep, Remove, Replace, ReplaceMany, ReplaceManyEmpty };
  struct Case {
    Answer answer;
    uint32_t at;
    std::vector<uint32_t> result;
  };
  const std::vector<Case> cases = {
      {Answer::Keep, 1, {1, 2, 3}},
      {Answer::Keep, 2, {1, 2, 3}},
      {Answer::Keep, 3, {1, 2, 3}},
      {Answer::Remove, 1, {2, 3}},
      {Answer::Remove, 2, {1, 3}},
      {Answer::Remove, 3, {1, 2}},
      {Answer::Replace, 1, {10, 2, 3}},
      {Answer::Replace, 2, {1, 10, 3}},
      {Answer::Replace, 3, {1, 2, 10}},
      {Answer::ReplaceMany, 1, {10, 11, 2, 3}},
      {Answer::ReplaceMany, 2, {1, 10, 11, 3}},
      {Answer::ReplaceMany, 3, {1, 2, 10, 11}},
      {Answer::ReplaceManyEmpty, 1, {2, 3}},
      {Answer::ReplaceManyEmpty, 2, {1, 3}},
      {Answer::ReplaceManyEmpty, 3, {1, 2}},
  };
  for (const Case& c : cases) {
    // The transform rewrites its block in place, so each case starts from a new tree.
    Tree tree;
    ReactiveBlock block = tree.block({1, 2, 3});
    // Taken before the transform runs, to tell afterwards whether the block kept its storage.
    const ReactiveStatement* storage = block.data();
    Transformed answer;
    switch (c.answer) {
      case Answer::Keep:
        answer = Transformed::keep();
        break;
      case Answer::Remove:
        answer = Transformed::remove();
        break;
      case Answer::Replace:
        // The statement is wrapped in a block of one, and the transform writes that element over
        // the old statement without rebuilding the block.
        answer = Transformed::replace(tree.instruction(10), tree.allocator);
        break;
      case Answer::ReplaceMany:
        answer = Transformed::replace_many(tree.block({10, 11}));
        break;
      case Answer::ReplaceManyEmpty:
        // An empty run takes the ReplaceMany path and extends the block by nothing, so its results
        // must equal those of Remove.
        answer = Transformed::replace_many(ReactiveBlock(tree.allocator));
        break;
    }
    Answering pass(tree, c.at, answer);
    ASSERT_FALSE(pass.transform_block(block).has_value());
    std::string what = "answer ";
    what += std::to_string(int(c.answer));
    what += " at ";
    what += std::to_string(c.at);
    EXPECT_EQ(ids_of(block), c.result) << what;
    // Statements pushed while rebuilding are not transformed again.
    EXPECT_EQ(pass.asked, (std::vector<uint32_t>{1, 2, 3})) << what;
    // The statements before the first Remove or ReplaceMany stay where they
    // were; only a block that grows may move.
    if (c.result.size() <= 3) {
      EXPECT_EQ(block.data(), storage) << what;
    }
  }
}

// The failing statement is the middle one: 1 shows that the walk had begun, and the absence of 3
// from the asked list shows that nothing after the error was reached.
TEST(ReactiveTransformTest, AnErrorStopsTheWalkAtOnce) {
  class Failing : public ReactiveFunctionTransform<Failing> {
   public:
    using ReactiveFunctionTransform::ReactiveFunctionTransform;
    std::vector<uint32_t> asked;
    TransformResult transform_instruction(ReactiveInstruction& instruction) {
      asked.push_back(instruction.id.index());
      if (instruction.id.index() == 2) {
        return CompilerDiagnostic::new_(ErrorCategory::Invariant, CowStr("stop"));
      }
      return Transformed::keep();
    }
  };
  Tree tree;
  ReactiveBlock block = tree.block({1, 2, 3});
  Failing pass(tree.env);
  const ReactiveStatus status = pass.transform_block(block);
  ASSERT_TRUE(status.has_value());
  // The message shows that the step's own diagnostic comes back to the caller.
  EXPECT_EQ(status->message(), "stop");
  EXPECT_EQ(pass.asked, (std::vector<uint32_t>{1, 2}));
}

// Records each place visited with the id it was visited with.
template <typename Base>
struct Recording : Base {
  // The tree is held by reference because the names are looked up during the walk.
  Recording(Tree& tree) : Base(tree.env), tree_(tree) {}
  std::vector<std::string> seen;
  // Defining this step is what makes the walk enumerate operands. The visitor compares the type of
  // Derived's visit_place with that of its own default, and a member found in this struct has a
  // different class in its type.
  ReactiveStatus visit_place(InstructionId id, Place& place) {
    std::string text = tree_.names[place.identifier.index()];
    text += "@";
    text += std::to_string(id.index());
    seen.push_back(std::move(text));
    return std::nullopt;
  }
  Tree& tree_;
};
// Names itself as the template argument through Recording, so the walk's calls on the derived pass
// find the recording visit_place before the default one.
struct RecordingVisitor : Recording<ReactiveFunctionVisitor<RecordingVisitor>> {
  using Recording::Recording;
};
struct RecordingTransform : Recording<ReactiveFunctionTransform<RecordingTransform>> {
  using Recording::Recording;
};

// Pins the one difference between the two default walks: the visitor takes a for loop's update
// after its body, the transform before it. Init and update carry the terminal's id 5, while the
// body's instruction carries its own id 9. Without an update both orders are the same.
TEST(ReactiveVisitorTest, ForLoopsAndSequencesAreWalkedInTheirOrder) {
  struct Case {
    bool update;
    std::vector<std::string> visitor;
    std::vector<std::string> transform;
  };
  const std::vector<Case> cases = {
      {true,
       {"init@5", "inner@7", "test@8", "body@9", "update@5"},
       {"init@5", "inner@7", "test@8", "update@5", "body@9"}},
      {false, {"init@5", "inner@7", "test@8", "body@9"}, {"init@5", "inner@7", "test@8", "body@9"}},
  };
  for (const Case& c : cases) {
    Tree tree;
    // The test is a sequence: its inner instruction is visited with its own
    // id and its result with the sequence's, not the terminal's.
    ReactiveInstruction* inner = tree.allocator.alloc_array<ReactiveInstruction>(1);
    // The sequence refers to this array through a span and does not own it, so the array comes
    // from the tree's allocator and lives as long as the tree.
    inner[0] = tree.load(7, tree.place("inner"));
    ReactiveValue test{
        SequenceValue{std::span<ReactiveInstruction>(inner, 1),
                      box_value(ReactiveValue{LoadLocal{tree.place("test")}}, tree.allocator),
                      InstructionId::from_usize(8)}};
    ReactiveBlock loop(tree.allocator);
    loop.push(make_instruction_statement(tree.load(9, tree.place("body"))));
    // A null update stands for a for loop without one; the walks test the pointer before they
    // visit it.
    ReactiveValue* update = nullptr;
    if (c.update)
      update = box_value(ReactiveValue{LoadLocal{tree.place("update")}}, tree.allocator);
    ReactiveBlock body(tree.allocator);
    body.push(make_terminal_statement(
        ReactiveTerminalStatement{
            ReactiveForTerminal{
                std::nullopt,
                box_value(ReactiveValue{LoadLocal{tree.place("init")}}, tree.allocator),
                box_value(test, tree.allocator), update, loop, InstructionId::from_usize(5)},
            std::nullopt, Span(0, 0)},
        tree.allocator));

    RecordingVisitor visitor(tree);
    ASSERT_FALSE(visitor.visit_block(body).has_value());
    EXPECT_EQ(visitor.seen, c.visitor) << "update " << c.update;
    // Walks the same body again. This pass answers Keep throughout, and the earlier visitor only
    // recorded, so both see the same tree.
    RecordingTransform transform(tree);
    ASSERT_FALSE(transform.transform_block(body).has_value());
    EXPECT_EQ(transform.seen, c.transform) << "update " << c.update;
  }
}

// The scopes add no entries of their own, so s2 and s3 appear only if the walk enters their
// blocks. The if has an empty consequent and no alternate, which leaves its test, visited with the
// terminal's id 4.
TEST(ReactiveVisitorTest, ScopeAndBranchBlocksAreVisitedAndEmptyBlocksAreValid) {
  Tree tree;
  ReactiveBlock inside = tree.block({2});
  ReactiveBlock pruned_inside = tree.block({3});
  ReactiveBlock body(tree.allocator);
  body.push(make_scope_statement(inside, ReactiveScopeId::from_usize(0), tree.allocator));
  body.push(
      make_pruned_scope_statement(pruned_inside, ReactiveScopeId::from_usize(1), tree.allocator));
  body.push(make_terminal_statement(
      ReactiveTerminalStatement{ReactiveIfTerminal{tree.place("cond"), std::nullopt, std::nullopt,
                                                   ReactiveBlock(tree.allocator), std::nullopt,
                                                   InstructionId::from_usize(4)},
                                std::nullopt, Span(0, 0)},
      tree.allocator));
  RecordingVisitor visitor(tree);
  ASSERT_FALSE(visitor.visit_block(body).has_value());
  EXPECT_EQ(visitor.seen, (std::vector<std::string>{"s2@2", "s3@3", "cond@4"}));

  // Pruning keeps the block and the scope id.
  make_pruned(body[0], tree.allocator);
  ASSERT_EQ(body[0].kind(), ReactiveStatement::Kind::PrunedScope);
  EXPECT_EQ(body[0].pruned_scope()->scope, ReactiveScopeId::from_usize(0));
  EXPECT_EQ(ids_of(body[0].pruned_scope()->instructions), (std::vector<uint32_t>{2}));
}

// Both functions number their instructions from 1, so the ids repeat. In the outer one the load is
// 1, the function expression 2 and the return 3; in the nested one the load is 1 and the return 2.
// The order of the entries therefore matters as much as the ids.
TEST(ReactiveVisitorTest, NestedLoweredFunctionsAreWalkedOnRequest) {
  hir_testing::HirFixture fx;
  const Place p = fx.named("p"), q = fx.named("q"), c = fx.named("c");

  hir_testing::FunctionBuilder inner = fx.function();
  const BlockId inner_entry = inner.block();
  inner.terminate(inner_entry, ReturnTerminal{inner.push(inner_entry, LoadLocal{q})});
  HIRFunction inner_fn = inner.finish();
  // Puts c in the nested function's context, which makes it an operand of the function expression
  // that creates it: this is the c@2 entry.
  inner_fn.context.push(c);
  const FunctionId inner_id = fx.add_function(std::move(inner_fn));

  hir_testing::FunctionBuilder outer = fx.function();
  outer.function().params.push(Param{p});
  const BlockId entry = outer.block();
  const Place read = outer.push(entry, LoadLocal{p});
  outer.push(entry, FunctionExpression{std::nullopt, std::nullopt, std::nullopt, inner_id});
  outer.terminate(entry, ReturnTerminal{read});
  HIRFunction outer_fn = outer.finish();

  Tree tree;
  // The visitor looks up nested functions in its environment's tables, so the fixture's tables
  // must move there once both functions are finished and before the walk starts.
  tree.env.tables = std::move(fx.tables);
  for (const auto& [place, name] : {std::pair{p, "p"}, {q, "q"}, {c, "c"}}) {
    tree.names[place.identifier.index()] = name;
  }
  tree.names[read.identifier.index()] = "read";
  // The nested load's result was passed straight to its return and not kept, so its identifier is
  // read back from the stored function's first instruction.
  tree.names[tree.env.tables.functions[inner_id].instructions[0].lvalue.identifier.index()] =
      "inner";
  RecordingVisitor visitor(tree);
  ASSERT_FALSE(visitor.visit_hir_function(outer_fn).has_value());
  // The parameter, the load, the function value's captured place, then the
  // nested function in full, then the outer return.
  EXPECT_EQ(visitor.seen,
            (std::vector<std::string>{"p@0", "p@1", "c@2", "q@1", "inner@2", "read@3"}));
}

// What a walk met, one entry per step: the step's letter, the id it was
// given and the identifier or value kind.
struct Met {
  char what;
  // Zero for blocks, scopes and terminals, whose steps are not handed an id.
  uint32_t id;
  // An identifier index for L and P, a scope index for S, s and p, a kind for T and V, and zero
  // otherwise.
  uint32_t detail;
  bool operator==(const Met&) const = default;
};
// Lets GoogleTest print a readable entry when two steps differ.
std::ostream& operator<<(std::ostream& out, const Met& m) {
  return out << m.what << " " << m.id << " " << m.detail;
}

// The generic visitor's steps, recorded.
struct VisitorRecord : ReactiveFunctionVisitor<VisitorRecord> {
  using ReactiveFunctionVisitor::ReactiveFunctionVisitor;
  std::vector<Met> met;
  ReactiveStatus visit_block(ReactiveBlock& block) {
    met.push_back({'{', 0, 0});
    VAVUV_REACTIVE_TRY(ReactiveFunctionVisitor::visit_block(block));
    met.push_back({'}', 0, 0});
    return std::nullopt;
  }
  // Goes through this struct's own visit_block, so the braces land between S and s.
  ReactiveStatus visit_scope(ReactiveScopeBlock& scope) {
    met.push_back({'S', 0, scope.scope.index()});
    VAVUV_REACTIVE_TRY(visit_block(scope.instructions));
    met.push_back({'s', 0, scope.scope.index()});
    return std::nullopt;
  }
  // Calls the base's visit_block directly to leave out the braces, because the light walk does not
  // call enter_block or leave_block for a pruned scope.
  ReactiveStatus visit_pruned_scope(PrunedReactiveScopeBlock& scope) {
    VAVUV_REACTIVE_TRY(ReactiveFunctionVisitor::visit_block(scope.instructions));
    met.push_back({'p', 0, scope.scope.index()});
    return std::nullopt;
  }
  // The default step's lvalues and value, with the instruction's entry and
  // the start and end of the value marked.
  ReactiveStatus visit_instruction(ReactiveInstruction& instruction) {
    met.push_back({'E', instruction.id.index(), 0});
    if (instruction.lvalue) VAVUV_REACTIVE_TRY(visit_lvalue(instruction.id, *instruction.lvalue));
    if (InstructionValue* hir = instruction.value.instruction()) {
      // The status can be dropped because this struct's visit_lvalue returns no diagnostic.
      map_instruction_value_lvalues(*hir, [&](Place& place) {
        (void)visit_lvalue(instruction.id, place);
      });
    }
    met.push_back({'I', instruction.id.index(), 0});
    VAVUV_REACTIVE_TRY(visit_value(instruction.id, instruction.value));
    met.push_back({'D', instruction.id.index(), 0});
    return std::nullopt;
  }
  ReactiveStatus visit_terminal(ReactiveTerminalStatement& statement) {
    met.push_back({'T', 0, uint32_t(statement.kind())});
    return traverse_terminal(statement);
  }
  // The base walks the operands first, so V follows its P entries. Logical, ternary, sequence and
  // optional values add no V themselves; their parts come back through this step and each HIR
  // value among them records its own.
  ReactiveStatus visit_value(InstructionId id, ReactiveValue& value) {
    VAVUV_REACTIVE_TRY(ReactiveFunctionVisitor::visit_value(id, value));
    if (const InstructionValue* hir = value.instruction()) {
      met.push_back({'V', id.index(), uint32_t(value_kind(*hir))});
    }
    return std::nullopt;
  }
  ReactiveStatus visit_lvalue(InstructionId id, Place& place) {
    met.push_back({'L', id.index(), place.identifier.index()});
    return std::nullopt;
  }
  ReactiveStatus visit_place(InstructionId id, Place& place) {
    met.push_back({'P', id.index(), place.identifier.index()});
    return std::nullopt;
  }
};

// The light walk's steps, recorded the same way.
struct PlaceWalkRecord : ReactivePlaceSteps {
  std::vector<Met> met;
  // These two hide the base's false values. Without them the walk would compile out the calls that
  // produce the L and P entries, and the records would differ.
  static constexpr bool kLvalues = true;
  static constexpr bool kPlaces = true;
  void enter_block() { met.push_back({'{', 0, 0}); }
  void leave_block() { met.push_back({'}', 0, 0}); }
  void scope(ReactiveScopeBlock& scope) { met.push_back({'S', 0, scope.scope.index()}); }
  void scope_done(ReactiveScopeBlock& scope) { met.push_back({'s', 0, scope.scope.index()}); }
  void instruction_enter(ReactiveInstruction& instruction) {
    met.push_back({'E', instruction.id.index(), 0});
  }
  void instruction_start(ReactiveInstruction& instruction) {
    met.push_back({'I', instruction.id.index(), 0});
  }
  void terminal(ReactiveTerminalStatement& statement) {
    met.push_back({'T', 0, uint32_t(statement.kind())});
  }
  void pruned_scope_done(PrunedReactiveScopeBlock& scope) {
    met.push_back({'p', 0, scope.scope.index()});
  }
  void instruction_done(ReactiveInstruction& instruction) {
    met.push_back({'D', instruction.id.index(), 0});
  }
  void value(InstructionId id, InstructionValue& hir) {
    met.push_back({'V', id.index(), uint32_t(value_kind(hir))});
  }
  void lvalue(InstructionId id, Place& place) {
    met.push_back({'L', id.index(), place.identifier.index()});
  }
  void place(InstructionId id, Place& place) {
    met.push_back({'P', id.index(), place.identifier.index()});
  }
};

// The light walk meets what the generic visitor meets, in its order and
// with its ids, on the trees of real functions with every terminal and
// value form, scopes and pruned scopes.
TEST(ReactivePlaceWalkTest, MeetsWhatTheVisitorMeetsInItsOrder) {
  // The first source covers the loop forms; the second switch, labels, try and throw; the third
  // logical, conditional and optional values, destructuring, a closure and JSX.
  const char* sources[] = {
      ("function C(p) { let s = 0; for (let i = 0; i < p.n; i++) { s += p.a[i]; } "
       "for (const v of p.items) { s += v.w; } for (const k in p.o) { s += p.o[k]; } "
       "while (s < p.m) { s *= 2; } do { s -= p.d; } while (s > p.z); return s; }"),
      ("function C(p) { let x = 0; switch (p.k) { case p.a: x = p.b; break; default: x = 1; } "
       "outer: for (const v of p.l) { if (v.q) { continue outer; } x += v.r; } "
       "try { p.f(p.a); } catch (e) { throw e.cause ?? p.b; } return x; }"),
      ("function C(p) { const a = p.a && p.b ? p.c?.d : p.e ?? p.f; const [b, ...c] = p.l; "
       "const {d, e: [g]} = p.o; const h = () => a + d; "
       "return <div a={a} h={h}>{b}{c}{g}{p.x.y(p.z)}</div>; }"),
      // Scopes inside a loop and around a hook call are pruned.
      ("function C(p) { const out = []; for (const v of p.l) { const o = {v}; out.push(o); } "
       "const a = [useFoo(p.y)]; return <div>{out}{a}</div>; }"),
  };
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  std::string kinds;  // the letters met, once each
  for (const char* source : sources) {
    // An ASSERT inside the callback returns only from the callback, so this flag stays false
    // unless the comparison ran to its end.
    bool checked = false;
    const bool reached = hir_testing::run_pipeline_to_reactive_function(
        source, [&](ReactiveFunction& fn, Environment& env) {
          VisitorRecord visitor(env);
          ASSERT_FALSE(visitor.visit_block(fn.body).has_value());
          PlaceWalkRecord light;
          // The walk keeps only a reference to the budget, so it must live until the walk is done.
          NestingBudget budget;
          ReactivePlaceWalk<PlaceWalkRecord>(env, light, budget).block(fn.body);
          // Keeps the comparison from passing on two records that are equal only because hardly
          // anything was walked.
          EXPECT_GT(visitor.met.size(), 50u) << source;
          // Equal lengths are required first, since the loop below indexes both records with one
          // counter.
          ASSERT_EQ(light.met.size(), visitor.met.size()) << source;
          for (size_t i = 0; i < light.met.size(); ++i) {
            ASSERT_EQ(light.met[i], visitor.met[i]) << source << " step " << i;
          }
          // Collecting from one record is enough, as the two are known to be equal here.
          for (const Met& m : visitor.met) {
            if (kinds.find(m.what) == std::string::npos) kinds += m.what;
          }
          checked = true;
        },
        options);
    EXPECT_TRUE(reached) << source;
    EXPECT_TRUE(checked) << source;
  }
  // Every kind of step was met: blocks, scopes, pruned scopes, terminals,
  // lvalues, places, values, entries, starts and ends of instructions.
  for (char c : std::string("{}SspTLPEIVD")) EXPECT_NE(kinds.find(c), std::string::npos) << c;
}

}  // namespace
}  // namespace nuv::vavuv
