// The app scheme's answer for a request path: lookup with the single-page fallback,
// decompression, content type and, for HTML documents, the policy header.
#include "vantorel_lib/asset_response.hpp"

#include <array>
#include <cctype>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "vantorel_core/platform.hpp"
#include "vantorel_lib/logging.hpp"

namespace vantorel_lib::frontend {
namespace {

// Literal texts in an HTML document that mark where a nonce belongs. policy_for_document swaps
// each for a number and lists the same number in the policy header, so the two must be produced
// together.
constexpr std::string_view kScriptNoncePlaceholder = "__VANTOREL_SCRIPT_NONCE__";
constexpr std::string_view kStyleNoncePlaceholder = "__VANTOREL_STYLE_NONCE__";

// Gives -1 for anything but a hex digit, which percent_decode takes as "not an escape".
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Invalid UTF-8 becomes U+FFFD, never a refusal.
std::string replace_invalid_utf8(std::string_view bytes) {
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // The high bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
    // stray continuation byte such as 0x80 fits no pattern and gets 0.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the input is ruled out here, before the loop below reads
    // its continuation bytes.
    bool valid = length != 0 && i + length <= bytes.size();
    for (size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(bytes[i + k]) >> 6) == 0x2;
    if (valid) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so the bytes after a bad lead are judged afresh: 0xE2 0x41
      // becomes U+FFFD followed by "A".
      ++i;
    }
  }
  return out;
}

// Only `text` is folded, so `prefix` has to be given in lower case.
bool starts_with_folded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Leading white space is skipped for the HTML markers alone; the binary signatures must stand at
// the very start of the body. An empty result leaves the choice to the extension.
std::string_view sniff(std::string_view body) {
  std::string_view head = body;
  while (!head.empty() && std::isspace(static_cast<unsigned char>(head.front()))) head.remove_prefix(1);
  if (starts_with_folded(head, "<!doctype html") || starts_with_folded(head, "<html")) return "text/html";
  if (body.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (body.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (body.starts_with("GIF87a") || body.starts_with("GIF89a")) return "image/gif";
  if (body.starts_with("wOF2")) return "font/woff2";
  if (body.starts_with("wOFF")) return "font/woff";
  // The length is spelled out because the signature starts with a zero byte: a view of the bare
  // literal would be empty and match every body.
  if (body.starts_with(std::string_view("\x00\x01\x00\x00", 4)) || body.starts_with("OTTO")) return "font/ttf";
  if (body.starts_with(std::string_view("\x00asm", 4))) return "application/wasm";
  return {};
}

std::string_view type_by_extension(std::string_view key) {
  // Each extension keeps its dot, so none is a suffix of another and the order is free: "a.json"
  // does not end in ".js". The comparison is case-sensitive.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".js", "text/javascript"},     {".mjs", "text/javascript"},  {".css", "text/css"},
      {".html", "text/html"},         {".svg", "image/svg+xml"},    {".json", "application/json"},
      {".png", "image/png"},          {".woff2", "font/woff2"},     {".woff", "font/woff"},
      {".ttf", "font/ttf"},           {".wasm", "application/wasm"}, {".ico", "image/x-icon"},
      {".txt", "text/plain"},         {".map", "application/json"},
  }};
  for (const auto& [extension, type] : kTypes) {
    if (key.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

std::vector<std::string> split_directives(std::string_view policy) {
  std::vector<std::string> directives;
  size_t start = 0;
  // With `<=`, a policy ending in ";" gets one more round with an empty part, which is dropped;
  // the last `end + 1` then passes the size and ends the loop.
  while (start <= policy.size()) {
    size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view part = policy.substr(start, end - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (!part.empty()) directives.emplace_back(part);
    start = end + 1;
  }
  return directives;
}

// Replaces each placeholder by a fresh decimal 64-bit number and returns the numbers.
std::vector<std::string> fill_nonces(std::string& html, std::string_view placeholder) {
  std::vector<std::string> nonces;
  size_t at = 0;
  while ((at = html.find(placeholder, at)) != std::string::npos) {
    std::uint64_t value = 0;
    vantorel_core::platform::random_bytes(std::as_writable_bytes(std::span(&value, 1)));
    nonces.push_back(std::to_string(value));
    html.replace(at, placeholder.size(), nonces.back());
    // Resumes behind the inserted number, whose length differs from the placeholder's.
    at += nonces.back().size();
  }
  return nonces;
}

// Leaves the directive as it is when there is nothing to add. Otherwise "script-src" with the
// nonce 7 becomes "script-src 'self' 'nonce-7'".
void extend_directive(std::string& directive, const std::vector<std::string>& nonces,
                      std::span<const std::string_view> hashes) {
  if (nonces.empty() && hashes.empty()) return;
  // The added space lets one search find 'self' as a whole word even at the end of the directive.
  const std::string padded = directive + " ";
  if (padded.find(" 'self' ") == std::string::npos) directive += " 'self'";
  for (const auto& nonce : nonces) directive += fmt::format(" 'nonce-{}'", nonce);
  for (const auto& hash : hashes) directive += fmt::format(" {}", hash);
}

}  // namespace

// Decodes in a single pass, so "%2541" gives "%41" and not "A". An incomplete or malformed escape
// such as "%4" or "%zz" is copied unchanged, and "+" is not turned into a space.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        // Together with the loop's own step this passes the three characters of the escape.
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// For ".svg" the extension decides without a look at the body. Elsewhere a recognised signature
// outranks the extension.
std::string content_type_for(std::string_view key, std::string_view body) {
  if (key.ends_with(".svg")) return std::string(type_by_extension(key));
  const std::string_view sniffed = sniff(body);
  return std::string(sniffed.empty() ? type_by_extension(key) : sniffed);
}

// Rewrites `html` in place, so the caller must send this very text with the returned header. A
// document without hashes of its own still gets the table's common script hashes. Directives
// missing from the policy are not added.
std::string policy_for_document(const AssetTable& table, std::string_view policy, std::string_view key,
                                std::string& html) {
  const DocumentHashes* own = table.document(key);
  std::vector<std::string_view> script_sources(table.script_hashes.begin(), table.script_hashes.end());
  std::vector<std::string_view> style_sources;
  if (own != nullptr) {
    script_sources.insert(script_sources.end(), own->scripts.begin(), own->scripts.end());
    style_sources.assign(own->styles.begin(), own->styles.end());
  }
  const auto script_nonces = fill_nonces(html, kScriptNoncePlaceholder);
  const auto style_nonces = fill_nonces(html, kStyleNoncePlaceholder);
  std::string out;
  for (std::string directive : split_directives(policy)) {
    // The bare name or the name plus a space is required, so that "script-src-elem" is not taken
    // for "script-src".
    if (directive == "script-src" || directive.starts_with("script-src ")) {
      extend_directive(directive, script_nonces, script_sources);
    } else if (directive == "style-src" || directive.starts_with("style-src ")) {
      extend_directive(directive, style_nonces, style_sources);
    }
    if (!out.empty()) out += "; ";
    out += directive;
  }
  return out;
}

AssetResponse answer_request(const AssetTable& table, std::string_view policy, std::string_view raw_path) {
  // Decoding comes first because escapes can produce invalid bytes: "%FF" is plain ASCII until it
  // is decoded.
  std::string path = replace_invalid_utf8(percent_decode(raw_path));
  if (path.ends_with('/')) path.pop_back();
  // Table keys start with a slash: "" and "/" become "/index.html", and "notes/" becomes "/notes".
  // On a miss, that last key is tried as "/notes.html", then "/notes/index.html", then falls back
  // to the start document.
  std::string key = path.empty() ? "/index.html" : (path.starts_with('/') ? path : "/" + path);

  const AssetFile* file = table.find(key);
  if (file == nullptr) {
    static const auto log = logging::logger("vantorel_lib::frontend");
    const std::string candidates[] = {key + ".html", key + "/index.html"};
    for (const auto& candidate : candidates) {
      log->debug("asset {} not found, trying {}", key, candidate);
      if ((file = table.find(candidate)) != nullptr) break;
    }
    // A missing file under the assets folder is a missing script, style or font: the
    // start document in its place would only be rejected by the page's loaders.
    if (file == nullptr && key.starts_with("/assets/")) {
      return {404, "text/plain", fmt::format("asset not found: {}", key), std::nullopt};
    }
    if (file == nullptr) {
      log->debug("asset {} not found, serving /index.html", key);
      file = table.find("/index.html");
    }
    // Reached only when the table lacks even the start document.
    if (file == nullptr) return {500, "text/plain", fmt::format("asset not found: {}", key), std::nullopt};
  }

  auto body = decompress(file->brotli);
  if (!body) return {500, "text/plain", fmt::format("asset not found: {}", key), std::nullopt};
  AssetResponse response;
  // The key of the file found is used, not the requested one: "/notes" answered with "/index.html"
  // must get the type and policy of an HTML document.
  response.content_type = content_type_for(file->key, *body);
  if (file->key.ends_with(".html")) {
    response.content_security_policy = policy_for_document(table, policy, file->key, *body);
  }
  // Moved last, since the type is read from the body and the policy step writes the nonces into
  // it.
  response.body = std::move(*body);
  return response;
}

}  // namespace vantorel_lib::frontend
