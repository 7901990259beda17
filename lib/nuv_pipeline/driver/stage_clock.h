// The clock of the pipeline's stage timings, shared by the driver and the
// test bench's lowered calls.
#pragma once

#include <time.h>

#include "nuv_pipeline/driver/driver.h"

namespace nuv::pipeline {

// Adds the time from its construction to its end to `cell`; reads no clock
// when there is no cell.
// Times in this thread's CPU time, so that other load on the machine does
// not count.
class StageClock {
 public:
  explicit StageClock(double* cell) : cell_(cell) {
    if (cell_ != nullptr) start_ = thread_cpu_seconds();
  }
  StageClock(const StageClock&) = delete;
  StageClock& operator=(const StageClock&) = delete;
  ~StageClock() {
    if (cell_ != nullptr) *cell_ += thread_cpu_seconds() - start_;
  }

 private:
  static double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
  }
  double* cell_;
  double start_ = 0;
};

inline double* cell(StageTimings* timings, double StageTimings::*stage) {
  return timings != nullptr ? &(timings->*stage) : nullptr;
}

}  // namespace nuv::pipeline
