// Test programs built with the thread sanitizer run TBB on one thread.
//
// TBB itself is not built with the sanitizer: the hand-off of a task from the thread that
// spawns it to the worker that runs it goes through TBB's own queues, which the sanitizer
// cannot see, so every task would be reported as racing with its spawner (the captured
// values, the data it reads). On one thread there is no such hand-off; the threads of our
// own (database pool, channels, watcher, dispatcher, servers) stay fully checked.
#include <tbb/global_control.h>

namespace {

const tbb::global_control one_tbb_thread(tbb::global_control::max_allowed_parallelism, 1);

}  // namespace
