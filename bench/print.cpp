// Printing a 200-page picture book to PDF through a book window's print job
// (the print operation exporting to a file), against drawing the same page
// pictures, decoded from the same files, fitted and centred straight onto a
// cairo PDF surface of the same paper. Both report pages per second
// ("pages_per_s"); the goal is a time ratio of at most 1.5. Needs a display.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/Preferences.h"
#include "platform/events/EventQueue.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/TestEnv.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/ExtractBook.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace {

// Both benchmarks work from one archive of generated pictures, which TheBook writes on first use.
// The window's run opens it in a real main frame, turns the event loop until the book is loaded
// and at rest, and only then times whole-book print jobs. The direct run unpacks the archive,
// reads the default paper's measures, and times decoding and painting each picture.
constexpr int kPages = 200;

struct Book {
  std::string dir, archive;
};

const Book& TheBook() {
  static Book book = [] {
    Book b;
    b.dir = lt::test::MakeTempDir("printbench");
    b.archive = b.dir + "/Print.opz";
    lt::test::WriteImageBookArchive(b.archive, "Print", kPages, 600, 800);
    return b;
  }();
  return book;
}

void BM_PrintBookToPdf(benchmark::State& state) {
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display");
    return;
  }
  lt::prefs::SetString("com.quillmark.macleafturner", "CheckForUpdates", "0");
  ImageInitialization();
  const Book& book = TheBook();
  const std::string pdf = book.dir + "/window.pdf";
  // The output path reaches the print job through the environment, not as an argument, so it stays
  // set for the whole loop and is cleared after it.
  g_setenv("LT_PRINT_TO_PDF", pdf.c_str(), TRUE);
  auto app = std::make_unique<DocumentApp>();
  CMainframe* main = app->DoNewCommand()->GetMainframe();
  main->OpenExistingFile(PPx::CFString::FromUtf8(book.archive), "", "", "", "");
  // One deadline covers all three waits below: time spent on loading is taken from the time left
  // for settling.
  const gint64 end = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
  while (main->GetCurrentBookUrl().IsEmpty() && g_get_monotonic_time() < end)
    lt::event::RunLoopTurn(10);
  // The book's opening turn and its redraws happen before the timing.
  auto settled = [main] {
    CCustomFlipview* view = main->GetFlipView();
    return view && !main->IsTimerInstalled() && !view->IsFlipping() && view->getLeftPageNo() == 1;
  };
  while (!settled() && g_get_monotonic_time() < end) lt::event::RunLoopTurn(10);
  // The condition does the work: the loop turns until a turn returns false or the deadline passes.
  while (lt::event::RunLoopTurn(50) && g_get_monotonic_time() < end) {
  }
  CFlipdoc* doc = main->GetOpf()->getFlipdoc();
  // The waits can also end by running out of time, and the last turns may have set the view
  // moving, so the state is asked for again.
  if (doc->getNumPages() != kPages || !settled()) {
    state.SkipWithError("the book did not open");
  } else {
    for (auto _ : state)
      if (main->DoPrintRange(1, kPages) != noErr) state.SkipWithError("printing failed");
  }
  // An iteration is a whole book, and kIsRate divides the total by the elapsed time: 3 iterations
  // in 6 seconds are 600 pages, or 100 a second.
  state.counters["pages_per_s"] =
      benchmark::Counter(double(kPages) * double(state.iterations()), benchmark::Counter::kIsRate);
  g_unsetenv("LT_PRINT_TO_PDF");
  // Reached after a failed opening or print as well, since neither branch above returns.
  main->CloseBook(true);
  app.reset();
  UnRegisterPageFactory();
}

// The same pictures, unpacked from the same archive by the viewer's reader
// before the timing, onto the default paper's printable area, one a page.
void BM_DrawPicturesToPdf(benchmark::State& state) {
  const Book& book = TheBook();
  const std::string work = lt::test::MakeTempDir("printbase") + "/";
  ExtractBook extractor;
  if (extractor.DoExtract(book.archive.c_str(), work.c_str()) != ExtractBook::kExtracted) {
    state.SkipWithError("unpacking failed");
    return;
  }
  // Keeps the directory of the extracted file and adds the picture folder: "w/book.opf" becomes
  // "w/images/". Without a slash, npos + 1 wraps to 0 and the result is just "images/".
  std::string folder = extractor.GetExtractedFileName().GetUtf8();
  folder = folder.substr(0, folder.find_last_of('/') + 1) + "images/";
  GtkPageSetup* setup = gtk_page_setup_new();
  const double paperW = gtk_page_setup_get_paper_width(setup, GTK_UNIT_POINTS);
  const double paperH = gtk_page_setup_get_paper_height(setup, GTK_UNIT_POINTS);
  const double left = gtk_page_setup_get_left_margin(setup, GTK_UNIT_POINTS);
  const double top = gtk_page_setup_get_top_margin(setup, GTK_UNIT_POINTS);
  const int areaW = int(gtk_page_setup_get_page_width(setup, GTK_UNIT_POINTS));
  const int areaH = int(gtk_page_setup_get_page_height(setup, GTK_UNIT_POINTS));
  g_object_unref(setup);
  const std::string pdf = lt::test::MakeTempDir("printbase") + "/direct.pdf";
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), paperW, paperH);
    cairo_t* cr = cairo_create(surface);
    for (int i = 0; i < kPages; ++i) {
      const std::string file = folder + "p" + std::to_string(i) + ".jpg";
      GdkPixbuf* picture = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
      // This leaves only the picture loop, so the cairo objects are still released below.
      if (!picture) {
        state.SkipWithError("picture not read");
        break;
      }
      const int w = gdk_pixbuf_get_width(picture), h = gdk_pixbuf_get_height(picture);
      const double scale = std::min(double(areaW) / w, double(areaH) / h);
      // The smaller ratio keeps the whole picture inside the area. For 600 x 800 on an area of 540
      // x 700 the ratios are 0.9 and 0.875, so it is drawn at 525 x 700. The centring below
      // divides whole numbers, so the left offset is 7, not 7.5.
      const int fw = int(w * scale), fh = int(h * scale);
      cairo_save(cr);
      cairo_translate(cr, left + (areaW - fw) / 2, top + (areaH - fh) / 2);
      cairo_scale(cr, double(fw) / w, double(fh) / h);
      gdk_cairo_set_source_pixbuf(cr, picture, 0, 0);
      cairo_paint(cr);
      cairo_restore(cr);
      cairo_show_page(cr);
      g_object_unref(picture);
    }
    cairo_destroy(cr);
    // Finishing writes out the rest of the PDF, so the timed part includes completing the file.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
  }
  state.counters["pages_per_s"] =
      benchmark::Counter(double(kPages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_PrintBookToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_DrawPicturesToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
