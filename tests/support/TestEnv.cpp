#include "tests/support/TestEnv.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace lt::test {
namespace {
std::string g_home;
}

void UseFreshHome() {
  std::string tmpl = (fs::temp_directory_path() / "lt-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  g_home = tmpl;
  const char* sub[][2] = {{"XDG_CONFIG_HOME", ".config"},
                          {"XDG_DATA_HOME", ".local/share"},
                          {"XDG_CACHE_HOME", ".cache"},
                          {"XDG_RUNTIME_DIR", "run"},
                          {"XDG_DOCUMENTS_DIR", "Documents"}};
  setenv("HOME", g_home.c_str(), 1);
  for (auto& s : sub) {
    fs::path p = fs::path(g_home) / s[1];
    fs::create_directories(p);
    setenv(s[0], p.c_str(), 1);
  }
  fs::permissions(fs::path(g_home) / "run", fs::perms::owner_all, fs::perm_options::replace);
  // No library manager program is started unless a test names one: a built
  // or installed "ltlibrary" stays out of tests and benchmarks.
  setenv("LT_LIBRARY_PROGRAM", "", 1);
#ifdef LT_BINARY_DIR
  // Test programs live below the build folder, not next to the PDF
  // checking helper.
  setenv("LT_PDF_CHECKER", LT_BINARY_DIR "/leafturner-pdfcheck", 0);
  // One media plugin registry for every test of the build: in a fresh cache
  // each program started would scan every plugin again, seconds under load.
  // The registry is written to a temporary file and renamed, so tests
  // sharing it never read a half-written one.
  setenv("GST_REGISTRY", LT_BINARY_DIR "/gstreamer-registry.bin", 0);
  // Nor is it brought up to date by each: a few plugins name folders in the
  // home, which is new for every test, and would be scanned again and the
  // registry rewritten by every program and web process (the book pages'
  // media guard starts the framework in each web process).
  setenv("GST_REGISTRY_UPDATE", "no", 0);
#endif
}

void RemoveFreshHome() {
  if (g_home.empty() || std::getenv("LT_KEEP_TEST_HOME")) return;
  std::error_code ec;
  fs::remove_all(g_home, ec);
}

const std::string& FreshHome() { return g_home; }

std::string MakeTempDir(const std::string& prefix) {
  std::string tmpl = (fs::path(g_home.empty() ? fs::temp_directory_path().string() : g_home) /
                      (prefix + "-XXXXXX"))
                         .string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

std::string LinkInto(const std::string& file, const std::string& folder) {
  fs::path to = fs::path(folder) / fs::path(file).filename();
  std::error_code ec;
  fs::create_directories(folder, ec);
  fs::create_hard_link(file, to, ec);
  if (ec) fs::copy_file(file, to, fs::copy_options::overwrite_existing);
  return to.string();
}
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string FileUri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

}  // namespace lt::test
