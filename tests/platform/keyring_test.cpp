// Stored logins: the in-memory store, and a round trip through a real secret
// service (gnome-keyring in a private D-Bus session) when one is installed.
#include "platform/keyring/Keyring.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// Each call gives a fresh item with no account set, so the same attributes serve both for saving,
// once a test adds an account, and as a query that leaves the account open.
lt::keyring::InternetPassword Item() {
  lt::keyring::InternetPassword p;
  p.server = "books.example";
  p.securityDomain = "Shelf";
  p.path = "/b/";
  p.port = 80;
  p.protocol = "http";
  p.authType = "http";
  return p;
}

TEST(Keyring, MemoryStoreFindsByAttributesAndReplacesTheSameAccount) {
  lt::keyring::UseMemoryOnly(true);
  // Empties the store first, so that an item saved earlier in the same process cannot answer the
  // queries below.
  lt::keyring::ClearMemory();
  auto item = Item();
  item.account = "reader";
  lt::keyring::Save(item, "old");
  // Attributes and account equal those of the save before it, so this one has to replace the
  // password; finding "old" below would mean it did not.
  lt::keyring::Save(item, "new");
  auto query = Item();
  auto found = lt::keyring::Find(query);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->account, "reader");
  EXPECT_EQ(found->password, "new");
  query.authType.clear();  // any authentication type
  EXPECT_TRUE(lt::keyring::Find(query).has_value());
  // Each change spoils one attribute of an otherwise matching query, so a store that ignored just
  // that attribute would fail here. The unary plus turns each lambda into a plain function
  // pointer, which gives the braced list the single element type it needs.
  for (auto change : {+[](lt::keyring::InternetPassword& p) { p.path = "/other/"; },
                      +[](lt::keyring::InternetPassword& p) { p.port = 8080; },
                      +[](lt::keyring::InternetPassword& p) { p.protocol = "htps"; },
                      +[](lt::keyring::InternetPassword& p) { p.securityDomain = "Other"; },
                      +[](lt::keyring::InternetPassword& p) { p.account = "someone"; }}) {
    auto q = Item();
    change(q);
    EXPECT_FALSE(lt::keyring::Find(q).has_value());
  }
}

// Runs only inside the private session started by the next test.
TEST(KeyringChild, RoundTripThroughTheSecretService) {
  if (!std::getenv("LT_KEYRING_CHILD")) GTEST_SKIP() << "runs inside a private session only";
  lt::keyring::UseMemoryOnly(false);
  auto item = Item();
  item.account = "reader";
  lt::keyring::Save(item, "s3cret");
  // Checked before the memory is cleared, so a session without a working service fails here and
  // not as a password that was not found.
  ASSERT_TRUE(lt::keyring::UsingSecretService());
  lt::keyring::ClearMemory();  // what is found must come from the keyring
  auto found = lt::keyring::Find(Item());
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->account, "reader");
  EXPECT_EQ(found->password, "s3cret");
}

TEST(Keyring, RealSecretServiceRoundTrip) {
  if (access("/usr/bin/gnome-keyring-daemon", X_OK) != 0 ||
      access("/usr/bin/dbus-run-session", X_OK) != 0)
    GTEST_SKIP() << "no gnome-keyring-daemon or dbus-run-session";
  char self[4096];
  // readlink writes no terminating zero; the byte held back from the size leaves room for the one
  // added below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  // The child is this same program, and the filter limits it to the KeyringChild test, so it does
  // not start further sessions. The daemon reads the unlock password from its standard input. A
  // session that hangs is ended by timeout after 60 seconds with a non-zero status.
  std::string command =
      "LT_KEYRING_CHILD=1 timeout 60 dbus-run-session -- sh -c "
      "'printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; \"" +
      std::string(self) + "\" --gtest_filter=KeyringChild.* >/dev/null 2>&1' 2>/dev/null";
  // The child's output is discarded, so the exit status is all that reports its result.
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
