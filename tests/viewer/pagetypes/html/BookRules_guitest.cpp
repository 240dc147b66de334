// A book's HTML rules live while the windows showing the book hold them:
// the last release forgets them and deletes their compiled file, and a start
// alone on the home folder deletes every compiled file left.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/pagetypes/html/BookContentFilter.h"

namespace {

std::string StoreFolder() {
  return std::string(g_get_user_cache_dir()) + "/leafturner/content-rules";
}

int CompiledFiles() {
  int files = 0;
  if (GDir* dir = g_dir_open(StoreFolder().c_str(), 0, nullptr)) {
    while (g_dir_read_name(dir)) ++files;
    g_dir_close(dir);
  }
  return files;
}

// Asks for the book's rules and waits for them; whether they came.
bool RulesMade(const lt::BookScope& scope) {
  bool done = false, made = false;
  lt::html::WhenFilterReady(scope, [&](WebKitUserContentFilter* filter) {
    made = filter != nullptr;
    done = true;
  });
  EXPECT_TRUE(lt::test::Pump([&] { return done; })) << "the rules never came";
  return made;
}

TEST(BookRules, ABooksRulesGoWithTheLastWindowShowingIt) {
  const auto scope = lt::BookScope::OfBase(lt::test::MakeTempDir("rulesbook") + "/");
  const std::size_t kept = lt::html::BookRulesKept();
  const int files = CompiledFiles();
  // Two windows show the book.
  lt::html::HoldBookRules(scope);
  lt::html::HoldBookRules(scope);
  ASSERT_TRUE(RulesMade(scope));
  EXPECT_EQ(lt::html::BookRulesKept(), kept + 1);
  EXPECT_GT(CompiledFiles(), files);
  lt::html::ReleaseBookRules(scope);
  EXPECT_EQ(lt::html::BookRulesKept(), kept + 1) << "the other window still shows the book";
  lt::html::ReleaseBookRules(scope);
  EXPECT_EQ(lt::html::BookRulesKept(), kept);
  EXPECT_TRUE(lt::test::Pump([&] { return CompiledFiles() == files; }))
      << "the compiled file stays";
  // The book opened again has its rules made again.
  lt::html::HoldBookRules(scope);
  EXPECT_TRUE(RulesMade(scope));
  EXPECT_EQ(lt::html::BookRulesKept(), kept + 1);
  lt::html::ReleaseBookRules(scope);
}

TEST(BookRules, ALoneStartDeletesTheCompiledRulesLeft) {
  // Rules a window did not hold (made while no book was open) stay made.
  ASSERT_TRUE(RulesMade(lt::BookScope::OfBase(lt::test::MakeTempDir("leftbook") + "/")));
  ASSERT_GT(CompiledFiles(), 0);
  lt::html::ClearCompiledRules();
  EXPECT_EQ(CompiledFiles(), 0);
}

}  // namespace
