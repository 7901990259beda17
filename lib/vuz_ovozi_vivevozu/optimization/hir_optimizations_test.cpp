// The clean-up and optimization passes, on the HIR they see at their rows
// of the pipeline, and on small built graphs where a row cannot show a case.
#include <gtest/gtest.h>

#include "nuv_allocator/nesting/run_on_stack.h"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "vuz_ovozi_vivevozu/optimization/constant_propagation.h"
#include "vuz_ovozi_vivevozu/optimization/drop_manual_memoization.h"
#include "vuz_ovozi_vivevozu/optimization/merge_consecutive_blocks.h"
#include "vuz_ovozi_vivevozu/optimization/prune_maybe_throws.h"
#include "vuz_ovozi_vivevozu/optimization/inline_iifes.h"
#include "vuz_ovozi_vivevozu/optimization/name_anonymous_functions.h"
#include "vuz_ovozi_vivevozu/optimization/outline_functions.h"
#include "vuz_ovozi_vivevozu/optimization/outline_jsx.h"
#include "vuz_ovozi_vivevozu/testing/fixture.h"
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"
#include "vuz_ovozi_vivevozu/testing/printer.h"

namespace nuv::vavuv {
namespace {

using hir_testing::FunctionBuilder;
using hir_testing::HirFixture;
using hir_testing::print_function;
using hir_testing::run_pipeline_until;

// Base options of the pipeline runs below. The helpers without_memo_validation, with_names and
// with_jsx_outlining start from a copy and change only environment flags, so a change here reaches
// their tests as well.
PluginOptions compile_all() {
  PluginOptions options;
  options.compilation_mode = CompilationMode::All;
  return options;
}

// Plain substring search without word boundaries: "Primitive 2" would also be found in "Primitive
// 20". Where that matters, the needle carries its own delimiter, such as a closing newline or the
// space before a place.
bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// The value of the instruction that defines the temporary stored into the
// local `name`, as printed: "Primitive 1024", "BinaryExpression ...". Each
// place prints after its effect ("<unknown>" before effects are inferred,
// "mutate?", "read", ... after), so lines are read as "[N] effect place = value".
std::string stored_value(const std::string& hir, const std::string& name) {
  // Splits the printout by hand. When the last line has no newline, find gives npos, min clamps it
  // to the size, and the next `at` is past the end, so the loop stops after keeping that line.
  std::vector<std::string> lines;
  for (size_t at = 0; at < hir.size();) {
    const size_t end = std::min(hir.find('\n', at), hir.size());
    lines.push_back(hir.substr(at, end - at));
    at = end + 1;
  }
  // The name of the place defined by a line, without scope range or type.
  const auto defined = [](const std::string& line) -> std::string {
    // For "  [3] <unknown> $5 = Primitive 1", the text after "] " starts with the effect, the next
    // space ends it, and the place runs up to the following colon or space, giving "$5". A line
    // without the bracket or without a second word gives an empty name, which matches no
    // temporary.
    const size_t bracket = line.find("] ");
    if (bracket == std::string::npos) return {};
    const size_t place = line.find(' ', bracket + 2);
    if (place == std::string::npos) return {};
    return line.substr(place + 1, line.find_first_of(": ", place + 1) - place - 1);
  };
  std::string temp_name;
  for (const std::string& line : lines) {
    // The space before the name and the "$" after it keep a search for `r` from stopping at a
    // local whose name merely ends in r. The break below means the first store wins, so for a
    // local that is assigned again the helper reports the value it was first given.
    const size_t store = line.find(" = StoreLocal ");
    if (store == std::string::npos || line.find(" " + name + "$", store) == std::string::npos) {
      continue;
    }
    // The stored value is the last place on a StoreLocal line, so its "$" is the last one there.
    // In "StoreLocal Const <unknown> r$7 = <unknown> $6" the target is $7 and the temporary looked
    // up next is $6.
    const size_t temp = line.rfind('$');
    temp_name = line.substr(temp, line.find_first_of(": ", temp) - temp);
    break;
  }
  // The angle-bracket results stand for a failed lookup. They are no printed value, so an equality
  // check against one fails and shows which of the two searches came up empty.
  if (temp_name.empty()) return "<no store of " + name + ">";
  for (const std::string& line : lines) {
    // rfind with position 0 tries the match at the very start alone, which makes it a "starts
    // with" test. The same idiom is used in other tests of this file.
    if (defined(line).rfind(temp_name, 0) != 0) continue;
    const std::string rest = defined(line).substr(temp_name.size());
    // A prefix match is not enough, because "$1" is also the start of "$12". What follows the
    // temporary's name must be empty or begin with "_@", the suffix a place carries once it has a
    // scope. For "$1" against "$12" the rest is "2" and the line is skipped.
    if (!rest.empty() && rest.rfind("_@", 0) != 0) continue;
    const size_t value = line.find(" = ");
    if (value == std::string::npos) continue;
    return line.substr(value + 3);
  }
  return "<no definition>";
}

// --- Constant propagation

TEST(ConstantPropagationTest, FoldsOperatorsWithNumberConversions) {
  // Operands are picked where JavaScript's rules part from a naive C++ evaluation. One to the
  // power of Infinity is NaN, while C's pow gives 1. Loose equality turns " 0x10 " into the number
  // 16 after trimming, so != is false, yet null equals undefined and not 0. Length counts UTF-16
  // units, so one character beyond the basic plane plus "x" makes 3.
  struct Case {
    const char* expression;
    const char* folded;  // the printed value stored into r
  };
  // Shift counts are taken modulo 32: 1 << 32 shifts by 0 and stays 1, and 1 << -1 shifts by 31
  // into the sign bit, giving -2147483648. -1 >>> 0 reads the same bits as unsigned, hence
  // 4294967295. A remainder takes the dividend's sign, so 5 % -3 is 2, and 6 & 3 | 8 groups as (6
  // & 3) | 8, that is 2 | 8.
  const Case cases[] = {
      {"2 ** 10", "Primitive 1024"},
      {"1 ** (1 / 0)", "Primitive nan"},
      {"-1 >>> 0", "Primitive 4294967295"},
      {"1 << 32", "Primitive 1"},
      {"1 << -1", "Primitive -2147483648"},
      {"-8 >> 1", "Primitive -4"},
      {"5 % -3", "Primitive 2"},
      {"6 & 3 | 8", "Primitive 10"},
      {"\"1\" == 1", "Primitive true"},
      {"null == undefined", "Primitive true"},
      {"true == 1", "Primitive true"},
      {"\" 0x10 \" != 16", "Primitive false"},
      {"null == 0", "Primitive false"},
      {"(0 / 0) == (0 / 0)", "Primitive false"},
      {"null === undefined", "Primitive false"},
      {"1 === 1", "Primitive true"},
      {"2 < 10", "Primitive true"},
      {"(0 / 0) <= 1", "Primitive false"},
      {"\"a\" + \"b\"", "Primitive \"ab\""},
      {"1 + 2", "Primitive 3"},
      {"!\"\"", "Primitive true"},
      {"!(0 / 0)", "Primitive true"},
      {"-(2 * 3)", "Primitive -6"},
      {"\"ab\".length", "Primitive 2"},
      {"\"\\u{1F600}x\".length", "Primitive 3"},
      {"`a${1.5}b${null}${true}`", "Primitive \"a1.5bnulltrue\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const auto run =
        run_pipeline_until(std::string("function C() { const r = ") + c.expression + "; return r; }",
                           "constant_propagation", {}, compile_all());
    // The first diagnostic is indexed behind an emptiness check, because a run can stop short of
    // the pass without having left one.
    ASSERT_TRUE(run.reached) << (run.diagnostics.empty() ? "" : run.diagnostics[0]);
    EXPECT_EQ(stored_value(run.hir, "r"), c.folded) << run.hir;
  }
}

TEST(ConstantPropagationTest, LeavesWhatDoesNotFold) {
  // A string and a number, an undefined substitution, `in`, and an operand
  // that is no constant.
  for (const char* expression :
       {"\"a\" + 1", "1 + \"a\"", "`a${undefined}`", "\"a\" in o", "p + 1", "typeof 1"}) {
    SCOPED_TRACE(expression);
    const auto run = run_pipeline_until(
        std::string("function C(p) { const r = ") + expression + "; return r; }",
        "constant_propagation", {}, compile_all());
    ASSERT_TRUE(run.reached);
    // The printed value need only not start with "Primitive". Its exact form is left open, since
    // the expressions end up as different kinds of instruction.
    EXPECT_EQ(stored_value(run.hir, "r").rfind("Primitive", 0), std::string::npos) << run.hir;
  }
}

TEST(ConstantPropagationTest, ZeroAndMinusZeroDoNotMeetInOneConstant) {
  // Folding 1 / x would pick Infinity or -Infinity for both arms.
  const auto run = run_pipeline_until(
      "function C(c) { const x = c ? 0 : -0; const r = 1 / x; const s = c ? 2 : 2; "
      "const q = s + 1; return [r, q]; }",
      "constant_propagation", {}, compile_all());
  ASSERT_TRUE(run.reached);
  // At the join x is a phi of 0 and -0. The two compare equal with ==, so an equality test on the
  // numbers would merge them, although 1 / 0 is Infinity and 1 / -0 is -Infinity. The division
  // must therefore remain an instruction.
  EXPECT_TRUE(contains(stored_value(run.hir, "r"), "BinaryExpression")) << run.hir;
  // The counterpart: both arms of s give 2, so its phi is a known constant and s + 1 folds to 3.
  // This keeps the zero rule from being met by giving up on phis altogether.
  EXPECT_EQ(stored_value(run.hir, "q"), "Primitive 3") << run.hir;
}

TEST(ConstantPropagationTest, StringFoldingStopsAtTheCap) {
  std::string source = "function C() { let s = \"ab\";";
  // Each statement doubles the string. Without a cap the forty steps would take 2 bytes to 2 to
  // the power of 41, so a pass that ignored the limit would run out of memory here rather than
  // merely print a wrong value.
  for (int i = 0; i < 40; ++i) source += " s = s + s;";
  source += " return s; }";
  const auto run = run_pipeline_until(source, "constant_propagation", {}, compile_all());
  ASSERT_TRUE(run.reached);
  // "ab" doubled nine times is 1024 bytes; the tenth sum stays a sum.
  size_t longest = 0;
  for (size_t at = run.hir.find("Primitive \""); at != std::string::npos;
       at = run.hir.find("Primitive \"", at + 1)) {
    // Eleven is the length of the needle, the word, a space and the opening quote. The literals
    // hold just a and b, so the next quote found is the closing one and the difference is the
    // content's length.
    const size_t start = at + 11;
    longest = std::max(longest, run.hir.find('"', start) - start);
  }
  // Equality checks the cap from both sides: a smaller maximum would mean that folding stopped
  // early or that the limit is exclusive, a larger one that a sum past the limit was still folded.
  EXPECT_EQ(longest, kMaxFoldedStringBytes);
  EXPECT_TRUE(contains(run.hir, "BinaryExpression")) << run.hir.substr(0, 2000);
  // The cap bounds one literal, not the whole function. This bound on the printout would catch
  // capped strings being repeated through the remaining sums.
  EXPECT_LT(run.hir.size(), size_t(200000));
}

TEST(ConstantPropagationTest, ConstantKeysBecomeStaticUnlessReservedOrNoName) {
  // The key of the store is a local, so it has to be propagated from k before the access can
  // become static. "class" is a reserved word and "a-b" is no identifier name, so both loads stay
  // computed, while the number 0 does become a static property.
  const auto run = run_pipeline_until(
      "function C(x) { const a = x[\"foo\"]; const b = x[\"class\"]; const c = x[\"a-b\"]; "
      "const d = x[0]; const k = \"bar\"; x[k] = 1; return [a, b, c, d]; }",
      "constant_propagation", {}, compile_all());
  ASSERT_TRUE(run.reached);
  EXPECT_TRUE(contains(stored_value(run.hir, "a"), "PropertyLoad <unknown> $")) << run.hir;
  EXPECT_TRUE(contains(stored_value(run.hir, "a"), ".foo")) << run.hir;
  EXPECT_TRUE(contains(stored_value(run.hir, "b"), "ComputedLoad")) << run.hir;
  EXPECT_TRUE(contains(stored_value(run.hir, "c"), "ComputedLoad")) << run.hir;
  EXPECT_TRUE(contains(stored_value(run.hir, "d"), ".0")) << run.hir;
  EXPECT_TRUE(contains(run.hir, "PropertyStore <unknown> $")) << run.hir;
  EXPECT_TRUE(contains(run.hir, ".bar = ")) << run.hir;
  EXPECT_FALSE(contains(run.hir, "ComputedStore")) << run.hir;
}

TEST(ConstantPropagationTest, AConstantTestBecomesAJumpAndTheGraphIsCleaned) {
  const auto run = run_pipeline_until(
      "function C(c) { let x = 0; if (true) { x = 1; } else { x = 2; } return x; }",
      "constant_propagation", {}, compile_all());
  ASSERT_TRUE(run.reached);
  // The alternate is gone, the join's phi lost its operand and was dropped,
  // and the three remaining blocks became one.
  EXPECT_FALSE(contains(run.hir, "If ")) << run.hir;
  // The literal 2 occurs in the source only in the else arm, so its absence shows that the arm's
  // instructions went away along with the edge into it.
  EXPECT_FALSE(contains(run.hir, "Primitive 2")) << run.hir;
  EXPECT_FALSE(contains(run.hir, "phi(")) << run.hir;
  EXPECT_FALSE(contains(run.hir, "bb1")) << run.hir;
  // "bb0" is three characters long, so the two positions agree exactly when the last block header
  // in the printout is also the header of bb0. That is a check for a single remaining block.
  EXPECT_EQ(run.hir.find("bb0 (block):"), run.hir.rfind(" (block):") - 3) << run.hir;
  EXPECT_TRUE(contains(run.hir, "Return Statement")) << run.hir;
  const size_t ret = run.hir.rfind("Return Statement <unknown> $");
  // Seventeen skips "Return Statement " and leaves the effect and the temporary, for example
  // "<unknown> $9". The next check then looks for the line that defines this very place as 1, so
  // the returned value itself is traced and not just some literal 1 in the text.
  const std::string returned = run.hir.substr(ret + 17, run.hir.find('\n', ret) - ret - 17);
  EXPECT_TRUE(contains(run.hir, "] " + returned + " = Primitive 1\n")) << run.hir;
}

TEST(ConstantPropagationTest, UpdatesAndNestedFunctionsSeeTheConstants) {
  // Adding 0 makes a1 and c1 fold only if the value the update yields is known. n++ yields the old
  // value, so a1 is 5 while b, read afterwards, is 6. ++m yields the new one, so c1 and d are both
  // 6.
  const auto run = run_pipeline_until(
      "function C() { let n = 5; const a = n++; const a1 = a + 0; const b = n; let m = 5; "
      "const c = ++m; const c1 = c + 0; const d = m; const k = 2; const f = () => k + 1; "
      "return [a1, b, c1, d, f]; }",
      "constant_propagation", {}, compile_all());
  ASSERT_TRUE(run.reached);
  EXPECT_EQ(stored_value(run.hir, "a1"), "Primitive 5") << run.hir;
  EXPECT_EQ(stored_value(run.hir, "b"), "Primitive 6") << run.hir;
  EXPECT_EQ(stored_value(run.hir, "c1"), "Primitive 6") << run.hir;
  EXPECT_EQ(stored_value(run.hir, "d"), "Primitive 6") << run.hir;
  // The arrow's body reads k as 2 and folds the sum.
  ASSERT_FALSE(run.nested.empty());
  // The source has one nested function, so the last entry is the arrow. The closing newline keeps
  // a longer number that starts with 3 from matching.
  EXPECT_TRUE(contains(run.nested.back(), "Primitive 3\n")) << run.nested.back();
}

// A memo block's listed dependency is marked when its root holds a known
// primitive, which the dependency check then leaves unreported, and only
// then: a global, a non-primitive or an unknown root stays unmarked.
TEST(ConstantPropagationTest, MemoDependenciesOnKnownPrimitivesAreMarked) {
  struct Case {
    const char* source;
    std::vector<std::pair<std::string, bool>> marked;  // root name, whether marked
  };
  // The marks follow the root, not the whole path: props.a is listed under "props" and stays
  // unmarked because props is a parameter. In the second case s is marked only if 'x' + 'y' has
  // been folded first, while o holds an object, which is no primitive.
  const Case cases[] = {
      {"function C(props) { const k = 1; const v = useMemo(() => f(props.a, k), [props.a, k]); "
       "return v; }",
       {{"props", false}, {"k", true}}},
      {"function C(props) { const s = 'x' + 'y'; const o = {}; "
       "const v = useMemo(() => f(s, o, props), [s, o, props]); return v; }",
       {{"s", true}, {"o", false}, {"props", false}}},
      {"function C(props) { let n = props.n; const v = useMemo(() => f(n), [n]); return v; }",
       {{"n", false}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, bool>> seen;
    // The marks are read from the HIR itself through an observer. Comparing with `marked` checks
    // the order too: entries come out in block order, then instruction order, then in the order
    // the dependencies were written.
    const auto run = hir_testing::run_pipeline_until_observed(
        c.source, "constant_propagation",
        [&](const HIRFunction& fn, const Environment& env) {
          for (const BasicBlock& block : fn.body.blocks.values()) {
            for (InstructionIndex at : block.instructions) {
              const auto* start = std::get_if<StartMemoize>(&fn.instruction(at).value);
              // Start markers are the instructions that carry the list, and a memo call written
              // without dependencies has none to look at.
              if (start == nullptr || !start->deps) continue;
              for (const ManualMemoDependency& dep : *start->deps) {
                // A dependency without a root place has no identifier to name, so it is left out
                // of `seen` and must not appear in the expected lists either.
                if (!dep.root_place) continue;
                const Identifier& root = env.tables.identifiers[dep.root_place->identifier];
                seen.emplace_back(root.name ? std::string(root.name->value) : std::string("?"),
                                  dep.known_constant);
              }
            }
          }
        },
        {}, compile_all());
    ASSERT_TRUE(run.reached) << c.source;
    EXPECT_EQ(seen, c.marked) << c.source;
  }
}

// The known constants are kept per call: a function lowered after another
// reuses its identifier numbers and must see none of its constants.
TEST(ConstantPropagationTest, AFunctionSeesNoConstantOfAnEarlierOne) {
  struct Case {
    const char* earlier;
    const char* source;
    const char* folded;  // a value the earlier function folds to
  };
  // Three places where a constant is remembered: a plain local (1 + 1 is 2), the phi of a branch
  // known to be taken (7), and a variable captured by an arrow (40 + 2 is 42). Each later function
  // has the same shape with a parameter where the constant stood.
  const Case cases[] = {
      {"function A() { const x = 1; const y = x + 1; return y; }",
       "function B(p) { const x = p; const y = x + 1; return y; }", "Primitive 2\n"},
      {"function A() { let x = 0; if (true) { x = 7; } return x; }",
       "function B(c) { let x = 0; if (c) { x = c; } return x; }", "Primitive 7\n"},
      {"function A() { const k = 40; const f = () => k + 2; return f; }",
       "function B(p) { const k = p; const f = () => k + 2; return f; }", "Primitive 42\n"},
  };
  for (const Case& c : cases) {
    const auto alone = run_pipeline_until(c.source, "constant_propagation", {}, compile_all());
    // The order of the runs matters: the same source goes through once before and once after the
    // function whose constants might linger. Both results are then compared as whole printouts,
    // nested functions included.
    const auto earlier = run_pipeline_until(c.earlier, "constant_propagation", {}, compile_all());
    const auto after = run_pipeline_until(c.source, "constant_propagation", {}, compile_all());
    ASSERT_TRUE(alone.reached && earlier.reached && after.reached) << c.source;
    const std::string earlier_all =
        earlier.hir + (earlier.nested.empty() ? std::string() : earlier.nested.back());
    // Confirms that the earlier function really did fold to the value looked for. Otherwise its
    // absence from the later function would prove nothing.
    EXPECT_TRUE(contains(earlier_all, c.folded)) << earlier_all;
    EXPECT_EQ(after.hir, alone.hir) << c.source;
    EXPECT_EQ(after.nested, alone.nested) << c.source;
    const std::string after_all =
        after.hir + (after.nested.empty() ? std::string() : after.nested.back());
    EXPECT_FALSE(contains(after_all, c.folded)) << after_all;
  }
}

// --- Maybe-throw pruning and block merging

TEST(PruneMaybeThrowsTest, OnlyBlocksThatCannotThrowLoseTheirHandler) {
  struct Case {
    const char* body;
    bool keeps_handler;
  };
  // Literals, and arrays or plain objects built from them, lose the handler. Reading the parameter
  // counts as able to throw, so `a;` keeps it. Spreads and computed keys can run user code,
  // through an iterator, a getter or a conversion to a string.
  const Case cases[] = {
      {"1;", false},
      {"[1, 2];", false},
      {"({a: 1});", false},
      {"a;", true},
      {"[...a];", true},
      {"({[a]: 1});", true},
      {"({...a});", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const auto run = run_pipeline_until(std::string("function C(a) { try { ") + c.body +
                                            " } catch (e) { return 7; } return 1; }",
                                        "prune_maybe_throws", {}, compile_all());
    ASSERT_TRUE(run.reached);
    // The needle is searched in the whole printout, so in the pruned cases no terminal may still
    // name a handler, neither a maybe-throw nor the try that set it up.
    EXPECT_EQ(contains(run.hir, "handler="), c.keeps_handler) << run.hir;
    // The catch block is gone with its last edge.
    EXPECT_EQ(contains(run.hir, "(catch)"), c.keeps_handler) << run.hir;
    // 7 is returned by the catch body and written nowhere else, so it tells whether the handler's
    // instructions survive, apart from the block's label.
    EXPECT_EQ(contains(run.hir, "Primitive 7"), c.keeps_handler) << run.hir;
  }
}

TEST(PruneMaybeThrowsTest, AFunctionWithNothingToPruneIsUntouched) {
  for (const char* source : {"function C(a) { if (a) { g(); } return a; }",
                             "function C(a) { try { g(a); } catch (e) { h(e); } return a; }"}) {
    SCOPED_TRACE(source);
    // The HIR as built serves as the reference. Whole printouts are compared, so ids count too: a
    // pass that renumbered a function it had not pruned would show up here. The second function
    // has a handler, but its calls may throw, so the edge has to stay.
    const auto lowered = run_pipeline_until(source, "build_hir", {}, compile_all());
    const auto pruned = run_pipeline_until(source, "prune_maybe_throws", {}, compile_all());
    ASSERT_TRUE(pruned.reached);
    EXPECT_EQ(pruned.hir, lowered.hir);
  }
}

TEST(PruneMaybeThrowsTest, PrunedBlocksAreRenumbered) {
  const auto run = run_pipeline_until(
      "function C(a) { let x = 0; try { 1; x = a; } catch (e) { x = 2; } return x; }",
      "prune_maybe_throws", {}, compile_all());
  ASSERT_TRUE(run.reached);
  // One handler edge is gone; ids stay consecutive in block order.
  EXPECT_TRUE(contains(run.hir, "MaybeThrow continuation=bb4\n")) << run.hir;
  // Checks that ids run 1, 2, 3 and so on without a gap. The needle is two spaces and a bracket,
  // so the number starts three characters in, and stoul stops reading at the closing bracket.
  uint32_t expected = 1;
  for (size_t at = run.hir.find("  ["); at != std::string::npos; at = run.hir.find("  [", at + 1)) {
    EXPECT_EQ(std::stoul(run.hir.substr(at + 3)), expected++) << run.hir;
  }
}

// The mapping is kept by the thread from one function to the next: a
// mapping an earlier function made for a block with the same id must not
// stand in for the missing one.
TEST(PruneMaybeThrowsTest, APhiOperandFromALostEdgeWithoutMappingIsAnInvariant) {
  for (const bool after_earlier : {false, true}) {
    SCOPED_TRACE(after_earlier ? "after a function mapping the same block id" : "alone");
    // The same graph is checked twice, first on its own and then behind a function that fills the
    // mapping. Both rounds must end in the same error, so the result may not depend on what the
    // thread processed before.
    if (after_earlier) {
      // Pruning `entry`'s edge maps `next` (the id of `first` below) to it.
      HirFixture fx;
      FunctionBuilder f = fx.function();
      const BlockId entry = f.block(), next = f.block(), handler = f.block(BlockKind::Catch);
      // A block that holds just a primitive cannot throw, so its handler edge is pruned. That is
      // what puts an entry for `next` into the mapping.
      const Place one = f.push(entry, Primitive{1.0});
      f.terminate(entry, MaybeThrowTerminal{next, handler});
      f.terminate(next, ReturnTerminal{one});
      f.terminate(handler, ReturnTerminal{one});
      HIRFunction fn = f.finish();
      ASSERT_FALSE(prune_maybe_throws(fn, fx.tables));
      // The collision of ids is the point of this round, so it is asserted here and again for
      // `first` below. If the builder numbered blocks differently, the test would pass without
      // testing anything.
      ASSERT_EQ(next.index(), 1u);
    }
    // A handler phi names the pruned block, which no longer leads to it; the
    // handler stays reachable from a second block that may throw.
    HirFixture fx;
    FunctionBuilder f = fx.function();
    const BlockId entry = f.block(), first = f.block(), second = f.block(), last = f.block(),
                  handler = f.block(BlockKind::Catch), done = f.block();
    ASSERT_EQ(first.index(), 1u);
    const Place one = f.push(entry, Primitive{1.0});
    f.terminate(entry, TryTerminal{first, std::nullopt, handler, done});
    f.push(first, Primitive{2.0});
    // `first` holds only a primitive, so its edge to the handler goes away. The mapping made by
    // this is for its continuation, `second`, and not for `first` itself. An entry for id 1 left
    // from the earlier function would be accepted as the answer and hide the error.
    f.terminate(first, MaybeThrowTerminal{second, handler});
    // A LoadLocal counts as able to throw, which keeps this block's handler edge and so keeps the
    // handler block in the graph. Were the handler removed as unreachable, its phi would not be
    // looked at.
    f.push(second, LoadLocal{fx.named("x")});
    f.terminate(second, MaybeThrowTerminal{last, handler});
    f.terminate(last, GotoTerminal{done, GotoVariant::Try});
    // The operand keyed by `first` names a predecessor the handler no longer has once the pass has
    // pruned the edge. The one keyed by `second` remains valid.
    f.phi(handler, fx.temp(), {{first, one}, {second, one}});
    f.terminate(handler, GotoTerminal{done});
    f.terminate(done, ReturnTerminal{one});
    HIRFunction fn = f.finish();
    const auto error = prune_maybe_throws(fn, fx.tables);
    ASSERT_TRUE(error.has_value()) << print_function(fn, fx.tables);
    EXPECT_EQ(error->message(),
              "Expected non-existing phi operand's predecessor to have been mapped to a new "
              "terminal");
    ASSERT_TRUE(error->help().has_value());
    // The help text must name both ends, the predecessor that was looked up and the block whose
    // phi asked for it. The ids are taken from the builder rather than written out.
    EXPECT_EQ(std::string(*error->help()),
              "Could not find mapping for predecessor bb" + std::to_string(first.index()) +
                  " in block bb" + std::to_string(handler.index()));
  }
}

TEST(MergeConsecutiveBlocksTest, AChainOfGotosCollapsesIntoItsHead) {
  HirFixture fx;
  FunctionBuilder f = fx.function();
  // a, b and c are linked by gotos with one predecessor each. c ends in an if whose targets are
  // all `join`, and since that is no goto, the chain ends there and `join` keeps its own block.
  const BlockId a = f.block(), b = f.block(), c = f.block(), join = f.block();
  const Place x = fx.named("x");
  const Place one = f.push(a, Primitive{1.0});
  f.terminate(a, GotoTerminal{b});
  f.push(b, Primitive{2.0});
  f.terminate(b, GotoTerminal{c});
  const Place copy = fx.temp();
  // A phi with a single operand, as c has b as its one predecessor. When c is merged away, this
  // phi has to turn into an ordinary copy, or `copy` would be read without a definition.
  f.phi(c, copy, {{b, one}});
  const Place test = f.push(c, LoadLocal{copy});
  f.terminate(c, IfTerminal{test, join, join, join});
  f.phi(join, x, {{c, one}});
  f.terminate(join, ReturnTerminal{x});
  HIRFunction fn = f.finish();
  // Read before the merge, because b is no longer in the block map afterwards.
  const InstructionId goto_id = fn.body.blocks[b].terminal.id;
  merge_consecutive_blocks(fn, fx.tables);
  ASSERT_EQ(fn.body.blocks.len(), 2u) << print_function(fn, fx.tables);
  const BasicBlock& head = fn.body.blocks[a];
  // A ends with C's terminal and holds the phi's copy, numbered as the jump
  // it replaces, between B's and C's instructions.
  EXPECT_TRUE(std::holds_alternative<IfTerminal>(head.terminal.data));
  // The four are 1 from a, 2 from b, the copy that replaces c's phi, and c's own load, in this
  // order. So index 2 is the copy, and it precedes the load that reads it.
  ASSERT_EQ(head.instructions.len(), 4u);
  const Instruction& phi_copy = fn.instruction(head.instructions[2]);
  EXPECT_EQ(phi_copy.lvalue.identifier, copy.identifier);
  EXPECT_EQ(phi_copy.id, goto_id);
  ASSERT_TRUE(std::holds_alternative<LoadLocal>(phi_copy.value));
  EXPECT_EQ(std::get<LoadLocal>(phi_copy.value).place.identifier, one.identifier);
  // An instruction made by the pass has to bring its own effects. Alias says that the copy and its
  // source may be the same value.
  ASSERT_TRUE(phi_copy.effects.has_value());
  EXPECT_EQ((*phi_copy.effects)[0].kind, AliasingEffectKind::Alias);
  // The join's phi and preds name the survivor.
  const BasicBlock& last = fn.body.blocks[join];
  EXPECT_TRUE(last.phis[0].operands.contains_key(a));
  EXPECT_TRUE(last.preds.contains(a));
  // Both arms of the if lead from the same block, and the predecessors form a set, so two edges
  // count once.
  EXPECT_EQ(last.preds.len(), 1u);
}

TEST(MergeConsecutiveBlocksTest, FallthroughsAndNonGotoPredecessorsStayApart) {
  // The label's fallthrough, the if's arms and the loop's blocks keep their
  // own blocks; only the arms' single jumps could merge, and they end in
  // gotos to a fallthrough.
  const char* source =
      "function C(a) { l: { g(); } h(); if (a) { g(); } for (;;) { if (a) break; } return a; }";
  // The reference is the HIR at the inline_iifes row. Equal printouts mean that nothing up to and
  // including the merge changed this function, ids and block labels included.
  const auto lowered = run_pipeline_until(source, "inline_iifes", {}, compile_all());
  const auto merged = run_pipeline_until(source, "merge_consecutive_blocks", {}, compile_all());
  ASSERT_TRUE(merged.reached);
  EXPECT_EQ(merged.hir, lowered.hir);
}

TEST(MergeConsecutiveBlocksTest, NestedFunctionsAreMergedToo) {
  HirFixture fx;
  FunctionBuilder inner = fx.function();
  const BlockId i0 = inner.block(), i1 = inner.block();
  inner.terminate(i0, GotoTerminal{i1});
  // The argument is evaluated first: push adds the literal to i1 and hands back its place, and
  // then the block is closed with a return of it.
  inner.terminate(i1, ReturnTerminal{inner.push(i1, Primitive{1.0})});
  const FunctionId id = fx.add_function(inner.finish());
  FunctionBuilder outer = fx.function();
  const BlockId o0 = outer.block();
  const Place fn_value = outer.push(o0, FunctionExpression{{}, {}, {}, id});
  outer.terminate(o0, ReturnTerminal{fn_value});
  HIRFunction fn = outer.finish();
  // The pass is called on the outer function only. The inner one lives in the function table and
  // is reached through the FunctionExpression that names its id, so the result is read from that
  // table.
  merge_consecutive_blocks(fn, fx.tables);
  EXPECT_EQ(fx.tables.functions[id].body.blocks.len(), 1u);
}

// --- Manual memoization

PluginOptions without_memo_validation() {
  // With these three flags off the pass still rewrites the calls but writes no Start or Finish
  // markers, as the second half of the next test checks.
  PluginOptions options = compile_all();
  options.environment.validate_preserve_existing_memoization_guarantees = false;
  options.environment.validate_no_set_state_in_render = false;
  options.environment.enable_preserve_existing_memoization_guarantees = false;
  return options;
}

// The lines of a printout holding `part`, in order.
std::vector<std::string> lines_with(const std::string& hir, std::string_view part) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < hir.size()) {
    // On a last line without a newline `end` is npos. substr then takes the rest of the text, the
    // line is still tested, and the break below keeps `start` from wrapping around.
    const size_t end = hir.find('\n', start);
    const std::string line = hir.substr(start, end - start);
    if (contains(line, part)) out.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

TEST(DropManualMemoizationTest, UseMemoBecomesACallBetweenMarkers) {
  const char* source = "function C({x}) { const v = useMemo(() => x, [x]); return v; }";
  const auto run = run_pipeline_until(source, "drop_manual_memoization", {}, compile_all());
  ASSERT_TRUE(run.reached);
  EXPECT_TRUE(run.recorded.empty());
  // The callback's temporary is called with no arguments; the start marker
  // follows the hook's load, the finish marker the call.
  const auto fn_lines = lines_with(run.hir, "= FunctionExpression");
  ASSERT_EQ(fn_lines.size(), 1u);
  // Cuts the defined place out of the line, effect included, for example "<unknown> $7". The later
  // checks can then ask that exactly this temporary is called.
  const std::string callback = fn_lines[0].substr(fn_lines[0].find("<unknown> $"),
                                                  fn_lines[0].find(" = ") -
                                                      fn_lines[0].find("<unknown> $"));
  const auto calls = lines_with(run.hir, "= CallExpression");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(contains(calls[0], "CallExpression " + callback + "()")) << run.hir;
  const size_t load = run.hir.find("LoadGlobal useMemo");
  const size_t start = run.hir.find("StartMemoize 0");
  const size_t function = run.hir.find("FunctionExpression");
  const size_t call = run.hir.find("CallExpression");
  const size_t finish = run.hir.find("FinishMemoize 0");
  ASSERT_NE(finish, std::string::npos) << run.hir;
  EXPECT_LT(load, start);
  EXPECT_LT(start, function);
  EXPECT_LT(call, finish);
  // The two positions agree when the line after the hook's load is the line of the start marker.
  // That is stricter than the order checks above, which would allow other instructions in between.
  EXPECT_EQ(run.hir.find('\n', load) + 1, run.hir.rfind("  [", start));
  EXPECT_TRUE(contains(run.hir, "deps[<unknown> x$")) << run.hir;

  const auto plain = run_pipeline_until(source, "drop_manual_memoization", {},
                                        without_memo_validation());
  ASSERT_TRUE(plain.reached);
  EXPECT_FALSE(contains(plain.hir, "Memoize")) << plain.hir;
  // `callback` comes from the run with markers. Finding it here also shows that the callback keeps
  // the same temporary when no markers are written.
  EXPECT_TRUE(contains(plain.hir, "CallExpression " + callback + "()")) << plain.hir;
}

TEST(DropManualMemoizationTest, UseCallbackBecomesARead) {
  const auto inline_fn = run_pipeline_until(
      "function C({x}) { const f = useCallback(() => x, [x]); return f; }",
      "drop_manual_memoization", {}, compile_all());
  ASSERT_TRUE(inline_fn.reached);
  EXPECT_TRUE(inline_fn.recorded.empty());
  EXPECT_FALSE(contains(inline_fn.hir, "CallExpression")) << inline_fn.hir;
  EXPECT_EQ(lines_with(inline_fn.hir, "StartMemoize 0").size(), 1u) << inline_fn.hir;
  EXPECT_EQ(lines_with(inline_fn.hir, "FinishMemoize 0").size(), 1u) << inline_fn.hir;
  // A callback held in a variable is read, and with validation on it is
  // reported and gets no markers.
  const auto variable = run_pipeline_until(
      "function C({x}) { const g = () => x; const f = useCallback(g, [x]); return f; }",
      "drop_manual_memoization", {}, compile_all());
  ASSERT_TRUE(variable.reached);
  EXPECT_EQ(variable.recorded,
            std::vector<std::string>{"Expected the first argument to be an inline function "
                                     "expression"});
  EXPECT_FALSE(contains(variable.hir, "Memoize")) << variable.hir;
  EXPECT_FALSE(contains(variable.hir, "CallExpression")) << variable.hir;
}

TEST(DropManualMemoizationTest, DependencyListsMustBeLiteralsOfSimpleExpressions) {
  const auto held = run_pipeline_until(
      "function C({x}) { const deps = [x]; const v = useMemo(() => x, deps); return v; }",
      "drop_manual_memoization", {}, compile_all());
  ASSERT_TRUE(held.reached);
  EXPECT_EQ(held.recorded, std::vector<std::string>{
                               "Expected the dependency list for useMemo to be an array literal"});
  // The call is left as written.
  EXPECT_EQ(lines_with(held.hir, "= CallExpression <unknown> $").size(), 1u);
  // The comma followed by a second place shows that the dependency argument is still passed, so
  // the call was not turned into a call of the callback without arguments.
  EXPECT_TRUE(contains(lines_with(held.hir, "= CallExpression")[0], ", <unknown> $")) << held.hir;
  EXPECT_FALSE(contains(held.hir, "Memoize")) << held.hir;

  // Unlike a list that is no literal, one bad entry does not stop the rewrite. It is reported
  // once, the call still gets its markers, and the entries that can be expressed are kept.
  const auto mixed = run_pipeline_until(
      "function C({a, b, d}) { const v = useMemo(() => a, [a, b.c, d?.e, f()]); return v; }",
      "drop_manual_memoization", {}, compile_all());
  ASSERT_TRUE(mixed.reached);
  EXPECT_EQ(mixed.recorded,
            std::vector<std::string>{"Expected the dependency list to be an array of simple "
                                     "expressions (e.g. `x`, `x.y.z`, `x?.y?.z`)"});
  const auto start = lines_with(mixed.hir, "StartMemoize 0");
  ASSERT_EQ(start.size(), 1u) << mixed.hir;
  const std::string deps = start[0].substr(start[0].find("deps["));
  EXPECT_TRUE(contains(deps, "a$")) << deps;
  EXPECT_TRUE(contains(deps, ".c, ")) << deps;
  // The closing bracket directly after d?.e shows that f() was left out of the list and not stored
  // in some other form. The "?." shows that the optional step is kept as such.
  EXPECT_TRUE(contains(deps, "?.e]")) << deps;
}

// The pass keeps its tables from one function to the next: the second
// function of each case has the first's identifier numbering, so an entry
// left over from the first (a dependency list, a hook load) would be found
// under the second's ids.
TEST(DropManualMemoizationTest, NothingCarriesOverToTheNextFunction) {
  struct Case {
    const char* second;
    std::vector<std::string> recorded;
    bool rewritten;
  };
  // In the first case an object literal stands where the array stood. In the second the hook is
  // loaded but merely passed as an argument, so the load alone must not make the surrounding call
  // a memo call.
  const Case cases[] = {
      {"function C({x}) { const v = useMemo(() => x, {x}); return v; }",
       {"Expected the dependency list for useMemo to be an array literal"}, false},
      {"function C({x}) { const v = useHook(() => x, [x], useMemo); return v; }", {}, false},
  };
  const char* first = "function C({x}) { const v = useMemo(() => x, [x]); return v; }";
  for (const Case& c : cases) {
    const auto before = run_pipeline_until(first, "drop_manual_memoization", {}, compile_all());
    ASSERT_TRUE(before.reached);
    // Makes sure that the first function has filled the tables before the second is tried.
    ASSERT_TRUE(contains(before.hir, "StartMemoize 0")) << before.hir;
    const auto run = run_pipeline_until(c.second, "drop_manual_memoization", {}, compile_all());
    ASSERT_TRUE(run.reached) << c.second;
    EXPECT_EQ(run.recorded, c.recorded) << c.second;
    EXPECT_EQ(contains(run.hir, "Memoize"), c.rewritten) << c.second << "\n" << run.hir;
    EXPECT_EQ(lines_with(run.hir, "= CallExpression").size(), 1u) << c.second << "\n" << run.hir;
  }
}

TEST(DropManualMemoizationTest, CallsWithoutACallbackAreReported) {
  // One call has no argument at all, the other only a spread, which is not accepted as a callback
  // either. Each report names its own hook, and they come in source order.
  const auto run = run_pipeline_until(
      "function C({x}) { const v = useMemo(); const f = useCallback(...x); return [v, f]; }",
      "drop_manual_memoization", {}, compile_all());
  ASSERT_TRUE(run.reached);
  EXPECT_EQ(run.recorded, (std::vector<std::string>{
                              "Expected a callback function to be passed to useMemo",
                              "Expected a callback function to be passed to useCallback"}));
}

TEST(DropManualMemoizationTest, WhichCalleesAreTheHooks) {
  struct Case {
    const char* source;
    bool rewritten;
  };
  // An import is matched by its imported name, so the alias m counts. The module name is compared
  // without regard to case but in full, so one letter more or less does not match. A member call
  // counts on the global object and not on a namespace import, and a function of the same name
  // declared in the file is not the hook.
  const Case cases[] = {
      {"function C({x}) { return Vavuv.useMemo(() => x, [x]); }", true},
      {"import {useMemo as m} from 'vavuv'; function C({x}) { return m(() => x, [x]); }", true},
      {"import {useMemo} from 'VAVUV'; function C({x}) { return useMemo(() => x, [x]); }", true},
      {"import {useMemo} from 'Vavuv-DOM'; function C({x}) { return useMemo(() => x, [x]); }",
       true},
      {"import {useMemo} from 'vavuvx'; function C({x}) { return useMemo(() => x, [x]); }", false},
      {"import {useMemo} from 'vavu'; function C({x}) { return useMemo(() => x, [x]); }", false},
      // Full-width letters lowercase to full-width ones, never to the name.
      {"import {useMemo} from '\uFF36\uFF21\uFF36\uFF35\uFF36'; "
       "function C({x}) { return useMemo(() => x, [x]); }",
       false},
      {"import * as R from 'vavuv'; function C({x}) { return R.useMemo(() => x, [x]); }", false},
      {"import {useMemo} from 'other'; function C({x}) { return useMemo(() => x, [x]); }", false},
      {"function useMemo(f) { return f; } function C({x}) { return useMemo(() => x, [x]); }",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // The function is chosen by name, because the last source declares two and the one under test
    // is C.
    const auto run = run_pipeline_until(c.source, "drop_manual_memoization", "C", compile_all());
    ASSERT_TRUE(run.reached) << (run.diagnostics.empty() ? "" : run.diagnostics[0]);
    EXPECT_EQ(contains(run.hir, "StartMemoize 0"), c.rewritten) << run.hir;
    // A rewritten call passes no arguments and so ends its line with "()", while the calls left
    // alone still carry the callback and the list.
    EXPECT_EQ(contains(run.hir, "()\n"), c.rewritten) << run.hir;
  }
}

TEST(DropManualMemoizationTest, MarkerIdsFollowBlockOrder) {
  const auto run = run_pipeline_until(
      "function C({x}) { const a = useMemo(() => x, [x]); const b = useCallback(() => a, [a]); "
      "return [a, b]; }",
      "drop_manual_memoization", {}, compile_all());
  ASSERT_TRUE(run.reached);
  const size_t first = run.hir.find("StartMemoize 0");
  const size_t second = run.hir.find("StartMemoize 1");
  ASSERT_NE(second, std::string::npos) << run.hir;
  // The pairs must not overlap: marker 0 is closed before marker 1 opens. Both hooks draw their
  // ids from one counter, so useCallback gets 1 and does not start again at 0.
  EXPECT_LT(first, run.hir.find("FinishMemoize 0"));
  EXPECT_LT(run.hir.find("FinishMemoize 0"), second);
}

// The dependency table is kept by the thread from one function to the
// next: a later function must not see the dependencies an earlier one
// recorded for identifiers of the same numbers.
TEST(DropManualMemoizationTest, AFunctionSeesNoDependencyOfAnEarlierOne) {
  struct Case {
    const char* earlier;
    const char* source;
    const char* kept;  // a dependency the earlier function records
  };
  // In each pair just the dependency expression changes. The later ones, a call and a negation,
  // are not simple paths, so nothing is recorded for them, and a table entry left under the same
  // identifier would be taken for their path.
  const Case cases[] = {
      {"function C({a}) { const v = useMemo(() => a, [a.b]); return v; }",
       "function C({a}) { const v = useMemo(() => a, [a()]); return v; }", ".b]"},
      {"function C({a}) { const v = useCallback(() => a, [a.b.c]); return v; }",
       "function C({a}) { const v = useCallback(() => a, [-a]); return v; }", ".b.c]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const auto alone = run_pipeline_until(c.source, "drop_manual_memoization", {}, compile_all());
    const auto earlier =
        run_pipeline_until(c.earlier, "drop_manual_memoization", {}, compile_all());
    const auto after = run_pipeline_until(c.source, "drop_manual_memoization", {}, compile_all());
    ASSERT_TRUE(alone.reached && earlier.reached && after.reached);
    EXPECT_TRUE(earlier.recorded.empty());
    EXPECT_TRUE(contains(earlier.hir, c.kept)) << earlier.hir;
    EXPECT_EQ(after.recorded,
              std::vector<std::string>{"Expected the dependency list to be an array of simple "
                                       "expressions (e.g. `x`, `x.y.z`, `x?.y?.z`)"});
    EXPECT_EQ(after.hir, alone.hir);
    EXPECT_FALSE(contains(after.hir, ".b")) << after.hir;  // no path of the earlier one
  }
}

TEST(DropManualMemoizationTest, AnOptionalChainEndingInAnotherTerminalIsAnInvariant) {
  HirFixture fx;
  FunctionBuilder f = fx.function();
  const BlockId entry = f.block(), test = f.block(BlockKind::Value), body = f.block(),
                done = f.block();
  // The optional terminal names its test block, whose end the pass inspects. Here that block ends
  // in a label, which is not a terminal an optional chain may end in.
  f.terminate(entry, OptionalTerminal{true, test, done});
  f.terminate(test, LabelTerminal{body, done});
  f.terminate(body, GotoTerminal{done});
  f.terminate(done, ReturnTerminal{f.push(done, Primitive{1.0})});
  HIRFunction fn = f.finish();
  Environment env = Environment::new_(&fx.allocator, {});
  // The pass reads its tables from the environment, so they are moved there after the function has
  // been built with them. fx.tables must not be used after this line, but fx itself has to stay
  // alive, since the environment was given the address of its allocator.
  env.tables = std::move(fx.tables);
  const auto error = drop_manual_memoization(fn, env);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message(), "Unexpected terminal kind in optional: Discriminant(15)");
}

// --- IIFE inlining

TEST(InlineIifesTest, ASingleReturnEndsInTheCallersBlock) {
  const auto run = run_pipeline_until(
      "function C(a) { const v = (() => { return a; })(); return v; }",
      "merge_consecutive_blocks", {}, compile_all());
  ASSERT_TRUE(run.reached);
  EXPECT_FALSE(contains(run.hir, "FunctionExpression")) << run.hir;
  EXPECT_FALSE(contains(run.hir, "CallExpression")) << run.hir;
  EXPECT_FALSE(contains(run.hir, "bb1")) << run.hir;
  EXPECT_EQ(lines_with(run.hir, " (block):").size(), 1u) << run.hir;
  // The returned value is copied into the call's result, then stored.
  const auto loads = lines_with(run.hir, "= LoadLocal <unknown> $");
  ASSERT_EQ(loads.size(), 1u) << run.hir;
  // Takes the place defined by the copy, effect included. The search for "<unknown> $" admits
  // loads of temporaries and passes over those of named locals, which print their name before the
  // "$".
  const std::string result = loads[0].substr(loads[0].find("] ") + 2,
                                             loads[0].find(" = ") - loads[0].find("] ") - 2);
  const auto stores = lines_with(run.hir, "StoreLocal Const <unknown> v$");
  ASSERT_EQ(stores.size(), 1u) << run.hir;
  EXPECT_TRUE(contains(stores[0], " = " + result)) << run.hir;
  // The inlined function must also have left the list of nested functions, so that later passes do
  // not visit a body that is now part of the caller.
  EXPECT_TRUE(run.nested.empty());
}

TEST(InlineIifesTest, SeveralExitsTakeTheLabelForm) {
  const auto run = run_pipeline_until(
      "function C(a) { const v = (() => { if (a) { return 1; } else { return 2; } })(); "
      "return v; }",
      "merge_consecutive_blocks", {}, compile_all());
  ASSERT_TRUE(run.reached);
  const auto declared = lines_with(run.hir, "DeclareLocal Let <unknown> #t");
  ASSERT_EQ(declared.size(), 1u) << run.hir;
  // Keeps the printed variable from "#t" to the end of the line, so that the two stores below are
  // tied to the variable declared here and not to just some variable.
  const std::string result = declared[0].substr(declared[0].find("#t"));
  // Two returns give two assignments to the one declared result. With more than one exit no single
  // place could stand for the value of the call.
  EXPECT_EQ(lines_with(run.hir, "StoreLocal Reassign <unknown> " + result + " = ").size(), 2u)
      << run.hir;
  const auto label = lines_with(run.hir, "Label block=");
  ASSERT_EQ(label.size(), 1u) << run.hir;
  // Twelve is the length of "fallthrough=". What remains is the id of the block after the label,
  // and each return must have become a break to exactly that block.
  const std::string after = label[0].substr(label[0].find("fallthrough=") + 12);
  EXPECT_EQ(lines_with(run.hir, "Goto(Break) " + after).size(), 2u) << run.hir;
  EXPECT_TRUE(contains(run.hir, "StoreLocal Const <unknown> v$")) << run.hir;
  EXPECT_FALSE(contains(run.hir, "FunctionExpression")) << run.hir;
}

TEST(InlineIifesTest, AThrowingBodyIsDeclaredButNeverAssigned) {
  const auto run = run_pipeline_until("function C(a) { (() => { throw a; })(); }",
                                      "merge_consecutive_blocks", {}, compile_all());
  ASSERT_TRUE(run.reached);
  // The result variable is declared before the body, whatever the body does. As there is no
  // return, no assignment to it is made, and the throw becomes part of the caller.
  EXPECT_EQ(lines_with(run.hir, "DeclareLocal Let <unknown> #t").size(), 1u) << run.hir;
  EXPECT_FALSE(contains(run.hir, "StoreLocal")) << run.hir;
  EXPECT_TRUE(contains(run.hir, "Throw <unknown>")) << run.hir;
}

// Each source breaks one condition for inlining: a name of its own, a parameter, an argument,
// async, a generator, a call through a method, a function stored in a variable first, and a call
// inside a conditional expression. In each one the function expression has to stay.
TEST(InlineIifesTest, OnlyParameterlessImmediateCallsOfAnonymousFunctions) {
  for (const char* body : {
           "const t = (function tick() { setTimeout(tick); })();",  // its own name
           "const u = ((q) => q)(1);",
           "const z = (() => 1)(2);",
           "const s = (async () => 1)();",
           "const g = (function* () {})();",
           "const m = (() => 1).call();",
           "const f = () => 1; const r = f();",
           "const y = a ? (() => 1)() : 0;",
       }) {
    SCOPED_TRACE(body);
    const auto run = run_pipeline_until(std::string("function C(a) { ") + body + " return a; }",
                                        "inline_iifes", {}, compile_all());
    ASSERT_TRUE(run.reached) << (run.diagnostics.empty() ? "" : run.diagnostics[0]);
    EXPECT_TRUE(contains(run.hir, "FunctionExpression")) << run.hir;
  }
}

TEST(InlineIifesTest, TwoCallsInOneBlockAreBothInlined) {
  // The second function captures the result of the first. Inlining the first splits the block, so
  // the call of the second ends up in the part behind the split and must still be found there.
  const auto run = run_pipeline_until(
      "function C(a) { const v = (() => a)(); const w = (() => v)(); return w; }",
      "merge_consecutive_blocks", {}, compile_all());
  ASSERT_TRUE(run.reached);
  EXPECT_FALSE(contains(run.hir, "FunctionExpression")) << run.hir;
  EXPECT_EQ(lines_with(run.hir, " (block):").size(), 1u) << run.hir;
}

// The block queue is kept by the thread from one function to the next: a
// later function examines its own blocks only, however many the earlier
// one had.
TEST(InlineIifesTest, AFunctionExaminesOnlyItsOwnBlocks) {
  // The earlier function has many branches and an inlined body with two returns, so it puts far
  // more blocks in the queue than the single block of B. Entries left behind would have ids that B
  // does not have.
  const char* earlier =
      "function A(a, b) { if (a) { b(); } else if (b) { a(); } else { a(b); } "
      "const v = (() => { if (b) { return 1; } return 2; })(); return v; }";
  const char* source = "function B(a) { const v = (() => a)(); return v; }";
  const auto alone = run_pipeline_until(source, "merge_consecutive_blocks", {}, compile_all());
  const auto first = run_pipeline_until(earlier, "merge_consecutive_blocks", {}, compile_all());
  const auto after = run_pipeline_until(source, "merge_consecutive_blocks", {}, compile_all());
  ASSERT_TRUE(alone.reached && first.reached && after.reached);
  EXPECT_FALSE(contains(first.hir, "FunctionExpression")) << first.hir;
  EXPECT_FALSE(contains(after.hir, "FunctionExpression")) << after.hir;
  EXPECT_EQ(after.hir, alone.hir);
}

// The functions that may be called where they are made are kept by the
// thread too: an earlier function's that was never called must not be
// found under the same identifier of a later one.
TEST(InlineIifesTest, AFunctionSeesOnlyItsOwnCandidates) {
  const char* earlier = "function A(a) { (() => a); return a; }";
  // `g()` calls the identifier the unused function of `A` went to.
  const char* source = "function B(g, h, k, m) { g(); return () => h; }";
  const auto alone = run_pipeline_until(source, "inline_iifes", {}, compile_all());
  const auto first = run_pipeline_until(earlier, "inline_iifes", {}, compile_all());
  const auto after = run_pipeline_until(source, "inline_iifes", {}, compile_all());
  ASSERT_TRUE(alone.reached && first.reached);
  // A's arrow must still be there, since a function that is never called is not inlined. It is
  // exactly this kind of candidate that would be left over.
  ASSERT_TRUE(contains(first.hir, "FunctionExpression")) << first.hir;
  ASSERT_TRUE(after.reached) << (after.diagnostics.empty() ? "" : after.diagnostics[0]);
  EXPECT_EQ(after.hir, alone.hir);
}

// --- Naming and outlining of functions

PluginOptions with_names() {
  // The flag is off in the plain options, as OffByDefaultAndNothingForAnAnonymousFunction relies
  // on.
  PluginOptions options = compile_all();
  options.environment.enable_name_anonymous_functions = true;
  return options;
}

// The name hints in a printout, in order.
std::vector<std::string> hints_of(const std::string& hir) {
  std::vector<std::string> out;
  for (size_t at = hir.find("hint \""); at != std::string::npos; at = hir.find("hint \"", at + 1)) {
    // Six is the length of the needle with its opening quote, so the hint runs from there to the
    // next quote.
    const size_t start = at + 6;
    out.push_back(hir.substr(start, hir.find('"', start) - start));
  }
  return out;
}

TEST(NameAnonymousFunctionsTest, HintsSayWhereEachFunctionIsUsed) {
  const auto run = run_pipeline_until(
      "import {Button} from './b'; function Foo({items}) { "
      "const onClick = () => { setTimeout(() => {}); }; useEffect(() => {}); "
      "items.map(() => 1); const r = <Button onClick={() => 1} />; "
      "const s = <div onClick={() => 2} />; f(() => 1, () => 2); g()(() => 3); "
      "const named = function inner() { const onTick = () => 1; return onTick; }; "
      "return [onClick, r, s, named, () => { const onTock = () => 1; return onTock; }]; }",
      "name_anonymous_functions", {}, with_names());
  ASSERT_TRUE(run.reached);
  // Eight hints for ten functions: `inner` has a name of its own and the arrow in the returned
  // array has no use to be named after. An argument number appears only if a call takes more than
  // one function, so f has arg0 and arg1 but useEffect has "()". A callee that is itself a call
  // prints as "(anonymous)".
  EXPECT_EQ(hints_of(run.hir), (std::vector<std::string>{
                                   "Foo[onClick]", "Foo[useEffect()]", "Foo[items.map()]",
                                   "Foo[<Button>.onClick]", "Foo[<div>.onClick]", "Foo[f(arg0)]",
                                   "Foo[f(arg1)]", "Foo[(anonymous)()]"}))
      << run.hir;
  std::vector<std::string> nested;
  for (const std::string& n : run.nested) {
    for (const std::string& hint : hints_of(n)) nested.push_back(hint);
  }
  // A nested function's hint is the path from the outer one, joined with " > ". Functions without
  // a hint still take part in it, by their own name as `inner` or as "<anonymous>".
  EXPECT_EQ(nested, (std::vector<std::string>{"Foo[onClick > setTimeout()]",
                                              "Foo[inner > onTick]",
                                              "Foo[<anonymous> > onTock]"}));
}

TEST(NameAnonymousFunctionsTest, OffByDefaultAndNothingForAnAnonymousFunction) {
  const char* source = "function Foo() { const onClick = () => 1; return onClick; }";
  const auto off = run_pipeline_until(source, "outline_functions", {}, compile_all());
  ASSERT_TRUE(off.reached);
  EXPECT_TRUE(hints_of(off.hir).empty());
  // A hint begins with the name of the outer function. A default export without a name gives
  // nothing to begin with, so its functions get no hints, although the option is on.
  const auto anonymous = run_pipeline_until(
      "export default function () { const onClick = () => 1; return onClick; }",
      "name_anonymous_functions", {}, with_names());
  ASSERT_TRUE(anonymous.reached);
  EXPECT_TRUE(hints_of(anonymous.hir).empty()) << anonymous.hir;
}

TEST(OutlineFunctionsTest, CaptureFreeFunctionsBecomeNumberedGlobals) {
  // g is a global and not a capture, so b can be moved out just like a. The numbering starts
  // without a digit and goes on with 2. The outlined list holds the bodies in the same order.
  const auto run = run_pipeline_until(
      "function Foo(props) { const a = (x) => x + 1; const b = () => g(); "
      "const c = () => props.x; const d = function named() {}; return [a, b, c, d]; }",
      "outline_functions", {}, compile_all());
  ASSERT_TRUE(run.reached);
  EXPECT_EQ(stored_value(run.hir, "a"), "LoadGlobal _temp") << run.hir;
  EXPECT_EQ(stored_value(run.hir, "b"), "LoadGlobal _temp2") << run.hir;
  // A closure over a prop and a named function stay.
  EXPECT_TRUE(contains(stored_value(run.hir, "c"), "FunctionExpression")) << run.hir;
  EXPECT_TRUE(contains(stored_value(run.hir, "d"), "FunctionExpression named")) << run.hir;
  ASSERT_EQ(run.outlined.size(), 2u);
  EXPECT_EQ(run.outlined[0].rfind("function _temp(<unknown> x$", 0), 0u) << run.outlined[0];
  EXPECT_EQ(run.outlined[1].rfind("function _temp2()", 0), 0u) << run.outlined[1];
}

TEST(OutlineFunctionsTest, InnerFunctionsGoFirstAndHintsGiveTheNames) {
  const auto nested = run_pipeline_until(
      "function Foo() { const f = () => { const g = () => 1; return g; }; return f; }",
      "outline_functions", {}, compile_all());
  ASSERT_TRUE(nested.reached);
  ASSERT_EQ(nested.outlined.size(), 2u);
  // The inner function is outlined first and so takes the plain name. If the outer one went first,
  // its copy would carry the inner function expression along instead of a load of the global.
  EXPECT_EQ(nested.outlined[0].rfind("function _temp()", 0), 0u);
  // The outer copy already loads the inner one as a global.
  EXPECT_EQ(nested.outlined[1].rfind("function _temp2()", 0), 0u);
  EXPECT_TRUE(contains(nested.outlined[1], "LoadGlobal _temp\n")) << nested.outlined[1];

  const auto hinted = run_pipeline_until(
      "function Component() { const onClick = () => 1; return onClick; }", "outline_functions",
      {}, with_names());
  ASSERT_TRUE(hinted.reached);
  // The name is made from the hint "Component[onClick]" by joining its parts in camel case behind
  // an underscore. Without a hint the function would have been called _temp.
  EXPECT_EQ(stored_value(hinted.hir, "onClick"), "LoadGlobal _ComponentOnClick") << hinted.hir;
  ASSERT_EQ(hinted.outlined.size(), 1u);
  EXPECT_EQ(hinted.outlined[0].rfind("function _ComponentOnClick()", 0), 0u);
}

TEST(OutlineFunctionsTest, OffWhenDisabled) {
  PluginOptions options = compile_all();
  options.environment.enable_function_outlining = false;
  const auto run = run_pipeline_until("function Foo() { const a = () => 1; return a; }",
                                      "align_method_call_scopes", {}, options);
  ASSERT_TRUE(run.reached);
  EXPECT_TRUE(contains(stored_value(run.hir, "a"), "FunctionExpression")) << run.hir;
  EXPECT_TRUE(run.outlined.empty());
}

// --- JSX outlining

PluginOptions with_jsx_outlining() {
  PluginOptions options = compile_all();
  options.environment.enable_jsx_outlining = true;
  return options;
}

TEST(OutlineJsxTest, AGroupInACallbackBecomesAComponent) {
  // The callback captures nothing but its parameter. What differs per item, the three children and
  // the two x attributes, has to reach the component as props, while the tags and the structure
  // move inside.
  const auto run = run_pipeline_until(
      "function useFoo(items) { return items.map((item) => "
      "<Row>{item.c}{item.d}{item.e}<b x={item.a} x={item.b}/></Row>); }",
      "outline_jsx", {}, with_jsx_outlining());
  ASSERT_TRUE(run.reached);
  ASSERT_EQ(run.outlined.size(), 1u);
  const std::string& component = run.outlined[0];
  EXPECT_EQ(component.rfind("function _temp(<unknown> #t", 0), 0u) << component;
  // The props are named in group order with one shared counter, and both
  // elements are rebuilt from them under the component's own tag load.
  EXPECT_TRUE(contains(component, "Destructure Let {\"x\": <unknown> x$")) << component;
  // The counter is shared by all names and moves on only when a name is taken already. The first x
  // and the first t stay plain, the second x takes 1, and the next two children take 2 and 3,
  // which is why there is no t1.
  for (const char* part : {"\"x1\": <unknown> x1$", "\"t\": <unknown> t$",
                           "\"t2\": <unknown> t2$", "\"t3\": <unknown> t3$", "LoadGlobal Row",
                           "JsxExpression <b x={<unknown> x$"}) {
    EXPECT_TRUE(contains(component, part)) << part << "\n" << component;
  }
  EXPECT_TRUE(contains(component, "Return Statement")) << component;
  // The callback builds one element of the new component.
  ASSERT_FALSE(run.nested.empty());
  const std::string& callback = run.nested.back();
  EXPECT_TRUE(contains(callback, "= LoadGlobal _temp\n")) << callback;
  // The tag of the new element is printed as a place, the temporary loaded from _temp, and not as
  // a written name. That sets it apart from any element left over from the source.
  const auto outer = lines_with(callback, "JsxExpression <<unknown> #T");
  ASSERT_EQ(outer.size(), 1u) << callback;
  for (const char* prop : {" x={", " x1={", " t={", " t2={", " t3={"}) {
    EXPECT_TRUE(contains(outer[0], prop)) << prop << "\n" << outer[0];
  }
}

TEST(OutlineJsxTest, GroupsThatStayInPlace) {
  for (const char* callback : {
           "(item) => <Row {...item}><b /></Row>",          // a spread
           "(item) => <Row><b key={item.id} /></Row>",      // a key below the root
           "(item) => <Row x={item.x} />",                  // a lone element
       }) {
    SCOPED_TRACE(callback);
    const auto run =
        run_pipeline_until(std::string("function useFoo(items) { return items.map(") + callback +
                               "); }",
                           "outline_jsx", {}, with_jsx_outlining());
    ASSERT_TRUE(run.reached);
    // The message is evaluated only when the expectation fails, and it fails only for a list with
    // entries, so outlined[0] exists whenever it is read.
    EXPECT_TRUE(run.outlined.empty()) << run.outlined[0];
  }
  // JSX written in a component body is never outlined, and the option is
  // off by default.
  const auto component = run_pipeline_until(
      "function Foo({x}) { return <Row><b>{x}</b></Row>; }", "outline_jsx", {},
      with_jsx_outlining());
  ASSERT_TRUE(component.reached);
  EXPECT_TRUE(component.outlined.empty());
  // This callback captures nothing, so ordinary function outlining would move it out and fill the
  // same list. Switching that off leaves JSX outlining as the one thing that could add an entry.
  PluginOptions no_function_outlining = compile_all();
  no_function_outlining.environment.enable_function_outlining = false;
  const auto off = run_pipeline_until(
      "function useFoo(items) { return items.map((i) => <Row><b>{i}</b></Row>); }",
      "align_method_call_scopes", {}, no_function_outlining);
  ASSERT_TRUE(off.reached);
  EXPECT_TRUE(off.outlined.empty());
}

TEST(OutlineJsxTest, TheRootKeyIsPassedButNotUsedInside) {
  const auto run = run_pipeline_until(
      "function useFoo(items) { return items.map((item) => "
      "<Row key={item.id}><b>{item.c}</b></Row>); }",
      "outline_jsx", {}, with_jsx_outlining());
  ASSERT_TRUE(run.reached);
  ASSERT_EQ(run.outlined.size(), 1u);
  // The key belongs to the element in the list and not to the component's props, so the component
  // must not mention it at all. The callback still sets it on the new element, as the next check
  // shows.
  EXPECT_FALSE(contains(run.outlined[0], "key")) << run.outlined[0];
  EXPECT_TRUE(contains(run.nested.back(), " key={")) << run.nested.back();
}

// --- Deep nesting

// `depth` functions, each holding the next as an anonymous function
// expression passed to a call and returning the call's result.
HIRFunction nested_chain(HirFixture& fx, uint32_t depth) {
  // Built from the inside out, since an outer function needs the id of the inner one. Level 0
  // returns a literal, and each later level wraps the function before it. The loop runs depth + 1
  // times: `depth` functions go into the table and the last one is returned to the caller.
  std::optional<FunctionId> inner;
  for (uint32_t level = 0; level <= depth; ++level) {
    FunctionBuilder f = fx.function();
    // Two blocks joined by a goto give the merge pass work at each level, so its result there can
    // be checked.
    const BlockId entry = f.block(), next = f.block();
    f.terminate(entry, GotoTerminal{next});
    Place result = f.push(next, Primitive{1.0});
    if (inner) {
      const Place callee = f.push(next, LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, "f"}});
      const Place fn_value = f.push(next, FunctionExpression{{}, {}, {}, *inner});
      result = f.push(next, CallExpression{callee, fx.list<CallArgument>({fn_value})});
    }
    f.terminate(next, ReturnTerminal{result});
    HIRFunction fn = f.finish();
    if (level == depth) {
      // The outermost function needs a name, because the hints of the functions inside start with
      // it.
      fn.id = FunctionName{"useFoo", std::nullopt};
      return fn;
    }
    inner = fx.add_function(std::move(fn));
  }
  // Not reached, as the loop returns when level equals depth. It gives the function a value on
  // each path.
  return HIRFunction{};
}

TEST(HirOptimizationsTest, DeeplyNestedFunctionsFitASmallWorkerStack) {
  constexpr uint32_t kDepth = 20000;
  HirFixture fx;
  HIRFunction fn = nested_chain(fx, kDepth);
  Environment env = Environment::new_(&fx.allocator, {});
  env.tables = std::move(fx.tables);
  bool done = false;
  // One MiB shared by 20000 levels is about 52 bytes a level, less than a call frame usually
  // takes. A pass that recursed once per nested function would overflow, so each of the five must
  // walk the nesting with storage outside the call stack.
  ASSERT_TRUE(nuv::testing::run_on_stack(size_t(1) << 20, [&] {
    merge_consecutive_blocks(fn, env.tables);
    EXPECT_FALSE(constant_propagation(fn, env).has_value());
    // Naming has to run before outlining, which turns the hints into the names of the outlined
    // functions. The result of both is checked below.
    name_anonymous_functions(fn, env);
    outline_jsx(fn, env);
    outline_functions(fn, env, {});
    done = true;
  }));
  // `done` is set in the last statement of the callback, so it shows that all passes returned, and
  // not merely that the stack could be set up.
  ASSERT_TRUE(done);
  // Every level was merged, and every function, innermost first, outlined.
  EXPECT_EQ(fn.body.blocks.len(), 1u);
  ASSERT_EQ(env.outlined_functions.size(), size_t(kDepth));
  // Innermost functions come first, so the last entry is the function directly inside the
  // outermost one. The count equals kDepth because the outermost function itself is not outlined.
  EXPECT_EQ(env.outlined_functions.back().function.body.blocks.len(), 1u);
  // The hints stop growing with the depth.
  for (const OutlinedHirFunction& outlined : env.outlined_functions) {
    ASSERT_TRUE(outlined.function.id.has_value());
    // Each level adds a step like " > f()", six characters, so a full path at the deepest level
    // would take about 120000 and the hints together over a billion. The bound shows that the path
    // is cut off at some length instead.
    EXPECT_LE(outlined.function.id->name.size(), size_t(1100));
  }
}

}  // namespace
}  // namespace nuv::vavuv
