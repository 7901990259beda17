/*
 * Checks the pass on whole sources and on hand-built functions by searching the printed result for
 * text that must or must not be there. The source cases run the pipeline up to the pass; the
 * others build blocks with a FunctionBuilder, finish the function, hand the tables to the
 * environment with adopt() and then call the code under test. The last test asks for the
 * instruction mask instead and reads its bytes. The usage tables outlive a call on their thread,
 * so one test repeats the call until their numbers come round.
 */
#include "vuz_ovozi_vivevozu/optimization/dead_code_elimination.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vuz_ovozi_vivevozu/testing/fixture.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"
#include "vuz_ovozi_vivevozu/testing/printer.h"

namespace nuv::vavuv {
namespace {

using hir_testing::FunctionBuilder;
using hir_testing::HirFixture;
using hir_testing::run_pipeline_until;

TEST(DeadCodeEliminationTest, WholeFunctions) {
  struct Case {
    const char* name;
    const char* source;
    OutputMode mode;
    std::vector<std::string> kept;
    // Searched for in the whole print: "x$" demands that no SSA version of x is left anywhere, not
    // just that one instruction went.
    std::vector<std::string> gone;
  };
  // The array case reads y alone, at index 1, so x becomes a hole and the list is cut to 1 + 1 = 2
  // items, dropping z. In the store case no id reads the first x, but its name is read through
  // later versions, so the store turns into a declaration and the constant 1 loses its reader.
  const std::vector<Case> cases = {
      {"effects stay, an unread constant goes",
       "function C(p) { debugger; g(); p.x = 1; const unused = 42; return null; }",
       OutputMode::Client,
       {"= Debugger", "= CallExpression", "= PropertyStore"},
       {"Primitive 42", "unused"}},
      {"a handled try keeps what may throw",
       "function C(p) { try { p.a; 7; } catch (e) {} return null; }",
       OutputMode::Client,
       {"= PropertyLoad ", "= LoadLocal <unknown> p$", "StoreLocal Catch"},
       {"Primitive 7"}},
      {"an array pattern keeps a hole before the one read item",
       "function C(a) { const [x, y, z] = a; return y; }",
       OutputMode::Client,
       {"= Destructure Const [<hole>, <unknown> y$12] = "},
       {"x$", "z$"}},
      {"an unread state hook goes when rendering on the server",
       "function C() { useState(0); useContext(Ctx); return null; }",
       OutputMode::Ssr,
       {"LoadGlobal useContext", "= CallExpression"},
       {"LoadGlobal useState", "Primitive 0"}},
      {"and stays on the client",
       "function C() { useState(0); return null; }",
       OutputMode::Client,
       {"LoadGlobal useState", "= CallExpression"},
       {}},
      {"a store read by no version becomes a declaration",
       "function C(c) { let x = 1; if (c) { x = 2; } else { x = 3; } return x; }",
       OutputMode::Client,
       {"= DeclareLocal Let <unknown> x$", "Primitive 2", "Primitive 3"},
       {"Primitive 1"}},
      {"the last instruction of a loop's init block is its value and stays a store",
       "function C() { for (let i = 0, j = 0; i < 3; i++) {} return null; }",
       OutputMode::Client,
       {"= StoreLocal Let <unknown> j$"},
       {"DeclareLocal Let <unknown> j$"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PluginOptions options;
    options.compilation_mode = CompilationMode::All;
    options.output_mode = c.mode;
    const auto run = run_pipeline_until(c.source, "dead_code_elimination", {}, options);
    // An ASSERT leaves the whole test, so a pass that is not reached also skips the cases after
    // it. The EXPECTs below go on and report each line that fails.
    ASSERT_TRUE(run.reached);
    for (const std::string& line : c.kept) {
      EXPECT_NE(run.hir.find(line), std::string::npos) << line << "\n" << run.hir;
    }
    for (const std::string& line : c.gone) {
      EXPECT_EQ(run.hir.find(line), std::string::npos) << line << "\n" << run.hir;
    }
  }
}

// Builds with the fixture, then hands its tables to an environment.
struct Bench {
  // Declared before env and so destroyed after it: once adopted, the environment works with this
  // fixture's allocator.
  HirFixture fx;
  Environment env = Environment::new_(nullptr, {});
  // Call it after finish() and before the pass. The tables are moved out, so building with the
  // fixture must be over by then.
  void adopt() {
    env = Environment::new_(&fx.allocator, {});
    env.tables = std::move(fx.tables);
  }
  std::string print(const HIRFunction& fn) { return hir_testing::print_function(fn, env.tables); }
};

// What one call read is not read in the next, also once the call numbers
// the tables keep have gone round: t = 7 and a const x = t, read in the
// first function and unread in the 255 after it (the last with the number
// the first had), where both go.
TEST(DeadCodeEliminationTest, EachCallStartsWithNothingRead) {
  // Call numbers run from 1 to 255 and skip 0, so round 255 gets the number of round 0 again: if
  // round 0 has 1, round 254 has 255 and round 255 wraps to 1. Were the entries not cleared at the
  // wrap, the reads of round 0 would count in round 255.
  for (int call = 0; call <= 255; ++call) {
    const bool reads = call == 0;
    // A new fixture each round numbers its identifiers afresh, so x and t fall on the same table
    // entries every time.
    Bench b;
    FunctionBuilder f = b.fx.function();
    const Place x = b.fx.named("x");
    const BlockId entry = f.block();
    const Place t = f.push(entry, Primitive{7.0});
    f.push(entry, StoreLocal{LValue{x, InstructionKind::Const}, t});
    // In round 0 the return leads to x, then to its store, then to t. Later rounds return a
    // constant of their own, so the store has no reader, and t was read by that store alone.
    const Place result = reads ? f.push(entry, LoadLocal{x}) : f.push(entry, Primitive{8.0});
    f.terminate(entry, ReturnTerminal{result});
    HIRFunction fn = f.finish();
    b.adopt();
    dead_code_elimination(fn, b.env);
    const std::string printed = b.print(fn);
    ASSERT_EQ(printed.find("Primitive 7") != std::string::npos, reads) << call << "\n" << printed;
    ASSERT_EQ(printed.find("StoreLocal") != std::string::npos, reads) << call << "\n" << printed;
  }
}

// A loop whose body reads, in its first block, a value its last block
// defines: only a second sweep sees the read.
TEST(DeadCodeEliminationTest, LoopsSweepUntilNothingNewIsRead) {
  Bench b;
  FunctionBuilder f = b.fx.function();
  const Place x = b.fx.named("x"), y = b.fx.named("y");
  // Blocks are swept last to first. The first sweep meets the read of x in the header, after it
  // has passed the body. The second keeps the body's store to x and so reads y, after it has
  // passed the latch. The third keeps the latch's store to y and its constant 1, and a fourth adds
  // nothing and ends the loop.
  const BlockId entry = f.block(), header = f.block(), body = f.block(), latch = f.block(),
                exit = f.block();
  const Place zero = f.push(entry, Primitive{0.0});
  f.push(entry, StoreLocal{LValue{x, InstructionKind::Let}, zero});
  f.terminate(entry, GotoTerminal{header});
  const Place test = f.push(header, LoadLocal{x});
  f.terminate(header, IfTerminal{test, body, exit, exit});
  const Place read_y = f.push(body, LoadLocal{y});
  f.push(body, StoreLocal{LValue{x, InstructionKind::Reassign}, read_y});
  f.terminate(body, GotoTerminal{latch});
  const Place one = f.push(latch, Primitive{1.0});
  f.push(latch, StoreLocal{LValue{y, InstructionKind::Reassign}, one});
  // Read by nothing in any sweep: repeating the walk must not keep more than what is reached.
  const Place unread = f.push(latch, Primitive{5.0});
  (void)unread;
  // The jump back to the header is the edge that makes the pass sweep again; without it one sweep
  // would be the last.
  f.terminate(latch, GotoTerminal{header});
  f.terminate(exit, ReturnTerminal{f.push(exit, Primitive{PrimitiveUndefined{}})});
  HIRFunction fn = f.finish();
  b.adopt();
  dead_code_elimination(fn, b.env);
  const std::string printed = b.print(fn);
  // The line end in the search text keeps it from matching a longer number that starts with 1.
  EXPECT_NE(printed.find("Primitive 1\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("StoreLocal Reassign <unknown> y$"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Primitive 5"), std::string::npos) << printed;
}

// The result of const {a, b, ...rest} = v is read, so the instruction stays
// and only its pattern shrinks; a function's unread captures go.
TEST(DeadCodeEliminationTest, ObjectPatternsAndCaptures) {
  struct Case {
    const char* name;
    std::vector<char> read;  // of 'a', 'b', 'r' (the rest)
    std::string pattern;     // printed after the rewrite
  };
  // With b read, one property counts as kept and the list is rewritten to it alone, which drops a
  // and the unread rest. A read rest returns before anything is changed, and so does a count of 0.
  const std::vector<Case> cases = {
      {"only b read", {'b'}, "{b: <unknown> b$3}"},
      {"the rest read keeps every key",
       {'r'},
       "{a: <unknown> a$2, b: <unknown> b$3, ...<unknown> rest$4}"},
      {"nothing read leaves the pattern whole",
       {},
       "{a: <unknown> a$2, b: <unknown> b$3, ...<unknown> rest$4}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    FunctionBuilder f = b.fx.function();
    // The order of creation sets the ids in the expected text (a$2, b$3, rest$4), so a place added
    // or moved here changes the patterns above.
    const Place v = b.fx.named("v"), a = b.fx.named("a"), bb = b.fx.named("b"),
                rest = b.fx.named("rest");
    f.function().params.push(Param{v});
    const BlockId entry = f.block();
    const Place loaded = f.push(entry, LoadLocal{v});
    const Place destructured = f.push(
        entry, Destructure{LValuePattern{
                               ObjectPattern{b.fx.list<ObjectPatternProperty>(
                                   {PatternProperty{IdentifierKey{"a"}, a},
                                    PatternProperty{IdentifierKey{"b"}, bb}, SpreadPattern{rest}})},
                               InstructionKind::Const},
                           loaded});
    // A call of the value read keeps the read alive.
    for (char r : c.read) {
      const Place read = f.push(entry, LoadLocal{r == 'a' ? a : r == 'b' ? bb : rest});
      f.push(entry, CallExpression{read, b.fx.list<CallArgument>({})});
    }
    f.terminate(entry, ReturnTerminal{destructured});
    HIRFunction fn = f.finish();
    // Unread captures leave the function; read ones stay.
    fn.context.push(a);
    fn.context.push(v);
    b.adopt();
    dead_code_elimination(fn, b.env);
    const std::string printed = b.print(fn);
    EXPECT_NE(printed.find("Destructure Const " + c.pattern), std::string::npos) << printed;
    // No case reads a, so its capture goes even where the pattern still names it; v stays because
    // the first load reads it. Asserted before the element is indexed.
    ASSERT_EQ(fn.context.len(), 1u);
    EXPECT_EQ(fn.context[0].identifier, v.identifier);
  }
}

TEST(DeadCodeEliminationTest, TheMaskMarksUnreadThrowsOfHandledBlocks) {
  for (const bool handled : {false, true}) {
    SCOPED_TRACE(handled ? "handled" : "no handler");
    Bench b;
    FunctionBuilder f = b.fx.function();
    const Place o = b.fx.named("o");
    f.function().params.push(Param{o});
    const BlockId entry = f.block(), next = f.block(), handler = f.block(BlockKind::Catch);
    const Place object = f.push(entry, LoadLocal{o});
    const Place unread = f.push(entry, PropertyLoad{object, std::string_view("a")});
    const Place read = f.push(entry, PropertyLoad{object, std::string_view("b")});
    const Place constant = f.push(entry, Primitive{1.0});
    // Left empty in the first run: a block that may throw but has no handler offers no candidates.
    std::optional<BlockId> target;
    if (handled) target = handler;
    f.terminate(entry, MaybeThrowTerminal{next, target});
    f.terminate(next, ReturnTerminal{read});
    f.terminate(handler, ReturnTerminal{f.push(handler, Primitive{PrimitiveUndefined{}})});
    HIRFunction fn = f.finish();
    b.adopt();
    const auto mask = unused_instruction_mask(fn, b.env);
    if (!handled) {
      // Nothing to judge: no mask, not a mask of zeros.
      EXPECT_FALSE(mask.has_value());
      continue;
    }
    ASSERT_TRUE(mask.has_value());
    ASSERT_EQ(mask->size(), fn.instructions.size());
    // Finds the mask byte through the instruction's result, since the mask is indexed by the
    // instruction table and not by the position in a block.
    auto at = [&](const Place& lvalue) {
      for (size_t i = 0; i < fn.instructions.size(); ++i) {
        if (fn.instructions[i].lvalue.identifier == lvalue.identifier) return (*mask)[i];
      }
      // Neither 0 nor 1, so a place that no instruction defines fails every comparison below.
      return uint8_t(9);
    };
    EXPECT_EQ(at(unread), 1);
    EXPECT_EQ(at(read), 0);
    // A LoadLocal counts as able to throw, so this one is a candidate too; it is 0 because the
    // kept property load reads it.
    EXPECT_EQ(at(object), 0);
    EXPECT_EQ(at(constant), 0);  // cannot throw
    // The mask leaves the function as it was.
    EXPECT_EQ(fn.body.blocks[entry].instructions.len(), 4u);
  }
}

}  // namespace
}  // namespace nuv::vavuv
