#include "vuz_ovozi_vivevozu/reactive_scopes/kept_storage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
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

}  // namespace
}  // namespace nuv::vavuv
