// Build-time generator: turns the front end's build output into a C++ source holding
// the Brotli-compressed files in key order, one script hash per script file, and the
// hashes of each HTML document's inline scripts and styles.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string compress(const std::string& bytes) {
  size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) size = bytes.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

// "'sha256-<base64>'" as a policy source.
std::string hash_source(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  unsigned char encoded[64];
  const int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), length) + "'";
}

bool is_script(const std::string& key) {
  return key.ends_with(".js") || key.ends_with(".mjs");
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The bodies of <tag ...>...</tag> elements without a src attribute.
std::vector<std::string> inline_bodies(const std::string& html, const std::string& tag) {
  std::vector<std::string> bodies;
  const std::string folded = lower(html);
  const std::string open = "<" + tag;
  const std::string close = "</" + tag + ">";
  size_t at = 0;
  while ((at = folded.find(open, at)) != std::string::npos) {
    const size_t after_name = at + open.size();
    if (after_name < folded.size() && std::isalnum(static_cast<unsigned char>(folded[after_name]))) {
      at = after_name;
      continue;
    }
    const size_t head_end = folded.find('>', at);
    if (head_end == std::string::npos) break;
    const size_t end = folded.find(close, head_end);
    if (end == std::string::npos) break;
    const std::string head = folded.substr(at, head_end - at);
    if (head.find(" src=") == std::string::npos) bodies.push_back(html.substr(head_end + 1, end - head_end - 1));
    at = end + close.size();
  }
  return bodies;
}

std::string cpp_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void write_bytes(std::ostream& out, const std::string& name, const std::string& bytes) {
  out << "alignas(16) constexpr unsigned char " << name << "[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) out << "\n";
    out << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ",";
  }
  if (bytes.empty()) out << "0";
  out << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: embed_frontend <dist folder> <output.cpp>\n";
    return 2;
  }
  const fs::path dist = argv[1];
  std::map<std::string, fs::path> files;  // key order
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    files["/" + fs::relative(entry.path(), dist).generic_string()] = entry.path();
  }
  if (!files.contains("/index.html")) {
    std::cerr << "embed_frontend: " << dist << " holds no index.html\n";
    return 1;
  }

  std::ostringstream out;
  out << "// Generated at build time from the front end's build output. Do not edit.\n"
      << "#include \"vantorel_lib/frontend_assets.hpp\"\n\nnamespace vantorel_lib::frontend {\nnamespace {\n";
  std::vector<std::string> script_hashes;
  std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> html_hashes;
  size_t index = 0;
  for (const auto& [key, path] : files) {
    const std::string bytes = read_all(path);
    write_bytes(out, "file" + std::to_string(index++), compress(bytes));
    if (is_script(key)) script_hashes.push_back(hash_source(bytes));
    if (key.ends_with(".html")) {
      auto& [scripts, styles] = html_hashes[key];
      for (const auto& body : inline_bodies(bytes, "script")) scripts.push_back(hash_source(body));
      for (const auto& body : inline_bodies(bytes, "style")) styles.push_back(hash_source(body));
    }
  }
  out << "\nconst AssetFile kFiles[] = {\n";
  index = 0;
  for (const auto& [key, path] : files) {
    const std::string name = "file" + std::to_string(index++);
    out << "    {" << cpp_string(key) << ", {reinterpret_cast<const char*>(" << name << "), sizeof " << name
        << "}},\n";
  }
  out << "};\n\nconstexpr std::string_view kScriptHashes[] = {\n";
  for (const auto& hash : script_hashes) out << "    " << cpp_string(hash) << ",\n";
  if (script_hashes.empty()) out << "    \"\",\n";
  out << "};\n\n";
  index = 0;
  for (const auto& [key, lists] : html_hashes) {
    for (int which = 0; which < 2; ++which) {
      const auto& list = which == 0 ? lists.first : lists.second;
      out << "constexpr std::string_view html" << index << (which == 0 ? "_scripts" : "_styles") << "[] = {";
      for (const auto& hash : list) out << cpp_string(hash) << ", ";
      out << "\"\"};\n";
    }
    ++index;
  }
  out << "constexpr DocumentHashes kDocumentHashes[] = {\n";
  index = 0;
  for (const auto& [key, lists] : html_hashes) {
    out << "    {" << cpp_string(key) << ", {html" << index << "_scripts, " << lists.first.size() << "}, {html"
        << index << "_styles, " << lists.second.size() << "}},\n";
    ++index;
  }
  out << "};\n\n}  // namespace\n\nconst AssetTable& embedded_assets() {\n"
      << "  static const AssetTable table{kFiles, {kScriptHashes, " << script_hashes.size()
      << "}, kDocumentHashes};\n  return table;\n}\n\n}  // namespace vantorel_lib::frontend\n";

  const std::string text = out.str();
  if (fs::exists(argv[2]) && read_all(argv[2]) == text) return 0;
  std::ofstream(argv[2], std::ios::binary) << text;
  return 0;
}
