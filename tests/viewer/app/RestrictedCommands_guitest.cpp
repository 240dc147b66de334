// A book window restricting its commands (a mask over it): the few allowed
// commands go on to their handlers, every other one is taken and shown
// disabled, until the restriction ends. And the start-page timer is one timer.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/events/CommandEvents.h"
#include "platform/events/Commands.h"
#include "tests/support/TestEnv.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"

namespace {

OSType Cmd(const char* c) {
  return (OSType(std::uint8_t(c[0])) << 24) | (OSType(std::uint8_t(c[1])) << 16) |
         (OSType(std::uint8_t(c[2])) << 8) | OSType(std::uint8_t(c[3]));
}

class RestrictedCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<DocumentApp>();
    MyDocument* d = app->DoNewCommand();
    ASSERT_NE(d, nullptr);
    window = d->GetMainframe();
    ASSERT_NE(window, nullptr);
    item = GTK_WIDGET(g_object_ref_sink(gtk_menu_item_new_with_label("x")));
  }
  void TearDown() override {
    for (auto id : recorders) window->RemoveHandler(id);
    g_object_unref(item);
    while (app->GetDocumentCount() > 0) app->GetDocumentAt(0)->CloseDocument();
    app.reset();
  }
  // Takes each command in commands as the window's own handler would,
  // recording it, and leaves its menu item enabled.
  void Record(std::initializer_list<const char*> commands) {
    for (const char* c : commands) {
      const OSType command = Cmd(c);
      recorders.push_back(PPx::InstallCommandHandler(
          *window, command, [this, command](PPx::SysCarbonEvent&) { seen.push_back(command); },
          [] { return true; }));
    }
  }
  void Process(OSType command) {
    PPx::SysCarbonEvent event(kEventClassCommand, kEventCommandProcess);
    event.SetParameter(kEventParamCommandID, typeCommandID, command);
    window->SendEvent(event);
  }
  // Whether the command's menu item is enabled after its status request.
  bool Enabled(OSType command) {
    gtk_widget_set_sensitive(item, TRUE);
    PPx::SysCarbonEvent event(kEventClassCommand, kEventCommandUpdateStatus);
    event.SetParameter(kEventParamCommandID, typeCommandID, command);
    event.SetParameter(kEventParamMenuItem, typeMenuItem, item);
    window->SendEvent(event);
    return gtk_widget_get_sensitive(item);
  }

  std::unique_ptr<DocumentApp> app;
  CMainframe* window = nullptr;
  GtkWidget* item = nullptr;
  std::vector<PPx::EventTarget::HandlerId> recorders;
  std::vector<OSType> seen;
};

TEST_F(RestrictedCommandsTest, OnlyTheAllowedCommandsPassWhileRestricted) {
  Record({"quit", "new ", "abou", "clos", "FTPg"});
  window->SetCmdHandlers(true);
  for (const char* c : {"quit", "new ", "abou"}) {
    const OSType command = Cmd(c);
    Process(command);
    EXPECT_TRUE(Enabled(command)) << c;
  }
  for (const char* c : {"clos", "FTPg"}) {
    const OSType command = Cmd(c);
    Process(command);
    EXPECT_FALSE(Enabled(command)) << c << " is shown disabled";
  }
  EXPECT_EQ(seen, (std::vector<OSType>{FourCC("quit"), FourCC("new "), FourCC("abou")}));
  EXPECT_EQ(app->GetDocumentCount(), 1) << "'clos' closed nothing";

  // A plain switch: cleared once, every command passes again.
  window->SetCmdHandlers(true);
  window->SetCmdHandlers(false);
  seen.clear();
  Process(FourCC("clos"));
  EXPECT_EQ(seen, std::vector<OSType>{FourCC("clos")});
  EXPECT_TRUE(Enabled(FourCC("clos")));
}

TEST_F(RestrictedCommandsTest, StartTimerInstallsOneTimer) {
  EXPECT_FALSE(window->IsTimerInstalled());
  window->StopTimer();  // nothing installed: nothing happens
  window->StartTimer();
  window->StartTimer();
  EXPECT_TRUE(window->IsTimerInstalled());
  window->StopTimer();
  EXPECT_FALSE(window->IsTimerInstalled()) << "one stop removes it: there was one";
}

}  // namespace
