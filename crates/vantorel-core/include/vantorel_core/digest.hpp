#pragma once

#include <array>
#include <string>
#include <string_view>

// Content digests (OpenSSL EVP).
namespace vantorel_core::digest {

std::array<unsigned char, 32> sha256(std::string_view bytes);
// 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);
// SHA-384 as raw bytes (migration checksums).
std::string sha384_bytes(std::string_view bytes);
std::string to_hex(std::string_view bytes);

}  // namespace vantorel_core::digest
