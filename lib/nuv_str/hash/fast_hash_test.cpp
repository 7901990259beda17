#include "nuv_str/hash/fast_hash.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace nuv {
namespace {

TEST(FastHashTest, AlignedPointersSpreadOverLowBits) {
  // Keys that differ only above bit 3 must still differ in the low 7 bits
  // that open-addressing tables use for their control bytes.
  std::vector<uint64_t> storage(256);
  std::set<size_t> low_bits;
  for (auto& slot : storage) low_bits.insert(FastHash{}(&slot) & 0x7F);
  EXPECT_GT(low_bits.size(), 100u);
}

TEST(FastHashTest, MapsKeyedByIntegersPointersAndStrings) {
  FastHashMap<uint32_t, int> ints;
  for (uint32_t i = 0; i < 1000; ++i) ints[i * 4096] = int(i);
  EXPECT_EQ(ints.at(4096 * 999), 999);
  FastHashMap<std::string_view, int> strings;
  strings["abcdefghij"] = 1;
  strings["abcdefghik"] = 2;
  EXPECT_EQ(strings.at("abcdefghik"), 2);
  EXPECT_NE(FastHash{}(std::string_view("abcdefgh")), FastHash{}(std::string_view("abcdefgh\0", 9)));
}

}  // namespace
}  // namespace nuv
