// A book window's music and page audio: which manager a book gets, when page
// audio makes one, the music switch, and one manager at most.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/events/Commands.h"
#include "platform/events/EventQueue.h"
#include "platform/media/AudioStream.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/BookWindowFixture.h"
#include "tests/support/ImageBook.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/AudioDialog.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/markup/AudioListPlayer.h"
#include "viewer/markup/AudioManager.h"
#include "viewer/markup/AudioPlayer.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"

namespace {

using lt::test::WriteAll;

using lt::test::PumpAppUntil;

// A book folder of `pages` picture pages; settings are further "<meta/>"
// elements, music[i] (when given) page i's own music file.
std::string WriteAudioBook(const std::string& folder, int pages, const std::string& settings,
                           const std::vector<std::string>& music = {}) {
  std::vector<std::string> spine;
  for (const std::string& song : music)
    spine.push_back(song.empty() ? "" : "music=\"" + song + "\"");
  return lt::test::WritePictureBookFolder(folder, pages, spine, settings);
}

class BookAudioWindowTest : public lt::test::BookWindowFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartWindow());
    dir = lt::test::MakeTempDir("audiobook");
    ASSERT_TRUE(lt::test::WriteTone(dir + "/low.wav", 20, 330));
    ASSERT_TRUE(lt::test::WriteTone(dir + "/high.wav", 20, 880));
    ASSERT_TRUE(lt::test::WriteTone(dir + "/page.wav", 20, 550));
  }
  void TearDown() override {
    EndWindow();
    EXPECT_TRUE(PumpAppUntil([] { return AudioStream::LiveCount() == 0; }));
  }

  // Opens the book and waits until its cover is shown and announced.
  void Open(const std::string& opf) {
    ASSERT_NO_FATAL_FAILURE(OpenBook(opf));
    ASSERT_TRUE(PumpAppUntil([&] { return w->GetFlipView()->IsRPagePresent(); }));
    Settle();
  }
  // Shows the spread of page n and lets its page-change notice arrive.
  void Show(int n) {
    w->GetFlipView()->ResetToPage(n);
    ASSERT_TRUE(PumpAppUntil([&] { return w->GetFlipView()->getLeftPageNo() == (n | 1); }));
    Settle();
  }
  // Puts a tone into a book's folder: a book plays only its own files.
  void CopyTone(const std::string& name, const std::string& folder) const {
    std::filesystem::copy_file(dir + "/" + name, folder + "/" + name);
  }
  // Lets the posted events of the window run.
  void Settle() { ASSERT_TRUE(lt::test::PumpAppUntilIdle()); }
  // The file name of the book music's song playing; "" when none.
  std::string BookSong() const {
    CAudioManager* m = w->GetAudioManager();
    CAudioListPlayer* list = m ? m->GetBookPlayer() : nullptr;
    CAudioPlayer* song = list ? list->GetCurrentPlayer() : nullptr;
    if (!song) return "";
    const std::string uri = song->GetPlayingUri();
    return uri.substr(uri.find_last_of('/') + 1);
  }
  CBookAttributes* Book() const { return w->GetOpf()->getFlipdoc()->getBookAttribute(); }
  bool SendToWindow(std::uint32_t kind) {
    return CMainframe::SendAnEvent(kEventClassMainframe, kind, w);
  }

  std::string dir;
};

const char* kRanges =
    "<audio><background_music>"
    "<range start=\"0\" end=\"3\"><song content=\"low.wav\"/></range>"
    "<range start=\"4\" end=\"9\"><song content=\"high.wav\"/></range>"
    "</background_music></audio>";

// An audio description wins over the song list, and its music follows the
// spread; the music switch stops it and starts it again.
TEST_F(BookAudioWindowTest, RangeMusicFollowsTheSpreadAndTheSwitch) {
  WriteAll(dir + "/audio.xml", kRanges);
  Open(WriteAudioBook(dir, 10,
                      "<meta name=\"audio_file\" content=\"audio.xml\"/>"
                      "<meta name=\"background_music\" content=\"yes\">"
                      "<item href=\"page.wav\"/></meta>"));
  ASSERT_TRUE(w->HasAudio());
  EXPECT_NE(w->GetAudioManager()->GetCurrentRange(), nullptr) << "ranges, not the song list";
  EXPECT_EQ(BookSong(), "low.wav");
  Show(5);
  EXPECT_EQ(BookSong(), "high.wav");

  // Kind 21: off, then on again; the music plays the range of the spread.
  SendToWindow(kMainframeMusicSwitch);
  EXPECT_FALSE(w->HasAudio());
  EXPECT_FALSE(Book()->m_BackgroundMusicOn);
  SendToWindow(kMainframeMusicSwitch);
  ASSERT_TRUE(w->HasAudio());
  EXPECT_TRUE(Book()->m_BackgroundMusicOn);
  EXPECT_EQ(BookSong(), "high.wav");

  // StartAudio while music plays leaves one manager and one song playing.
  CAudioPlayer* before = w->GetAudioManager()->GetBookPlayer()->GetCurrentPlayer();
  ASSERT_TRUE(PumpAppUntil([&] { return before->GetMovieStream()->Position() > 0.1; }));
  w->StartAudio();
  EXPECT_EQ(BookSong(), "high.wav");
  EXPECT_TRUE(PumpAppUntil([] { return AudioStream::LiveCount() == 1; }));

  // Kinds 43 and 42 pause and resume the book music.
  AudioStream* song = w->GetAudioManager()->GetBookPlayer()->GetCurrentPlayer()->GetMovieStream();
  ASSERT_TRUE(PumpAppUntil([&] { return song->Position() > 0.1; }));
  SendToWindow(kMainframePauseAudio);
  EXPECT_FALSE(song->IsPlaying());
  SendToWindow(kMainframeResumeAudio);
  EXPECT_TRUE(song->IsPlaying());
  const double resumed = song->Position();
  EXPECT_TRUE(PumpAppUntil([&] { return song->Position() > resumed + 0.2; }));

  w->CloseBook(false);
  EXPECT_FALSE(w->HasAudio());
}

// A book with page audio only gets its manager at the first spread with
// audio, and only while the music switch is on.
TEST_F(BookAudioWindowTest, PageAudioMakesTheManagerOnlyWithTheSwitchOn) {
  for (const char* setting : {"yes", "no"}) {
    SCOPED_TRACE(setting);
    const std::string book = dir + "/book-" + setting;
    const std::string opf = WriteAudioBook(
        book, 6, std::string("<meta name=\"background_music\" content=\"") + setting + "\"/>",
        {"", "", "", "page.wav"});
    CopyTone("page.wav", book);
    Open(opf);
    const bool on = std::string(setting) == "yes";
    EXPECT_EQ(Book()->m_BackgroundMusicOn, on);
    EXPECT_FALSE(w->HasAudio()) << "the cover has no audio";
    Show(1);
    EXPECT_FALSE(w->HasAudio());
    Show(3);
    EXPECT_EQ(w->HasAudio(), on);
    if (on) {
      CAudioManager* m = w->GetAudioManager();
      CAudioListPlayer* page =
          m->GetPagePlayer(m->GetRightIndex() == 3 ? ePageAudioRight : ePageAudioLeft, true);
      ASSERT_NE(page, nullptr);
      EXPECT_TRUE(PumpAppUntil([&] {
        const std::string uri =
            page->GetCurrentPlayer() ? page->GetCurrentPlayer()->GetPlayingUri() : "";
        return uri.size() > 9 && uri.substr(uri.size() - 9) == "/page.wav";
      }));
      // Back at a spread without audio the manager stays, silent.
      Show(1);
      EXPECT_EQ(w->GetAudioManager(), m);
    }
    w->CloseBook(false);
    EXPECT_FALSE(w->HasAudio());
  }
}

// A book replacing another turns the old one to its last spread first; that
// spread's page-change notice, still queued when the new book opens, names
// pages of the old book and must not start the new book's page audio.
TEST_F(BookAudioWindowTest, TheReplacedBooksLastPageChangeStartsNoAudio) {
  Open(WriteAudioBook(dir + "/old", 10, ""));
  std::vector<std::string> music(10);
  music[9] = "../page.wav";  // the spread the old book closes on
  Open(
      WriteAudioBook(dir + "/new", 10, "<meta name=\"background_music\" content=\"yes\"/>", music));
  EXPECT_FALSE(w->HasAudio()) << "the new book's first spreads have no audio";
  // The new book's own notices still make its manager.
  Show(9);
  EXPECT_TRUE(w->HasAudio());
}

TEST_F(BookAudioWindowTest, HasPageAudioLooksAtEitherSide) {
  Open(WriteAudioBook(dir + "/pages", 4, "", {"", "../page.wav"}));
  IContent* root = w->GetOpf()->getMainContent();
  IContent* silent = root->getContent(0);
  IContent* music = root->getContent(1);
  ASSERT_TRUE(silent && music);
  EXPECT_FALSE(CMainframe::HasPageAudio(nullptr, nullptr));
  EXPECT_FALSE(CMainframe::HasPageAudio(silent, nullptr));
  EXPECT_FALSE(CMainframe::HasPageAudio(silent, silent));
  EXPECT_TRUE(CMainframe::HasPageAudio(nullptr, music));
  EXPECT_TRUE(CMainframe::HasPageAudio(music, nullptr));
  EXPECT_TRUE(CMainframe::HasPageAudio(silent, music));
  // The switch is off in this book: even page audio makes no manager.
  Show(1);
  EXPECT_FALSE(w->HasAudio());
}

// The audio effects dialog, prepared by the OpSA command, for a book
// without music: the music box is off and disabled, OK changes the flip
// sound only and still reports the change; Cancel puts both boxes back.
TEST_F(BookAudioWindowTest, AudioDialogWithoutMusicChangesTheFlipSoundOnly) {
  Open(WriteAudioBook(dir + "/plain", 4, "<meta name=\"flipping_sound\" content=\"no\"/>"));
  int reports = 0;
  auto id = w->InstallHandler({{kEventClassMainframe, kMainframeAudioSettingsChanged}},
                              [&](PPx::EventHandlerCall& next, PPx::SysCarbonEvent& e) {
                                ++reports;
                                return next.CallNext(e);
                              });
  ASSERT_EQ(PPx::EventUtils::SendCommandID(FourCC("OpSA"), w), noErr);
  CAudioDialog* dialog = CAudioDialog::PeekCAudioDialog();
  ASSERT_NE(dialog, nullptr);
  PPx::Control* music = dialog->GetMusicBox();
  PPx::Control* flip = dialog->GetFlipSoundBox();
  EXPECT_TRUE(app->MenuCmdsDisabled()) << "menus locked while shown";
  EXPECT_EQ(music->GetValue(), 0);
  EXPECT_FALSE(gtk_widget_get_sensitive(music->GetSysView()));
  EXPECT_EQ(flip->GetValue(), 0);

  // Cancel: nothing changes and the boxes show the old state again.
  flip->SetValue(1);
  dialog->BtnCancelClicked();
  EXPECT_FALSE(app->MenuCmdsDisabled());
  EXPECT_EQ(flip->GetValue(), 0);
  EXPECT_FALSE(Book()->m_FlippingSound);
  EXPECT_EQ(reports, 0);

  // OK: the flip sound goes on; the music stays off; the change is reported.
  dialog->DetectAudioEffects(w);
  flip->SetValue(1);
  music->SetValue(1);  // disabled: not looked at
  dialog->BtnOKClicked();
  EXPECT_FALSE(app->MenuCmdsDisabled());
  EXPECT_TRUE(Book()->m_FlippingSound);
  EXPECT_FALSE(Book()->m_BackgroundMusicOn);
  EXPECT_FALSE(w->HasAudio());
  EXPECT_EQ(reports, 1);
  w->RemoveHandler(id);
  CAudioDialog::ResetCAudioDialog();
}

// With music playing: OK with the box still checked keeps the same music
// playing; unchecked, OK stops it at once, and the next time the box is
// off and disabled.
TEST_F(BookAudioWindowTest, AudioDialogStopsMusicAtOnceAndNeverRestartsIt) {
  const std::string opf = WriteAudioBook(dir + "/music", 4,
                                         "<meta name=\"background_music\" content=\"yes\">"
                                         "<item href=\"low.wav\"/></meta>");
  CopyTone("low.wav", dir + "/music");
  Open(opf);
  ASSERT_TRUE(w->HasAudio());
  CAudioManager* manager = w->GetAudioManager();
  CAudioPlayer* song = manager->GetBookPlayer()->GetCurrentPlayer();
  ASSERT_NE(song, nullptr);
  CAudioDialog* dialog = CAudioDialog::GetCAudioDialog();
  dialog->DetectAudioEffects(w);
  EXPECT_EQ(dialog->GetMusicBox()->GetValue(), 1);
  EXPECT_TRUE(gtk_widget_get_sensitive(dialog->GetMusicBox()->GetSysView()));
  dialog->BtnOKClicked();
  EXPECT_EQ(w->GetAudioManager(), manager);
  EXPECT_EQ(manager->GetBookPlayer()->GetCurrentPlayer(), song);
  EXPECT_EQ(manager->GetBookPlayer()->GetSongCount(), 1) << "the song goes on";

  dialog->DetectAudioEffects(w);
  dialog->GetMusicBox()->SetValue(0);
  dialog->BtnOKClicked();
  EXPECT_FALSE(w->HasAudio());
  EXPECT_FALSE(Book()->m_BackgroundMusicOn);
  EXPECT_TRUE(PumpAppUntil([] { return AudioStream::LiveCount() == 0; }));
  dialog->DetectAudioEffects(w);
  EXPECT_EQ(dialog->GetMusicBox()->GetValue(), 0);
  EXPECT_FALSE(gtk_widget_get_sensitive(dialog->GetMusicBox()->GetSysView()));
  dialog->BtnCancelClicked();
  CAudioDialog::ResetCAudioDialog();
}

}  // namespace
