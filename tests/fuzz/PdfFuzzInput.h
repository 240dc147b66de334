// What the fuzz entries that reach PDF files share: the checking helper of
// the build folder, and the one file a PDF fuzz driver hands to the program
// (each input is written over it, and the helper is to judge it anew).
#pragma once
#include <glib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "viewer/markup/PDFCheck.h"

namespace lt::fuzz {

// Points the PDF checks at the helper of the build folder: the entry's
// program lies elsewhere, and without it every PDF file is refused unread.
inline void UseBuiltPdfChecker() {
  static const bool set =
      setenv(lt::pdf::kCheckerVariable, LT_BINARY_DIR "/leafturner-pdfcheck", 0) == 0;
  if (!set) std::abort();
}

// The path of the written input; aborts when it cannot be written. The file
// goes when the run ends.
inline const std::string& WritePdfInput(const char* pattern, const std::uint8_t* data,
                                        std::size_t size) {
  // Made once and never freed: the removal at exit still needs it.
  static const std::string* path = [pattern] {
    gchar* name = nullptr;
    int fd = g_file_open_tmp(pattern, &name, nullptr);
    if (fd >= 0) close(fd);
    auto* p = new std::string(name ? name : "");
    g_free(name);
    return p;
  }();
  if (path->empty()) std::abort();
  static const bool removedAtExit = std::atexit([] { std::remove(path->c_str()); }) == 0;
  if (!removedAtExit) std::abort();
  UseBuiltPdfChecker();
  // Written in place without the safe-save synchronisation: two fsync calls
  // per input made the run wait on the disk for most of its time.
  if (!g_file_set_contents_full(path->c_str(), reinterpret_cast<const gchar*>(data), gssize(size),
                                G_FILE_SET_CONTENTS_NONE, 0600, nullptr))
    std::abort();
  // Every input is a new file to check, whatever its size and time.
  lt::pdf::ForgetCheckVerdicts();
  return *path;
}

}  // namespace lt::fuzz
