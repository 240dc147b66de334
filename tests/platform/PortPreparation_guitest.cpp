// A window's first port made after a preparation takes its memory from pages
// the preparation's thread touched. Each case runs in a program of its own
// (this test program started again on one case): in a program that has made
// a port before, the memory pool is warm either way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/WindowSupport.h"
#include "platform/ui/PortPreparation.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Screenshot.h"
#include "tests/support/Wait.h"

namespace {

constexpr const char* kCaseVariable = "LT_PORT_PREPARATION_CASE";

long ThreadPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Makes a window over the work area and then its port, prepared first or
// not as the case variable says; prints the page faults the main thread took
// making the port, and the pages the port covers.
TEST(PortPreparationCase, FirstPort) {
  const char* mode = std::getenv(kCaseVariable);
  if (!mode) GTEST_SKIP() << "started by PortPreparationTest";
  lt::gfx::PortPreparation preparation;
  if (std::string(mode) == "prepared") preparation.Start();
  GdkRectangle area;
  ASSERT_TRUE(lt::gfx::GetMainWorkArea(&area));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), area.width, area.height);
  GtkWidget* root = lt::gfx::GetWindowRootWidget(GTK_WINDOW(window));
  gtk_widget_show(window);
  ASSERT_TRUE(lt::test::WaitUntil(
      [&] { return gtk_widget_get_allocated_height(root) > area.height / 2; },
      lt::test::kWaitDeadline, [] { g_main_context_iteration(nullptr, FALSE); }));
  const int w = gtk_widget_get_allocated_width(root), h = gtk_widget_get_allocated_height(root);

  const long before = ThreadPageFaults();
  GrafPtr port = lt::gfx::GetWindowPort(GTK_WINDOW(window));
  const long faults = ThreadPageFaults() - before;
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->Width(), w);
  EXPECT_EQ(port->Height(), h);
  // A new port is white all over, whatever its memory held.
  EXPECT_EQ(lt::test::CountNotWhite(port->surface, 5, 7), 0);
  const long stride = cairo_image_surface_get_stride(port->surface);
  std::printf("faults %ld pages %ld\n", faults, stride * h / sysconf(_SC_PAGESIZE));
  gtk_widget_destroy(window);
}

struct Measure {
  long faults = -1, pages = -1;
};

Measure RunCase(const char* mode) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  self[n] = 0;
  setenv(kCaseVariable, mode, 1);
  int out = -1;
  lt::test::Child child({self, "--gtest_filter=PortPreparationCase.FirstPort"}, &out);
  unsetenv(kCaseVariable);
  // Its output up to its end, read without blocking: a case that hangs
  // fails at the deadline.
  std::string text;
  bool ended = out < 0 || fcntl(out, F_SETFL, O_NONBLOCK) != 0;
  lt::test::WaitFor([&] {
    char buffer[512];
    while (!ended) {
      const ssize_t got = read(out, buffer, sizeof buffer);
      if (got > 0)
        text.append(buffer, size_t(got));
      else if (got == 0 || (errno != EAGAIN && errno != EINTR))
        ended = true;
      else if (errno == EAGAIN)
        break;
    }
    return ended;
  });
  if (out >= 0) close(out);
  Measure m;
  if (!ended || child.Wait() != 0) return m;
  const auto at = text.find("faults ");
  if (at != std::string::npos)
    std::sscanf(text.c_str() + at, "faults %ld pages %ld", &m.faults, &m.pages);
  return m;
}

TEST(PortPreparationTest, TheFirstPortTakesPagesTheThreadTouched) {
  const Measure plain = RunCase("plain");
  const Measure prepared = RunCase("prepared");
  ASSERT_GT(plain.pages, 0) << "the case without preparation failed";
  ASSERT_GT(prepared.pages, 0) << "the case with preparation failed";
  // Without it, the port's making touches most of its pages for the first
  // time; after it, next to none. A system that gives shared memory in large
  // pages takes few faults either way: nothing to tell apart there.
  if (plain.faults <= plain.pages / 2)
    GTEST_SKIP() << "the first port took only " << plain.faults << " faults for " << plain.pages
                 << " pages without preparation";
  EXPECT_LT(prepared.faults, prepared.pages / 10);
}

}  // namespace
