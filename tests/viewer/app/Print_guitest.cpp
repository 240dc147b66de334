// Printing a book window's pages, exported to PDF by the print operation and
// read back with poppler: which pages a job prints, how a page is fitted onto
// the paper, and what cancelling and failing do.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/events/EventQueue.h"
#include "platform/events/ModalLoop.h"
#include "platform/media/AudioStream.h"
#include "platform/ui/PrintRun.h"
#include "tests/support/AlertAnswerer.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/BookWindowFixture.h"
#include "tests/support/ImageBook.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/PdfProbe.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/markup/AudioListPlayer.h"
#include "viewer/markup/AudioManager.h"
#include "viewer/markup/AudioPlayer.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageWidget.h"
#include "viewer/pagetypes/html/pfHtml.h"

namespace {

using lt::test::ImageBookColour;
using lt::test::NearColour;
using lt::test::NearPrinted;
using lt::test::PdfProbe;

using lt::test::PumpAppUntil;

// A book folder of picture pages of 300 x 400 (see WritePictureBookFolder).
std::string WriteBookFolder(const std::string& folder, int pages,
                            const std::vector<std::string>& spine = {},
                            const std::string& settings = "") {
  return lt::test::WritePictureBookFolder(folder, pages, spine, settings, 300, 400);
}

class PrintTest : public lt::test::BookWindowFixture {
 protected:
  void SetUp() override {
    dir = lt::test::MakeTempDir("print");
    pdf = dir + "/out.pdf";
    g_setenv("LT_PRINT_TO_PDF", pdf.c_str(), TRUE);
    g_unsetenv("LT_PRINT_CHOICE");
    StartWindow();
  }
  void TearDown() override {
    g_unsetenv("LT_PRINT_TO_PDF");
    g_unsetenv("LT_PRINT_CHOICE");
    EndWindow();
  }

  void Open(const std::string& path) {
    ASSERT_NO_FATAL_FAILURE(OpenBook(path));
    ASSERT_TRUE(PumpAppUntil(
        [&] { return w->GetFlipView()->IsLPagePresent() || w->GetFlipView()->IsRPagePresent(); }));
  }
  // Runs a command as the menu would, the reader answering the print
  // dialog with choice ("" leaves the range the job offers).
  void Print(const char* command, const char* choice = "") {
    g_setenv("LT_PRINT_CHOICE", choice, TRUE);
    unlink(pdf.c_str());
    Process(command);
  }
  // The centre colours of the printed pages.
  std::vector<std::uint32_t> Printed() {
    std::vector<std::uint32_t> colours;
    PdfProbe probe(pdf);
    for (int i = 0; i < probe.PageCount(); ++i) colours.push_back(probe.CentreColour(i));
    return colours;
  }
  // The colours of book pages first to last, as they should print.
  static std::vector<std::uint32_t> Pages(std::initializer_list<int> pages) {
    std::vector<std::uint32_t> colours;
    for (int p : pages) colours.push_back(ImageBookColour(p));
    return colours;
  }
  // The sensitivity a menu item of the command has after the window updated
  // its status, starting from `before`.
  bool StatusAfter(OSType command, bool before) {
    GtkWidget* item = gtk_menu_item_new();
    g_object_ref_sink(item);
    gtk_widget_set_sensitive(item, before);
    UpdateStatus(command, item);
    const bool after = gtk_widget_get_sensitive(item);
    g_object_unref(item);
    return after;
  }
  static bool SameColours(const std::vector<std::uint32_t>& a,
                          const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!NearPrinted(a[i], b[i])) return false;
    return true;
  }
  static std::string Hex(const std::vector<std::uint32_t>& colours) {
    std::string s;
    char buf[16];
    for (auto c : colours) {
      std::snprintf(buf, sizeof buf, "%06X ", c);
      s += buf;
    }
    return s;
  }

  std::string dir, pdf;
};

// The whole book, ranges the reader picks (several at once too), ranges past
// the end, and the single-page jobs, which keep their page whatever range is
// picked. A range wholly past the end prints nothing and says so.
TEST_F(PrintTest, JobsPrintTheirRangeCutToTheBook) {
  Open(WriteBookFolder(dir + "/book", 10));
  w->GetFlipView()->FlipToPage(3, -1, false, true);
  ASSERT_TRUE(PumpAppUntil(
      [&] { return w->GetFlipView()->getLeftPageNo() == 3 && !w->GetFlipView()->IsFlipping(); }));
  const int left = w->GetFlipView()->getLeftPageNo(), right = w->GetFlipView()->getRightPageNo();
  ASSERT_EQ(right, 4);
  struct Case {
    const char* command;
    const char* choice;
    std::vector<std::uint32_t> expected;
  } cases[] = {
      {"prnt", "", Pages({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
      {"prnt", "3-5", Pages({2, 3, 4})},
      {"prnt", "8-20", Pages({7, 8, 9})},
      {"prnt", "12-20", {}},
      {"prnt", "999", {}},
      // Several ranges: exactly their pages, in the order asked, each once.
      {"prnt", "2-3,5", Pages({1, 2, 4})},
      {"prnt", "9-20,2", Pages({8, 9, 1})},
      {"prnt", "4,3-5", Pages({3, 2, 4})},
      {"ptzp", "", Pages({left})},
      {"ptzp", "all", Pages({left})},
      {"ptrp", "1-10", Pages({right})},
      {"ptrp", "6-7", Pages({right})},
      {"ptrp", "2-3,5", Pages({right})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.choice);
    lt::test::AlertAnswerer alerts;
    Print(c.command, c.choice);
    alerts.Stop();
    const auto printed = Printed();
    EXPECT_TRUE(SameColours(printed, c.expected))
        << "printed " << Hex(printed) << "expected " << Hex(c.expected);
    if (c.expected.empty()) {
      ASSERT_EQ(alerts.texts.size(), 1u) << "a range past the end is told";
      EXPECT_NE(alerts.texts[0].find("it has 10 pages"), std::string::npos) << alerts.texts[0];
    } else {
      EXPECT_TRUE(alerts.texts.empty()) << alerts.texts[0];
    }
  }

  // 'QLMF' 5 names a print page (book page + 1); 19 and 20 the facing pages.
  PPx::SysCarbonEvent page(kEventClassMainframe, kMainframePrintPage);
  page.SetParameter(kEventParamPrintPage, typeSInt32, std::int32_t(7));
  g_setenv("LT_PRINT_CHOICE", "1-10", TRUE);
  w->SendEvent(page);
  EXPECT_TRUE(SameColours(Printed(), Pages({6})));
  // A print page before the first names no page: nothing is printed.
  for (std::int32_t none : {0, -2}) {
    unlink(pdf.c_str());
    page.SetParameter(kEventParamPrintPage, typeSInt32, none);
    w->SendEvent(page);
    EXPECT_FALSE(g_file_test(pdf.c_str(), G_FILE_TEST_EXISTS)) << "print page " << none;
  }
  unlink(pdf.c_str());
  CMainframe::SendAnEvent(kEventClassMainframe, kMainframePrintRightPage, w);
  EXPECT_TRUE(SameColours(Printed(), Pages({right})));
  unlink(pdf.c_str());
  CMainframe::SendAnEvent(kEventClassMainframe, kMainframePrintLeftPage, w);
  EXPECT_TRUE(SameColours(Printed(), Pages({left})));
}

// ptop before any contextual click: no page is under a click, so it prints
// nothing and leaves its menu items as they are; with no page shown it is
// disabled.
TEST_F(PrintTest, PrintingThePageUnderNoClickDoesNothing) {
  EXPECT_FALSE(StatusAfter(FourCC("ptop"), true)) << "no book, no page shown";
  Open(WriteBookFolder(dir + "/noclick", 4));
  for (bool before : {false, true}) EXPECT_EQ(StatusAfter(FourCC("ptop"), before), before);
  Print("ptop", "all");
  EXPECT_FALSE(g_file_test(pdf.c_str(), G_FILE_TEST_EXISTS));
}

// A centerfold's content takes two page numbers and prints once, whether
// the job starts before it or on its first page number.
TEST_F(PrintTest, ACenterfoldPrintsOnce) {
  Open(WriteBookFolder(dir + "/fold", 6, {"", "", "", "centerfold=\"yes\""}));
  CFlipdoc* doc = w->GetOpf()->getFlipdoc();
  std::vector<int> fold;  // the page numbers of the centerfold
  for (int p = 0; p < doc->getNumPages(); ++p) {
    CPage* page = doc->GetPage(p);
    if (page && page->IsCenterfold()) fold.push_back(p);
  }
  ASSERT_EQ(fold.size(), 2u);
  for (const char* choice : {"", "%d-%d"}) {
    char range[32];
    std::snprintf(range, sizeof range, "%d-%d", fold[0] + 1, doc->getNumPages());
    Print("prnt", *choice ? range : "");
    const auto printed = Printed();
    int shown = 0;
    for (auto c : printed) shown += NearPrinted(c, ImageBookColour(3));
    EXPECT_EQ(shown, 1) << (*choice ? range : "whole book") << ": " << Hex(printed);
    const int expected = doc->getNumPages() - (*choice ? fold[0] : 0) - 1;
    EXPECT_EQ(int(printed.size()), expected);
  }
}

// The bounds of what is not white in an image surface: left, top, right,
// bottom; all -1 for a blank one.
void ImageInk(cairo_surface_t* s, int& l, int& t, int& r, int& b) {
  l = t = r = b = -1;
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                             y * cairo_image_surface_get_stride(s));
    for (int x = 0; x < w; ++x)
      if (!NearColour(row[x] & 0xFFFFFF, 0xFFFFFF, 8)) {
        if (l < 0 || x < l) l = x;
        if (t < 0) t = y;
        r = std::max(r, x + 1);
        b = y + 1;
      }
  }
}

// Portrait pages on landscape paper: the page (its background and picture)
// as high as the printable area, centred across it.
TEST_F(PrintTest, LandscapePaperFitsThePageToItsHeightCentred) {
  Open(WriteBookFolder(dir + "/wide", 2));
  CPage* page = w->GetOpf()->getFlipdoc()->GetPage(1);
  ASSERT_NE(page, nullptr);
  CPageWidget* widget = page->HoldWidget();
  ASSERT_NE(widget, nullptr);
  const int viewW = widget->getViewWidth(), viewH = widget->getViewHeight();
  page->ReleaseWidget();
  ASSERT_GT(viewH, viewW) << "a portrait page";

  // Onto a printable area of 800 x 500 whose corner is at (20, 10).
  cairo_surface_t* paper = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 840, 520);
  cairo_t* cr = cairo_create(paper);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_translate(cr, 20, 10);
  EXPECT_EQ(w->PrintOnePage(cr, PMRect{0, 0, 500, 800}, 1), 0);
  cairo_destroy(cr);
  int l = 0, t = 0, r = 0, b = 0;
  ImageInk(paper, l, t, r, b);
  const int fittedW = int(viewW * (500.0 / viewH));
  EXPECT_EQ(t, 10);
  EXPECT_EQ(b, 510);
  EXPECT_NEAR(r - l, fittedW, 1);
  EXPECT_NEAR(l, 20 + (800 - fittedW) / 2, 1);
  cairo_surface_destroy(paper);

  // The same through a job on landscape paper.
  GtkPageSetup* landscape = gtk_page_setup_new();
  gtk_page_setup_set_orientation(landscape, GTK_PAGE_ORIENTATION_LANDSCAPE);
  GtkPrintSettings* settings = gtk_print_settings_new();
  GtkPageRange one{1, 1};
  gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_RANGES);
  gtk_print_settings_set_page_ranges(settings, &one, 1);
  EXPECT_EQ(w->DoPrintLoop(landscape, settings), noErr);
  const double top = gtk_page_setup_get_top_margin(landscape, GTK_UNIT_POINTS);
  const double areaH = gtk_page_setup_get_page_height(landscape, GTK_UNIT_POINTS);
  // The paper's margins turn with it; the page is centred between the two
  // that end up left and right, which may differ by as much as any two do.
  double low = 1e9, high = 0;
  for (double m : {gtk_page_setup_get_left_margin(landscape, GTK_UNIT_POINTS),
                   gtk_page_setup_get_right_margin(landscape, GTK_UNIT_POINTS),
                   gtk_page_setup_get_top_margin(landscape, GTK_UNIT_POINTS),
                   gtk_page_setup_get_bottom_margin(landscape, GTK_UNIT_POINTS)}) {
    low = std::min(low, m);
    high = std::max(high, m);
  }
  const double margins = high - low;
  g_object_unref(settings);
  g_object_unref(landscape);
  PdfProbe probe(pdf);
  ASSERT_EQ(probe.PageCount(), 1);
  double pw = 0, ph = 0;
  probe.PageSize(0, pw, ph);
  EXPECT_GT(pw, ph) << "landscape paper";
  probe.InkBounds(0, l, t, r, b);
  EXPECT_NEAR(t, top, 2);
  EXPECT_NEAR(b - t, int(areaH), 2);
  EXPECT_NEAR(r - l, int(areaH) * double(viewW) / viewH, 2);
  EXPECT_NEAR((l + r) / 2.0, pw / 2, margins / 2 + 2);
  EXPECT_TRUE(NearPrinted(probe.CentreColour(0), ImageBookColour(1)));
}

// Cancel prints nothing, shows nothing and lets the music play on; a job
// that fails shows the printing error with its code.
TEST_F(PrintTest, CancelResumesTheMusicAndAFailureIsShown) {
  const std::string book = WriteBookFolder(dir + "/music", 4, {},
                                           "<meta name=\"background_music\" content=\"yes\">"
                                           "<item href=\"song.wav\"/></meta>");
  ASSERT_TRUE(lt::test::WriteTone(dir + "/music/song.wav", 30, 440));
  Open(book);
  ASSERT_TRUE(w->HasAudio());
  AudioStream* song = w->GetAudioManager()->GetBookPlayer()->GetCurrentPlayer()->GetMovieStream();
  ASSERT_TRUE(PumpAppUntil([&] { return song->Position() > 0.1; }));

  lt::test::AlertAnswerer alerts;

  Print("prnt", "cancel");
  EXPECT_FALSE(g_file_test(pdf.c_str(), G_FILE_TEST_EXISTS));
  const double at = song->Position();
  EXPECT_TRUE(PumpAppUntil([&] { return song->Position() > at + 0.2; })) << "the music resumed";
  EXPECT_TRUE(alerts.texts.empty());

  g_setenv("LT_PRINT_TO_PDF", (dir + "/missing/folder/out.pdf").c_str(), TRUE);
  Print("prnt");
  alerts.Stop();
  ASSERT_EQ(alerts.texts.size(), 1u);
  EXPECT_NE(alerts.texts[0].find("could not be printed"), std::string::npos) << alerts.texts[0];
  EXPECT_EQ(alerts.texts[0].back(), '.');
  EXPECT_TRUE(PumpAppUntil([&] { return song->Position() > at + 0.4; }));
}

// Calls tick every 5 ms of the main loop while it lives.
class Ticker {
 public:
  explicit Ticker(std::function<void()> tick) : m_Tick(std::move(tick)) {
    m_Source = g_timeout_add(5, &Ticker::Run, this);
  }
  ~Ticker() { g_source_remove(m_Source); }
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

 private:
  static gboolean Run(gpointer self) {
    static_cast<Ticker*>(self)->m_Tick();
    return G_SOURCE_CONTINUE;
  }
  std::function<void()> m_Tick;
  guint m_Source = 0;
};

// A command that may never return (a job stuck in GTK's own loop) ends the
// test program after the deadline, failed, rather than hanging it.
class Watchdog {
 public:
  explicit Watchdog(const char* what) : m_What(what) {
    m_Source = g_timeout_add(std::chrono::milliseconds(lt::test::kWaitDeadline).count(),
                             &Watchdog::Fire, this);
  }
  ~Watchdog() { g_source_remove(m_Source); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  static gboolean Fire(gpointer self) {
    std::fprintf(stderr, "FAILED: %s did not end within the deadline\n",
                 static_cast<Watchdog*>(self)->m_What);
    std::fflush(stderr);
    std::_Exit(1);
  }
  const char* m_What;
  guint m_Source = 0;
};

// The visible modal print dialog, if any.
GtkPrintUnixDialog* PrintDialog() {
  GtkPrintUnixDialog* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next)
    if (GTK_IS_PRINT_UNIX_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
      found = GTK_PRINT_UNIX_DIALOG(l->data);
  g_list_free(tops);
  return found;
}

// The reader in GTK's own print dialog: notes the range it shows, picks
// Print to File into pdf and the ranges given (none: the range shown), and
// prints once the printer is chosen.
struct DialogReader {
  std::string pdf;
  std::vector<GtkPageRange> ranges;
  bool answered = false, printed = false;
  GtkPrintPages shownPages = GTK_PRINT_PAGES_ALL;
  std::vector<GtkPageRange> shownRanges;

  void Tick() {
    GtkPrintUnixDialog* dialog = printed ? nullptr : PrintDialog();
    if (!dialog) return;
    if (!answered) {
      GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(dialog);
      shownPages = gtk_print_settings_get_print_pages(settings);
      gint n = 0;
      GtkPageRange* shown = gtk_print_settings_get_page_ranges(settings, &n);
      shownRanges.assign(shown, shown + n);
      g_free(shown);
      gtk_print_settings_set_printer(settings, "Print to File");
      gchar* uri = g_filename_to_uri(pdf.c_str(), nullptr, nullptr);
      gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
      g_free(uri);
      gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
      if (!ranges.empty()) {
        gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_RANGES);
        gtk_print_settings_set_page_ranges(settings, ranges.data(), int(ranges.size()));
      }
      gtk_print_unix_dialog_set_settings(dialog, settings);
      g_object_unref(settings);
      answered = true;
    } else if (gtk_print_unix_dialog_get_selected_printer(dialog)) {
      printed = true;
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    }
  }
};

// GTK's own print dialog, answered: its own job prints the pages chosen in
// it on the printer chosen there (Print to File), once, and the command
// returns. The dialog shows the job's pages: the whole book as all pages, a
// single page as exactly that page, which it prints whatever else is chosen.
TEST_F(PrintTest, TheDialogsOwnJobPrintsThePagesChosenInIt) {
  g_unsetenv("LT_PRINT_TO_PDF");
  Open(WriteBookFolder(dir + "/real", 10));
  w->GetFlipView()->FlipToPage(3, -1, false, true);
  ASSERT_TRUE(PumpAppUntil(
      [&] { return w->GetFlipView()->getLeftPageNo() == 3 && !w->GetFlipView()->IsFlipping(); }));
  const int left = w->GetFlipView()->getLeftPageNo();
  struct Case {
    const char* command;
    std::vector<GtkPageRange> chosen;  // print pages from 0
    GtkPrintPages shown;
    std::vector<GtkPageRange> shownRanges;
    std::vector<std::uint32_t> expected;
  } cases[] = {
      {"prnt", {{1, 2}, {4, 4}}, GTK_PRINT_PAGES_ALL, {}, Pages({1, 2, 4})},
      {"ptzp", {}, GTK_PRINT_PAGES_RANGES, {{left, left}}, Pages({left})},
      {"ptzp", {{5, 6}}, GTK_PRINT_PAGES_RANGES, {{left, left}}, Pages({left})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    unlink(pdf.c_str());
    DialogReader reader{pdf, c.chosen};
    {
      Ticker ticker([&] { reader.Tick(); });
      Watchdog watchdog("a job of the print dialog");
      Process(c.command);
    }
    EXPECT_TRUE(reader.printed);
    EXPECT_FALSE(w->IsPrinting());
    EXPECT_EQ(reader.shownPages, c.shown);
    if (c.shown == GTK_PRINT_PAGES_RANGES) {
      ASSERT_EQ(reader.shownRanges.size(), c.shownRanges.size());
      EXPECT_EQ(reader.shownRanges[0].start, c.shownRanges[0].start);
      EXPECT_EQ(reader.shownRanges[0].end, c.shownRanges[0].end) << "no open range";
    }
    std::vector<std::uint32_t> printed;
    // The file is complete once its pages can all be read.
    EXPECT_TRUE(PumpAppUntil([&] {
      printed = Printed();
      return printed.size() == c.expected.size();
    }));
    EXPECT_TRUE(SameColours(printed, c.expected))
        << "printed " << Hex(printed) << "expected " << Hex(c.expected);
  }
}

// A quit asked while a job of the dialog's runs (as the termination
// request asks it, ending every modal loop) stops the job: the command
// returns soon, with the book only partly printed or not at all.
TEST_F(PrintTest, AQuitStopsTheRunningJob) {
  g_unsetenv("LT_PRINT_TO_PDF");
  constexpr int kPages = 200;
  Open(WriteBookFolder(dir + "/long", kPages));
  DialogReader reader{pdf, {}};
  std::chrono::steady_clock::time_point quitAt{};
  {
    Ticker ticker([&] {
      if (!reader.printed) {
        reader.Tick();
      } else if (quitAt == std::chrono::steady_clock::time_point{}) {
        quitAt = std::chrono::steady_clock::now();
        lt::event::EndModalLoops();
      }
    });
    Watchdog watchdog("a job asked to end");
    Process("prnt");
  }
  ASSERT_TRUE(reader.printed);
  ASSERT_NE(quitAt, std::chrono::steady_clock::time_point{});
  EXPECT_LT(std::chrono::steady_clock::now() - quitAt,
            std::chrono::milliseconds(lt::print::kEndGraceMs + 2000));
  EXPECT_FALSE(w->IsPrinting());
  lt::test::PumpFor(300);
  EXPECT_LT(Printed().size(), std::size_t(kPages));
}

// The book window closed while a job prints its pages: the job stops, then
// the window closes; no page of the job is printed blank.
TEST_F(PrintTest, ClosingTheWindowDuringAJobStopsTheJobFirst) {
  constexpr int kPages = 200;
  Open(WriteBookFolder(dir + "/close", kPages));
  bool closed = false;
  {
    Ticker ticker([&] {
      if (closed || !w->IsPrinting()) return;
      // Once the job has printed some pages: the PDF's first buffer of
      // pages has reached the file.
      struct stat st;
      if (stat(pdf.c_str(), &st) != 0 || st.st_size < 4096) return;
      closed = true;
      w->DoWindowClose();  // as the close box
    });
    Print("prnt");
  }
  ASSERT_TRUE(closed);
  EXPECT_TRUE(PumpAppUntil([&] { return app->GetDocumentCount() == 0; })) << "the window stays";
  w = nullptr;
  const auto printed = Printed();
  EXPECT_GT(printed.size(), 0u);
  EXPECT_LT(printed.size(), std::size_t(kPages)) << "the job went on";
  for (std::size_t i = 0; i < printed.size(); ++i)
    EXPECT_TRUE(NearPrinted(printed[i], ImageBookColour(int(i))))
        << "page " << i << " printed " << Hex({printed[i]});
}

// A job that takes a while shows GTK's progress window, whose Cancel stops
// the job.
TEST_F(PrintTest, ALongJobShowsItsProgressWithCancel) {
  constexpr int kPages = 200;
  Open(WriteBookFolder(dir + "/progress", kPages));
  bool held = false, cancelled = false;
  {
    Ticker ticker([&] {
      if (!w->IsPrinting() || cancelled) return;
      if (!held) {
        // The machine stalls a moment: the job has taken a while.
        held = true;
        g_usleep(1500 * 1000);
        return;
      }
      GList* tops = gtk_window_list_toplevels();
      for (GList* l = tops; l && !cancelled; l = l->next)
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
            gtk_window_get_transient_for(GTK_WINDOW(l->data)) == w->GetSysWindow()) {
          cancelled = true;
          gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_CANCEL);
        }
      g_list_free(tops);
    });
    Print("prnt");
  }
  EXPECT_TRUE(cancelled) << "no progress window came";
  EXPECT_LT(Printed().size(), std::size_t(kPages)) << "the job went on";
}

class HtmlPrintTest : public PrintTest {
 protected:
  static void SetUpTestSuite() {
    PrintTest::SetUpTestSuite();
    HtmlInitialization();
  }
};

// HTML pages print with their content whether they are shown, loaded
// ahead, or not loaded at all when the job reaches them.
TEST_F(HtmlPrintTest, HtmlPagesPrintWhetherLoadedOrNot) {
  Open(lt::test::WriteHtmlBookFolder(dir + "/html", 12));
  lt::test::AlertAnswerer alerts;
  Print("prnt", "2,11-12");
  alerts.Stop();
  EXPECT_TRUE(alerts.texts.empty()) << alerts.texts[0];
  const auto printed = Printed();
  EXPECT_TRUE(SameColours(printed, Pages({1, 10, 11})))
      << "printed " << Hex(printed) << "expected " << Hex(Pages({1, 10, 11}));
}

}  // namespace
