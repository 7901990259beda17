#include "nuv_allocator/nesting/nesting_budget.h"

#include <pthread.h>

#include <exception>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/check/internal_error.h"

namespace nuv {
namespace {

struct SegmentTask {
  void (*fn)(void*, void*);
  void* callable;
  void* result;
  uintptr_t* limit;
  const ChunkSource* chunk_source;
  std::exception_ptr error;
};

void* run_segment(void* raw) {
  auto* task = static_cast<SegmentTask*>(raw);
  // The segment's own frames start here; everything below it, but the
  // reserve, is the room the walk may use.
  const uintptr_t base = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  *task->limit = base - (kSegmentSize - kSegmentReserve);
  Allocator::set_thread_chunk_source(task->chunk_source);
  try {
    task->fn(task->callable, task->result);
  } catch (...) {
    task->error = std::current_exception();
  }
  return nullptr;
}

}  // namespace

void NestingBudget::run_erased(void (*fn)(void*, void*), void* callable, void* result) {
  if (segments_ >= kMaxSegments) internal_error(kNestingTooDeep);
  const uintptr_t saved_limit = limit_;
  SegmentTask task{fn, callable, result, &limit_, Allocator::thread_chunk_source(), nullptr};

  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) internal_error(kNestingTooDeep);
  // Counted before the segment starts: the walk goes on there and may need a
  // segment of its own, while this thread only waits.
  ++segments_;
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attr, kSegmentSize) == 0 &&
                       pthread_create(&thread, &attr, run_segment, &task) == 0;
  pthread_attr_destroy(&attr);
  if (!started) {
    --segments_;
    internal_error(kNestingTooDeep);
  }
  pthread_join(thread, nullptr);
  --segments_;
  limit_ = saved_limit;
  if (task.error) std::rethrow_exception(task.error);
}

}  // namespace nuv
