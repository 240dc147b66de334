#include "tests/support/BookWindowFixture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include "platform/events/EventQueue.h"
#include "tests/support/ImageBook.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/PageBookmark.h"
#include "viewer/pages/Content.h"

namespace lt::test {

bool PumpAppUntil(const std::function<bool()>& done) {
  return WaitUntil(done, kWaitDeadline, [] {
    lt::event::RunLoopTurn(10);
    CApplication::RunPendingCalls();
  });
}

bool PumpAppUntilIdle() {
  bool idle = false;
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
  mkdir(folder.c_str(), 0700);
  std::string manifest, items;
  for (int i = 0; i < pages; ++i) {
    const std::string id = "p" + std::to_string(i);
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, (ImageBookColour(i) << 8) | 0xFF);
    gdk_pixbuf_save(pixbuf, (folder + "/" + id + ".png").c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    manifest += "<item id=\"" + id + "\" href=\"" + id + ".png\" media-type=\"image/png\"/>\n";
    items += "<itemref idref=\"" + id + "\" " + (i < int(spine.size()) ? spine[i] : "") + "/>\n";
  }
  const std::string size = std::to_string(width) + " " + std::to_string(height);
  const std::string opf = folder + "/book.opf";
  WriteAll(opf,
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><metadata><title>B</title>"
           "<x-metadata><meta name=\"page_content_size\" content=\"" +
               size + "\"/>" + settings + "</x-metadata></metadata>\n<manifest>\n" + manifest +
               "</manifest>\n<spine>\n" + items + "</spine>\n</package>\n");
  return opf;
}

BookWindowFixture::BookWindowFixture() = default;
BookWindowFixture::~BookWindowFixture() = default;

void BookWindowFixture::StartWindow() {
  app = std::make_unique<DocumentApp>();
  MyDocument* d = app->DoNewCommand();
  ASSERT_TRUE(d);
  w = d->GetMainframe();
  ASSERT_TRUE(w);
}

void BookWindowFixture::EndWindow() {
  if (w) {
    w->CloseBook(true);
    w->DoWindowClose();
    EXPECT_TRUE(PumpAppUntil([&] { return app->GetDocumentCount() == 0; }));
  }
  app.reset();
}

void BookWindowFixture::OpenBook(const std::string& path, int leftPage) {
  w->OpenExistingFile(PPx::CFString::FromUtf8(path), "", "", "", "");
  ASSERT_TRUE(PumpAppUntil([&] { return w->GetCurrentBookUrl().GetUtf8() == path; }));
  ASSERT_TRUE(PumpAppUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(w->GetSysWindow())); }));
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
  content->Attribute()->setBookmark(mark);
}

}  // namespace lt::test
