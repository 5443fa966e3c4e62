#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vantorel_lib/frontend_assets.hpp"

// What the app scheme answers for one request path.
namespace vantorel_lib::frontend {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::optional<std::string> content_security_policy;  // HTML documents only
};

// `raw_path` is the request URL's path as sent (percent-encoded); `policy` the
// configured content-security policy.
AssetResponse answer_request(const AssetTable& table, std::string_view policy, std::string_view raw_path);

// The policy for one HTML document: the document's script and style sources (and a
// fresh nonce per placeholder, which `html` gets in place) added to the directives.
std::string policy_for_document(const AssetTable& table, std::string_view policy, std::string_view key,
                                std::string& html);

// The type a body's leading bytes show, else the one its name's extension gives.
std::string content_type_for(std::string_view key, std::string_view body);

std::string percent_decode(std::string_view text);

}  // namespace vantorel_lib::frontend
