// The strict Base64 decoder of raw-byte command arguments.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base64_text.hpp"
#include "vantorel_lib/base64.hpp"

namespace {

using vantorel_lib::commands::decode_b64;

// Checks that decode_b64 turns canonical text into the exact bytes and answers everything else
// with an InvalidArg naming the fault. Expected values come from fixed tables and from libsodium's
// encoder, so the decoder is not measured against itself.
TEST(DecodeB64, DecodesTheStandardAlphabetWithPadding) {
  struct Case {
    const char* text;
    std::string bytes;
  };
  // The last row covers the symbols + and /. Its length of 4 is given because the bytes begin with
  // a NUL, which would otherwise end the string at once.
  const Case cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmE=", "fooba"},
      {"Zm9vYmFy", "foobar"},
      {"AP8+/w==", std::string("\0\xff\x3e\xff", 4)},
  };
  for (const auto& c : cases) {
    auto decoded = decode_b64(c.text);
    ASSERT_TRUE(decoded) << c.text << ": " << decoded.error().message;
    EXPECT_EQ(*decoded, c.bytes) << c.text;
  }

  // Every length and byte value round-trips through an independent encoder.
  std::mt19937 random(7);
  // Lengths 0 to 299 meet each of the three padding forms a hundred times. The fixed seed repeats
  // the same bytes on every run.
  for (std::size_t length = 0; length < 300; ++length) {
    std::string bytes(length, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    const std::string text = vantorel_testing::b64(bytes);
    auto decoded = decode_b64(text);
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(*decoded, bytes);
  }
}

TEST(DecodeB64, NamesTheFaultOfEveryNonCanonicalText) {
  struct Case {
    std::string text;
    const char* fault;
  };
  // A bad symbol is named before a bad length: "Zm9v\n" has 5 characters, yet the newline is
  // reported. In "Zh==" the two symbols hold 12 bits for one byte, so the last 4 must be zero; h
  // is 33, or 100001, and leaves a bit over, where g, 100000, fits. In "Zm9=" the last 2 bits of
  // 9, 111101, are not zero either.
  const Case cases[] = {
      {"abc", "invalid length 3: not a multiple of 4"},
      {"Zm9vY", "invalid length 5: not a multiple of 4"},
      {"Zm9v\n", "invalid symbol byte 0x0a at offset 4"},
      {"Zm 9v", "invalid symbol ' ' at offset 2"},
      {"Zm9-", "invalid symbol '-' at offset 3"},
      {"Zm9_", "invalid symbol '_' at offset 3"},
      {std::string("Zm\0v", 4), "invalid symbol byte 0x00 at offset 2"},
      {"Zm9v\xc3\xa9==", "invalid symbol byte 0xc3 at offset 4"},
      {"Zg", "invalid length 2: not a multiple of 4"},
      {"Z===", "invalid padding at offset 1"},
      {"====", "invalid padding at offset 0"},
      {"Zg=v", "invalid padding at offset 2"},
      {"Zg==Zg==", "invalid padding at offset 2"},
      {"Zh==", "invalid last symbol 'h' at offset 1: bits left over"},
      {"Zm9=", "invalid last symbol '9' at offset 2: bits left over"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_b64(c.text);
    ASSERT_FALSE(decoded) << c.text;
    EXPECT_EQ(decoded.error().kind, "InvalidArg");
    EXPECT_EQ(decoded.error().message, std::string("base64 decode: ") + c.fault) << c.text;
    EXPECT_FALSE(decoded.error().retriable);
  }
}

}  // namespace
