#pragma once

// Base64 text of raw bytes for tests, from libsodium: an encoder independent of the
// application's own decoder.

#include <sodium.h>

#include <string>
#include <string_view>

namespace vantorel_testing {

inline std::string b64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

}  // namespace vantorel_testing
