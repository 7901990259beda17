// The one nesting policy of every recursive walk over a tree or a source
// (the parser, the semantic walk, the printer, and the walks built on them).
//
// A walk may be called on the smallest stack a host gives a worker thread
// (`transform` runs on the host's pool). Two rules keep it inside that stack
// whatever the input:
//
// - Levels. A walk counts one level per genuine nesting (an operand, a body,
//   an element, a type). Past `kMaxNestingDepth` levels it stops, skips the
//   subtree there and reports `kNestingTooDeep` once, at that node; the call
//   becomes fatal. The links of a flat chain (`a.b.c`, `f()()`, `a + b + c`,
//   `if ... else if ...`) are no levels, so chains of any length are kept.
// - Stack. Each walk uses at most `kCallerStackBudget` of its caller's stack.
//   When that is used, the walk continues on a fresh stack segment: a helper
//   thread with a large stack runs the rest of that subtree while the walking
//   thread waits for it, so no two threads ever touch the walk at once. Each
//   walking thread keeps its helper thread for its next segments.
//   Exceptions raised on a segment are rethrown on the caller's stack, and
//   the arena chunk source of the caller is kept.
//
// A level costs a few hundred bytes of stack in an optimized build and a few
// KiB under AddressSanitizer, whose frames carry redzones; the level budget
// is in levels, so both builds accept and refuse the same inputs, and only
// the number of segments differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

namespace nuv {

// The smallest worker stack the project supports.
inline constexpr size_t kSmallestWorkerStack = size_t(1) << 20;

// Levels a walk accepts: generated and minified code nests a thousand levels
// and more (a level of source nesting costs a walk one to about ten levels),
// while a hundred thousand nested levels are refused.
inline constexpr uint32_t kMaxNestingDepth = 20000;

// The text of the one diagnostic every walk reports past the budget.
inline constexpr std::string_view kNestingTooDeep = "nesting too deep";

// Stack a walk may use on its caller's thread, below the frame that made
// its budget: a quarter of the smallest worker stack, leaving the rest to the
// host's frames, the frames between two checks and leaf work.
inline constexpr size_t kCallerStackBudget = kSmallestWorkerStack / 4;

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
#else
inline constexpr bool kThreadSanitizer = false;
#endif

// Size of each fresh segment and the room kept free at its end for the
// frames between two checks and for leaf work (buffer growth, diagnostics,
// exception unwinding). ThreadSanitizer records every frame of a thread in a
// list of 65,536 entries that it does not check for overflow; its segments
// are a quarter as large, so that no segment holds that many frames.
inline constexpr size_t kSegmentSize = size_t(kThreadSanitizer ? 4 : 16) << 20;
inline constexpr size_t kSegmentReserve = size_t(1) << 20;

// At most this many segments at once (1 GiB of stack). Only the links of
// very long chains, which are no levels, can use them all.
inline constexpr uint32_t kMaxSegments = uint32_t((size_t(1) << 30) / kSegmentSize);

// One walk's budget: its depth in levels and the stack limit of the segment
// it runs on. Made at the walk's entry, on the walk's thread.
class NestingBudget {
 public:
  NestingBudget() : limit_(limit_below(frame_address(), caller_stack_budget(frame_address()))) {}
  NestingBudget(const NestingBudget&) = delete;
  NestingBudget& operator=(const NestingBudget&) = delete;

  uint32_t depth() const { return depth_; }
  // Some level was refused.
  bool exceeded() const { return exceeded_; }

  // Stack a walk made at `frame` may use on its thread: a quarter of what
  // the thread's stack holds below `frame`, at least `kCallerStackBudget`
  // and at most a segment's room. A walk that hops onto a segment goes on
  // on another thread, whose caches hold none of its data, so a thread with
  // a large stack (the host's main thread has megabytes) keeps its walks.
  // ThreadSanitizer builds keep `kCallerStackBudget`: their segments are
  // sized to the frame list it keeps per thread.
  static size_t caller_stack_budget(uintptr_t frame);

  // The current segment is used up to its limit: continue on a fresh one.
  [[gnu::always_inline]] bool stack_low() const { return frame_address() < limit_; }

  // Runs `fn` on a fresh segment and returns its result when it has
  // finished; an exception it raised is rethrown here. With every segment in
  // use the call ends with an internal error instead of overflowing.
  // Runs `fn` here, or on a fresh segment when this one is used up: the
  // step of a walk that recurses.
  template <typename F>
  void run(F&& fn) {
    if (stack_low()) [[unlikely]] {
      on_fresh_segment(fn);
    } else {
      fn();
    }
  }

  template <typename F, typename R = std::invoke_result_t<F&>>
  R on_fresh_segment(F&& fn) {
    using Fn = std::remove_reference_t<F>;
    if constexpr (std::is_void_v<R>) {
      run_erased([](void* f, void*) { (*static_cast<Fn*>(f))(); }, &fn, nullptr);
    } else {
      R result{};
      run_erased([](void* f, void* r) { *static_cast<R*>(r) = (*static_cast<Fn*>(f))(); }, &fn,
                 &result);
      return result;
    }
  }

 private:
  friend class NestingLevel;

  [[gnu::always_inline]] static inline uintptr_t frame_address() {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  }
  static uintptr_t limit_below(uintptr_t base, size_t room) {
    return base > room ? base - room : 0;
  }
  void run_erased(void (*fn)(void*, void*), void* callable, void* result);

  uintptr_t limit_;
  uint32_t depth_ = 0;
  uint32_t segments_ = 0;
  bool exceeded_ = false;
};

// One level of a walk, held while the walk is inside it:
//
//   NestingLevel level(budget);
//   if (level.refused()) return <placeholder>;     // report if first_refusal()
//   if (budget.stack_low()) return level.again([&] { return <this call>; });
//
// `again` gives the level back and re-enters the same call on a fresh
// segment, which takes it again, so a level counts once wherever it runs.
class NestingLevel {
 public:
  // `levels` above one for a level whose work grows with what it nests
  // (a trial parse that may be read again).
  explicit NestingLevel(NestingBudget& budget, uint32_t levels = 1)
      : budget_(budget), levels_(levels) {
    if ((budget.depth_ += levels) > kMaxNestingDepth) [[unlikely]] {
      refused_ = true;
      first_ = !budget.exceeded_;
      budget.exceeded_ = true;
    }
  }
  ~NestingLevel() { budget_.depth_ -= levels_; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;

  // Past the budget: the walk skips this subtree.
  bool refused() const { return refused_; }
  // The walk's first refused level: the one to report.
  bool first_refusal() const { return first_; }

  template <typename F>
  auto again(F&& fn) {
    budget_.depth_ -= levels_;
    struct Retake {
      NestingBudget& budget;
      uint32_t levels;
      ~Retake() { budget.depth_ += levels; }
    } retake{budget_, levels_};
    return budget_.on_fresh_segment(std::forward<F>(fn));
  }

 private:
  NestingBudget& budget_;
  uint32_t levels_;
  bool refused_ = false;
  bool first_ = false;
};

// Runs `fn` under the budget `active` points to; when none is active, under
// one made here, on the thread and stack the walk starts on, which `active`
// points to until `fn` returns. For a transform whose recursive steps begin
// at many entry points.
template <typename F>
auto with_nesting_budget(NestingBudget*& active, F&& fn) {
  if (active != nullptr) return fn();
  NestingBudget budget;
  active = &budget;
  struct Reset {
    NestingBudget*& slot;
    ~Reset() { slot = nullptr; }
  } reset{active};
  return fn();
}

}  // namespace nuv
