/*
 * Checks the text types for identifiers, atoms and compact strings: equality by content, the
 * packed length and hash words, map lookup and copying into an arena.
 */
#include "nuv_str/ident/ident.h"

#include <gtest/gtest.h>

#include "nuv_str/atom/atom.h"
#include "nuv_str/compact_str/compact_str.h"
#include "nuv_str/hash/fast_hash.h"

namespace nuv {
namespace {

TEST(IdentTest, EqualityNeedsMatchingBytesEvenWhenWordsMatch) {
  const Ident a("foo");
  const std::string other = "foo";
  EXPECT_EQ(a, Ident(other));
  EXPECT_NE(a, Ident("fop"));
  // A forged hash collision: same length and hash, different bytes.
  const Ident forged("bar", a.hash());
  EXPECT_EQ(forged.len_and_hash(), a.len_and_hash());
  EXPECT_NE(a, forged);
  // Empty names may have no text pointer at all.
  Allocator arena;
  EXPECT_EQ(Ident::from_in("", arena), Ident(""));
}

TEST(IdentTest, PackedWordAndMapHash) {
  const Ident id("Fragment", 0x1f8ead8c);
  // The given hash is the one computed for this text, so both constructors agree.
  EXPECT_EQ(id, Ident("Fragment"));
  EXPECT_EQ(id.len_and_hash(), 8ull | 0x1f8ead8cull << 32);
  // Swaps the 16-bit halves of the length 8, giving 0x80000.
  const uint32_t rotated = (8u << 16) | (8u >> 16);
  EXPECT_EQ(id.map_hash(), uint64_t(0x1f8ead8c) << 32 | (0x1f8ead8cu ^ rotated));
}

TEST(IdentTest, MapsFindNamesByContent) {
  Allocator arena;
  FastHashMap<Ident, int> map;
  map[Ident("alpha")] = 1;
  map[Ident::from_in("beta", arena)] = 2;
  std::string key = "beta";
  // The key has its own buffer, so the entry is found by hash and bytes, not by address.
  EXPECT_EQ(map.at(Ident(key)), 2);
  EXPECT_EQ(map.count(Ident("gamma")), 0u);
}

TEST(AtomTest, ComparesBytesAndCopiesIntoTheArena) {
  Allocator arena;
  std::string text = "abc";
  const Atom copy = Atom::from_in(text, arena);
  // Changing the source afterwards shows that the copy has its own bytes.
  text[0] = 'x';
  EXPECT_EQ(copy, "abc");
  EXPECT_EQ(Atom("abc"), copy);
  EXPECT_NE(Atom("abd"), copy);
  EXPECT_TRUE(Atom().empty());
}

TEST(CompactStrTest, KeepsTheText) {
  const std::string long_text(100, 'z');
  EXPECT_EQ(CompactStr::from_str("short").as_str(), "short");
  EXPECT_EQ(CompactStr::from_str(long_text).as_str(), long_text);
}

}  // namespace
}  // namespace nuv
