#include "nuv_allocator/nesting/nesting_budget.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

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

// The lowest address of the calling thread's stack, found once per thread;
// 0 when the system does not say.
uintptr_t thread_stack_floor() {
  thread_local const uintptr_t floor = [] {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return uintptr_t{0};
    void* low = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &low, &size) == 0;
    pthread_attr_destroy(&attr);
    return known ? reinterpret_cast<uintptr_t>(low) : uintptr_t{0};
  }();
  return floor;
}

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

// The thread that runs the segments of one walking thread, started at its
// first segment and kept for the next ones: a deep input hops onto a
// segment in many passes of one call, and starting a thread each time, on a
// stack whose pages are all new, cost more than the walk on it. Its own
// segments, if the walk goes deeper still, go to its own worker in turn.
class SegmentWorker {
 public:
  SegmentWorker() = default;
  SegmentWorker(const SegmentWorker&) = delete;
  SegmentWorker& operator=(const SegmentWorker&) = delete;

  ~SegmentWorker() {
    if (shared_ == nullptr) return;
    if (!running_here()) {
      // The child of a fork has no such thread, and the lock may be in any
      // state: the record is left as it is.
      (void)shared_.release();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      shared_->quit = true;
    }
    shared_->wake.notify_all();
    pthread_join(thread_, nullptr);
  }

  // Runs `task` on the worker's thread and returns when it has ended; false
  // when no thread could be started.
  bool run(SegmentTask& task) {
    if (!running_here() && !start()) return false;
    Shared& shared = *shared_;
    std::unique_lock<std::mutex> lock(shared.mutex);
    shared.task = &task;
    shared.done = false;
    shared.wake.notify_all();
    shared.wake.wait(lock, [&shared] { return shared.done; });
    return true;
  }

 private:
  // What the two threads hand each other, under `mutex`.
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    SegmentTask* task = nullptr;
    bool done = false;
    bool quit = false;
  };

  bool running_here() const { return shared_ != nullptr && owner_ == getpid(); }

  bool start() {
    if (shared_ != nullptr) (void)shared_.release();  // inherited through a fork
    auto shared = std::make_unique<Shared>();
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    const bool started = pthread_attr_setstacksize(&attr, kSegmentSize) == 0 &&
                         pthread_create(&thread_, &attr, main, shared.get()) == 0;
    pthread_attr_destroy(&attr);
    if (!started) return false;
    shared_ = std::move(shared);
    owner_ = getpid();
    return true;
  }

  static void* main(void* raw) {
    Shared& shared = *static_cast<Shared*>(raw);
    std::unique_lock<std::mutex> lock(shared.mutex);
    for (;;) {
      shared.wake.wait(lock, [&shared] { return shared.task != nullptr || shared.quit; });
      if (shared.task == nullptr) return nullptr;
      SegmentTask* task = shared.task;
      lock.unlock();
      run_segment(task);
      lock.lock();
      shared.task = nullptr;
      shared.done = true;
      shared.wake.notify_all();
    }
  }

  std::unique_ptr<Shared> shared_;
  pid_t owner_ = 0;
  pthread_t thread_{};
};

}  // namespace

size_t NestingBudget::caller_stack_budget(uintptr_t frame) {
  if constexpr (kThreadSanitizer) return kCallerStackBudget;
  const uintptr_t floor = thread_stack_floor();
  if (floor == 0 || frame <= floor) return kCallerStackBudget;
  const size_t quarter = (frame - floor) / 4;
  return quarter < kCallerStackBudget ? kCallerStackBudget
                                      : std::min(quarter, kSegmentSize - kSegmentReserve);
}

void NestingBudget::run_erased(void (*fn)(void*, void*), void* callable, void* result) {
  if (segments_ >= kMaxSegments) internal_error(kNestingTooDeep);
  const uintptr_t saved_limit = limit_;
  SegmentTask task{fn, callable, result, &limit_, Allocator::thread_chunk_source(), nullptr};

  // Counted before the segment starts: the walk goes on there and may need a
  // segment of its own, while this thread only waits.
  ++segments_;
  thread_local SegmentWorker worker;
  if (!worker.run(task)) {
    --segments_;
    internal_error(kNestingTooDeep);
  }
  --segments_;
  limit_ = saved_limit;
  if (task.error) std::rethrow_exception(task.error);
}

}  // namespace nuv
