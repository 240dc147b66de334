// The preference domains: typed reads and writes through the domain file.
#include "platform/Preferences.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/HostileFiles.h"
#include "tests/support/TestEnv.h"
#include "tests/support/WarningCount.h"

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

// A domain holding "name" and arrays nested depth deep: with the wrapper
// and the root dictionary, depth + 2 levels.
std::string DeepDomain(int depth) {
  std::string text = "<plist><dict><key>name</key><string>kept</string><key>deep</key>";
  for (int i = 0; i < depth; ++i) text += "<array>";
  for (int i = 0; i < depth; ++i) text += "</array>";
  return text + "</dict></plist>";
}

// The files set aside beside a domain's file.
std::vector<std::string> SetAside(const std::string& domain) {
  std::vector<std::string> found;
  const fs::path file(DomainFile(domain));
  for (const auto& e : fs::directory_iterator(file.parent_path()))
    if (e.path().filename().string().rfind(file.filename().string() + ".bad-", 0) == 0)
      found.push_back(e.path().string());
  return found;
}

using lt::test::WarningCount;

// A domain file that cannot be used, whatever the reason, is kept for the
// user under another name, said once in the log, and the domain reads as
// empty; the next write starts a new file rather than overwriting it.
TEST(Preferences, UnusableDomainIsSetAsideAndReadsAsEmpty) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"cut short", "<plist><dict><key>x</key>"},
      {"garbage", "\x01\x02garbage"},
      {"array root", "<plist><array/></plist>"},
      {"deep XML", lt::test::DeepXmlPlist(300000)},
      {"deep binary", lt::test::DeepBinaryPlist(300000)},
      {"one level too deep", DeepDomain(kMaxNesting - 1)},
      {"binary cut short", lt::test::DeepBinaryPlist(4).substr(0, 30)},
      {"binary sharing its arrays", lt::test::SharingBinaryPlist(20, 2)},
  };
  for (const auto& c : cases) {
    const std::string d = std::string("test.prefs.unusable.") + std::to_string(&c - cases);
    WriteDomainText(d, c.text);
    WarningCount warnings(DomainFile(d));
    EXPECT_FALSE(GetString(d, "name")) << c.name;
    EXPECT_FALSE(GetString(d, "name")) << c.name;
    EXPECT_EQ(warnings.count, 1) << c.name;
    const std::vector<std::string> aside = SetAside(d);
    ASSERT_EQ(aside.size(), 1u) << c.name;
    std::ifstream kept(aside[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), c.text) << c.name;
    ASSERT_TRUE(SetString(d, "name", "new")) << c.name;
    EXPECT_EQ(GetString(d, "name"), "new") << c.name;
    EXPECT_EQ(SetAside(d).size(), 1u) << c.name;
  }
  // As deep as allowed, binary, or empty: no damage.
  const std::string shallow = "test.prefs.shallow";
  WriteDomainText(shallow, DeepDomain(kMaxNesting - 2));
  EXPECT_EQ(GetString(shallow, "name"), "kept");
  WriteDomainText(shallow, "");
  EXPECT_FALSE(GetString(shallow, "name"));
  plist_t root = plist_new_dict();
  plist_dict_set_item(root, "name", plist_new_string("binary"));
  char* bin = nullptr;
  uint32_t length = 0;
  plist_to_bin(root, &bin, &length);
  plist_free(root);
  WriteDomainText(shallow, std::string(bin, length));
  std::free(bin);
  EXPECT_EQ(GetString(shallow, "name"), "binary");
  EXPECT_TRUE(SetAside(shallow).empty());
}

// Something other than a regular file in the domain file's place is never
// waited on: a named pipe nobody writes to is set aside like damage.
TEST(Preferences, NonRegularDomainFileIsSetAsideWithoutBlocking) {
  const std::string pipe = "test.prefs.pipe", folder = "test.prefs.folder";
  fs::create_directories(fs::path(DomainFile(pipe)).parent_path());
  ASSERT_EQ(::mkfifo(DomainFile(pipe).c_str(), 0600), 0);
  fs::create_directories(DomainFile(folder));
  for (const std::string& d : {pipe, folder}) {
    EXPECT_FALSE(GetString(d, "name")) << d;
    EXPECT_EQ(SetAside(d).size(), 1u) << d;
    ASSERT_TRUE(SetString(d, "name", "new")) << d;
    EXPECT_EQ(GetString(d, "name"), "new") << d;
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
