// Tests of serving the embedded front end: policy, start document, types, missing files
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel_lib/app_context.hpp"
#include "vantorel_lib/asset_response.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace {

using vantorel_lib::context::kContentSecurityPolicy;
using vantorel_lib::frontend::answer_request;
using vantorel_lib::frontend::embedded_assets;

const std::filesystem::path kDist = VANTOREL_FRONTEND_DIST;

// Builds a CSP hash source: the SHA-256 of the bytes in Base64, with the prefix and single quotes
// that the policy syntax requires.
std::string sha256_source(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  // The 32-byte digest encodes to 44 characters plus a terminating NUL, 45 bytes, so 64 is enough.
  // The returned length leaves the NUL out.
  unsigned char encoded[64];
  const int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), length) + "'";
}

// The policy the start document must carry, computed from the files themselves.
std::string expected_policy() {
  std::vector<std::string> scripts;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kDist)) {
    if (entry.path().extension() == ".js") scripts.push_back("/" + std::filesystem::relative(entry.path(), kDist).generic_string());
  }
  // Directory iteration has no defined order, and the policy is compared as one exact string, so
  // the hashes must follow the sorted keys.
  std::sort(scripts.begin(), scripts.end());
  std::string script_src = "script-src 'self'";
  // The leading slash is cut because joining kDist with an absolute path would discard kDist.
  for (const auto& key : scripts) script_src += " " + sha256_source(vantorel_testing::read_file(kDist / key.substr(1)));
  std::string policy(kContentSecurityPolicy);
  // The configured text must contain script-src 'self': otherwise find returns npos and replace
  // throws.
  policy.replace(policy.find("script-src 'self'"), std::string("script-src 'self'").size(), script_src);
  return policy;
}

// Percent-encodes one byte with uppercase digits, so '-' (0x2D) becomes %2D. The parameter is
// unsigned so that the shift gives an index from 0 to 15.
std::string fmt_hex(unsigned char c) {
  static const char digits[] = "0123456789ABCDEF";
  return {'%', digits[c >> 4], digits[c & 15]};
}

// Matches only the start and the end of the key, so the part of the file name between them may
// change. Returns the first match, or an empty string that callers must check before using
// substr(1).
std::string main_key(std::string_view extension) {
  for (const auto& file : embedded_assets().files) {
    if (file.key.starts_with("/assets/index-") && file.key.ends_with(extension)) return std::string(file.key);
  }
  return {};
}

TEST(FrontendServingTest, PolicyIsTheConfiguredText) {
  EXPECT_EQ(kContentSecurityPolicy.size(), 199u);
  EXPECT_TRUE(kContentSecurityPolicy.starts_with("default-src 'self'; img-src 'self' asset: "));
}

TEST(FrontendServingTest, StartDocumentAndItsFallbacks) {
  const std::string start = vantorel_testing::read_file(kDist / "index.html");
  const std::string policy = expected_policy();
  // Root, the document's own name, unknown paths without a file extension and the bare assets
  // folder all get the same document with status 200 and the policy. A missing file below /assets/
  // is treated differently, see MissingFileUnderAssetsIsNotFound.
  for (const char* path : {"", "/", "/index.html", "/vault", "/assets/", "/notes/deep/path/"}) {
    SCOPED_TRACE(path);
    const auto answer = answer_request(embedded_assets(), kContentSecurityPolicy, path);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.content_type, "text/html");
    EXPECT_EQ(answer.body, start);
    ASSERT_TRUE(answer.content_security_policy.has_value());
    EXPECT_EQ(*answer.content_security_policy, policy);
  }
}

TEST(FrontendServingTest, ScriptsAreServedTypedWithoutPolicy) {
  const std::string key = main_key(".js");
  ASSERT_FALSE(key.empty());
  const std::string bytes = vantorel_testing::read_file(kDist / key.substr(1));
  std::string encoded;  // every character percent-encoded
  // Slashes stay as they are, so /assets/ becomes /%61%73%73%65%74%73/. The lookup has to decode
  // the path to find the same file.
  for (unsigned char c : key) encoded += c == '/' ? std::string("/") : fmt_hex(c);
  for (const std::string& path : {key, encoded}) {
    SCOPED_TRACE(path);
    const auto answer = answer_request(embedded_assets(), kContentSecurityPolicy, path);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.content_type, "text/javascript");
    EXPECT_EQ(answer.body, bytes);
    EXPECT_FALSE(answer.content_security_policy.has_value());
  }
  const std::string style = main_key(".css");
  ASSERT_FALSE(style.empty());
  EXPECT_EQ(answer_request(embedded_assets(), kContentSecurityPolicy, style).content_type, "text/css");
}

TEST(FrontendServingTest, MissingFileUnderAssetsIsNotFound) {
  for (const char* path : {"/assets/x.js", "/assets/deep/missing.woff2"}) {
    const auto answer = answer_request(embedded_assets(), kContentSecurityPolicy, path);
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.body, std::string("asset not found: ") + path);
    EXPECT_FALSE(answer.content_security_policy.has_value());
  }
}

TEST(FrontendServingTest, InvalidUtf8InPathIsReplacedNotRefused) {
  // The bytes FF and FE can never occur in UTF-8. The path names no asset and lies outside
  // /assets/, so it ends at the start document like other unknown paths.
  const auto answer = answer_request(embedded_assets(), kContentSecurityPolicy, "/%FF%FEnote");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.content_type, "text/html");
}

}  // namespace
