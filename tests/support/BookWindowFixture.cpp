/*
 * Runs a real book window inside the test process: small book folders are written to disk, one is
 * opened through the application, and the window is sent commands and clicks as events. A test
 * calls StartWindow first, then OpenBook, then the helpers that reach the view or the book, and
 * EndWindow last. All of them share app and w. The waits turn the main loop on the calling thread,
 * so the window's own work moves on while a test waits.
 */
#include "tests/support/BookWindowFixture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/WindowSupport.h"
#include "platform/events/CommandEvents.h"
#include "platform/events/Commands.h"
#include "platform/events/EventQueue.h"
#include "platform/events/MouseEvents.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ImageBook.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/Menubar.h"
#include "viewer/app/MyDocument.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/flip/BookEdges.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipForm.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/PageBookmark.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace lt::test {

bool PumpAppUntil(const std::function<bool()>& done) {
  return WaitUntil(done, kWaitDeadline, [] {
    // The condition may depend on a GLib source or on a call queued for the main thread, so each
    // round serves both.
    lt::event::RunLoopTurn(10);
    CApplication::RunPendingCalls();
  });
}

bool PumpAppUntilIdle() {
  bool idle = false;
  // GLib serves ready sources by priority, and G_PRIORITY_LOW ranks after the default idle
  // priority, so this one gets its turn only when no ready idle work is left before it.
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer p) -> gboolean {
        *static_cast<bool*>(p) = true;
        return G_SOURCE_REMOVE;
      },
      &idle, nullptr);
  return PumpAppUntil([&] { return idle; });
}

std::string WritePictureBookFolder(const std::string& folder, int pages,
                                   const std::vector<std::string>& spine,
                                   const std::string& settings, int width, int height) {
  // mkdir makes only the last part of the path, so the parent must exist; a folder already there
  // is kept.
  mkdir(folder.c_str(), 0700);
  std::string manifest, items;
  for (int i = 0; i < pages; ++i) {
    const std::string id = "p" + std::to_string(i);
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    // The fill colour is RGBA, so the RGB value moves up one byte and gets full opacity: 0x123456
    // becomes 0x123456FF.
    gdk_pixbuf_fill(pixbuf, (ImageBookColour(i) << 8) | 0xFF);
    gdk_pixbuf_save(pixbuf, (folder + "/" + id + ".png").c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    manifest += "<item id=\"" + id + "\" href=\"" + id + ".png\" media-type=\"image/png\"/>\n";
    // spine may be shorter than the book: with 4 pages and 2 entries, pages 2 and 3 get a plain
    // itemref.
    items += "<itemref idref=\"" + id + "\" " + (i < int(spine.size()) ? spine[i] : "") + "/>\n";
  }
  const std::string size = std::to_string(width) + " " + std::to_string(height);
  const std::string opf = folder + "/book.opf";
  // settings and the spine attributes go in unescaped, so they must already be well-formed XML.
  WriteAll(opf,
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><metadata><title>B</title>"
           "<x-metadata><meta name=\"page_content_size\" content=\"" +
               size + "\"/>" + settings + "</x-metadata></metadata>\n<manifest>\n" + manifest +
               "</manifest>\n<spine>\n" + items + "</spine>\n</package>\n");
  return opf;
}

std::string WriteHtmlBookFolder(const std::string& folder, int pages) {
  mkdir(folder.c_str(), 0700);
  std::string manifest, items;
  for (int i = 0; i < pages; ++i) {
    char colour[8];
    // The padding keeps leading zeros, which CSS needs: 0x00FF00 must become 00ff00, not ff00. Six
    // digits and the terminator fit the 8 bytes.
    std::snprintf(colour, sizeof colour, "%06x", unsigned(ImageBookColour(i)));
    const std::string id = "p" + std::to_string(i);
    WriteAll(folder + "/" + id + ".html",
             std::string("<!DOCTYPE html><html><body style='margin:0;background:#") + colour +
                 "'><p>Page " + std::to_string(i) + "</p></body></html>");
    manifest += "<item id=\"" + id + "\" href=\"" + id + ".html\" media-type=\"text/html\"/>\n";
    items += "<itemref idref=\"" + id + "\"/>\n";
  }
  const std::string opf = folder + "/book.opf";
  WriteAll(opf,
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><metadata><title>H"
           "</title><x-metadata><meta name=\"page_content_size\" content=\"300 400\"/>"
           "</x-metadata></metadata>\n<manifest>\n" +
               manifest + "</manifest>\n<spine>\n" + items + "</spine>\n</package>\n");
  return opf;
}

OSType CommandCode(const char* c) {
  // Packs the first character highest: "FTRi" gives 0x46545269. The casts stop a negative char
  // from spreading its sign over the other bytes. c must hold at least four characters.
  return (OSType(std::uint8_t(c[0])) << 24) | (OSType(std::uint8_t(c[1])) << 16) |
         (OSType(std::uint8_t(c[2])) << 8) | OSType(std::uint8_t(c[3]));
}

GtkWidget* FindCommandItem(GtkWidget* root, const std::string& command, short menu) {
  if (!root) return nullptr;
  // A menu item is a container too, but its submenu is not among its children, so items must be
  // handled before the container branch.
  if (GTK_IS_MENU_ITEM(root)) {
    // The sum is a std::string, so this compares text, not pointers. The menu number tells apart
    // items that carry the same command in different menus.
    if (gtk_widget_get_name(root) == "cmd:" + command && (!menu || MenuIDOf(root) == menu))
      return root;
    GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(root));
    return sub ? FindCommandItem(sub, command, menu) : nullptr;
  }
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  for (GList* l = children; l && !found; l = l->next)
    found = FindCommandItem(GTK_WIDGET(l->data), command, menu);
  // Only the list belongs to the caller; the widgets stay with their container.
  g_list_free(children);
  return found;
}

BookWindowFixture::BookWindowFixture() = default;
BookWindowFixture::~BookWindowFixture() = default;

void BookWindowFixture::SetUpTestSuite() {
  UseSilentAudio();
  ImageInitialization();
}

void BookWindowFixture::TearDownTestSuite() {
  UnRegisterPageFactory();
  IBookEdgeMaker::Set(nullptr);
}

void BookWindowFixture::StartWindow() {
  app = std::make_unique<DocumentApp>();
  MyDocument* d = app->DoNewCommand();
  // A failed ASSERT leaves this method only, with w still null; EndWindow and View allow for that.
  ASSERT_TRUE(d);
  w = d->GetMainframe();
  ASSERT_TRUE(w);
}

void BookWindowFixture::EndWindow() {
  if (w) {
    // The book is closed before its window. The document count falls while the loop turns, hence
    // the wait; EXPECT instead of ASSERT lets the application be destroyed even after a time-out.
    w->CloseBook(true);
    w->DoWindowClose();
    EXPECT_TRUE(PumpAppUntil([&] { return app->GetDocumentCount() == 0; }));
  }
  app.reset();
}

void BookWindowFixture::OpenBook(const std::string& path, int leftPage) {
  w->OpenExistingFile(PPx::CFString::FromUtf8(path), "", "", "", "");
  // The paths are compared as text, so path must be spelled just as the window reports it.
  ASSERT_TRUE(PumpAppUntil([&] { return w->GetCurrentBookUrl().GetUtf8() == path; }));
  ASSERT_TRUE(PumpAppUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(w->GetSysWindow())); }));
  // All conditions must hold in the same look: no timer, no running flip, and the wanted left
  // page. The view is fetched anew each time, so no pointer is kept across loop turns.
  ASSERT_TRUE(PumpAppUntil([&] {
    CCustomFlipview* view = w->GetFlipView();
    return !w->IsTimerInstalled() && !view->IsFlipping() &&
           (leftPage == kAnySpread || view->getLeftPageNo() == leftPage);
  }));
}

void BookWindowFixture::Mark(int page, const char* text) {
  IContent* content = w->GetOpf()->getFlipdoc()->GetContent(page);
  ASSERT_TRUE(content);
  auto* mark = new CPageBookmark();
  mark->setText(PPx::CFString::FromUtf8(text));
  // The bookmark is handed over here with its text already set; this method does not delete it.
  content->Attribute()->setBookmark(mark);
}

CCustomFlipview* BookWindowFixture::View() { return w ? w->GetFlipView() : nullptr; }

// Unlike View, this needs a window with an open book, as nothing on the way is checked for null.
CFlipdoc* BookWindowFixture::Doc() { return w->GetOpf()->getFlipdoc(); }

void BookWindowFixture::Show(int n) {
  View()->ResetToPage(n);
  ASSERT_TRUE(PumpAppUntil([&] { return !View()->IsFlipping(); }));
}

OSStatus BookWindowFixture::UpdateStatus(OSType command, GtkWidget* item) {
  PPx::SysCarbonEvent status(kEventClassCommand, kEventCommandUpdateStatus);
  status.SetParameter(kEventParamCommandID, typeCommandID, command);
  status.SetParameter(kEventParamMenuItem, typeMenuItem, item);
  return w->SendEvent(status);
}

OSStatus BookWindowFixture::Process(const char* command) {
  // Takes the command's name, where UpdateStatus takes the packed code.
  return PPx::EventUtils::SendCommandID(CommandCode(command), w);
}

OSStatus BookWindowFixture::ContextClick(CGPoint viewPoint) {
  int wx = 0, wy = 0;
  if (!lt::gfx::GetWindowContentOrigin(w->GetSysWindow(), &wx, &wy)) {
    // ASSERT cannot be used in a method that returns a value, so the failure is recorded and an
    // error status returned.
    ADD_FAILURE() << "the window has no place on the screen";
    return paramErr;
  }
  const Point origin = CFlipForm::ScreenOrigin(View());
  PPx::SysCarbonEvent e(kEventClassMainframe, kEventMainframeContextualMenu);
  // Moves the point from view to window content coordinates by way of the screen. With the content
  // at (100, 80) and the view at (110, 130), view point (5, 5) becomes (15, 55).
  e.SetParameter(kEventParamMouseLocation, typeHIPoint,
                 CGPoint{viewPoint.x - (wx - origin.h), viewPoint.y - (wy - origin.v)});
  return w->SendEvent(e);
}

}  // namespace lt::test
