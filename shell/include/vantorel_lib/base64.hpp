#pragma once

#include <string>
#include <string_view>

#include "vantorel_lib/ipc_error.hpp"

// Raw bytes cross from the page as Base64 text; this turns it back into bytes.
namespace vantorel_lib::commands {

// Strict RFC 4648 Base64: the standard alphabet, "=" padding where the length calls for
// it, no bits left over in the last symbol, no white space. Any fault is "InvalidArg"
// "base64 decode: ..." naming the offending symbol and its offset, the padding or the
// length. The output is allocated once.
IpcResult<std::string> decode_b64(std::string_view text);

}  // namespace vantorel_lib::commands
