/*
 * Checks the walk on patterns built by hand, without a parser. A helper gathers the visited names
 * into a vector and the tests compare whole vectors, so a missing name, an extra one and a wrong
 * order all fail. The cases cover order, holes, rest arguments, unvisited keys and defaults, the
 * enter_defaults switch, and great nesting depth.
 */
#include "nuv_ast/bound_names/bound_names.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nuv_ast/testing/test_tree.h"

namespace nuv::ast {
namespace {

using testing::TreeBuilder;

// Turns the callback walk into a value that EXPECT_EQ can compare; the strings are copies, so they
// don't depend on the arena.
std::vector<std::string> bound_names(const BindingPatternKind& pattern,
                                     bool enter_defaults = true) {
  std::vector<std::string> names;
  for_each_bound_identifier(
      pattern, [&](const BindingIdentifier& id) { names.emplace_back(id.name.as_str()); },
      enter_defaults);
  return names;
}

TEST(BoundNamesTest, VisitsTheBoundIdentifiersInSourceOrder) {
  Allocator arena;
  TreeBuilder t(arena);
  using Names = std::vector<std::string>;
  // A default-constructed kind stands for the hole; the walk tests is_some() before it pushes an
  // element.
  const BindingPatternKind hole;
  FormalParameter q;
  q.pattern = t.bid("q");
  // This arrow binds q in its own parameter list, so entering the default value would add a stray
  // "q" to the names.
  ArrowFunctionExpression arrow;
  arrow.params = t.params({q});
  arrow.body = ArrowFunctionBody::from_expression(t.id("q"));
  const Expression q_arrow = Expression::from_arrow_function_expression(t.node(arrow));
  struct Case {
    const char* source;
    BindingPatternKind pattern;
    Names names;
  } cases[] = {
      {"x", t.bid("x"), {"x"}},
      {"{a, b: [c, , d = 1], ...e}",
       t.obj_pattern({t.bprop(t.key("a"), t.bid("a")),
                      t.bprop(t.key("b"), t.arr_pattern({t.bid("c"), hole,
                                                         t.with_default(t.bid("d"), t.num(1))}))},
                     t.brest(t.bid("e"))),
       {"a", "c", "d", "e"}},
      {"[, , x]", t.arr_pattern({hole, hole, t.bid("x")}), {"x"}},
      {"[...[y]]", t.arr_pattern({}, t.brest(t.arr_pattern({t.bid("y")}))), {"y"}},
      // Neither the key nor the default value is visited, even when they
      // hold bindings of their own (the parameter q of the arrow).
      {"{[k]: z}", t.obj_pattern({t.bprop(t.key_expr(t.id("k")), t.bid("z"), true)}), {"z"}},
      {"{a = (q) => q}",
       t.obj_pattern({t.bprop(t.key("a"), t.with_default(t.bid("a"), q_arrow))}),
       {"a"}},
      {"{}", t.obj_pattern({}), {}},
      {"[]", t.arr_pattern({}), {}},
      {"[a, [b, [c]], ...{d}]",
       t.arr_pattern({t.bid("a"), t.arr_pattern({t.bid("b"), t.arr_pattern({t.bid("c")})})},
                     t.brest(t.obj_pattern({t.bprop(t.key("d"), t.bid("d"))}))),
       {"a", "b", "c", "d"}},
  };
  // The source text is only the label of a failing case; nothing parses it.
  for (const Case& c : cases) {
    EXPECT_EQ(bound_names(c.pattern), c.names) << c.source;
  }
}

TEST(BoundNamesTest, PatternsWithDefaultsCanBeSkipped) {
  Allocator arena;
  TreeBuilder t(arena);
  // {a, b: [c = 1, d], e = 2}
  const BindingPatternKind pattern = t.obj_pattern(
      {t.bprop(t.key("a"), t.bid("a")),
       t.bprop(t.key("b"), t.arr_pattern({t.with_default(t.bid("c"), t.num(1)), t.bid("d")})),
       t.bprop(t.key("e"), t.with_default(t.bid("e"), t.num(2)))});
  EXPECT_EQ(bound_names(pattern), (std::vector<std::string>{"a", "c", "d", "e"}));
  // The defaults on c and e hide those names, but the array under b has no default itself, so it
  // is entered and d is still found.
  EXPECT_EQ(bound_names(pattern, /*enter_defaults=*/false), (std::vector<std::string>{"a", "d"}));
}

TEST(BoundNamesTest, DeepPatternsDoNotRecurse) {
  Allocator arena;
  TreeBuilder t(arena);
  BindingPatternKind pattern = t.bid("x");
  // Each round wraps the pattern so far in a one-element array, which leaves x under 100000
  // arrays.
  for (int i = 0; i < 100000; ++i) pattern = t.arr_pattern({pattern});
  EXPECT_EQ(bound_names(pattern), std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace nuv::ast
