#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Handing files and addresses to the system's default applications (GIO).
namespace vantorel_lib::platform {

// Starts the default application for the address and returns without waiting for it;
// the error is GIO's message.
std::optional<std::string> launch_default_for_uri(const std::string& uri);

// The same for an absolute file path, as its "file://" address.
std::optional<std::string> open_file(const std::filesystem::path& absolute);

}  // namespace vantorel_lib::platform
