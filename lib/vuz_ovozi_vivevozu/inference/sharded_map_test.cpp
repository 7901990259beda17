// The shared-structure map of the effects states: lookups and writes agree
// with a plain map over keys that span several regions and trie heights,
// copies never see each other's writes, and the walk over unshared chunks
// finds every entry that differs while skipping what two maps share.
#include "vuz_ovozi_vivevozu/inference/sharded_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace nuv::vavuv {
namespace {

using Map = ShardedMap<uint64_t, uint32_t>;

std::map<uint64_t, uint32_t> contents(const Map& map) {
  std::map<uint64_t, uint32_t> out;
  map.for_each([&](uint64_t key, uint32_t value) { out.emplace(key, value); });
  return out;
}

std::set<uint64_t> unshared_keys(const Map& mine, const Map& theirs) {
  std::set<uint64_t> out;
  mine.for_each_unshared(theirs, [&](uint64_t key, uint32_t) { out.insert(key); });
  EXPECT_EQ(out.size(), mine.unshared_count(theirs));
  return out;
}

// Keys near zero, near a large counter value, across a region boundary and
// with the top bit set, as placeholder ids are.
uint64_t draw_key(std::mt19937_64& rng) {
  static constexpr uint64_t kBases[] = {0, 1'000'000'007, (uint64_t(1) << 38) - 200,
                                        uint64_t(1) << 63};
  return kBases[rng() % 4] + rng() % 5000;
}

TEST(ShardedMap, AgreesWithAPlainMapAcrossCopies) {
  std::mt19937_64 rng(7);
  std::vector<Map> maps(1);
  std::vector<std::map<uint64_t, uint32_t>> expected(1);
  for (int step = 0; step < 20000; ++step) {
    const size_t i = rng() % maps.size();
    if (rng() % 50 == 0 && maps.size() < 12) {
      maps.push_back(maps[i]);
      expected.push_back(expected[i]);
      continue;
    }
    const uint64_t key = draw_key(rng);
    const uint32_t value = uint32_t(rng());
    maps[i].insert_or_assign(key, value);
    expected[i][key] = value;
  }
  for (size_t i = 0; i < maps.size(); ++i) {
    EXPECT_EQ(contents(maps[i]), expected[i]);
    EXPECT_EQ(maps[i].size(), expected[i].size());
    for (int probe = 0; probe < 2000; ++probe) {
      const uint64_t key = draw_key(rng);
      const uint32_t* found = maps[i].find(key);
      auto it = expected[i].find(key);
      ASSERT_EQ(found != nullptr, it != expected[i].end()) << key;
      if (found != nullptr) {
        EXPECT_EQ(*found, it->second);
      }
    }
  }
}

// Lookups remember the chunks they went to last. Reads that alternate
// between a few chunks, each checked as it is made, with copies and
// writes (each replacing a shared chunk of the writer) in between, must
// never answer from a chunk the map no longer holds.
TEST(ShardedMap, LookupsBetweenWritesAndCopiesSeeTheLatestEntries) {
  std::mt19937_64 rng(11);
  std::vector<Map> maps(1);
  std::vector<std::map<uint64_t, uint32_t>> expected(1);
  // Four keys in each of three chunks.
  auto key = [&] { return uint64_t(rng() % 3) * 64 + rng() % 4; };
  for (int step = 0; step < 20000; ++step) {
    const size_t i = rng() % maps.size();
    switch (rng() % 8) {
      case 0:
        if (maps.size() < 6) {
          maps.push_back(maps[i]);
          expected.push_back(expected[i]);
        } else {
          const size_t j = rng() % maps.size();
          maps[i] = maps[j];
          expected[i] = expected[j];
        }
        break;
      case 1:
      case 2: {
        const uint64_t k = key();
        const uint32_t value = uint32_t(rng());
        maps[i].insert_or_assign(k, value);
        expected[i][k] = value;
        break;
      }
      default:
        for (int read = 0; read < 3; ++read) {
          const uint64_t k = key();
          const uint32_t* found = maps[i].find(k);
          const auto it = expected[i].find(k);
          ASSERT_EQ(found != nullptr, it != expected[i].end()) << step << " " << k;
          if (found != nullptr) {
            ASSERT_EQ(*found, it->second) << step << " " << k;
          }
        }
    }
  }
}

TEST(ShardedMap, TheUnsharedWalkCoversEveryDifferenceAndSkipsSharedChunks) {
  std::mt19937_64 rng(11);
  Map base;
  for (int k = 0; k < 3000; ++k) base.insert_or_assign(draw_key(rng), uint32_t(k));
  Map copy = base;
  EXPECT_TRUE(unshared_keys(base, copy).empty());
  EXPECT_TRUE(copy == base);

  // A few writes, one of them growing a trie past its old span.
  const uint64_t writes[] = {5, 1'000'000'007 + 4999, (uint64_t(1) << 38) + 123'456,
                             (uint64_t(1) << 63) + 77, uint64_t(1) << 50};
  for (uint64_t key : writes) copy.insert_or_assign(key, 1'000'000);
  const std::set<uint64_t> seen = unshared_keys(base, copy);
  for (uint64_t key : writes) EXPECT_TRUE(seen.contains(key)) << key;
  // Only the chunks the writes touched: 64 keys each at most.
  EXPECT_LE(seen.size(), 64u * std::size(writes));
  EXPECT_FALSE(copy == base);
  // The original is untouched.
  EXPECT_EQ(base.find(uint64_t(1) << 50), nullptr);
  EXPECT_EQ(unshared_keys(copy, copy).size(), 0u);
}

TEST(ShardedMap, TheWalkComparesTriesOfDifferentHeights) {
  // `small` spans one chunk; `large` came from it and grew upward, so the
  // first chunk sits deeper there but is still the same node.
  Map small;
  small.insert_or_assign(3, 1);
  Map large = small;
  large.insert_or_assign(64 * 5000 + 1, 2);
  EXPECT_EQ(unshared_keys(small, large), (std::set<uint64_t>{64 * 5000 + 1}));
  EXPECT_EQ(unshared_keys(large, small), (std::set<uint64_t>{}));
  Map other;
  other.insert_or_assign(3, 9);  // the same key in a chunk of its own
  EXPECT_EQ(unshared_keys(large, other), (std::set<uint64_t>{3}));
  EXPECT_EQ(unshared_keys(other, large), (std::set<uint64_t>{3, 64 * 5000 + 1}));
}

// A map remembers the chunk it last wrote as its own; however a second map
// comes to hold its contents, the next write to that chunk on either side
// must not reach the other.
TEST(ShardedMap, AWriteAfterSharingTheLastWrittenChunkStaysOnItsSide) {
  enum class Made { Copied, CopyAssigned, Moved, MoveAssigned };
  auto filled = [] {
    Map map;
    map.insert_or_assign(10, 1);
    map.insert_or_assign(11, 2);  // the chunk of 10 and 11 is now the remembered one
    return map;
  };
  for (Made made : {Made::Copied, Made::CopyAssigned, Made::Moved, Made::MoveAssigned}) {
    SCOPED_TRACE(int(made));
    Map first = filled();
    std::optional<Map> second;
    if (made == Made::Copied || made == Made::Moved) {
      if (made == Made::Copied) {
        second.emplace(first);
      } else {
        second.emplace(std::move(first));
        first = filled();
      }
    } else {
      second.emplace();
      second->insert_or_assign(500, 7);  // replaced by the assignment
      if (made == Made::CopyAssigned) {
        *second = first;
      } else {
        *second = std::move(first);
        first = filled();
      }
    }
    // Writes into the remembered chunk on both sides.
    second->insert_or_assign(10, 100);
    second->insert_or_assign(12, 101);
    first.insert_or_assign(11, 200);
    EXPECT_EQ(contents(*second), (std::map<uint64_t, uint32_t>{{10, 100}, {11, 2}, {12, 101}}));
    EXPECT_EQ(contents(first), (std::map<uint64_t, uint32_t>{{10, 1}, {11, 200}}));
    EXPECT_EQ(*second->find(11), 2u);
    EXPECT_EQ(*first.find(10), 1u);
  }
}

// A merge folds in what the other map holds beyond this one: a chunk the
// other side rewrote with the values it held is skipped whole, a chunk
// this map lacks is taken whole without asking, and a chunk that differs
// is gone through entry by entry, asking only about the entries this map
// lacks or holds with other bytes.
TEST(ShardedMap, AMergeGoesThroughOnlyTheChunksThatDiffer) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint64_t, uint32_t>> writes;  // into the other map
    size_t asked;                                        // entries `needs` is asked about
    std::map<uint64_t, uint32_t> changed;                // the merged map's changes
  };
  const Case cases[] = {
      {"rewritten as it was", {{5, 5}, {70, 70}}, 0, {}},
      {"one entry raised", {{5, 50}}, 1, {{5, 50}}},
      {"one entry lowered", {{5, 1}}, 1, {}},
      {"two entries of one chunk", {{5, 50}, {9, 2}}, 2, {{5, 50}}},
      {"a chunk of its own", {{1000, 7}}, 0, {{1000, 7}}},
      {"a chunk of its own and a changed one", {{1000, 7}, {1001, 0}, {9, 90}}, 1,
       {{1000, 7}, {1001, 0}, {9, 90}}},
  };
  Map base;
  for (uint64_t k = 0; k < 128; ++k) base.insert_or_assign(k, uint32_t(k));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Map other = base;
    for (const auto& [key, value] : c.writes) other.insert_or_assign(key, value);
    Map merged = base;
    size_t asked = 0;
    merged.merge_unshared(
        other,
        [&](const uint32_t* now, uint32_t theirs) {
          ++asked;
          return now == nullptr || theirs > *now;
        },
        [](uint32_t& now, bool present, uint32_t theirs) {
          now = present ? std::max(now, theirs) : theirs;
        });
    EXPECT_EQ(asked, c.asked);
    std::map<uint64_t, uint32_t> expected = contents(base);
    for (const auto& [key, value] : c.changed) expected[key] = value;
    EXPECT_EQ(contents(merged), expected);
    EXPECT_EQ(contents(base).size(), 128u);  // the source of both copies is untouched
  }
}

// A chunk taken whole in a merge is shared by both maps: a later write on
// either side, even one through the chunk the other map wrote last, copies
// it first and leaves the other map as it was.
TEST(ShardedMap, AChunkTakenWholeStaysApartFromLaterWrites) {
  for (const bool writer_is_source : {true, false}) {
    SCOPED_TRACE(writer_is_source);
    Map mine;
    mine.insert_or_assign(5, 5);
    Map theirs = mine;
    theirs.insert_or_assign(1000, 7);
    theirs.insert_or_assign(1001, 8);  // the chunk `theirs` made its own last
    size_t asked = 0;
    const bool took = mine.merge_unshared(
        theirs,
        [&](const uint32_t* now, uint32_t value) {
          ++asked;
          return now == nullptr || value != *now;
        },
        [](uint32_t& now, bool, uint32_t value) { now = value; });
    EXPECT_TRUE(took);
    EXPECT_EQ(asked, 0u);
    EXPECT_EQ(mine.size(), 3u);
    EXPECT_EQ(contents(mine), contents(theirs));
    const std::map<uint64_t, uint32_t> before = contents(writer_is_source ? mine : theirs);
    Map& writer = writer_is_source ? theirs : mine;
    writer.insert_or_assign(1000, 70);
    writer.insert_or_assign(1002, 9);
    EXPECT_EQ(contents(writer_is_source ? mine : theirs), before);
    EXPECT_EQ(*writer.find(1000), 70u);
    EXPECT_EQ(*writer.find(1001), 8u);
  }
}

// Entries a join compares by their bytes: an absent slot holds the bytes
// it was made with, so an entry of zero bytes the other map adds there
// looks like what this map holds, and must still be added.
TEST(ShardedMap, AJoinAddsAnEntryOfZeroBytesThisMapLacks) {
  for (const uint64_t added : {uint64_t(65), uint64_t(66), uint64_t(127)}) {
    SCOPED_TRACE(added);
    Map mine;
    mine.insert_or_assign(64, 5);
    Map theirs = mine;
    theirs.insert_or_assign(added, 0);
    size_t asked = 0;
    mine.merge_unshared(
        theirs,
        [&](const uint32_t* now, uint32_t value) {
          ++asked;
          return now == nullptr || value != *now;
        },
        [](uint32_t& now, bool, uint32_t value) { now = value; });
    EXPECT_EQ(asked, 1u);
    EXPECT_EQ(contents(mine), contents(theirs));
  }
}

// A thread keeps the nodes its maps drop and hands them to its next maps;
// at its end it frees those it keeps, and a node dropped after that goes
// straight to the heap. A map built from recycled nodes holds only its own
// entries, and a map still alive keeps its own, on each of several threads.
TEST(ShardedMap, NodesRecycledByAThreadCarryNothingIntoTheNextMaps) {
  auto run = [](uint64_t seed, bool& agreed) {
    // Made before any node is given back, so dropped after the thread's
    // kept nodes are freed.
    thread_local std::optional<Map> outliving;
    std::mt19937_64 rng(seed);
    std::map<uint64_t, uint32_t> kept_expected;
    Map kept;
    for (int i = 0; i < 3000; ++i) {
      const uint64_t key = draw_key(rng);
      kept.insert_or_assign(key, uint32_t(i));
      kept_expected[key] = uint32_t(i);
    }
    outliving.emplace(kept);
    agreed = true;
    for (int round = 0; round < 20; ++round) {
      {
        Map dropped = kept;  // every write copies a shared chunk
        for (int i = 0; i < 500; ++i) dropped.insert_or_assign(draw_key(rng), uint32_t(rng()));
      }
      Map fresh;
      std::map<uint64_t, uint32_t> fresh_expected;
      for (int i = 0; i < 200; ++i) {
        const uint64_t key = draw_key(rng);
        fresh.insert_or_assign(key, uint32_t(round));
        fresh_expected[key] = uint32_t(round);
      }
      agreed = agreed && contents(fresh) == fresh_expected && fresh.size() == fresh_expected.size();
    }
    agreed = agreed && contents(kept) == kept_expected && contents(*outliving) == kept_expected;
  };
  bool agreed[3] = {false, false, false};
  std::thread a(run, 1, std::ref(agreed[0])), b(run, 2, std::ref(agreed[1]));
  run(3, agreed[2]);
  a.join();
  b.join();
  for (bool each : agreed) EXPECT_TRUE(each);
}

}  // namespace
}  // namespace nuv::vavuv
