// The one file a PDF fuzz driver hands to the program: each input is written
// over it, and the checking helper of the build folder is to judge it anew.
#pragma once
#include <glib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "viewer/markup/PDFCheck.h"

namespace lt::fuzz {

// The path of the written input; aborts when it cannot be written.
inline const std::string& WritePdfInput(const char* pattern, const std::uint8_t* data,
                                        std::size_t size) {
  static const std::string path = [pattern] {
    gchar* name = nullptr;
    int fd = g_file_open_tmp(pattern, &name, nullptr);
    if (fd >= 0) close(fd);
    std::string p = name ? name : "";
    g_free(name);
    return p;
  }();
  if (path.empty()) std::abort();
  static const bool checker =
      setenv(lt::pdf::kCheckerVariable, LT_BINARY_DIR "/leafturner-pdfcheck", 0) == 0;
  if (!checker) std::abort();
  // Written in place without the safe-save synchronisation: two fsync calls
  // per input made the run wait on the disk for most of its time.
  if (!g_file_set_contents_full(path.c_str(), reinterpret_cast<const gchar*>(data), gssize(size),
                                G_FILE_SET_CONTENTS_NONE, 0600, nullptr))
    std::abort();
  // Every input is a new file to check, whatever its size and time.
  lt::pdf::ForgetCheckVerdicts();
  return path;
}

}  // namespace lt::fuzz
