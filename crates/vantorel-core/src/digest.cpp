// SHA-256 and SHA-384 digests through OpenSSL EVP, and their hexadecimal form
#include "vantorel_core/digest.hpp"

#include <openssl/evp.h>

namespace vantorel_core::digest {

namespace {

// Returns raw bytes, not text: 32 for SHA-256 and 48 for SHA-384. The buffer fits the largest
// digest, and `length` cuts the result to size.
std::string evp_digest(const EVP_MD* md, std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &length, md, nullptr);
  return std::string(reinterpret_cast<const char*>(out), length);
}

}  // namespace

// Writes straight into the array, which fits because SHA-256 yields exactly 32 bytes.
std::array<unsigned char, 32> sha256(std::string_view bytes) {
  std::array<unsigned char, 32> out{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_sha256(), nullptr);
  return out;
}

std::string sha256_hex(std::string_view bytes) { return to_hex(evp_digest(EVP_sha256(), bytes)); }

std::string sha384_bytes(std::string_view bytes) { return evp_digest(EVP_sha384(), bytes); }

std::string to_hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Taken as unsigned so the shift gives an index from 0 to 15: byte 0xAF becomes "af".
  for (unsigned char c : bytes) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
  }
  return out;
}

}  // namespace vantorel_core::digest
