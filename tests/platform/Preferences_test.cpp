// The preference domains: typed reads and writes through the domain file.
#include "platform/Preferences.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;
using namespace lt::prefs;

namespace {

void WriteDomainText(const std::string& domain, const std::string& text) {
  fs::create_directories(fs::path(DomainFile(domain)).parent_path());
  std::ofstream(DomainFile(domain), std::ios::binary) << text;
}

TEST(Preferences, WritesRoundTripAndKeepOtherKeys) {
  const std::string d = "test.prefs.roundtrip";
  EXPECT_FALSE(GetStringArray(d, "list"));  // no domain yet
  ASSERT_TRUE(SetStringArray(d, "list", {"/b.opz", "http://x/é.opf", ""}));
  ASSERT_TRUE(SetString(d, "name", "Émile"));
  ASSERT_TRUE(SetStringDictionary(d, "table", {{"k1", "v1"}, {"k2", "v2"}}));
  EXPECT_EQ(GetStringArray(d, "list"), (std::vector<std::string>{"/b.opz", "http://x/é.opf", ""}));
  EXPECT_EQ(GetString(d, "name"), "Émile");
  EXPECT_EQ(GetStringDictionary(d, "table"),
            (std::map<std::string, std::string>{{"k1", "v1"}, {"k2", "v2"}}));
  // Overwriting one key and removing another leave the rest alone.
  ASSERT_TRUE(SetStringArray(d, "list", {}));
  ASSERT_TRUE(RemoveKey(d, "name"));
  EXPECT_EQ(GetStringArray(d, "list"), std::vector<std::string>{});
  EXPECT_FALSE(GetString(d, "name"));
  EXPECT_EQ(GetStringDictionary(d, "table")->size(), 2u);
  // Nothing of the temporary files stays beside the domain.
  for (const auto& e : fs::directory_iterator(fs::path(DomainFile(d)).parent_path()))
    EXPECT_EQ(e.path().string().find(DomainFile(d) + "."), std::string::npos) << e.path();
}

TEST(Preferences, WrongTypesReadAsNoneAndForeignEntriesAreSkipped) {
  const std::string d = "test.prefs.types";
  WriteDomainText(d, R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>list</key><array><string>/a.opz</string><integer>3</integer><true/><string>/b.opf</string></array>
  <key>str</key><array><string>x</string></array>
  <key>dict</key><dict><key>a</key><string>1</string><key>b</key><integer>2</integer></dict>
  <key>flag</key><true/>
</dict></plist>)");
  EXPECT_EQ(GetStringArray(d, "list"), (std::vector<std::string>{"/a.opz", "/b.opf"}));
  EXPECT_FALSE(GetString(d, "str"));
  EXPECT_FALSE(GetStringArray(d, "dict"));
  EXPECT_FALSE(GetStringDictionary(d, "list"));
  EXPECT_EQ(GetStringDictionary(d, "dict"), (std::map<std::string, std::string>{{"a", "1"}}));
  EXPECT_TRUE(GetBool(d, "flag", false));
  EXPECT_FALSE(GetString(d, "missing"));
}

TEST(Preferences, DamagedDomainReadsAsEmptyAndIsReplacedOnWrite) {
  for (const char* text :
       {"<plist><dict><key>x</key>", "\x01\x02garbage", "<plist><array/></plist>"}) {
    const std::string d = "test.prefs.damaged";
    WriteDomainText(d, text);
    EXPECT_FALSE(GetStringArray(d, "list")) << text;
    ASSERT_TRUE(SetStringArray(d, "list", {"/a.opz"})) << text;
    EXPECT_EQ(GetStringArray(d, "list"), std::vector<std::string>{"/a.opz"}) << text;
  }
}

// The same fault for every user, root included: a file-size limit cuts the
// write of the new domain file short.
TEST(Preferences, WriteCutShortLeavesTheDomainAsItWas) {
  const std::string d = "test.prefs.cutshort";
  ASSERT_TRUE(SetString(d, "name", "kept"));
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 64;
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool wrote = SetString(d, "name", std::string(4096, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(wrote);
  EXPECT_EQ(GetString(d, "name"), "kept");
  // No temporary file is left beside the domain.
  fs::path file(DomainFile(d));
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    std::string name = entry.path().filename().string();
    if (name.rfind(file.filename().string(), 0) == 0) {
      EXPECT_EQ(name, file.filename().string()) << "left behind";
    }
  }
}

TEST(Preferences, FailedWriteLeavesTheDomainAsItWas) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const std::string d = "test.prefs.readonly";
  ASSERT_TRUE(SetString(d, "name", "kept"));
  std::string dir = fs::path(DomainFile(d)).parent_path();
  ::chmod(dir.c_str(), 0500);
  EXPECT_FALSE(SetString(d, "name", "lost"));
  ::chmod(dir.c_str(), 0700);
  EXPECT_EQ(GetString(d, "name"), "kept");
}

}  // namespace
