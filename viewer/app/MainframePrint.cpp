// CMainframe: printing. Page setup and the print dialog are GTK's; a job runs
// on the GtkPrintOperation whose dialog the reader answered, drawing each
// book page (background, then the page's own printing) fitted into the
// printable area and centred. The ranges the dialog leaves are turned into
// the list of book pages before the pages are made, so that single-page
// jobs, the cut at the book's end and the centerfold rule hold whatever the
// dialog offered.
#include <gtk/gtk.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/events/CommandEvents.h"
#include "platform/events/Commands.h"
#include "platform/events/EventQueue.h"
#include "platform/ui/PrintRun.h"
#include "viewer/app/Mainframe.h"
#include "viewer/core/Canvas.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/Image.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/events/HeldWindowCloses.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/ContentAttribute.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageWidget.h"

namespace {

constexpr const char* kJobName = "Leafturner Ebook Printing";

// Test settings: with LT_PRINT_TO_PDF set (lt::print::ExportFile),
// LT_PRINT_CHOICE stands for the reader's choice in the print dialog:
// "cancel", "all", or a range of print pages "a-b".
using lt::print::ExportFile;

// A range of print pages (from 1); last INT_MAX: to the end.
struct PrintRange {
  int first, last;
};

// The ranges of print pages the settings hold, in the order given: the
// reader may ask for several ("2-3,5"). One range over every page when the
// settings print all pages.
std::vector<PrintRange> ReadRanges(GtkPrintSettings* settings) {
  std::vector<PrintRange> out;
  if (gtk_print_settings_get_print_pages(settings) == GTK_PRINT_PAGES_RANGES) {
    gint count = 0;
    GtkPageRange* ranges = gtk_print_settings_get_page_ranges(settings, &count);
    for (gint i = 0; ranges && i < count; ++i) {
      const int first = std::max(1, ranges[i].start + 1);
      const int last = ranges[i].end < 0 ? INT_MAX : ranges[i].end + 1;
      if (last >= first) out.push_back({first, last});
    }
    g_free(ranges);
  }
  if (out.empty()) out.push_back({1, INT_MAX});
  return out;
}

void WriteRanges(GtkPrintSettings* settings, const std::vector<PrintRange>& ranges) {
  std::vector<GtkPageRange> written;
  for (const PrintRange& r : ranges)
    written.push_back({r.first - 1, r.last == INT_MAX ? -1 : r.last - 1});
  gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_RANGES);
  gtk_print_settings_set_page_ranges(settings, written.data(), int(written.size()));
}

void WriteRange(GtkPrintSettings* settings, int first, int last) {
  WriteRanges(settings, {{first, last}});
}

// The dialog's answer in test runs: false for a cancel. A range is written
// as in the dialog's field: "a-b", "a", several separated by commas.
bool TestChoice(GtkPrintSettings* settings) {
  const char* choice = std::getenv("LT_PRINT_CHOICE");
  if (!choice || !*choice) return true;
  const std::string text = choice;
  if (text == "cancel") return false;
  if (text == "all") {
    gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_ALL);
    return true;
  }
  std::vector<PrintRange> ranges;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    const std::string part = text.substr(at, comma - at);
    int a = 0, b = 0;
    if (std::sscanf(part.c_str(), "%d-%d", &a, &b) == 2 && a >= 1 && b >= a)
      ranges.push_back({a, b});
    else if (std::sscanf(part.c_str(), "%d", &a) == 1 && a >= 1)
      ranges.push_back({a, a});
    at = comma + 1;
  }
  if (!ranges.empty()) WriteRanges(settings, ranges);
  return true;
}

// Whether book page bookPage of doc begins a centerfold's second half.
bool IsCenterfold(CFlipdoc* doc, int bookPage) {
  if (!doc || bookPage < 0 || bookPage >= doc->getNumPages()) return false;
  CPage* page = doc->GetPage(bookPage);
  IContent* content = page ? page->getContent() : nullptr;
  IContentAttribute* attributes = content ? content->Attribute() : nullptr;
  return attributes && attributes->getCenterfold();
}

struct PrintJob {
  CMainframe* window;
  int single = 0;          // the one print page of a single-page job, else 0
  std::vector<int> pages;  // book pages, one per print page
  bool pastEnd = false;    // every range asked for lies past the book's end
};

// The operation's "draw-page": print page index of the job.
void DrawPrintPage(GtkPrintOperation*, GtkPrintContext* context, gint index, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  if (index < 0 || std::size_t(index) >= job->pages.size()) return;
  const PMRect area{0, 0, gtk_print_context_get_height(context),
                    gtk_print_context_get_width(context)};
  job->window->PrintOnePage(gtk_print_context_get_cairo_context(context), area,
                            job->pages[std::size_t(index)]);
}

// The operation's "begin-print": the job's pages are known by now.
void BeginPrint(GtkPrintOperation* op, GtkPrintContext*, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  if (job->pages.empty())
    gtk_print_operation_cancel(op);
  else
    gtk_print_operation_set_n_pages(op, int(job->pages.size()));
}

// The pages a job prints, from the ranges settings hold (the reader's answer
// to the dialog): a single-page job keeps its page whatever range was
// chosen; each range is cut at the book's end; a page
// asked for twice prints once, and a centerfold once. The settings are left
// printing every page of the job's own list, in its order.
void ChoosePages(CFlipdoc* doc, PrintJob& job, GtkPrintSettings* settings) {
  if (job.single > 0) {
    const std::vector<PrintRange> chosen = ReadRanges(settings);
    if (chosen.size() != 1 || chosen[0].first != job.single || chosen[0].last != job.single)
      WriteRange(settings, job.single, job.single);
  }
  const bool asked = gtk_print_settings_get_print_pages(settings) == GTK_PRINT_PAGES_RANGES;
  std::vector<PrintRange> ranges = ReadRanges(settings);
  const int count = doc ? doc->getNumPages() : 0;
  for (PrintRange& r : ranges) r.last = std::min(r.last, count);
  job.pages.clear();
  for (const PrintRange& r : ranges)
    for (int p = r.first; p <= r.last; p += IsCenterfold(doc, p) ? 2 : 1)
      if (std::find(job.pages.begin(), job.pages.end(), p - 1) == job.pages.end())
        job.pages.push_back(p - 1);
  job.pastEnd = job.pages.empty() && asked && count > 0;
  gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_ALL);
}

}  // namespace

// ---- fitting and drawing one page ----

void CMainframe::CalculatePrintRect(const PMRect& pageRect, Rect& rect) {
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  const int availableW = static_cast<int>(pageRect.right - pageRect.left);
  const int availableH = static_cast<int>(pageRect.bottom - pageRect.top);
  int fitW = availableW, fitH = availableH;
  CFlpUtil::GeneralFitImageSize(w, h, fitW, fitH, true);
  const int left = (availableW - fitW) / 2, top = (availableH - fitH) / 2;
  rect = Rect{short(top), short(left), short(top + fitH), short(left + fitW)};
}

int CMainframe::PrintOnePage(cairo_t* cr, const PMRect& pageRect, int page) {
  CFlipdoc* doc = m_Opf ? m_Opf->getFlipdoc() : nullptr;
  CPage* p = doc && page >= 0 && page < doc->getNumPages() ? doc->GetPage(page) : nullptr;
  if (!cr || !p || !p->getContent()) return 0;
  CPageWidget* widget = p->HoldWidget();
  if (!widget) return 0;
  // A port over the print page that draws in the print context's own
  // coordinates (the printable area's corner is its origin).
  GrafPort port;
  port.SetSurface(cairo_get_target(cr));
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  cairo_set_matrix(port.Cairo(), &matrix);
  CCanvas canvas;
  canvas.setCanvas(&port);

  const unsigned char style = widget->getWidgetStyle();
  widget->setWidgetStyle(CPageWidget::kStyleFastLoad);
  {
    // A page's load may turn the main loop (a PDF's file check) while it
    // holds the page's lock: a window's close waits until it is over.
    HeldWindowCloses closes(nullptr);
    p->LoadWhenPossible();
  }
  Rect rect{0, 0, short(widget->getViewHeight()), short(widget->getViewWidth())};
  CalculatePrintRect(pageRect, rect);
  // A page without a size has nothing to fit: it stays blank.
  if (rect.right > rect.left && rect.bottom > rect.top) {
    if (CImage* background = p->GetBackgndImage(false))
      background->CopyImage(&port, rect, srcCopy, nullptr);
    widget->PrintOnto(&canvas, Point{rect.top, rect.left}, rect.right - rect.left,
                      rect.bottom - rect.top);
  }
  cairo_surface_flush(cairo_get_target(cr));
  widget->setWidgetStyle(style);
  p->ReleaseWidget();
  return 0;
}

bool CMainframe::IsCenterfoldPage(int bookPage) {
  return IsCenterfold(m_Opf ? m_Opf->getFlipdoc() : nullptr, bookPage);
}

// ---- dialogs and the job ----

OSStatus CMainframe::DoPageSetup(GtkPageSetup** format) {
  if (!format) return paramErr;
  GtkPrintSettings* settings = gtk_print_settings_new();
  // GTK answers a cancel with the format it was given, unchanged.
  GtkPageSetup* chosen = gtk_print_run_page_setup_dialog(GetSysWindow(), *format, settings);
  g_object_unref(settings);
  if (!chosen) return kPrintCancel;
  if (*format) g_object_unref(*format);
  *format = chosen;
  return noErr;
}

OSStatus CMainframe::DoPrintDialog(GtkPageSetup** format, GtkPrintSettings** settings, int first,
                                   int last) {
  if (!format || !settings) return paramErr;
  // Print pages count from 1: a range before the first names no page (and
  // would read back as the whole book).
  if (first < 1 || last < first) return paramErr;
  if (!*format) *format = gtk_page_setup_new();
  if (!*settings) *settings = gtk_print_settings_new();
  // The dialog shows exactly the job's pages: the whole book as all pages.
  CFlipdoc* doc = m_Opf ? m_Opf->getFlipdoc() : nullptr;
  if (first == 1 && doc && last >= doc->getNumPages() && first != last)
    gtk_print_settings_set_print_pages(*settings, GTK_PRINT_PAGES_ALL);
  else
    WriteRange(*settings, first, last);
  // The real dialog is the job's own (RunPrintJob); in test runs the
  // reader's answer stands in for it here.
  if (ExportFile() && !TestChoice(*settings)) return kPrintCancel;
  return noErr;
}

OSStatus CMainframe::DoPrintLoop(GtkPageSetup* format, GtkPrintSettings* settings) {
  return RunPrintJob(format, settings, 0, false);
}

OSStatus CMainframe::RunPrintJob(GtkPageSetup* format, GtkPrintSettings* settings, int single,
                                 bool dialog) {
  CFlipdoc* doc = m_Opf ? m_Opf->getFlipdoc() : nullptr;
  if (!doc || !settings) return paramErr;
  if (m_PrintOp) return noErr;  // one job at a time per window
  PrintJob job{this, single, {}, false};
  // Without the dialog (or with the test's answer) the pages are known now.
  const bool answered = !dialog || ExportFile();
  GtkPrintSettings* used = gtk_print_settings_copy(settings);
  if (answered) {
    ChoosePages(doc, job, used);
    if (job.pages.empty()) {
      g_object_unref(used);
      if (job.pastEnd) PostPastEnd();
      return noErr;
    }
  }
  GtkPrintOperation* op = gtk_print_operation_new();
  gtk_print_operation_set_job_name(op, kJobName);
  gtk_print_operation_set_print_settings(op, used);
  g_object_unref(used);
  if (format) gtk_print_operation_set_default_page_setup(op, format);
  gtk_print_operation_set_embed_page_setup(op, TRUE);
  gtk_print_operation_set_unit(op, GTK_UNIT_POINTS);
  gtk_print_operation_set_n_pages(
      op, std::max(1, answered ? int(job.pages.size()) : doc->getNumPages()));
  // The dialog's answer is in the operation's settings once it is accepted,
  // before GTK makes the job from them: the pages are chosen there.
  if (!answered)
    g_signal_connect(
        op, "custom-widget-apply", G_CALLBACK(+[](GtkPrintOperation* o, GtkWidget*, gpointer data) {
          auto* j = static_cast<PrintJob*>(data);
          CFlipdoc* d = j->window->GetOpf() ? j->window->GetOpf()->getFlipdoc() : nullptr;
          ChoosePages(d, *j, gtk_print_operation_get_print_settings(o));
        }),
        &job);
  g_signal_connect(op, "begin-print", G_CALLBACK(BeginPrint), &job);
  g_signal_connect(op, "draw-page", G_CALLBACK(DrawPrintPage), &job);
  m_PrintOp = op;
  const OSStatus status = lt::print::RunPrintOperation(
      op, answered ? GTK_PRINT_OPERATION_ACTION_PRINT : GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG,
      GetSysWindow(), "printing", kPrintCancel);
  m_PrintOp = nullptr;
  g_signal_handlers_disconnect_by_data(op, &job);
  // The paper chosen in the dialog serves the window's later jobs.
  if (dialog && status == noErr)
    if (GtkPageSetup* chosen = gtk_print_operation_get_default_page_setup(op);
        chosen && chosen != m_PageFormat) {
      g_object_ref(chosen);
      if (m_PageFormat) g_object_unref(m_PageFormat);
      m_PageFormat = chosen;
    }
  g_object_unref(op);
  if (job.pastEnd) PostPastEnd();
  if (status != noErr && status != kPrintCancel) PostPrintingErrors(status);
  ReleaseHeldWhilePrinting();
  return status;
}

OSStatus CMainframe::DoPrintRange(int first, int last) {
  if (m_PrintOp) return noErr;  // one job at a time per window
  const bool audio = HasAudio();
  if (audio) PauseAudio();
  OSStatus status = DoPrintDialog(&m_PageFormat, &m_PrintSettings, first, last);
  if (status == noErr)
    status = RunPrintJob(m_PageFormat, m_PrintSettings, first == last ? first : 0, true);
  if (status == kPrintCancel) status = noErr;
  if (m_PrintSettings) g_object_unref(m_PrintSettings);
  m_PrintSettings = nullptr;
  if (audio) ResumeAudio();
  return status;
}

bool CMainframe::HoldWhilePrinting(const PPx::SysCarbonEvent& event) {
  if (!m_PrintOp) return false;
  // The job draws this window's pages: it stops first, and the request
  // comes again once it has.
  m_HeldWhilePrinting.push_back(event);
  lt::print::CancelPrintOperation(m_PrintOp);
  return true;
}

void CMainframe::ReleaseHeldWhilePrinting() {
  std::vector<PPx::SysCarbonEvent> held;
  held.swap(m_HeldWhilePrinting);
  for (const auto& event : held) lt::event::PostEvent(event, kEventPriorityStandard);
}

void CMainframe::PostPastEnd() {
  CFlipdoc* doc = m_Opf ? m_Opf->getFlipdoc() : nullptr;
  std::string text = GetStringFromResource(2343, kPastEndMessage, true).GetUtf8();
  const std::size_t at = text.find("%@");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(doc ? doc->getNumPages() : 0));
  MessageDlg(1, PPx::CFString::FromUtf8(text), "", "", "", "");
}

void CMainframe::PostPrintingErrors(long error) {
  std::string text = GetStringFromResource(2343, 39, true).GetUtf8();
  char number[32];
  std::snprintf(number, sizeof number, " %ld.", error);
  text += number;
  // The alert's text is at most 255 bytes, cut on a character boundary.
  if (text.size() > 255) {
    std::size_t cut = 255;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  MessageDlg(0, PPx::CFString::FromUtf8(text), "", "", "", "");
}

// ---- commands and events ----

void CMainframe::InstallPrintHandling() {
  auto present = [this] {
    return m_FlipView && (m_FlipView->IsLPagePresent() || m_FlipView->IsRPagePresent());
  };
  auto content = [this](int bookPage) -> IContent* {
    CFlipdoc* doc = m_Opf ? m_Opf->getFlipdoc() : nullptr;
    CPage* page =
        doc && bookPage >= 0 && bookPage < doc->getNumPages() ? doc->GetPage(bookPage) : nullptr;
    return page ? page->getContent() : nullptr;
  };
  m_Handlers.push_back(PPx::InstallCommandHandler(
      *this, FourCC("pgsp"), [this](PPx::SysCarbonEvent&) { DoPageSetup(&m_PageFormat); },
      present));
  m_Handlers.push_back(PPx::InstallCommandHandler(
      *this, FourCC("prnt"),
      [this](PPx::SysCarbonEvent&) {
        CFlipdoc* doc = m_Opf ? m_Opf->getFlipdoc() : nullptr;
        if (doc) DoPrintRange(1, doc->getNumPages());
      },
      present));
  m_Handlers.push_back(PPx::InstallCommandHandler(
      *this, FourCC("ptzp"),
      [this](PPx::SysCarbonEvent&) {
        if (m_FlipView)
          DoPrintRange(m_FlipView->getLeftPageNo() + 1, m_FlipView->getLeftPageNo() + 1);
      },
      [this, content] {
        return m_FlipView && m_FlipView->IsLPagePresent() && content(m_FlipView->getLeftPageNo());
      }));
  m_Handlers.push_back(PPx::InstallCommandHandler(
      *this, FourCC("ptrp"),
      [this](PPx::SysCarbonEvent&) {
        if (m_FlipView)
          DoPrintRange(m_FlipView->getRightPageNo() + 1, m_FlipView->getRightPageNo() + 1);
      },
      [this, content] {
        if (!m_FlipView || !m_FlipView->IsRPagePresent()) return false;
        IContent* right = content(m_FlipView->getRightPageNo());
        IContentAttribute* attributes = right ? right->Attribute() : nullptr;
        return right && !(attributes && attributes->getCenterfold());
      }));
  // ptop: the page under the last contextual click. Its status is kept as
  // it is while no click location is known and a page is shown.
  m_Handlers.push_back(InstallHandler(
      {{kEventClassCommand, kEventCommandProcess}, {kEventClassCommand, kEventCommandUpdateStatus}},
      [this, present](PPx::EventHandlerCall& next, PPx::SysCarbonEvent& event) {
        if (PPx::GetCommandID(event) != FourCC("ptop")) return next.CallNext(event);
        if (event.GetKind() == kEventCommandProcess) {
          if (!m_FlipView) return noErr;
          if (m_PopupLocation == 1)
            DoPrintRange(m_FlipView->getLeftPageNo() + 1, m_FlipView->getLeftPageNo() + 1);
          else if (m_PopupLocation == -1)
            DoPrintRange(m_FlipView->getRightPageNo() + 1, m_FlipView->getRightPageNo() + 1);
          return noErr;
        }
        GtkWidget* item = PPx::GetCommandMenuItem(event);
        if (!present()) {
          if (item) gtk_widget_set_sensitive(item, FALSE);
          return noErr;
        }
        if (m_PopupLocation == 0) return noErr;
        IContent* left = nullptr;
        IContent* right = nullptr;
        m_FlipView->GetFacePageContents(left, right);
        auto centerfold = [](IContent* c) {
          IContentAttribute* a = c ? c->Attribute() : nullptr;
          return a && a->getCenterfold();
        };
        const bool enabled = (m_PopupLocation == 1 && left) || (m_PopupLocation == -1 && right) ||
                             (m_PopupLocation == -1 && centerfold(left)) ||
                             (m_PopupLocation == 1 && centerfold(right));
        if (item) gtk_widget_set_sensitive(item, enabled);
        return noErr;
      }));

  std::vector<EventTypeSpec> kinds;
  for (std::uint32_t k : {kMainframePrintPage, kMainframePrintLeftPage, kMainframePrintRightPage})
    kinds.push_back({kEventClassMainframe, k});
  m_Handlers.push_back(
      InstallHandler(kinds, [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& event) {
        if (event.GetKind() == kMainframePrintPage) {
          std::int32_t n = -1;
          if (event.GetParameter(kEventParamPrintPage, typeSInt32, n) == noErr && n != -1)
            DoPrintRange(n, n);
        } else if (m_FlipView) {
          const int l = event.GetKind() == kMainframePrintLeftPage ? m_FlipView->getLeftPageNo()
                                                                   : m_FlipView->getRightPageNo();
          DoPrintRange(l + 1, l + 1);
        }
        return eventNotHandledErr;
      }));
}
