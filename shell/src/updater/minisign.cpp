// Minisign signature verification with libsodium: the key id must match, the file's
// signature (Ed25519 over the bytes, or over their BLAKE2b-512 hash for "ED") and the
// global signature over signature + trusted comment must both verify.
#include <sodium.h>

#include <cstring>
#include <string>
#include <vector>

#include "vantorel_lib/updater.hpp"

namespace vantorel_lib::updater {
namespace {

// Decodes into a buffer as long as the text, which is enough because base64 never decodes to more
// bytes than it has characters. Spaces and line breaks are skipped. As no end pointer is passed,
// libsodium fails on any other leftover character, so a partly decoded text is not returned.
std::optional<std::string> from_base64(std::string_view text) {
  std::string out(text.size(), '\0');
  size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        " \r\n", &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// Blank lines are kept so that later lines hold their index, while a final newline adds no extra
// entry: "a\r\n\r\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

Result<void> verify_minisign(const std::string& pubkey_b64, const std::string& signature_b64,
                             const std::string& bytes) {
  // sodium_init returns 1 when the library is already set up, so repeated calls pass and only a
  // negative result is a failure.
  if (sodium_init() < 0) return vantorel_storage::unexpected(std::string("signature library unavailable"));
  // Both arguments are whole minisign files wrapped in base64. The key and signature lines inside
  // them are base64 again, hence the second decoding below.
  const auto key_file = from_base64(pubkey_b64);
  const auto sig_file = from_base64(signature_b64);
  if (!key_file || !sig_file) return vantorel_storage::unexpected(std::string("invalid base64 in key or signature"));
  const auto key_lines = lines_of(*key_file);
  const auto sig_lines = lines_of(*sig_file);
  // The key file needs a comment and the key. The signature file needs a comment, the signature,
  // the trusted comment and the global signature.
  if (key_lines.size() < 2 || sig_lines.size() < 4) {
    return vantorel_storage::unexpected(std::string("malformed key or signature file"));
  }
  const auto key = from_base64(key_lines[1]);
  const auto signature = from_base64(sig_lines[1]);
  const auto global = from_base64(sig_lines[3]);
  constexpr std::string_view kTrustedPrefix = "trusted comment: ";
  // The exact sizes make the fixed offsets below valid: 2 algorithm bytes, 8 key id bytes, then a
  // 32-byte public key (42 in all) or a 64-byte signature (74 in all).
  if (!key || key->size() != 42 || key->substr(0, 2) != "Ed" || !signature || signature->size() != 74 || !global ||
      global->size() != crypto_sign_BYTES || !sig_lines[2].starts_with(kTrustedPrefix)) {
    return vantorel_storage::unexpected(std::string("malformed key or signature file"));
  }
  // The id is only a label that gives a clearer error for a mismatched key; the proof is in the
  // signature checks that follow.
  if (key->substr(2, 8) != signature->substr(2, 8)) {
    return vantorel_storage::unexpected(std::string("the signature was made with another key"));
  }
  const auto* public_key = reinterpret_cast<const unsigned char*>(key->data() + 10);
  const auto* file_signature = reinterpret_cast<const unsigned char*>(signature->data() + 10);
  std::string signed_bytes = bytes;
  const std::string algorithm = signature->substr(0, 2);
  if (algorithm == "ED") {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr,
                       0);
    // In the prehashed form the signature covers the 64 hash bytes, so they replace the file's
    // bytes as the message.
    signed_bytes.assign(reinterpret_cast<char*>(hash), sizeof hash);
  } else if (algorithm != "Ed") {
    return vantorel_storage::unexpected(std::string("unsupported signature algorithm"));
  }
  if (crypto_sign_verify_detached(file_signature, reinterpret_cast<const unsigned char*>(signed_bytes.data()),
                                  signed_bytes.size(), public_key) != 0) {
    return vantorel_storage::unexpected(std::string("signature verification failed"));
  }
  const std::string trusted = sig_lines[2].substr(kTrustedPrefix.size());
  // The signed message is the 64 raw signature bytes followed by the comment text without its
  // prefix. This ties the comment to this one signature, so a comment taken from another release
  // fails here.
  std::string global_message(reinterpret_cast<const char*>(file_signature), crypto_sign_BYTES);
  global_message += trusted;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(global_message.data()), global_message.size(),
                                  public_key) != 0) {
    return vantorel_storage::unexpected(std::string("trusted comment verification failed"));
  }
  return {};
}

}  // namespace vantorel_lib::updater
