// Libraries opened on first use: not loaded before, working after, and a
// missing one reported as a failed call rather than a crash.
#include "platform/lazy/LazyLibrary.h"

#include <gmodule.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/net/HttpMessage.h"

extern "C" int lt_test_function_of_a_missing_library(int value);
LT_LAZY_FUNCTION("libleafturner-missing.so.0", int, lt_test_function_of_a_missing_library,
                 (int value), (value))

namespace {

bool Loaded(const char* soname) {
  void* handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// Runs in a freshly started copy of this program, so that no other test has
// used the network first.
TEST(LazyLibrary, TheNetworkLibraryIsLoadedByItsFirstUse) {
  // The sanitizer build links the test helpers' libraries in full, libcurl
  // among them; the check holds for the program's own link.
  if (Loaded("libcurl.so.4")) GTEST_SKIP() << "libcurl is linked into this test program";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (Loaded("libcurl.so.4")) std::exit(1);
        auto url = lt::net::Url::Parse("http://books.example:8080/shelf/book.opf");
        if (!url || url->host != "books.example" || url->port != 8080) std::exit(2);
        std::exit(Loaded("libcurl.so.4") ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

TEST(LazyLibrary, AMissingLibraryOrFunctionGivesNothing) {
  EXPECT_EQ(lt::lazy::Open("libleafturner-missing.so.0"), nullptr);
  EXPECT_EQ(lt::lazy::Find("libleafturner-missing.so.0", "anything"), nullptr);
  EXPECT_EQ(lt::lazy::Find("libcurl.so.4", "lt_no_such_function"), nullptr);
  EXPECT_NE(lt::lazy::Find("libcurl.so.4", "curl_version"), nullptr);
  EXPECT_EQ(lt_test_function_of_a_missing_library(7), 0);
}

// GStreamer loads its plugins through GModule on its own threads, taking
// GModule's lock and then the dynamic loader's. A library whose constructor
// takes GModule's lock, opened meanwhile, must take them in the same order:
// here the constructor waits until the other thread has begun its load.
TEST(LazyLibrary, OpeningALibraryWhileAnotherThreadLoadsAModuleEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int fds[2];
        if (pipe(fds) != 0) std::exit(4);
        setenv("LT_PROBE_FD", std::to_string(fds[1]).c_str(), 1);
        std::thread([] {
          std::this_thread::sleep_for(std::chrono::seconds(30));
          _exit(3);  // deadlocked
        }).detach();
        std::thread plugins([&] {
          char byte = 0;
          if (read(fds[0], &byte, 1) != 1) _exit(5);
          GModule* plugin = g_module_open(LT_PROBE_PLAIN_LIB, G_MODULE_BIND_LAZY);
          if (!plugin) _exit(6);
        });
        void* opened = lt::lazy::Open(LT_PROBE_CTOR_LIB);
        plugins.join();
        std::exit(opened && lt::lazy::Find(LT_PROBE_CTOR_LIB, "lt_probe_value") ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
