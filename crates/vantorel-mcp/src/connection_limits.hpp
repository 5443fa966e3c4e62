#pragma once

// How many connections the HTTP server may hold, given the process's limit on open
// descriptors.
#include <cstddef>
#include <optional>

namespace vantorel_mcp::detail {

// Raises the soft limit on open descriptors to the hard limit (a server holding many
// connections would otherwise stop accepting at the usual soft limit of 1,024).
// Returns the soft limit in force afterwards; none when it cannot be read or is
// unlimited.
std::optional<std::size_t> raise_descriptor_limit();

// The connection cap: `wanted`, but at most half the descriptor limit, so that the
// database, the model and the log keep descriptors to spare.
std::size_t connection_cap(std::size_t wanted, std::optional<std::size_t> descriptor_limit);

}  // namespace vantorel_mcp::detail
