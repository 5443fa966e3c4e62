#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "vantorel_lib/type_desc.hpp"
#include "vantorel_storage/expected.hpp"

// The page's typed binding module, rendered from the registry's declarations: one
// client method per command in registry order, one type per record in name order.
namespace vantorel_lib::bindings {

// The TypeScript module text, or why it cannot be rendered (a 64-bit integer, two
// records of one name).
vantorel_storage::Expected<std::string, std::string> render(const std::vector<command_registry::CommandDecl>& commands,
                                                            const command_registry::RecordCollection& records);

// Renders the module and replaces `path` with it atomically, creating missing folders.
// On failure the previous file is left as it was; the message begins "export bindings".
vantorel_storage::Expected<void, std::string> write_module(const std::filesystem::path& path,
                                                           const std::vector<command_registry::CommandDecl>& commands,
                                                           const command_registry::RecordCollection& records);

}  // namespace vantorel_lib::bindings
