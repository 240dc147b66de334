// The application's own commands and state: the maker's web pages and the
// bundled help page from the Help menu, the menu lock on those items, and the
// number of book windows drawn into the badge picture and sent to the
// launcher over the session bus.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/FileChooser.h"
#include "platform/Preferences.h"
#include "platform/app/LauncherEntry.h"
#include "platform/app/UriOpener.h"
#include "platform/events/Commands.h"
#include "platform/events/Timer.h"
#include "tests/support/AlertAnswerer.h"
#include "tests/support/FindWidget.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/core/SystemUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDomain = "com.quillmark.macleafturner";

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (m_old)
      setenv(m_name, m_old->c_str(), 1);
    else
      unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

using lt::test::FindNamed;

using lt::test::FileUri;

class DocumentAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lt::app::SetUriOpener([this](GtkWindow*, const std::string& uri) { opened.push_back(uri); });
    for (const char* key : {"HomePageURL", "PrivacyPageURL", "ForumURL"})
      lt::prefs::RemoveKey(kDomain, key);
    app = std::make_unique<DocumentApp>();
  }
  void TearDown() override {
    while (app->GetDocumentCount() > 0) CloseOne();
    app.reset();
    lt::app::SetUriOpener(nullptr);
  }
  void Send(const std::string& command) {
    OSType code = 0;
    for (char c : command) code = (code << 8) | std::uint8_t(c);
    PPx::EventUtils::SendCommandID(code);
  }
  void CloseOne() {
    MyDocument* d = app->GetDocumentAt(0);
    d->GetMainframe()->CloseBook(true);
    d->CloseDocument();
  }

  std::vector<std::string> opened;
  std::unique_ptr<DocumentApp> app;
};

// 'HpMI' reads the privacy page's setting under the Japanese localisation and
// the home page's otherwise; 'HpFm' the forum's. Only a web address opens.
TEST_F(DocumentAppTest, WebPageCommandsOpenOnlyWebAddressesOfTheirSetting) {
  struct Case {
    const char* command;
    const char* language;
    const char* key;
    const char* value;
    bool opens;
  } cases[] = {
      {"HpMI", "en", "HomePageURL", "https://maker.example/home", true},
      {"HpMI", "en", "HomePageURL", "HTTP://maker.example/", true},
      {"HpMI", "en", "HomePageURL", "", false},
      {"HpMI", "en", "HomePageURL", "file:///etc/hostname", false},
      {"HpMI", "en", "HomePageURL", "mailto:news@maker.example", false},
      {"HpMI", "en", "HomePageURL", "javascript:alert(1)", false},
      {"HpMI", "en", "HomePageURL", "maker.example/home", false},
      {"HpMI", "en", "PrivacyPageURL", "https://maker.example/privacy", false},
      {"HpMI", "ja", "PrivacyPageURL", "https://maker.example/privacy", true},
      {"HpMI", "ja", "HomePageURL", "https://maker.example/home", false},
      {"HpFm", "en", "ForumURL", "https://forum.maker.example/", true},
      {"HpFm", "ja", "ForumURL", "https://forum.maker.example/", true},
      {"HpFm", "en", "ForumURL", "ftp://maker.example/forum", false},
      {"HpFm", "en", "HomePageURL", "https://maker.example/home", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.language + " " + c.key + "=" + c.value);
    ScopedEnv language("LANGUAGE", c.language);
    for (const char* key : {"HomePageURL", "PrivacyPageURL", "ForumURL"})
      lt::prefs::RemoveKey(kDomain, key);
    lt::prefs::SetString(kDomain, c.key, c.value);
    opened.clear();
    Send(c.command);
    EXPECT_EQ(opened, c.opens ? std::vector<std::string>{c.value} : std::vector<std::string>{});
  }
}

// 'Help' opens the bundled page of the user's language, English when there is
// none; a page that cannot be opened, or none that lies in the help folder,
// gives the note alert.
TEST_F(DocumentAppTest, HelpOpensTheBundledPageOrSaysItCannot) {
  const std::string english =
      FileUri(fs::canonical(fs::path(LT_SOURCE_RESOURCES) / "help/English/index.html"));
  {
    ScopedEnv language("LANGUAGE", "en");
    Send("Help");
    ScopedEnv japanese("LANGUAGE", "ja");  // no Japanese page: the English one
    Send("Help");
  }
  EXPECT_EQ(opened, (std::vector<std::string>{english, english}));
  std::ifstream page(fs::path(LT_SOURCE_RESOURCES) / "help/English/index.html");
  std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<title>Mac Leafturner Help</title>"), std::string::npos);

  // The desktop cannot open it: the note alert.
  lt::test::AlertAnswerer alerts;
  lt::app::SetCheckedUriOpener([](GtkWindow*, const std::string&) { return false; });
  Send("Help");
  ASSERT_TRUE(lt::test::WaitUntil([&] { return !alerts.texts.empty(); }));
  EXPECT_EQ(alerts.texts.at(0), GetStringFromResource(2343, 36, false).GetUtf8());
  lt::app::SetUriOpener([this](GtkWindow*, const std::string& uri) { opened.push_back(uri); });

  // A resource folder of its own: a German page; an English "page" that is a
  // link to a file outside the help folder never opens.
  const std::string root = lt::test::MakeTempDir("help-resources");
  const std::string outside = lt::test::MakeTempDir("help-outside") + "/secret.html";
  lt::test::WriteFileBytes(outside, "<p>not help</p>");
  lt::test::WriteFileBytes(root + "/AlbumBackground.jpg", "");
  fs::create_directories(root + "/strings/German.lproj");
  fs::create_directories(root + "/strings/English.lproj");
  fs::create_directories(root + "/help/German");
  fs::create_directories(root + "/help/English");
  lt::test::WriteFileBytes(root + "/help/German/index.html", "<p>Hilfe</p>");
  fs::create_symlink(outside, root + "/help/English/index.html");
  ScopedEnv resources("LT_RESOURCE_DIR", root);
  opened.clear();
  {
    ScopedEnv german("LANGUAGE", "de");
    Send("Help");
  }
  EXPECT_EQ(opened,
            std::vector<std::string>{FileUri(fs::canonical(root + "/help/German/index.html"))});
  opened.clear();
  const size_t before = alerts.texts.size();
  {
    ScopedEnv english("LANGUAGE", "en");
    Send("Help");
  }
  EXPECT_TRUE(lt::test::WaitUntil([&] { return alerts.texts.size() > before; }));
  EXPECT_TRUE(opened.empty()) << opened.at(0);
}

// With the menu lock set, the Help menu's commands reach the application and
// do nothing, and the menu shows them disabled; without it they act.
TEST_F(DocumentAppTest, MenuLockDisablesTheHelpMenuAndSwallowsItsCommands) {
  lt::prefs::SetString(kDomain, "ForumURL", "https://forum.maker.example/");
  ScopedEnv language("LANGUAGE", "en");
  CMainframe* main = app->DoNewCommand()->GetMainframe();
  const char* names[] = {"cmd:Help", "cmd:HpMI", "cmd:HpFm", "cmd:HpUd", "cmd:abou"};
  std::vector<GtkWidget*> items;
  for (const char* name : names) {
    items.push_back(FindNamed(main->GetMenubar(), name));
    ASSERT_TRUE(items.back()) << name;
  }
  GtkWidget* menu = gtk_widget_get_parent(items[0]);
  auto showMenu = [&] {
    gtk_widget_show(menu);
    gtk_widget_hide(menu);
  };

  app->DisableMenuCmds(true);
  showMenu();
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_FALSE(gtk_widget_get_sensitive(items[i])) << names[i];
  gtk_menu_item_activate(GTK_MENU_ITEM(items[2]));  // HpFm
  gtk_menu_item_activate(GTK_MENU_ITEM(items[0]));  // Help
  EXPECT_TRUE(opened.empty());

  app->DisableMenuCmds(false);
  showMenu();
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_TRUE(gtk_widget_get_sensitive(items[i])) << names[i];
  gtk_menu_item_activate(GTK_MENU_ITEM(items[2]));
  gtk_menu_item_activate(GTK_MENU_ITEM(items[0]));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "https://forum.maker.example/");
  EXPECT_NE(opened[1].find("/help/English/index.html"), std::string::npos) << opened[1];
}

// The launcher's Update signals seen on a bus.
class LauncherListener {
 public:
  explicit LauncherListener(const std::string& address) {
    m_bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!m_bus) return;
    g_dbus_connection_set_exit_on_close(m_bus, FALSE);
    m_id = g_dbus_connection_signal_subscribe(m_bus, nullptr, lt::app::kLauncherEntryInterface,
                                              "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                              &LauncherListener::OnSignal, this, nullptr);
  }
  ~LauncherListener() {
    if (!m_bus) return;
    g_dbus_connection_signal_unsubscribe(m_bus, m_id);
    g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
    g_object_unref(m_bus);
  }
  bool Ok() const { return m_bus != nullptr; }

  // (application, count, count-visible) of each signal, in order.
  using Update = std::tuple<std::string, std::int64_t, bool>;
  std::vector<Update> updates;

  // The updates that came before a marker sent now from this process, which
  // the bus delivers after everything sent before it.
  std::vector<Update> Drain() {
    lt::app::SendLauncherCount("marker://", 0, false);
    lt::test::WaitUntil(
        [&] { return !updates.empty() && std::get<0>(updates.back()) == "marker://"; });
    std::vector<Update> out;
    for (const Update& u : updates)
      if (std::get<0>(u) != "marker://") out.push_back(u);
    updates.clear();
    return out;
  }

 private:
  static void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer self) {
    const gchar* app = nullptr;
    GVariant* properties = nullptr;
    g_variant_get(parameters, "(&s@a{sv})", &app, &properties);
    std::int64_t count = -1;
    gboolean visible = FALSE;
    g_variant_lookup(properties, "count", "x", &count);
    g_variant_lookup(properties, "count-visible", "b", &visible);
    g_variant_unref(properties);
    static_cast<LauncherListener*>(self)->updates.emplace_back(app, count, visible);
  }

  GDBusConnection* m_bus = nullptr;
  guint m_id = 0;
};

// What the badge picture shows in the rectangle the number is drawn into.
struct BadgeText {
  int count = 0;  // near-white pixels
  int left = 1000, top = 1000, right = -1, bottom = -1;
  std::vector<bool> mask;
};

std::uint32_t PixelAt(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const unsigned char* row = cairo_image_surface_get_data(s) +
                             std::size_t(cairo_image_surface_get_stride(s)) * std::size_t(y);
  return reinterpret_cast<const std::uint32_t*>(row)[x];
}

BadgeText ReadBadgeText(cairo_surface_t* s) {
  BadgeText t;
  for (int y = 0; y < 52; ++y)
    for (int x = 77; x < 128; ++x) {
      const std::uint32_t p = PixelAt(s, x, y);
      const bool white = ((p >> 16) & 0xFF) > 0xD0 && ((p >> 8) & 0xFF) > 0xD0 && (p & 0xFF) > 0xD0;
      t.mask.push_back(white);
      if (!white) continue;
      ++t.count;
      t.left = std::min(t.left, x);
      t.right = std::max(t.right, x);
      t.top = std::min(t.top, y);
      t.bottom = std::max(t.bottom, y);
    }
  return t;
}

// The badge picture, checked: transparent away from the badge, opaque red
// round the number, and the number in white, centred in its rectangle.
void ExpectBadge(cairo_surface_t* s) {
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(cairo_image_surface_get_format(s), CAIRO_FORMAT_ARGB32);
  ASSERT_EQ(cairo_image_surface_get_width(s), 128);
  ASSERT_EQ(cairo_image_surface_get_height(s), 128);
  EXPECT_EQ(PixelAt(s, 10, 100) >> 24, 0u) << "the launcher icon shows through";
  EXPECT_EQ(PixelAt(s, 60, 20) >> 24, 0u);
  const std::uint32_t red = PixelAt(s, 102, 48);
  EXPECT_EQ(red >> 24, 0xFFu);
  EXPECT_GT((red >> 16) & 0xFF, 0x80u);
  EXPECT_LT((red >> 8) & 0xFF, 0x60u);
  BadgeText t = ReadBadgeText(s);
  EXPECT_GT(t.count, 20) << "no number drawn";
  EXPECT_NEAR((t.left + t.right) / 2.0, 77 + 51 / 2.0, 3.0);
  EXPECT_NEAR((t.top + t.bottom) / 2.0, 26.0, 5.0);
}

TEST_F(DocumentAppTest, BadgeShowsTheNumberOfBookWindowsOnTheLauncher) {
  lt::test::PrivateBus bus;
  ASSERT_TRUE(bus.Ok());
  LauncherListener launcher(bus.Address());
  ASSERT_TRUE(launcher.Ok());
  const std::string uri = DocumentApp::kLauncherAppUri;
  EXPECT_EQ(uri, "application://leafturner.desktop");
  using U = LauncherListener::Update;

  app->DoNewCommand();
  EXPECT_EQ(app->GetBadgeCount(), 0);
  EXPECT_EQ(app->GetBadgeImage(), nullptr);
  app->DoNewCommand();
  app->DoNewCommand();
  EXPECT_EQ(launcher.Drain(), (std::vector<U>{{uri, 1, false}, {uri, 2, true}, {uri, 3, true}}));
  EXPECT_EQ(app->GetBadgeCount(), 3);
  ASSERT_NE(app->GetBadgeImage(), nullptr);
  ExpectBadge(app->GetBadgeImage());
  const BadgeText three = ReadBadgeText(app->GetBadgeImage());

  // Without the badge pictures nothing changes: not the picture, not the
  // launcher.
  {
    ScopedEnv resources("LT_RESOURCE_DIR", lt::test::MakeTempDir("no-badge"));
    CloseOne();
  }
  EXPECT_EQ(app->GetBadgeCount(), 3);
  ASSERT_NE(app->GetBadgeImage(), nullptr);
  EXPECT_EQ(ReadBadgeText(app->GetBadgeImage()).mask, three.mask);
  EXPECT_EQ(launcher.Drain(), std::vector<U>{});

  app->DoNewCommand();
  CloseOne();
  EXPECT_EQ(launcher.Drain(), (std::vector<U>{{uri, 3, true}, {uri, 2, true}}));
  EXPECT_EQ(app->GetBadgeCount(), 2);
  ASSERT_NE(app->GetBadgeImage(), nullptr);
  ExpectBadge(app->GetBadgeImage());
  EXPECT_NE(ReadBadgeText(app->GetBadgeImage()).mask, three.mask) << "the number changed";

  CloseOne();
  EXPECT_EQ(launcher.Drain(), (std::vector<U>{{uri, 1, false}}));
  EXPECT_EQ(app->GetBadgeCount(), 0);
  EXPECT_EQ(app->GetBadgeImage(), nullptr);

  // A window made by another path than 'new ' counts as well: 'open' with
  // no book window makes one (the dialog is cancelled).
  lt::gfx::SetOpenChooser([](WindowRef, std::vector<std::string>*) { return userCanceledErr; });
  CloseOne();
  app->DoOpenCommand();
  app->DoOpenCommand();  // over that window: none made
  lt::gfx::SetOpenChooser({});
  EXPECT_EQ(app->GetDocumentCount(), 1);
  EXPECT_EQ(launcher.Drain(), (std::vector<U>{{uri, 0, false}, {uri, 1, false}}));
}

}  // namespace
