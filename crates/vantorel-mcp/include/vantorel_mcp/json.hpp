#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vantorel_mcp {

// Every JSON value the server reads or writes keeps its members in insertion order:
// member order is part of the published schemas and of the tool results.
using Json = nlohmann::ordered_json;

// Compact wire form: no white space, UTF-8 as is. Text that is not valid UTF-8
// (file content can be anything) is written with U+FFFD instead of failing.
std::string to_wire(const Json& value);

}  // namespace vantorel_mcp
