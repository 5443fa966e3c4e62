// Sizes of the two pools of the desktop runtime.
#include "vantorel_lib/runtime.hpp"

#include <algorithm>
#include <thread>

namespace vantorel_lib {

Runtime::Runtime()
    : tasks_(std::max(2u, std::thread::hardware_concurrency())),
      blocking_(std::max(4u, std::thread::hardware_concurrency())) {}

Runtime::~Runtime() { shut_down(); }

void Runtime::shut_down() {
  if (joined_) return;
  joined_ = true;
  tasks_.stop();
  blocking_.stop();
  tasks_.join();
  blocking_.join();
}

}  // namespace vantorel_lib
