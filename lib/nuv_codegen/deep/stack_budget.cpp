/*
 * Runs a callback on a helper pthread with a 16 MiB stack while the caller blocks in the join. A
 * task struct on the caller's stack carries the callback in and a caught exception out. For that
 * time the budget's limit describes the helper's stack, and afterwards it gets its old value back.
 */
#include "nuv_codegen/deep/stack_budget.h"

#include <pthread.h>

#include <exception>

#include "nuv_allocator/check/internal_error.h"

namespace nuv::codegen {
namespace {

constexpr std::string_view kTooDeep = "nesting too deep";

struct SegmentTask {
  void (*fn)(void*);
  void* arg;
  // Points at the budget's own limit; the helper sets it to 15.5 MiB (16 MiB less 512 KiB) below
  // its first frame.
  uintptr_t* limit;
  std::exception_ptr error;
};

void* run_segment(void* raw) {
  auto* task = static_cast<SegmentTask*>(raw);
  // The segment's own frames start here; everything below it is the room the
  // printer may use.
  const uintptr_t base = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  *task->limit = base - (StackBudget::kSegmentSize - StackBudget::kSegmentReserve);
  try {
    // An exception must not leave a thread's start routine, so it is stored for the joining
    // thread.
    task->fn(task->arg);
  } catch (...) {
    task->error = std::current_exception();
  }
  return nullptr;
}

}  // namespace

void StackBudget::run_on_fresh_segment_erased(void (*fn)(void*), void* arg) {
  if (segments_ >= kMaxSegments) internal_error(kTooDeep);
  const uintptr_t saved_limit = limit_;
  SegmentTask task{fn, arg, &limit_, nullptr};

  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) internal_error(kTooDeep);
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attr, kSegmentSize) == 0 &&
                       pthread_create(&thread, &attr, run_segment, &task) == 0;
  pthread_attr_destroy(&attr);
  if (!started) internal_error(kTooDeep);

  ++segments_;
  pthread_join(thread, nullptr);
  --segments_;
  // Restored before the rethrow, so a caller that catches the exception is again measured against
  // its own stack.
  limit_ = saved_limit;
  if (task.error) std::rethrow_exception(task.error);
}

}  // namespace nuv::codegen
