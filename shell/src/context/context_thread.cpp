// Building the application context on a thread of its own with an 8 MiB stack.
#include "context_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

namespace vantorel_lib::context {
namespace {

// Runs the context builder on a thread with a larger stack and passes the result back through a
// Job on the caller's stack. The caller joins before it reads the result, so the Job outlives the
// thread and needs no lock.
constexpr size_t kStackBytes = 8 * 1024 * 1024;

struct Job {
  const frontend::AssetTable* assets;
  AppContext result;
};

void* build_on_thread(void* raw) {
  auto* job = static_cast<Job*>(raw);
  try {
    job->result = build(*job->assets);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error while creating the application context: %s\n", error.what());
    // _Exit need not flush streams, so the message is flushed by hand.
    std::fflush(stderr);
    std::_Exit(101);
  }
  return nullptr;
}

}  // namespace

AppContext build_on_large_stack(const frontend::AssetTable& assets) {
  Job job{&assets, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStackBytes);
  pthread_t thread;
  const int started = pthread_create(&thread, &attributes, build_on_thread, &job);
  // Released before the check, so the throwing path frees the attributes too.
  pthread_attr_destroy(&attributes);
  if (started != 0) throw std::runtime_error("failed to spawn the application context thread");
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

}  // namespace vantorel_lib::context
