// Both transports, first step: incoming JSON-RPC text checked against limits, then sorted by kind
#include "vantorel_mcp/jsonrpc.hpp"

namespace vantorel_mcp {

namespace {

using vantorel_storage::unexpected;

// Turns one raw JSON-RPC text into an IncomingMessage, or into a finished error reply for the
// caller to send. parse_message checks the byte size, lets check_shape bound depth and value count
// on the raw text, and only then builds the JSON tree. It validates the id before the other
// members so that later errors can echo it, then sorts the message into request, notification or
// response.
enum class ShapeVerdict { Ok, TooDeep, TooManyValues };

// One pass over the raw text, outside string literals: nesting depth and a count of
// structural tokens. Malformed text is left for the parser to reject.
ShapeVerdict check_shape(std::string_view text, const MessageLimits& limits) {
  std::size_t depth = 0;
  std::size_t values = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      // In "a\"[" the backslash sets escaped, so the quote after it does not end the string and
      // the bracket stays uncounted.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > limits.max_depth) return ShapeVerdict::TooDeep;
        // An opener counts once and a comma adds one: [1,2,3] comes to 3, and {"a":[1,2]} also to
        // 3, from two openers and one comma.
        if (++values > limits.max_values) return ShapeVerdict::TooManyValues;
        break;
      case ']':
      case '}':
        // depth is unsigned, so a stray closer at zero would otherwise wrap it to a huge value and
        // make the next opener misbehave.
        if (depth > 0) --depth;
        break;
      case ',':
        if (++values > limits.max_values) return ShapeVerdict::TooManyValues;
        break;
      default: break;
    }
  }
  return ShapeVerdict::Ok;
}

// Null and fractional ids are refused, and so is 1.0, which the parser stores as a float.
bool valid_id(const Json& id) { return id.is_string() || id.is_number_integer(); }

Json invalid_request(const Json& id, std::string detail) {
  return error_reply(id, McpError::invalid_request(detail.empty() ? "Invalid Request" : "Invalid Request: " + detail));
}

}  // namespace

Json result_reply(const Json& id, Json result) {
  Json out = Json::object();
  out["jsonrpc"] = "2.0";
  out["id"] = id;
  out["result"] = std::move(result);
  return out;
}

Json error_reply(const Json& id, const McpError& error) {
  Json out = Json::object();
  out["jsonrpc"] = "2.0";
  out["id"] = id;
  out["error"] = error.to_json();
  return out;
}

Json oversized_message_reply() { return invalid_request(nullptr, "message too large"); }

vantorel_storage::Expected<IncomingMessage, Json> parse_message(std::string_view text, const MessageLimits& limits) {
  if (text.size() > limits.max_bytes) return unexpected(oversized_message_reply());
  switch (check_shape(text, limits)) {
    case ShapeVerdict::TooDeep: return unexpected(invalid_request(nullptr, "message nested too deeply"));
    case ShapeVerdict::TooManyValues: return unexpected(invalid_request(nullptr, "message too large"));
    case ShapeVerdict::Ok: break;
  }

  // With exceptions off, malformed text comes back as a discarded value, which has to be tested
  // before anything else is asked of the message.
  Json message = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) {
    return unexpected(error_reply(nullptr, McpError{error_code::kParseError, "Parse error"}));
  }
  if (message.is_array()) return unexpected(invalid_request(nullptr, "batch messages are not supported"));
  if (!message.is_object()) return unexpected(invalid_request(nullptr, ""));

  IncomingMessage incoming;
  const auto id_it = message.find("id");
  const bool has_id = id_it != message.end();
  // An id of the wrong type cannot be echoed, so this reply carries null instead.
  if (has_id && !valid_id(*id_it)) return unexpected(invalid_request(nullptr, "id must be a string or an integer"));
  const Json reply_id = has_id ? *id_it : Json(nullptr);

  const auto version = message.find("jsonrpc");
  // A JSON number 2.0 fails too, since it never equals the string "2.0".
  if (version == message.end() || *version != "2.0") return unexpected(invalid_request(reply_id, "jsonrpc must be \"2.0\""));

  const auto method = message.find("method");
  if (method == message.end()) {
    // Without a method, only an id together with a result or an error makes a response; anything
    // else is an invalid request.
    if (has_id && (message.contains("result") || message.contains("error"))) {
      incoming.kind = MessageKind::Response;
      incoming.id = *id_it;
      return incoming;
    }
    return unexpected(invalid_request(reply_id, ""));
  }
  if (!method->is_string()) return unexpected(invalid_request(reply_id, "method must be a string"));

  incoming.kind = has_id ? MessageKind::Request : MessageKind::Notification;
  incoming.id = reply_id;
  incoming.method = method->get<std::string>();
  // An explicit null counts the same as absent params.
  if (const auto params = message.find("params"); params != message.end() && !params->is_null()) {
    if (params->is_object()) {
      incoming.params = std::move(*params);
    } else if (has_id) {
      return unexpected(error_reply(reply_id, McpError::invalid_params("Invalid params: params must be an object")));
    }
  }
  return incoming;
}

// The compact wire form of every message: invalid UTF-8 in strings replaced, never thrown.
std::string to_wire(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace vantorel_mcp
