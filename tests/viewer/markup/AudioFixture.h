// Shared set-up of the audio tests: a folder of generated songs, silent
// playback, and a log of the songs list players start.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/AudioStream.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/markup/AudioListPlayer.h"
#include "viewer/markup/AudioPlayer.h"

namespace lt::test {

class AudioTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { UseSilentAudio(); }
  void TearDown() override {
    // Every player a test made is gone with it.
    EXPECT_TRUE(WaitUntil([] { return AudioStream::LiveCount() == 0; }));
  }

  // A tone of that length in the test's song folder; its path.
  std::string Tone(const std::string& name, double seconds, double frequency = 440) {
    const std::string path = m_Dir + "/" + name;
    EXPECT_TRUE(WriteTone(path, seconds, frequency)) << path;
    return path;
  }
  const std::string& Dir() const { return m_Dir; }

 private:
  std::string m_Dir = MakeTempDir("songs");
};

// The file name of a path or URL.
inline std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Notes every song the watched list players start, as "tag:name".
class SongLog {
 public:
  void Watch(const std::string& tag, CAudioListPlayer* player) {
    m_Players.push_back({tag, player});
    m_Seen[player] = player ? player->GetSongCount() : 0;
  }
  // Looks at the players once.
  void Poll() {
    for (auto& [tag, player] : m_Players) {
      if (!player) continue;
      while (m_Seen[player] < player->GetSongCount()) {
        ++m_Seen[player];
        CAudioPlayer* current = player->GetCurrentPlayer();
        entries.push_back(tag + ":" + (current ? BaseName(current->GetPath().GetUtf8()) : "?"));
      }
    }
  }
  // Turns the main loop, polling, until count songs were noted or the deadline passed.
  bool WaitFor(std::size_t count) {
    return WaitUntil([&] {
      Poll();
      return entries.size() >= count;
    });
  }
  std::vector<std::string> entries;

 private:
  std::vector<std::pair<std::string, CAudioListPlayer*>> m_Players;
  std::map<CAudioListPlayer*, int> m_Seen;
};

}  // namespace lt::test
