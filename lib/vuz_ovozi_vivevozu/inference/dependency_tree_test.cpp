/*
 * Checks the reduction of read paths to the minimal list, mostly by spelling paths as text and
 * comparing the printed result. `Paths` turns text into dependencies and back, with one identifier
 * per root name, so that the candidates and non-null paths of a test meet at the same roots. The
 * smaller tests and the long chain go through `minimal_dependencies`; the two with thousands of
 * siblings or roots build the trees through `build_trees`, because the search counters they bound
 * are read from the trees. Counting the entries looked at, not the time taken, keeps those bounds
 * independent of the machine.
 */
#include "vuz_ovozi_vivevozu/inference/dependency_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "vuz_ovozi_vivevozu/testing/fixture.h"
#include "vuz_ovozi_vivevozu/testing/printer.h"

namespace nuv::vavuv {
namespace {

using hir_testing::HirFixture;

// Spells dependencies as `a?.b.c`, one identifier per root name.
struct Paths {
  HirFixture fx;
  std::map<std::string, Place, std::less<>> roots;

  ReactiveScopeDependency dep(std::string_view text) {
    size_t end = text.find_first_of(".?");
    const std::string root(text.substr(0, end));
    if (!roots.contains(root)) roots.emplace(root, fx.named(root));
    ReactiveScopeDependency d;
    d.identifier = roots.at(root).identifier;
    d.path = ArenaVec<DependencyPathEntry>(fx.allocator);
    // `end` stands at the separator before the next step. For `a?.b.c` it is 1, at `?`, so the
    // step starts two characters on, at 3, and is `b`, optional; then 4, at `.`, gives the plain
    // step `c` from 5. A bare root leaves `end` at npos, which is past the size, so its path stays
    // empty.
    while (end < text.size()) {
      const bool optional = text[end] == '?';
      const size_t start = end + (optional ? 2 : 1);
      end = text.find_first_of(".?", start);
      if (end == std::string_view::npos) end = text.size();
      // The step's text goes into the fixture's arena because the trees only view it, and `text`
      // may come from a string that is gone by then.
      d.path.push(DependencyPathEntry{fx.allocator.alloc_str(text.substr(start, end - start)),
                                      std::nullopt, optional});
    }
    return d;
  }
  std::vector<ReactiveScopeDependency> deps(const std::vector<std::string>& texts) {
    std::vector<ReactiveScopeDependency> out;
    for (const std::string& t : texts) out.push_back(dep(t));
    return out;
  }
  std::string print(const std::vector<ReactiveScopeDependency>& list) {
    std::string out;
    for (const ReactiveScopeDependency& d : list) {
      out += (out.empty() ? "" : ", ") + hir_testing::print_dependency(d, fx.tables);
    }
    return out;
  }
};

// One row: the reads in the order met, the paths known non-null, and the printed list. Comparing
// the printed text makes the order of the results count as well.
struct MinimalCase {
  const char* name;
  std::vector<std::string> candidates;
  std::vector<std::string> non_null;
  const char* expected;
};

// In the row with `a?.b` and `a.b.c`, the first read marks `b` below `a`; the second stops at its
// first plain step, since `a` is unknown, and marks the root, which hides `b`. In the row with
// eleven roots, `r8` is the ninth and brings in the table, so the repeat of `r1` is found by
// scanning and those of `r7`, `r0` and `r9` through the table.
TEST(MinimalDependenciesTest, CutsToTheSafePrefixAndKeepsTheShortestPathPerRoot) {
  const std::vector<MinimalCase> cases = {
      {"a shorter candidate hides the longer one", {"props.a.b", "props.a"},
       {"props", "props.a"}, "props.a"},
      {"the same, longer candidate last", {"props.a", "props.a.b"}, {"props", "props.a"},
       "props.a"},
      {"only the root is non-null: cut after one step", {"props.a.b"}, {"props"}, "props.a"},
      {"nothing non-null: the root alone", {"props.a.b"}, {}, "props"},
      {"the whole path when every object on it is non-null", {"props.a.b"},
       {"props", "props.a"}, "props.a.b"},
      {"an optional step survives on an unknown base", {"a?.b"}, {}, "a?.b"},
      {"an optional step on a non-null base becomes plain", {"a?.b"}, {"a"}, "a.b"},
      {"an optional chain goes on past optional steps", {"a?.b?.c"}, {}, "a?.b?.c"},
      {"a cut plain path hides the optional one", {"a?.b", "a.b.c"}, {}, "a"},
      {"plain and optional reads of one path on a non-null base", {"x.y", "x?.y"}, {"x"},
       "x.y"},
      {"optional read first, then plain", {"x?.y", "x.y"}, {"x"}, "x.y"},
      {"roots in the order first met", {"b", "a"}, {}, "b, a"},
      {"roots in first-met order with paths", {"b.c", "a.d", "b"}, {"a", "b"}, "b, a.d"},
      {"repeated candidates give one dependency", {"p.q", "p.q", "p.q"}, {"p"}, "p.q"},
      {"siblings keep their insertion order", {"p.z", "p.a", "p.m"}, {"p"}, "p.z, p.a, p.m"},
      {"a non-null path through an optional step", {"a?.b.c"}, {"a?.b"}, "a?.b.c"},
      {"an optional-first non-null path leaves its root unsafe", {"a.b"}, {"a?.b", "a"}, "a"},
      // Past the few roots searched in order, the roots are found through a
      // table: the repeats before and after the switch merge alike.
      {"roots past the scanned few merge and keep first-met order",
       {"r0", "r1.a", "r2", "r3", "r4", "r5", "r6", "r1", "r7.b", "r8", "r9", "r7", "r0.c", "r9.d",
        "r10"},
       {"r1", "r7", "r9"},
       "r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10"},
      {"non-null roots past the scanned few are all found",
       {"n0.a", "n1.a", "n2.a", "n3.a", "n4.a", "n5.a", "n6.a", "n7.a", "n8.a", "n9.a"},
       {"n9", "n8", "n7", "n6", "n5", "n4", "n3", "n2", "n1", "n0"},
       "n0.a, n1.a, n2.a, n3.a, n4.a, n5.a, n6.a, n7.a, n8.a, n9.a"},
  };
  for (const MinimalCase& c : cases) {
    // New for each row, so that no identifier or arena text carries over from the row before.
    Paths p;
    const std::vector<ReactiveScopeDependency> candidates = p.deps(c.candidates);
    const std::vector<ReactiveScopeDependency> non_null = p.deps(c.non_null);
    EXPECT_EQ(p.print(minimal_dependencies(candidates, non_null, p.fx.allocator)), c.expected)
        << c.name;
  }
}

TEST(MinimalDependenciesTest, TheRootKeepsTheReactiveFlagOfItsFirstCandidate) {
  Paths p;
  ReactiveScopeDependency first = p.dep("a.b");
  // Only the first candidate is marked. With nothing known non-null, `a.b` is cut to `a`, so both
  // candidates end at one root, which keeps the flag it was made with.
  first.reactive = true;
  ReactiveScopeDependency second = p.dep("a");
  const auto out = minimal_dependencies({first, second}, {}, p.fx.allocator);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].reactive);
  EXPECT_EQ(out[0].identifier, first.identifier);
}

TEST(MinimalDependenciesTest, AVeryLongChainIsWalkedWithoutRecursion) {
  Paths p;
  std::string text = "a";
  // Deep enough that a walk using one call per step could exhaust the call stack.
  for (int i = 0; i < 100000; ++i) text += ".b";
  const ReactiveScopeDependency all = p.dep(text);
  // Known non-null: `a` and the first 60000 steps, so reads go 60001 deep.
  std::vector<ReactiveScopeDependency> non_null = {p.dep("a"), all};
  non_null[1].path.truncate(60000);
  const auto out = minimal_dependencies({all}, non_null, p.fx.allocator);
  ASSERT_EQ(out.size(), 1u);
  // One step more than the 60000 known: the value after step 60000 is non-null, so step 60001 may
  // read from it, but nothing is known of the result and the next plain step ends the path.
  EXPECT_EQ(out[0].path.size(), 60001u);
  // Index 60000 is the last step kept; its base is known non-null, so it is plain.
  EXPECT_FALSE(out[0].path[60000].optional);
}

// Adds every read of `texts` to a tree under the non-null paths
// `non_null_texts`, expects the minimal dependencies `expected`, and hands
// both trees and the numbers of reads and non-null paths to `check`.
template <class Check>
void build_trees(Paths& p, const std::vector<std::string>& texts,
                 const std::vector<std::string>& non_null_texts, const std::string& expected,
                 Check check) {
  const std::vector<ReactiveScopeDependency> candidates = p.deps(texts);
  const std::vector<ReactiveScopeDependency> non_null = p.deps(non_null_texts);
  // Both trees are made here, not borrowed from the thread's pair, whose counters carry on from
  // earlier calls because clearing a tree does not reset them.
  HoistableTree hoistable(non_null);
  DependencyTree tree;
  for (const ReactiveScopeDependency& d : candidates) tree.add_dependency(hoistable, d);
  EXPECT_EQ(p.print(tree.collect_minimal_dependencies(p.fx.allocator)), expected);
  check(hoistable, tree, candidates.size(), non_null.size());
}

// A literal reading thousands of properties of one object: each lookup of
// a child must not scan all the siblings made before it.
TEST(MinimalDependenciesTest, ManySiblingsAreFoundWithoutScanningThemAll) {
  Paths p;
  constexpr int kSiblings = 4000;
  std::vector<std::string> texts;
  std::vector<std::string> non_null_texts = {"p"};
  std::string expected;
  for (int i = 0; i < kSiblings; ++i) {
    const std::string name = "p.a" + std::to_string(i);
    texts.push_back(name + ".x");
    // With `p.a0` itself non-null, `p.a0.x` is kept whole; with `p` alone it would be cut to
    // `p.a0`.
    non_null_texts.push_back(name);
    expected += (i == 0 ? "" : ", ") + name + ".x";
  }
  // Read again, in reverse, and one step deeper: the same nodes are found.
  for (int i = kSiblings - 1; i >= 0; --i) texts.push_back("p.a" + std::to_string(i) + ".x.y");
  build_trees(p, texts, non_null_texts, expected,
              [](const HoistableTree& hoistable, const DependencyTree& tree, size_t candidates,
                 size_t) {
                // A few siblings looked at per lookup at most, not thousands.
                const uint64_t bound = uint64_t(ChildIndex::kScanLimit) * candidates * 2;
                // With 8000 candidates the bound is 8 * 8000 * 2 = 128000. Scanning the siblings
                // at each of the first 4000 insertions alone would take 0 + 1 + ... + 3999 =
                // 7998000 steps.
                EXPECT_LE(hoistable.search_steps() + tree.search_steps(), bound);
                // A counter that stayed at zero would pass the bound above; the lookups made while
                // `p` has few children do go along the list.
                EXPECT_GT(tree.search_steps(), 0u);
              });
}

// A scope reading thousands of values: each root lookup must not scan the
// roots made before it.
TEST(MinimalDependenciesTest, ManyRootsAreFoundWithoutScanningThemAll) {
  Paths p;
  constexpr int kRoots = 4000;
  std::vector<std::string> texts;
  std::vector<std::string> non_null_texts;
  std::string expected;
  for (int i = 0; i < kRoots; ++i) {
    std::string name = "v";
    name += std::to_string(i);
    texts.push_back(name + ".x");
    // The root alone is non-null, which is enough for `.x` but not for the `.y` read later, so the
    // second round is cut back to the same paths.
    non_null_texts.push_back(name);
    expected += (i == 0 ? "" : ", ") + name + ".x";
  }
  // Read again, in reverse and deeper: the same roots are found.
  for (int i = kRoots - 1; i >= 0; --i) {
    std::string name = "v";
    name += std::to_string(i);
    texts.push_back(name + ".x.y");
  }
  build_trees(p, texts, non_null_texts, expected,
              [](const HoistableTree& hoistable, const DependencyTree& tree, size_t candidates,
                 size_t non_null) {
                const uint64_t bound = uint64_t(RootIndex::kScanLimit) * (candidates + non_null);
                // The bound is 8 * (8000 + 4000) = 96000. In each tree the list is scanned only
                // while it holds at most 8 roots, so the first nine lookups take 0 + 1 + ... + 8 =
                // 36 steps and the later ones none.
                EXPECT_LE(hoistable.root_search_steps() + tree.root_search_steps(), bound);
                EXPECT_GT(tree.root_search_steps(), 0u);
              });
}

TEST(DependencyPathTest, EqualityComparesPropertiesAndOptionalFlagsOnly) {
  Paths p;
  ReactiveScopeDependency a = p.dep("x.y?.z");
  ReactiveScopeDependency b = p.dep("x.y?.z");
  // A different source position alone must not make two paths differ.
  b.path[0].loc = Span{1, 2};
  EXPECT_TRUE(same_dependency_path(a.path, b.path));
  // From here each path differs from `a` in one respect: the optional flag, the length, then a
  // property name.
  EXPECT_FALSE(same_dependency_path(a.path, p.dep("x.y.z").path));
  EXPECT_FALSE(same_dependency_path(a.path, p.dep("x.y").path));
  EXPECT_FALSE(same_dependency_path(a.path, p.dep("x.w?.z").path));
}

}  // namespace
}  // namespace nuv::vavuv
