// The online update check against the local test server: the silent check
// five seconds after start and the preference it stores, the preference
// values that start none, the dialog's box and button, the language of the
// offer, which version and address are offered, addresses that are never
// opened, and damaged update files.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Preferences.h"
#include "tests/support/AlertAnswerer.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/UpdateCheck.h"
#include "viewer/app/UpdateDlg.h"
#include "viewer/core/SystemUtils.h"

namespace {

using lt::update::kDomain;

// The application with its start timer's handler reachable.
class TestApp : public DocumentApp {
 public:
  using DocumentApp::DoTimer;
};

std::string Offer(const std::string& versions, const std::string& language = "english") {
  return "<?xml version=\"1.0\"?><updates><macleafturner><" + language + ">" + versions + "</" +
         language + "></macleafturner></updates>";
}

std::string Message(int item, bool number = false) {
  return GetStringFromResource(2343, item, number).GetUtf8();
}

std::string Setting() {
  return lt::prefs::GetString(kDomain, "CheckForUpdates").value_or("<missing>");
}

class UpdateDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lt::prefs::RemoveKey(kDomain, "CheckForUpdates");
    lt::prefs::SetString(kDomain, "UpdateBaseURL", server.Url("/"));
    UpdateDlg::SetUrlOpener([this](const std::string& url) { opened.push_back(url); });
  }
  void TearDown() override {
    app.reset();
    UpdateDlg::SetUrlOpener(nullptr);
    lt::prefs::RemoveKey(kDomain, "UpdateBaseURL");
    server.Stop();
  }
  void Serve(const std::string& body, int status = 200) {
    server.AddFile(lt::update::kUpdatePath, body, status);
  }
  void Start() { app = std::make_unique<TestApp>(); }
  // Presses the dialog's button as the reader does, then waits for the check.
  bool CheckFromDialog() {
    UpdateDlg* dialog = UpdateDlg::GetUpdateDialog();
    app->ShowUpdateDialog();
    EXPECT_TRUE(app->MenuCmdsDisabled()) << "the menus are locked while it is shown";
    gtk_button_clicked(GTK_BUTTON(dialog->GetCheckButton()->GetSysView()));
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_FALSE(app->MenuCmdsDisabled());
    return lt::test::WaitUntil([&] { return !dialog->IsChecking(); });
  }

  lt::test::HttpTestServer server;
  std::unique_ptr<TestApp> app;
  lt::test::AlertAnswerer alerts;
  std::vector<std::string> opened;
};

TEST_F(UpdateDlgTest, FirstStartChecksSilentlyAfterFiveSecondsAndStoresTheSetting) {
  Serve(
      Offer("<version id=\"99.0\"><download_location url=\"https://example.test/get\"/>"
            "</version>"));
  const auto started = std::chrono::steady_clock::now();
  Start();
  ASSERT_TRUE(lt::test::WaitUntil([&] { return !alerts.texts.empty(); }));
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(waited, 4.9);
  EXPECT_FALSE(app->IsTimerInstalled()) << "the start timer fires once";
  EXPECT_EQ(Setting(), "1");
  ASSERT_EQ(alerts.texts.size(), 1u);
  std::string expected = Message(50);
  expected.replace(expected.find("%@"), 2, "99.0");
  EXPECT_EQ(alerts.texts[0], expected);
  EXPECT_NE(alerts.details[0].find("1.0.1"), std::string::npos) << "the current version";
  EXPECT_NE(alerts.details[0].find("https://example.test/get"), std::string::npos);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.test/get"}));
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(UpdateDlgTest, OnlyOneOrNoSettingStartsACheck) {
  Serve(Offer("<version id=\"99.0\"><download_location url=\"http://example.test/\"/></version>"));
  for (const char* value : {"0", "2", "yes"}) {
    lt::prefs::SetString(kDomain, "CheckForUpdates", value);
    Start();
    app->DoTimer();
    lt::test::TurnFor(std::chrono::milliseconds(500), lt::test::LoopTurn);
    EXPECT_EQ(server.RequestCount(), 0u) << value;
    EXPECT_TRUE(alerts.texts.empty()) << value;
    app.reset();
  }
  EXPECT_EQ(Setting(), "yes") << "nothing stored without a check";
}

TEST_F(UpdateDlgTest, TheBoxFollowsTheSettingAndThePressStoresIt) {
  Serve(Offer("<version id=\"1.0.1\"><download_location url=\"http://example.test/\"/></version>"));
  lt::prefs::SetString(kDomain, "CheckForUpdates", "2");
  Start();
  UpdateDlg* dialog = UpdateDlg::GetUpdateDialog();
  EXPECT_EQ(dialog->GetCheckBox()->GetValue(), 1) << "any value but 0 checks the box";
  ASSERT_TRUE(CheckFromDialog());
  EXPECT_EQ(Setting(), "1");
  // The same version is no newer: the interactive check says so.
  ASSERT_EQ(alerts.texts, (std::vector<std::string>{Message(55)}));

  UpdateDlg::ResetDialog();
  lt::prefs::SetString(kDomain, "CheckForUpdates", "0");
  dialog = UpdateDlg::GetUpdateDialog();
  EXPECT_EQ(dialog->GetCheckBox()->GetValue(), 0) << "0 keeps the description's unchecked box";
  ASSERT_TRUE(CheckFromDialog());
  EXPECT_EQ(Setting(), "0");
}

TEST_F(UpdateDlgTest, AnUpdateOnlyInAnotherLanguageIsNoOffer) {
  const char* before = std::getenv("LANGUAGE");
  std::string saved = before ? before : "";
  setenv("LANGUAGE", "de_DE", 1);
  Serve(Offer("<version id=\"99.0\"><download_location url=\"http://example.test/\"/></version>"));
  Start();
  EXPECT_EQ(app->GetCurrentLanguage(), kLanguageGerman);
  ASSERT_TRUE(CheckFromDialog());
  EXPECT_EQ(alerts.texts,
            (std::vector<std::string>{"Es gibt keine neuere Version von Mac Leafturner."}));
  EXPECT_TRUE(opened.empty());
  if (before)
    setenv("LANGUAGE", saved.c_str(), 1);
  else
    unsetenv("LANGUAGE");
}

TEST_F(UpdateDlgTest, TheVersionWithTheDownloadLocationIsOffered) {
  Serve(
      Offer("<version id=\"5.0\"/>"
            "<version id=\"6.0\"><download_location url=\"https://example.test/six\"/></version>"));
  Start();
  ASSERT_TRUE(CheckFromDialog());
  ASSERT_EQ(alerts.texts.size(), 1u);
  EXPECT_NE(alerts.texts[0].find("6.0"), std::string::npos);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.test/six"}));

  // Declined: nothing opens.
  alerts.answer = 2;
  ASSERT_TRUE(CheckFromDialog());
  EXPECT_EQ(alerts.texts.size(), 2u);
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(UpdateDlgTest, AddressesOtherThanWebPagesAreNeverOpened) {
  for (const char* location : {"file:///etc/passwd", "custom-scheme://run", "javascript:x()"}) {
    server.On(lt::update::kUpdatePath, [location](const lt::test::HttpTestRequest&) {
      lt::test::HttpTestResponse r;
      r.body = Offer(std::string("<version id=\"99.1\"><download_location url=\"") + location +
                     "\"/></version>");
      return r;
    });
    if (!app) Start();
    alerts.texts.clear();
    alerts.details.clear();
    ASSERT_TRUE(CheckFromDialog());
    ASSERT_EQ(alerts.texts.size(), 1u) << "the newer version is still reported";
    EXPECT_EQ(alerts.details[0].find(location), std::string::npos);
  }
  EXPECT_TRUE(opened.empty());
}

// A check that got no readable update file says that it failed, never that
// there is no newer version.
TEST_F(UpdateDlgTest, ADamagedFileOrAFailedDownloadIsAFailedCheck) {
  Start();
  UpdateDlg* dialog = UpdateDlg::GetUpdateDialog();
  const std::string good =
      Offer("<version id=\"99.0\"><download_location url=\"http://example.test/\"/></version>");
  struct Case {
    std::string body;
    int status;
  } cases[] = {{good.substr(0, good.size() - 20), 200},
               {"not xml", 200},
               {good + std::string(lt::update::kMaxUpdateFileBytes, ' '), 200},
               {good, 500}};
  for (const auto& c : cases) {
    Serve(c.body, c.status);
    alerts.texts.clear();
    ASSERT_TRUE(CheckFromDialog());
    EXPECT_EQ(alerts.texts, (std::vector<std::string>{Message(56)})) << c.body.substr(0, 40);
    // Silent: nothing at all.
    alerts.texts.clear();
    const std::size_t requests = server.RequestCount();
    dialog->SetSilent(true);
    dialog->BtnOKClicked();
    ASSERT_TRUE(lt::test::WaitUntil(
        [&] { return server.RequestCount() > requests && !dialog->IsChecking(); }));
    lt::test::TurnFor(std::chrono::milliseconds(200), lt::test::LoopTurn);
    EXPECT_TRUE(alerts.texts.empty());
  }
  // A server that cannot be reached.
  server.Stop();
  alerts.texts.clear();
  ASSERT_TRUE(CheckFromDialog());
  EXPECT_EQ(alerts.texts, (std::vector<std::string>{Message(56)}));
  EXPECT_NE(Message(56), Message(55));
  EXPECT_TRUE(opened.empty());
}

// Whether a check reports "no newer version" is settled by the requests for
// it, not by whether the dialog was shown again before the answer came.
TEST_F(UpdateDlgTest, ASilentCheckStaysSilentAndAnAskedOneStillReports) {
  server.On(lt::update::kUpdatePath, [](const lt::test::HttpTestRequest&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    lt::test::HttpTestResponse r;
    r.body = "not xml";
    return r;
  });
  Start();
  app->StopTimer();
  UpdateDlg* dialog = UpdateDlg::GetUpdateDialog();
  // The start's silent check is under way when the reader opens the dialog.
  dialog->SetSilent(true);
  dialog->BtnOKClicked();
  app->ShowUpdateDialog();
  ASSERT_TRUE(lt::test::WaitUntil([&] { return !dialog->IsChecking(); }));
  lt::test::TurnFor(std::chrono::milliseconds(300), lt::test::LoopTurn);
  EXPECT_TRUE(alerts.texts.empty()) << "the silent check reported";

  // The reader's check is under way when a silent request joins it.
  alerts.texts.clear();
  gtk_button_clicked(GTK_BUTTON(dialog->GetCheckButton()->GetSysView()));
  dialog->SetSilent(true);
  dialog->BtnOKClicked();
  ASSERT_TRUE(lt::test::WaitUntil([&] { return !dialog->IsChecking(); }));
  EXPECT_TRUE(lt::test::WaitUntil([&] { return !alerts.texts.empty(); }));
  EXPECT_EQ(alerts.texts, (std::vector<std::string>{Message(56)}));
  EXPECT_EQ(server.RequestCount(), 2u);
}

// The start's check while another dialog (the search results, say) holds
// the menus locked: the lock stays until that dialog lets it go.
TEST_F(UpdateDlgTest, TheStartsSilentCheckLeavesAnotherDialogsMenuLockAlone) {
  Serve("not xml");
  Start();
  app->StopTimer();
  app->DisableMenuCmds(true);
  app->DoTimer();
  EXPECT_TRUE(app->MenuCmdsDisabled());
  UpdateDlg* dialog = UpdateDlg::GetUpdateDialog();
  ASSERT_TRUE(lt::test::WaitUntil([&] { return !dialog->IsChecking(); }));
  EXPECT_EQ(server.RequestCount(), 1u) << "the check ran";
  EXPECT_TRUE(app->MenuCmdsDisabled());
  EXPECT_TRUE(alerts.texts.empty());
}

// Closed from its title bar and asked for again before the loop turned: the
// dialog on screen is a new one and stays, and its button unlocks the menus.
TEST_F(UpdateDlgTest, ReopenedRightAfterItsCloseBoxItStays) {
  Start();
  app->StopTimer();
  app->ShowUpdateDialog();
  UpdateDlg::PeekUpdateDialog()->DoWindowClose();
  EXPECT_FALSE(app->MenuCmdsDisabled());
  app->ShowUpdateDialog();
  EXPECT_TRUE(app->MenuCmdsDisabled());
  lt::test::TurnFor(std::chrono::milliseconds(300), lt::test::LoopTurn);
  UpdateDlg* shown = UpdateDlg::PeekUpdateDialog();
  ASSERT_TRUE(shown) << "the dialog on screen was deleted, leaving the menus locked";
  EXPECT_TRUE(shown->IsVisible());
  ASSERT_TRUE(CheckFromDialog());
}

TEST_F(UpdateDlgTest, WithoutAnUpdateHostNothingIsAsked) {
  lt::prefs::RemoveKey(kDomain, "UpdateBaseURL");
  Start();
  ASSERT_TRUE(CheckFromDialog());
  EXPECT_EQ(alerts.texts, (std::vector<std::string>{Message(56)})) << "nothing could be checked";
  EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
