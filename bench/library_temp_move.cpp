// Moving the temporary folder's unpacked books to a new temporary folder, as
// the preferences window does: 1,000 book folders (about 200 MB) moved with
// the check of every entry for a book in use, against `mv` of the same tree
// in the same run. A second case has one book in use, so that the others
// move one by one.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "library/app/UnpackedFolder.h"
#include "platform/FolderLock.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

constexpr int kBooks = 1000;
constexpr int kPages = 4;
constexpr std::size_t kPageBytes = 50 * 1024;

// Two temporary folders, the books below the first one's "OPZ/".
struct Tree {
  std::string root, a, b;
  explicit Tree(bool oneInUse) {
    gchar* dir = g_dir_make_tmp("lt-tempmove-XXXXXX", nullptr);
    root = dir;
    g_free(dir);
    a = root + "/a/";
    b = root + "/b/";
    fs::create_directories(a + "OPZ");
    fs::create_directories(b);
    const std::string page(kPageBytes, 'p');
    for (int i = 0; i < kBooks; ++i) {
      const std::string book = a + "OPZ/Book" + std::to_string(i);
      fs::create_directories(book + "/images");
      std::ofstream(book + "/book.opf") << "<package/>";
      for (int p = 0; p < kPages; ++p)
        std::ofstream(book + "/images/page" + std::to_string(p) + ".jpg") << page;
    }
    if (oneInUse) lt::fs::SetFolderLocked(a + "OPZ/Book0", true);
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

bool Mv(const std::string& from, const std::string& to) {
  const char* argv[] = {"mv", from.c_str(), to.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/mv", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_MoveUnpackedBooks(benchmark::State& state) {
  Tree tree(false);
  bool forth = true;
  for (auto _ : state) {
    const auto report = forth ? lt::library::unpacked::Move(tree.a + "OPZ/", tree.b + "OPZ/")
                              : lt::library::unpacked::Move(tree.b + "OPZ/", tree.a + "OPZ/");
    if (report.moved != kBooks) state.SkipWithError("not every book moved");
    forth = !forth;
  }
}
BENCHMARK(BM_MoveUnpackedBooks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MvBaseline(benchmark::State& state) {
  Tree tree(false);
  bool forth = true;
  for (auto _ : state) {
    const bool ok = forth ? Mv(tree.a + "OPZ", tree.b + "OPZ") : Mv(tree.b + "OPZ", tree.a + "OPZ");
    if (!ok) state.SkipWithError("mv failed");
    forth = !forth;
  }
}
BENCHMARK(BM_MvBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MoveUnpackedBooksOneInUse(benchmark::State& state) {
  Tree tree(true);
  bool forth = true;
  for (auto _ : state) {
    // The book in use stays, and the source folder with it.
    const auto report = forth ? lt::library::unpacked::Move(tree.a + "OPZ/", tree.b + "OPZ/")
                              : lt::library::unpacked::Move(tree.b + "OPZ/", tree.a + "OPZ/");
    if (report.moved + 1 < kBooks && forth) state.SkipWithError("books left behind");
    forth = !forth;
  }
}
BENCHMARK(BM_MoveUnpackedBooksOneInUse)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
