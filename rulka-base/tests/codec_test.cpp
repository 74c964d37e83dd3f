/*
 * Holds the codecs and hashes to fixed expected values, so a change in any of these output bits
 * fails a test. Base64 text is also decoded back to its bytes. SipHash is checked in layers: one
 * vector for the 2-4 variant, values from another implementation for the one-shot 1-3 function,
 * then the streaming hasher against that function.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <span>
#include <vector>

#include "rulka/base/codec.hpp"
#include "rulka/base/siphash.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Sha256, ReferenceVectors) {
  EXPECT_EQ(to_hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(to_hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // At 56 bytes, the message leaves no room in its 64-byte block for the 0x80 byte and the 8-byte
  // length (56 + 1 + 8 = 65), so the padding spills into a second block.
  EXPECT_EQ(to_hex(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Crc32, ReferenceVectors) {
  EXPECT_EQ(crc32(as_bytes("")), 0u);
  EXPECT_EQ(crc32(as_bytes("123456789")), 0xCBF43926u);
  EXPECT_EQ(crc32(as_bytes("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

struct Base64Case {
  const char* plain;
  const char* standard;
  const char* url;
};

TEST(Base64, Rfc4648VectorsRoundTrip) {
  // Lengths 0 to 6 meet each remainder modulo 3: one byte over ends in two pad characters, two
  // bytes over in one, none over in no padding.
  const Base64Case cases[] = {{"", "", ""},
                              {"f", "Zg==", "Zg"},
                              {"fo", "Zm8=", "Zm8"},
                              {"foo", "Zm9v", "Zm9v"},
                              {"foob", "Zm9vYg==", "Zm9vYg"},
                              {"fooba", "Zm9vYmE=", "Zm9vYmE"},
                              {"foobar", "Zm9vYmFy", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(base64_encode(as_bytes(c.plain)), c.standard);
    EXPECT_EQ(base64url_encode(as_bytes(c.plain)), c.url);
    // The decoders return an optional, and an empty one never equals a vector, so a refused text
    // fails here; the empty text has to decode to an engaged, empty vector.
    EXPECT_EQ(base64_decode(c.standard), bytes_of(c.plain));
    EXPECT_EQ(base64url_decode(c.url), bytes_of(c.plain));
  }
  // The 24 bits split into the sextets 62, 63, 62, 63, the two values whose characters differ
  // between the alphabets.
  const std::vector<std::uint8_t> high = {0xfb, 0xff, 0xbf};
  EXPECT_EQ(base64_encode(high), "+/+/");
  EXPECT_EQ(base64url_encode(high), "-_-_");
}

TEST(Base64, StrictDecodingRejectsMalformedText) {
  // "Zh==" has valid characters and padding, but h is 33, so its low four bits, which belong to no
  // byte, are not zero.
  for (const char* bad : {"Zg", "Zg=", "Zh==", "Zm9v\n", "Zm 9v", "Z===", "=Zg=", "Zm9v-_", "Zg==Zg=="}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(base64_decode(bad).has_value());
  }
  for (const char* bad : {"Zg==", "Zh", "Z", "+/", "Zm9v Zg"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(base64url_decode(bad).has_value());
  }
}

TEST(SipHash, Sip24ReferenceVectorValidatesTheRounds) {
  // The SipHash paper's vector: key 00..0f, message 00..0e.
  std::vector<std::uint8_t> msg(15);
  std::iota(msg.begin(), msg.end(), 0);
  // The key bytes are read as two little-endian words, so 00..07 becomes 0x0706050403020100.
  SipHasher24 h(0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull);
  h.write(msg);
  EXPECT_EQ(h.finish(), 0xa129ca6149be45e5ull);
}

TEST(SipHash, Sip13MatchesAnIndependentImplementation) {
  // Values of CPython's SipHash-1-3 string hash with a zero key (PYTHONHASHSEED=0).
  struct Case {
    const char* text;
    std::uint64_t hash;
  };
  for (const Case c : {Case{"a", 0x407448d2b89b1813ull}, Case{"abc", 0xc03bc3a0042630f2ull},
                       Case{"hello world, this is rulka", 0xf8583b3383361ffdull}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(siphash13(0, 0, as_bytes(c.text)), c.hash);
  }
}

TEST(SipHash, Sip13MatchesAnIndependentImplementationAtEveryTailLength) {
  // CPython's hash of bytes (i * 7 + 3) & 0xff, i < length, with a zero key
  // (PYTHONHASHSEED=0): every tail length, and whole words before it.
  struct Case {
    std::size_t length;
    std::uint64_t hash;
  };
  for (const Case c :
       {Case{1, 0x486b06067755d7c9ull}, Case{7, 0x8a715eaaf55549aaull}, Case{8, 0x36c186f0aa4cdbebull},
        Case{9, 0x5176191e3d24cbffull}, Case{15, 0x19ed3f1b38f7e4e2ull}, Case{16, 0xd1c94d62751d7b7bull},
        Case{17, 0xbe5161a723042d60ull}, Case{31, 0xf8d992129081807bull}, Case{32, 0x1d94f92ad87f271dull},
        Case{33, 0x71e3dcba331c4dd7ull}, Case{63, 0x42ed5c087e0bfe5dull}, Case{64, 0x65134a36595a21fbull},
        Case{100, 0xde2a45bb2a709f2aull}}) {
    std::vector<std::uint8_t> msg(c.length);
    for (std::size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<std::uint8_t>(i * 7 + 3);
    EXPECT_EQ(siphash13(0, 0, msg), c.hash) << c.length;
    // Unaligned: the same bytes one past a word boundary.
    std::vector<std::uint8_t> shifted(c.length + 1);
    std::copy(msg.begin(), msg.end(), shifted.begin() + 1);
    EXPECT_EQ(siphash13(0, 0, std::span(shifted).subspan(1)), c.hash) << c.length;
  }
}

TEST(SipHash, StreamingMatchesOneShotForEverySplit) {
  std::vector<std::uint8_t> msg(37);
  std::iota(msg.begin(), msg.end(), 3);
  const auto whole = siphash13(0, 0, msg);
  // The cuts at a and b give three pieces, [0, a), [a, b) and [b, 37). The middle one starts empty
  // and grows by 5, so empty writes and pieces that end inside an 8-byte word must all lead to the
  // one-shot hash.
  for (std::size_t a = 0; a <= msg.size(); ++a) {
    for (std::size_t b = a; b <= msg.size(); b += 5) {
      SipHasher13 h;
      h.write(std::span(msg).subspan(0, a));
      h.write(std::span(msg).subspan(a, b - a));
      h.write(std::span(msg).subspan(b));
      ASSERT_EQ(h.finish(), whole) << a << "," << b;
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
