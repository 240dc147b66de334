// Files named from outside that are not regular files: every reader refuses
// a named pipe, a folder and a device at once. A reader that opened a pipe
// nobody writes to would wait in open() for ever; here a reader still busy
// at the deadline is released by a writer and counted as a failure.
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/FileRead.h"
#include "platform/ImageIO.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/ObList.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/XFile.h"
#include "viewer/package/ExtractBook.h"
#include "viewer/package/XML.h"

namespace {

// Runs read on path on a thread of its own; false when it is still busy at
// the deadline (a pipe then gets a writer, so that the thread can end).
bool ReturnsAtOnce(const std::function<bool(const std::string&)>& read, const std::string& path,
                   bool& accepted) {
  std::atomic<bool> done{false};
  bool result = false;
  std::thread reader([&] {
    result = read(path);
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool inTime = done;
  if (!inTime) {
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    reader.join();
    if (writer >= 0) ::close(writer);
  } else {
    reader.join();
  }
  accepted = result;
  return inTime;
}

TEST(NonRegularFiles, EveryReaderRefusesThemWithoutWaiting) {
  const std::string dir = lt::test::MakeTempDir("nonregular");
  const std::string pipe = dir + "/book.opz";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    const char* name;
    std::function<bool(const std::string&)> read;
  } readers[] = {
      {"descriptor",
       [](const std::string& p) {
         const int fd = lt::io::OpenRegularFile(p);
         if (fd >= 0) ::close(fd);
         return fd >= 0;
       }},
      {"package", [](const std::string& p) { return COpzFork().Open(p); }},
      {"whole file", [](const std::string& p) { return XFile().Open(CFAString(p.c_str()), "r"); }},
      {"XML", [](const std::string& p) { return CXML().Open(p.c_str(), "", nullptr); }},
      {"lines",
       [](const std::string& p) {
         CStringList lines;
         StringFunc::GetStringList(CFAString(p.c_str()), lines);
         return !lines.IsEmpty();
       }},
      {"JPEG",
       [](const std::string& p) {
         return lt::gfx::DecodeJpeg(p, [](int, int) { return nullptr; }) !=
                lt::gfx::JpegResult::kNotJpeg;
       }},
      {"picture",
       [](const std::string& p) {
         GdkPixbuf* picture = lt::gfx::ReadPicture(p);
         if (picture) g_object_unref(picture);
         return picture != nullptr;
       }},
  };
  for (const auto& r : readers) {
    for (const std::string& path : {pipe, dir, std::string("/dev/null")}) {
      bool accepted = true;
      EXPECT_TRUE(ReturnsAtOnce(r.read, path, accepted)) << r.name << " waits on " << path;
      EXPECT_FALSE(accepted) << r.name << " took " << path;
    }
  }
  // A descriptor of a regular file blocks again, as its readers expect.
  const std::string plain = dir + "/plain";
  lt::test::WriteFileBytes(plain, "bytes");
  const int fd = lt::io::OpenRegularFile(plain);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  ::close(fd);
  errno = 0;
  EXPECT_EQ(lt::io::OpenRegularFile(pipe), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(lt::io::OpenRegularFile(dir + "/missing"), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
