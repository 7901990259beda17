// Test support: runs a body on a thread with a stack of a given size, as a
// host runs a call on one of its worker threads.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace nuv::testing {

// False when the thread could not be started.
inline bool run_on_stack(size_t bytes, const std::function<void()>& body) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  const bool started =
      pthread_attr_setstacksize(&attr, bytes) == 0 &&
      pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&body)) == 0;
  pthread_attr_destroy(&attr);
  if (started) pthread_join(thread, nullptr);
  return started;
}

}  // namespace nuv::testing
