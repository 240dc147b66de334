// MD5 names: the viewer names cache files, bookmark files, old-style book
// folders and thumbnails after a text by 32 lower-case hexadecimal digits of
// an MD5 digest. CGUID makes new universally unique identifiers.
#pragma once
#include "platform/CFString.h"

class CMD5 {
 public:
  CMD5() = default;
  ~CMD5() = default;

  // MD5 of the text's bytes fed to the digest twice. The bytes are the
  // Windows-1252 form when every character has one, otherwise the UTF-8 form
  // of the whole text, so distinct texts never share a name by truncation.
  PPx::CFString getMD5Value(PPx::CFString text);
};

class CGUID {
 public:
  // A new random identifier: 8-4-4-4-12 upper-case hexadecimal digits.
  PPx::CFString GetGUID();
};
