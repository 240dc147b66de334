/*
 * Makes hexadecimal names in two unrelated ways: a digest that is the same for equal text, and
 * random bytes laid out as a UUID.
 */
#include "viewer/core/MD5.h"

#include <md5.h>
#include <sys/random.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "platform/Encoding.h"

PPx::CFString CMD5::getMD5Value(PPx::CFString text) {
  const std::string bytes = lt::text::DigestBytes(text.View());
  MD5_CTX ctx;
  MD5Init(&ctx);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  MD5Update(&ctx, data, bytes.size());
  // "ab" is hashed as "abab"; without this second pass every name would change and files stored
  // under the present names would not be found.
  MD5Update(&ctx, data, bytes.size());
  std::uint8_t digest[MD5_DIGEST_LENGTH];
  MD5Final(digest, &ctx);

  char hex[2 * MD5_DIGEST_LENGTH + 1];
  // Each call's NUL is overwritten by the next call; the last one lands in hex[32].
  for (int i = 0; i < MD5_DIGEST_LENGTH; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return PPx::CFString(hex);
}

PPx::CFString CGUID::GetGUID() {
  std::uint8_t b[16];
  size_t got = 0;
  while (got < sizeof b) {
    ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < sizeof b) {
    std::random_device rd;
    // Refills all 16 bytes, including those getrandom did deliver.
    for (auto& x : b) x = static_cast<std::uint8_t>(rd());
  }
  // Only the high four bits are replaced: 0xAB becomes 0x4B.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  char out[37];
  std::snprintf(out, sizeof out,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return PPx::CFString(out);
}
