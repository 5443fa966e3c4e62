// Fuzzes the JSON-RPC message decoder and every tool-argument decoder: each message's
// params.arguments (or the whole text when it is a JSON value) is decoded into every
// argument record, and every reply must serialize.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vantorel_mcp/json.hpp"
#include "vantorel_mcp/jsonrpc.hpp"
#include "vantorel_mcp/tool_args.hpp"

namespace {

using vantorel_mcp::Json;
namespace server = vantorel_mcp::server;

template <class... Records>
void decode_into_all(const Json& arguments) {
  (
      [&] {
        const auto decoded = server::decode_args<Records>(arguments);
        if (!decoded) (void)vantorel_mcp::to_wire(Json(decoded.error()));
      }(),
      ...);
}

void decode_arguments(const Json& arguments) {
  decode_into_all<server::SearchArgs, server::ListArgs, server::ReadNoteArgs, server::RelatedArgs,
                  server::ResolveArgs, server::PathArg, server::CreateArgs, server::WriteArgs, server::EditArgs,
                  server::AppendArgs, server::HistoryArgs, server::VersionArg, server::DiffArg, server::RenameArgs,
                  server::FolderArg>(arguments);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Small limits so that the depth and size checks are reached by small inputs too.
  const vantorel_mcp::MessageLimits small{4096, 8, 200};
  for (const auto& limits : {vantorel_mcp::MessageLimits{}, small}) {
    auto message = vantorel_mcp::parse_message(text, limits);
    if (!message) {
      (void)vantorel_mcp::to_wire(message.error());
      continue;
    }
    const Json& params = message->params;
    if (params.is_object()) {
      const auto arguments = params.find("arguments");
      decode_arguments(arguments == params.end() ? Json(nullptr) : *arguments);
    }
    (void)vantorel_mcp::to_wire(vantorel_mcp::result_reply(message->id, params));
  }

  const Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (!value.is_discarded()) decode_arguments(value);
  return 0;
}
