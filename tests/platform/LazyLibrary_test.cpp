// Libraries opened on first use: not loaded before, working after, and a
// missing one reported as a failed call rather than a crash.
#include "platform/lazy/LazyLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

}  // namespace
