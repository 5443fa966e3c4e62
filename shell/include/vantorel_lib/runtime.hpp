#pragma once

#include <boost/asio/thread_pool.hpp>

// The desktop process's one asynchronous runtime: a pool for command and background
// tasks and a separate pool for blocking work, shared by everything.
namespace vantorel_lib {

class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs nothing more and waits for the handlers already running. Once is enough.
  void shut_down();

  boost::asio::thread_pool::executor_type tasks() { return tasks_.get_executor(); }
  boost::asio::thread_pool::executor_type blocking() { return blocking_.get_executor(); }

 private:
  boost::asio::thread_pool tasks_;
  boost::asio::thread_pool blocking_;
  bool joined_ = false;
};

}  // namespace vantorel_lib
