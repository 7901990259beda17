// Keeps the printer's recursion within the machine stack, whatever the
// nesting of the tree.
//
// The printers recurse once per nesting level. Each recursive entry compares
// the current frame address with a limit (one compare, inline). When the
// limit is reached, the rest of that subtree is printed on a fresh stack
// segment: a helper thread with a large stack runs the printer while the
// calling thread waits for it, so no two threads ever touch the printer at
// once. Exceptions raised on a segment are carried back and rethrown on the
// caller's stack. Segments are few (each covers many thousand levels) and the
// total is capped; beyond it the print stops with an internal error instead
// of overflowing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace nuv::codegen {

class StackBudget {
 public:
  // Stack the printer may use on the thread that calls `build`, below the
  // frame that constructs the budget.
  static constexpr size_t kFirstBudget = 256 * 1024;
  // Size of each fresh segment and the room kept free at its end for the
  // frames between two checks and for leaf work (buffer growth, source-map
  // lookups, exception unwinding).
  static constexpr size_t kSegmentSize = 16 * 1024 * 1024;
  static constexpr size_t kSegmentReserve = 512 * 1024;
  // At most this many segments at once: 1 GiB of stack.
  static constexpr uint32_t kMaxSegments = 64;

  StackBudget() { limit_ = limit_below(frame_address(), kFirstBudget); }

  bool exhausted() const { return frame_address() < limit_; }

  // Runs `fn` on a fresh segment and returns when it has finished; an
  // exception it raised is rethrown here.
  template <typename F>
  void run_on_fresh_segment(F&& fn) {
    using Fn = std::remove_reference_t<F>;
    run_on_fresh_segment_erased([](void* f) { (*static_cast<Fn*>(f))(); }, &fn);
  }

 private:
  [[gnu::always_inline]] static inline uintptr_t frame_address() {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  }
  static uintptr_t limit_below(uintptr_t base, size_t budget) {
    return base > budget ? base - budget : 0;
  }

  void run_on_fresh_segment_erased(void (*fn)(void*), void* arg);

  uintptr_t limit_ = 0;
  uint32_t segments_ = 0;
};

// Calls `fn` directly, or on a fresh segment when the stack is nearly used.
template <typename F>
inline void with_stack(StackBudget& budget, F&& fn) {
  if (budget.exhausted()) [[unlikely]] {
    budget.run_on_fresh_segment(std::forward<F>(fn));
  } else {
    fn();
  }
}

}  // namespace nuv::codegen
