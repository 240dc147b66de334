// System utilities: version levels, languages, the version text, string
// tables with message numbers, and media files.
#include "viewer/core/SystemUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/events/EventQueue.h"
#include "tests/support/TestEnv.h"

namespace {

TEST(SystemUtils, VersionLevels) {
  struct {
    long version;
    int level;
  } cases[] = {{0x1039, 3}, {0x1049, 4}, {0x1040, 4}, {0x1015, 0},
               {0x1020, 2}, {0x102F, 2}, {0, 0}};
  for (auto c : cases) EXPECT_EQ(OSVersionLevel(c.version), c.level) << std::hex << c.version;
  EXPECT_GT(GetCurrentOSVersion(), 2);
}

TEST(SystemUtils, LanguageFromLocalizationFolder) {
  struct {
    const char* path;
    CurrentOSLanguage lang;
  } cases[] = {
      {"/x/Contents/Resources/ko.lproj/", kLanguageKorean},
      {"/x/Resources/English.lproj/", kLanguageEnglish},
      {"/x/Resources/zh_TW.lproj/", kLanguageChineseTraditional},
      {"/x/Resources/Dutch.lproj/", kLanguageDutch},
      {"/x/Resources/", kLanguageEnglish},
      {"", kLanguageEnglish},
      {"German.lproj/", kLanguageEnglish},  // at index 0: not counted
  };
  for (auto c : cases)
    EXPECT_EQ(LanguageFromLocalizationPath(PPx::CFString(c.path)), c.lang) << c.path;
  EXPECT_EQ(GetCurrentOSLanguageString(kLanguageGerman).GetUtf8(), "DEU");
  EXPECT_EQ(GetCurrentOSLanguageString(kLanguageChineseSimplified).GetUtf8(), "CHS");
  EXPECT_EQ(GetCurrentOSLanguageString(CurrentOSLanguage(10)).GetUtf8(), "Unknown");
  EXPECT_EQ(GetCurrentOSLanguageString(CurrentOSLanguage(-1)).GetUtf8(), "Unknown");
}

TEST(SystemUtils, VersionTextFromInfoPlist) {
  std::string dir = lt::test::MakeTempDir("plist");
  auto write = [&](const char* name, const std::string& text) {
    std::ofstream(dir + "/" + name) << text;
    return dir + "/" + name;
  };
  auto dict = [](const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body +
           "</dict></plist>\n";
  };
  std::string both =
      write("both.plist", dict("<key>CFBundleShortVersionString</key><string>2.5</string>"
                               "<key>CFBundleVersion</key><string>1.0.3</string>"));
  std::string none = write("none.plist", dict("<key>Other</key><string>x</string>"));
  std::string junk = write("junk.plist", "not a property list \x01\xff");
  EXPECT_EQ(VersionFromInfoPlist(both).GetUtf8(), "2.5.1.0.3");
  EXPECT_EQ(VersionFromInfoPlist(none).GetUtf8(), ".");
  EXPECT_EQ(VersionFromInfoPlist(junk).GetUtf8(), ".");
  EXPECT_EQ(VersionFromInfoPlist(dir + "/missing.plist").GetUtf8(), "");
  EXPECT_EQ(GetCurrentLTVersion().GetUtf8(), "1.0.1");  // the program's own
}

TEST(SystemUtils, StringTableFormat) {
  auto t = ParseStringTable(
      "# comment\n"
      "1 = plain\r\n"
      "2=two\\nlines \\\\ \\t tab\n"
      "  3 =  leading blank kept after the first\n"
      "x = not a number\n"
      "no equals sign\n"
      "\n"
      "4 = caf\xc3\xa9\n"
      "5 = caf\xe9\n"  // not UTF-8: read as Windows-1252
      "1 = later wins\n");
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[1].GetUtf8(), "later wins");
  EXPECT_EQ(t[2].GetUtf8(), "two\nlines \\ \t tab");
  EXPECT_EQ(t[3].GetUtf8(), " leading blank kept after the first");
  EXPECT_EQ(t[4].GetUtf8(), "caf\xc3\xa9");
  EXPECT_EQ(t[5].GetUtf8(), "caf\xc3\xa9");
}

TEST(SystemUtils, MessageNumberPrefixAndMissingStrings) {
  std::string withNumber = GetStringFromResource(2343, 17, true).GetUtf8();
  EXPECT_EQ(withNumber.rfind("43017\n", 0), 0u) << withNumber;
  EXPECT_GT(withNumber.size(), 6u) << "the message text follows the number line";
  EXPECT_EQ(GetStringFromResource(2343, 17, false).GetUtf8(), withNumber.substr(6));
  struct {
    int resource, item;
    const char* prefix;
  } cases[] = {{2343, 5, "43005\n"},
               {2344, 120, "44120\n"},
               {2344, 150, "44150\n"},
               {2343, 99, "43099\n"},
               {2347, 1000, "471000\n"}};
  for (auto c : cases) {
    // None of these items exists: the number line alone.
    EXPECT_EQ(GetStringFromResource(c.resource, c.item, true).GetUtf8(), c.prefix);
    EXPECT_EQ(GetStringFromResource(c.resource, c.item, false).GetUtf8(), "");
  }
  EXPECT_EQ(GetStringFromResource(9999, 1, false).GetUtf8(), "") << "a missing table";
}

// A short WAV file of silence.
std::string MakeWav(const std::string& dir, double seconds) {
  std::uint32_t rate = 8000, n = std::uint32_t(rate * seconds);
  std::string path = dir + "/beep.wav";
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<char*>(&v), 2); };
  f.write("RIFF", 4);
  u32(36 + n * 2);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(n * 2);
  std::vector<char> zeros(n * 2, 0);
  f.write(zeros.data(), std::streamsize(zeros.size()));
  return path;
}

TEST(SystemUtils, MoviesFromFiles) {
  std::string dir = lt::test::MakeTempDir("media");
  std::string wav = MakeWav(dir, 0.2);
  std::string junk = dir + "/junk.wav";
  std::ofstream(junk) << "this is no sound";
  auto bytes = [](const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.c_str());
  };
  EXPECT_EQ(getMovieFromFile(bytes(junk)), nullptr);
  EXPECT_EQ(getMovieFromFile(bytes(dir + "/missing.wav")), nullptr);
  EXPECT_EQ(getMovieFromFile(bytes(dir)), nullptr) << "a folder";
  EXPECT_EQ(getMovieFromFile(nullptr), nullptr);

  Movie m = getMovieFromFile(bytes(wav));
  ASSERT_NE(m, nullptr);
  m->SetVolume(300);
  EXPECT_EQ(m->GetVolume(), 256);
  m->Start();
  for (int i = 0; i < 300 && !m->IsDone(); ++i) lt::event::RunLoopTurn(10);
  EXPECT_TRUE(m->IsDone());
  m->GoToBeginning();
  EXPECT_FALSE(m->IsDone());
  delete m;

  // A sound played once frees itself at its end.
  int before = MediaPlayer::LiveCount();
  PlaySound(bytes(wav));
  EXPECT_EQ(MediaPlayer::LiveCount(), before + 1);
  for (int i = 0; i < 300 && MediaPlayer::LiveCount() > before; ++i) lt::event::RunLoopTurn(10);
  EXPECT_EQ(MediaPlayer::LiveCount(), before);
  PlaySound(bytes(junk));  // nothing happens
  EXPECT_EQ(MediaPlayer::LiveCount(), before);
}

}  // namespace
