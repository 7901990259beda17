#include "vuz_ovozi_vivevozu/reactive_scopes/kept_storage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace nuv::vavuv {
namespace {

// Storage handed from one function to the next must come back empty, and
// tables alive at once (a nested function's) must never share entries:
// either fault would leak one function's facts into another's output.
TEST(KeptStorage, DenseTablesComeBackClearAndNeverShare) {
  struct Case {
    std::vector<uint32_t> outer_writes;
    std::vector<uint32_t> inner_writes;
  };
  const Case cases[] = {
      {{0, 1, 2}, {1}},
      {{5}, {0, 5, 9}},
      {{300, 7, 300}, {}},
      {{}, {42}},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      auto fresh = [](const DenseTable<uint32_t>& table, uint32_t id) {
        return table.find(id) == nullptr || *table.find(id) == 0;
      };
      DenseTable<uint32_t> outer;
      for (uint32_t id : c.outer_writes) EXPECT_TRUE(fresh(outer, id)) << id;
      for (uint32_t id : c.outer_writes) outer.at(id) = id + 1;
      {
        DenseTable<uint32_t> inner;
        for (uint32_t id : c.inner_writes) EXPECT_TRUE(fresh(inner, id)) << id;
        for (uint32_t id : c.inner_writes) inner.at(id) = 1000 + id;
        for (uint32_t id : c.outer_writes) EXPECT_EQ(*outer.find(id), id + 1);
      }
      // A table moved away leaves nothing behind and keeps its entries.
      DenseTable<uint32_t> moved = std::move(outer);
      for (uint32_t id : c.outer_writes) EXPECT_EQ(*moved.find(id), id + 1);
    }
  }
}

// An entry written again is recorded for the reset once; one written back
// to zero and then anew is recorded again: whatever the order of writes,
// the next table to take the storage reads every entry as zero.
TEST(KeptStorage, DenseTablesComeBackClearWhateverTheWritesToAnEntry) {
  using Writes = std::vector<std::pair<uint32_t, uint32_t>>;  // id, value
  const Writes cases[] = {
      {{3, 1}, {3, 2}, {3, 9}},
      {{3, 1}, {3, 0}, {3, 4}},
      {{3, 0}, {3, 5}},
      {{8, 2}, {3, 1}, {8, 0}, {3, 0}, {8, 6}},
      // A first write below an entry written before.
      {{8, 2}, {3, 1}},
      {{8, 1}, {3, 0}, {3, 5}},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Writes& writes : cases) {
      {
        DenseTable<uint32_t> table;
        for (const auto& [id, value] : writes) table.at(id) = value;
        EXPECT_EQ(*table.find(writes.back().first), writes.back().second);
      }
      DenseTable<uint32_t> next;
      for (uint32_t id : {3u, 8u}) {
        const uint32_t* entry = next.find(id);
        EXPECT_TRUE(entry == nullptr || *entry == 0) << "id " << id << " round " << round;
      }
      next.at(0) = 1;  // takes the kept storage
      for (uint32_t id : {3u, 8u}) {
        const uint32_t* entry = next.find(id);
        EXPECT_TRUE(entry == nullptr || *entry == 0) << "id " << id << " round " << round;
      }
    }
  }
}

// The same for id sets: a set made after others were dropped, or while
// another is alive, starts empty however its kept storage was used, and a
// moved set keeps its members.
TEST(KeptStorage, IdSetsComeBackEmptyAndNeverShare) {
  const std::vector<std::vector<uint32_t>> members = {{0, 1, 2}, {5, 300}, {}, {7, 0, 7}};
  for (int round = 0; round < 3; ++round) {
    for (const std::vector<uint32_t>& ids : members) {
      DenseIdSet outer;
      for (uint32_t id : {0u, 1u, 2u, 5u, 7u, 300u}) EXPECT_FALSE(outer.contains(id)) << id;
      for (uint32_t id : ids) outer.insert(id);
      {
        DenseIdSet inner;
        EXPECT_TRUE(inner.empty());
        for (uint32_t id : ids) EXPECT_FALSE(inner.contains(id)) << id;
        EXPECT_TRUE(inner.insert(9));
        EXPECT_FALSE(inner.insert(9));
        EXPECT_FALSE(outer.contains(9));
      }
      for (uint32_t id : ids) EXPECT_TRUE(outer.contains(id)) << id;
      if (!ids.empty()) {
        EXPECT_TRUE(outer.erase(ids[0]));
        EXPECT_FALSE(outer.contains(ids[0]));
        EXPECT_FALSE(outer.erase(ids[0]));
      }
      DenseIdSet moved = std::move(outer);
      for (size_t i = 1; i < ids.size(); ++i) {
        if (ids[i] != ids[0]) {
          EXPECT_TRUE(moved.contains(ids[i])) << ids[i];
        }
      }
      EXPECT_TRUE(outer.empty());
      EXPECT_FALSE(outer.contains(ids.empty() ? 0 : ids.back()));
    }
  }
}

// Users alive at once (a pass run for a nested function inside the outer
// one) never get the same tables, however many are kept.
TEST(KeptStorage, UsersAliveAtOnceNeverShareTables) {
  struct Tables {
    std::vector<int> items;
    size_t kept_size() const { return items.capacity(); }
  };
  for (int depth = 1; depth <= 3; ++depth) {
    std::vector<std::unique_ptr<Kept<Tables>>> users;
    for (int i = 0; i < depth; ++i) {
      users.push_back(std::make_unique<Kept<Tables>>());
      (*users.back())->items.push_back(i);
    }
    for (int i = 0; i < depth; ++i) {
      for (int j = i + 1; j < depth; ++j) EXPECT_NE(&**users[i], &**users[j]);
      EXPECT_EQ((*users[i])->items.back(), i);
    }
  }
}

// A thread's records: the same one for every fetch of a use, another for
// another use of the same type, and another on another thread; a value
// written on one thread is never read on another.
TEST(KeptStorage, PerThreadRecordsBelongToTheirUseAndThread) {
  struct TagA {};
  struct TagB {};
  std::vector<int>* a = per_thread<TagA, std::vector<int>>();
  std::vector<int>* b = per_thread<TagB, std::vector<int>>();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a, (per_thread<TagA, std::vector<int>>()));
  EXPECT_NE(a, b);
  a->assign({1, 2, 3});
  std::vector<int>* other = nullptr;
  size_t other_size = 99;
  std::thread([&] {
    other = per_thread<TagA, std::vector<int>>();
    other_size = other->size();
    other->push_back(7);
  }).join();
  EXPECT_NE(other, a);
  EXPECT_EQ(other_size, 0u);
  EXPECT_EQ(*a, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(b->empty());
}

// A list's storage comes from the one before it with its old items still in
// memory: an item added in place must still start as `T{}`, whether the
// list is new, takes its first storage that way, or reuses a popped slot.
TEST(KeptStorage, ListItemsAddedInPlaceStartClearOnReusedStorage) {
  struct Item {
    uint32_t id = 0;
    bool flag = false;
    uint32_t link = 0;
  };
  const std::vector<uint32_t> cases[] = {{}, {7}, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
  auto clear = [](const Item& item) { return item.id == 0 && !item.flag && item.link == 0; };
  for (const std::vector<uint32_t>& before : cases) {
    {
      KeptVector<Item> earlier;
      for (uint32_t id : before) earlier.push_back(Item{id, true, id + 1});
    }
    KeptVector<Item> list;
    for (size_t i = 0; i < before.size() + 2; ++i) {
      Item& item = list.emplace_back();
      EXPECT_TRUE(clear(item)) << i;
      item = Item{uint32_t(i + 1), true, 9};
    }
    list.pop_back();
    EXPECT_TRUE(clear(list.emplace_back()));
    EXPECT_EQ(list.size(), before.size() + 2);
    EXPECT_EQ(list[0].id, 1u);
  }
}

// A use that ends hands its tables to the next use on the thread (so the
// next function does not grow them again), and only there.
TEST(KeptStorage, KeptTablesGoToTheNextUseOnTheThread) {
  struct Tables {
    std::vector<int> items;
    size_t kept_size() const { return items.capacity(); }
  };
  const Tables* first = nullptr;
  {
    Kept<Tables> kept;
    kept->items.push_back(1);
    first = &*kept;
  }
  const Tables* on_other_thread = nullptr;
  std::thread([&] {
    Kept<Tables> kept;
    on_other_thread = &*kept;
  }).join();
  Kept<Tables> again;
  EXPECT_EQ(&*again, first);
  EXPECT_NE(on_other_thread, first);
  // The caller resets what it reads; the storage comes back as it was left.
  EXPECT_EQ(again->items, (std::vector<int>{1}));
}

// As a thread ends its records go in the reverse order of their making: a
// record made before a free list outlives it, and must then find it gone
// (and free its storage itself) rather than hand storage to a dead list.
TEST(KeptStorage, RecordsDestroyedAfterAFreeListFindItGone) {
  struct ListTag {};
  struct HolderTag {};
  static bool list_gone_seen;
  list_gone_seen = false;
  struct Holder {
    DenseTable<uint32_t> table;
    DenseIdSet set;
    ~Holder() { list_gone_seen = per_thread<ListTag, std::vector<int>>() == nullptr; }
  };
  std::thread([] {
    Holder* holder = per_thread<HolderTag, Holder>();
    per_thread<ListTag, std::vector<int>>()->push_back(1);
    // The tables' free lists are made after the holder, so they go first.
    holder->table.at(3) = 4;
    holder->set.insert(5);
  }).join();
  EXPECT_TRUE(list_gone_seen);
}

}  // namespace
}  // namespace nuv::vavuv
