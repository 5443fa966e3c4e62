// The HTTP server's connection cap and the descriptor limit behind it.
#include "connection_limits.hpp"

#include <sys/resource.h>

#include <algorithm>

namespace vantorel_mcp::detail {

std::optional<std::size_t> raise_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // Refused (an unlimited hard limit is above the kernel's own cap): the old one stays.
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit.rlim_cur = raised.rlim_cur;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t connection_cap(std::size_t wanted, std::optional<std::size_t> descriptor_limit) {
  if (!descriptor_limit) return wanted;
  return std::max<std::size_t>(1, std::min(wanted, *descriptor_limit / 2));
}

}  // namespace vantorel_mcp::detail
