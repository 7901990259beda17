#include "nuv_allocator/arena/allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "nuv_allocator/check/internal_error.h"

namespace nuv {
namespace {

// A chunk source that records every block and can refuse requests above a
// size, standing in for a system allocator under memory pressure.
struct RecordingSource {
  static inline size_t refuse_above = SIZE_MAX;
  static inline std::vector<size_t> allocated;
  static inline std::vector<size_t> freed;
  static void* allocate(size_t size, size_t align) {
    if (size > refuse_above) return nullptr;
    allocated.push_back(size);
    return Allocator::default_chunk_source().allocate(size, align);
  }
  static void deallocate(void* block, size_t size, size_t align) {
    freed.push_back(size);
    Allocator::default_chunk_source().deallocate(block, size, align);
  }
  static constexpr ChunkSource kSource = {allocate, deallocate};
};

class ArenaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordingSource::refuse_above = SIZE_MAX;
    RecordingSource::allocated.clear();
    RecordingSource::freed.clear();
    previous_ = Allocator::set_thread_chunk_source(&RecordingSource::kSource);
  }
  void TearDown() override { Allocator::set_thread_chunk_source(previous_); }
  const ChunkSource* previous_ = nullptr;
};

TEST_F(ArenaTest, FreshArenaHasNoChunkAndZeroSizedRequestsUseThePlaceholder) {
  Allocator arena;
  EXPECT_EQ(arena.current_footer(), nullptr);
  EXPECT_EQ(arena.alloc_layout(0, 8), reinterpret_cast<void*>(16));
  EXPECT_EQ(arena.alloc_layout(0, 16), reinterpret_cast<void*>(16));
  EXPECT_TRUE(RecordingSource::allocated.empty());
}

TEST_F(ArenaTest, FirstChunkHoldsExactlyItsUsableBytes) {
  Allocator arena;
  arena.alloc_layout(1, 1);
  ASSERT_EQ(RecordingSource::allocated, std::vector<size_t>{16368});
  ChunkFooter* first = arena.current_footer();
  EXPECT_EQ(first->size, 16368u);
  EXPECT_EQ(first->prev, nullptr);
  EXPECT_EQ(reinterpret_cast<std::byte*>(first), first->data + 16368 - 48);
  // 16,320 usable bytes in all: the rest of them still fit in the first chunk.
  arena.alloc_layout(16319, 1);
  EXPECT_EQ(arena.current_footer(), first);
  EXPECT_EQ(arena.cursor(), arena.start());
  arena.alloc_layout(1, 1);
  EXPECT_NE(arena.current_footer(), first);
}

TEST_F(ArenaTest, ChunkSizesDoubleAndChainBackwards) {
  Allocator arena;
  arena.alloc_layout(16000, 8);
  ChunkFooter* first = arena.current_footer();
  const uintptr_t cursor_when_left = arena.cursor();
  arena.alloc_layout(1000, 8);  // does not fit the 320 bytes left
  ChunkFooter* second = arena.current_footer();
  EXPECT_EQ(second->size, 32752u);
  EXPECT_EQ(second->prev, first);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first->saved_cursor), cursor_when_left);
  EXPECT_EQ(reinterpret_cast<std::byte*>(second->saved_cursor),
            reinterpret_cast<std::byte*>(second));
  arena.alloc_layout(32704, 8);
  arena.alloc_layout(64, 8);
  EXPECT_EQ(RecordingSource::allocated, (std::vector<size_t>{16368, 32752, 65520}));
}

TEST_F(ArenaTest, LargeRequestGetsAJustFittingBlockAndTheNextDoublesFromIt) {
  Allocator arena;
  arena.alloc_layout(100000, 8);
  EXPECT_EQ(arena.current_footer()->size, 102384u);
  arena.alloc_layout(4096, 8);
  EXPECT_EQ(arena.current_footer()->size, 204784u);
}

TEST_F(ArenaTest, ChunkAlignmentFollowsLargeAlignmentsAndIsAtLeast16) {
  for (size_t align : {1, 8, 16, 32, 64, 4096}) {
    Allocator arena;
    void* p = arena.alloc_layout(24, align);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << align;
    ChunkFooter* f = arena.current_footer();
    EXPECT_EQ(f->align, std::max<size_t>(align, 16)) << align;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f->data) % std::max<size_t>(align, 16), 0u);
  }
}

TEST_F(ArenaTest, AllocationsMoveDownwardAndDoNotOverlap) {
  Allocator arena;
  auto* a = static_cast<char*>(arena.alloc_layout(10, 1));
  auto* b = static_cast<char*>(arena.alloc_layout(8, 8));
  EXPECT_LT(b, a);
  EXPECT_LE(b + 8, a);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
}

TEST_F(ArenaTest, GrowingTheNewestAllocationExtendsItDownwardInPlace) {
  Allocator arena;
  arena.alloc_layout(64, 8);
  auto* old = static_cast<char*>(arena.alloc_layout(16, 8));
  std::memcpy(old, "0123456789abcdef", 16);
  auto* grown = static_cast<char*>(arena.grow(old, 8, 16, 8, 48));
  EXPECT_EQ(grown, old - 32);
  EXPECT_EQ(std::memcmp(grown, "0123456789abcdef", 16), 0);
  EXPECT_EQ(arena.cursor(), reinterpret_cast<uintptr_t>(grown));
}

TEST_F(ArenaTest, GrowingAnOlderAllocationCopiesAndLeavesTheOldBytes) {
  Allocator arena;
  auto* old = static_cast<char*>(arena.alloc_layout(16, 8));
  std::memcpy(old, "0123456789abcdef", 16);
  arena.alloc_layout(8, 8);
  auto* grown = static_cast<char*>(arena.grow(old, 8, 16, 8, 64));
  EXPECT_NE(grown, old);
  EXPECT_EQ(std::memcmp(grown, "0123456789abcdef", 16), 0);
  EXPECT_EQ(std::memcmp(old, "0123456789abcdef", 16), 0);
}

TEST_F(ArenaTest, RefusedDoubledChunkFallsBackToHalfTheTarget) {
  Allocator arena;
  arena.alloc_layout(16320, 8);
  // The doubled target (32,640 usable) is refused; half of it is still at
  // least the minimum, so a 16,368-byte block comes next.
  RecordingSource::refuse_above = 20000;
  arena.alloc_layout(100, 8);
  EXPECT_EQ(arena.current_footer()->size, 16368u);
}

TEST_F(ArenaTest, NoChunkAtAllRaisesOutOfMemoryAndTheTryFormReturnsNull) {
  Allocator arena;
  RecordingSource::refuse_above = 0;
  EXPECT_EQ(arena.try_alloc_layout_slow(8, 64), nullptr);
  try {
    arena.alloc_layout(64, 8);
    FAIL() << "expected an internal error";
  } catch (const InternalError& e) {
    EXPECT_EQ(e.message(), "out of memory");
  }
}

TEST_F(ArenaTest, NoNewChunksFlagMakesOverflowingAllocationsFail) {
  Allocator arena;
  arena.alloc_layout(8, 8);
  arena.set_no_new_chunks(true);
  EXPECT_EQ(arena.try_alloc_layout_slow(8, 20000), nullptr);
  EXPECT_THROW(arena.alloc_layout(20000, 8), InternalError);
  arena.alloc_layout(64, 8);  // still fits the current chunk
}

TEST_F(ArenaTest, HugeRequestsFailCleanly) {
  Allocator arena;
  EXPECT_THROW(arena.alloc_layout(SIZE_MAX - 8, 8), InternalError);
  EXPECT_THROW(arena.alloc_layout(size_t(1) << 62, 8), InternalError);
}

TEST_F(ArenaTest, DropFreesEveryChunkExactlyOnce) {
  {
    Allocator arena;
    for (int i = 0; i < 5; ++i) arena.alloc_layout(30000, 8);
  }
  auto allocated = RecordingSource::allocated;
  auto freed = RecordingSource::freed;
  std::sort(allocated.begin(), allocated.end());
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(allocated, (std::vector<size_t>{32752, 65520, 131056}));
  EXPECT_EQ(allocated, freed);
}

TEST_F(ArenaTest, MovedArenaOwnsTheChunks) {
  Allocator a;
  a.alloc_layout(10, 1);
  Allocator b(std::move(a));
  EXPECT_EQ(a.current_footer(), nullptr);
  EXPECT_NE(b.current_footer(), nullptr);
  a.alloc_layout(10, 1);
  EXPECT_EQ(RecordingSource::allocated.size(), 2u);
}

TEST_F(ArenaTest, AllocStrCopiesTheText) {
  Allocator arena;
  std::string source = "hello";
  std::string_view copy = arena.alloc_str(source);
  source[0] = 'j';
  EXPECT_EQ(copy, "hello");
  EXPECT_TRUE(arena.alloc_str("").empty());
}

// Arenas on the system source hand their chunks to the thread's cache.
TEST(ArenaChunkCache, NextArenaReusesTheChunksOfTheLastOneUpToTheCap) {
  std::thread([] {
    EXPECT_EQ(Allocator::thread_cached_bytes(), 0u);
    std::byte* first_block = nullptr;
    {
      Allocator arena;
      arena.alloc_layout(1, 1);
      first_block = arena.current_footer()->data;
      arena.alloc_layout(100000, 8);
    }
    const size_t kept = Allocator::thread_cached_bytes();
    EXPECT_GT(kept, 100000u);
    {
      // The chunk a fresh arena would ask for first comes back, and is no
      // longer kept.
      Allocator arena;
      arena.alloc_layout(1, 1);
      EXPECT_EQ(arena.current_footer()->data, first_block);
      EXPECT_LT(Allocator::thread_cached_bytes(), kept);
      // A request larger than any kept chunk gets a fresh one.
      arena.alloc_layout(500000, 8);
    }
    EXPECT_GT(Allocator::thread_cached_bytes(), kept);

    // One huge arena: what lies above the cap goes back at once.
    {
      Allocator arena;
      arena.alloc_layout(size_t(100) << 20, 16);
    }
    EXPECT_LE(Allocator::thread_cached_bytes(), Allocator::kMaxCachedBytes);
    // Once it is no longer recent, the cache shrinks to the small arenas' size.
    for (int i = 0; i < 40; i++) {
      Allocator arena;
      arena.alloc_layout(1000, 8);
    }
    EXPECT_LE(Allocator::thread_cached_bytes(), size_t(1) << 20);
  }).join();
}

// Small arenas alive together leave many small chunks in the cache. A big
// arena must still grow by doubling instead of collecting them one by one
// (which leaves it with dozens of chunks and needs fresh memory on every
// call), and its large chunks must stay cached for the next big arena.
TEST(ArenaChunkCache, BigArenasAfterSmallOnesKeepDoublingAndKeepTheirChunks) {
  std::thread([] {
    constexpr size_t kBig = size_t(16) << 20;
    for (int round = 0; round < 3; round++) {
      {
        std::deque<Allocator> small(40);
        for (Allocator& arena : small) arena.alloc_layout(1000, 8);
      }
      size_t before = 0;
      {
        Allocator big;
        for (size_t done = 0; done < kBig; done += 65536) big.alloc_layout(65536, 16);
        size_t chunks = 0;
        for (const ChunkFooter* c = big.current_footer(); c; c = c->prev) ++chunks;
        EXPECT_LE(chunks, 14u) << "round " << round;
        before = Allocator::thread_cached_bytes();
      }
      EXPECT_GE(Allocator::thread_cached_bytes(), before + kBig) << "round " << round;
    }
  }).join();
}

TEST_F(ArenaTest, ChunksOfAnotherSourceAreNotKept) {
  const size_t before = Allocator::thread_cached_bytes();
  {
    Allocator arena;
    arena.alloc_layout(50000, 8);
  }
  EXPECT_EQ(Allocator::thread_cached_bytes(), before);
  EXPECT_EQ(RecordingSource::allocated, RecordingSource::freed);
}

// Over- and under-aligned requests on reused chunks still get their alignment
// and room inside the chunk.
TEST(ArenaChunkCache, ReusedChunksHonourSizeAndAlignment) {
  std::thread([] {
    for (int round = 0; round < 3; round++) {
      Allocator arena;
      for (size_t size : {1u, 4096u, 70000u, 300000u}) {
        for (size_t align : {1u, 16u, 64u, 4096u}) {
          auto* p = static_cast<std::byte*>(arena.alloc_layout(size, align));
          EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
          EXPECT_GE(reinterpret_cast<uintptr_t>(p), arena.start());
          EXPECT_LE(reinterpret_cast<uintptr_t>(p + size),
                    reinterpret_cast<uintptr_t>(arena.current_footer()));
          std::memset(p, 0xAB, size);
        }
      }
    }
  }).join();
}

}  // namespace
}  // namespace nuv
