/*
 * Draws one page of a PDF file named by a preference and opens the file anew when it changes.
 * GTK's "draw" signal reaches OnDraw, which wraps the cairo context in a control event;
 * CPDFEventHandler takes that event, asks CurrentDocument for the document and hands it to
 * DrawPages. The preference and the file's state are read at each draw, so a change needs no
 * announcement beyond a redraw. While a file's check is pending the view stays empty, and
 * RedrawView queues the draw that picks up the result. InstallHandlers must run before the view
 * can draw; GetCPDFWin calls it right after making the window.
 */
#include "viewer/app/PDFWin.h"

#include <glib/gstdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/Preferences.h"
#include "platform/events/ControlEvents.h"
#include "viewer/markup/PDFCheck.h"

CPDFWin* CPDFWin::mCPDFWin = nullptr;

namespace {

// Larger documents are not opened: the window is a viewer of one page, not
// of whatever a setting names.
constexpr goffset kMaxDocumentBytes = goffset(256) << 20;

}  // namespace

CPDFWin::~CPDFWin() {
  ForgetDocument();
  // The "draw" handler was connected with this as its data, which is how it is found again here.
  // It has to happen while the base class can still look up the control.
  if (GtkWidget* view = GetContentView()) g_signal_handlers_disconnect_by_data(view, this);
  if (mCPDFWin == this) mCPDFWin = nullptr;
}

CPDFWin* CPDFWin::GetCPDFWin() {
  if (!mCPDFWin) {
    mCPDFWin = CreateFromDescription<CPDFWin>("CPDFWin");
    mCPDFWin->InstallHandlers();
  }
  return mCPDFWin;
}

void CPDFWin::ResetCPDFWin() {
  delete mCPDFWin;
  mCPDFWin = nullptr;
}

GtkWidget* CPDFWin::GetContentView() const {
  PPx::Control* view = FindControl("ContentView");
  return view ? view->GetSysView() : nullptr;
}

void CPDFWin::InstallHandlers() {
  PPx::Control* view = FindControl("ContentView");
  if (!view) return;
  GtkWidget* widget = view->GetSysView();
  int w = -1, h = -1;
  gtk_widget_get_size_request(widget, &w, &h);
  // An unset size request reads as -1, which the max below turns into 0: a request of 640 by -1
  // gives a frame of 640 by 0. Once the widget is realized its allocated size counts instead.
  if (gtk_widget_get_realized(widget)) {
    w = gtk_widget_get_allocated_width(widget);
    h = gtk_widget_get_allocated_height(widget);
  }
  m_Frame = CGRectMake(0, 0, std::max(w, 0), std::max(h, 0));
  view->InstallHandler({{kEventClassControl, kEventControlDraw}},
                       [this](PPx::EventHandlerCall& next, PPx::SysCarbonEvent& event) {
                         if (event.GetKind() != kEventControlDraw) return next.CallNext(event);
                         return CPDFEventHandler(event);
                       });
  g_signal_connect(widget, "draw", G_CALLBACK(OnDraw), this);
}

// TRUE ends GTK's handling of this draw; FALSE, when the event is not handled, lets it go on.
gboolean CPDFWin::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer) {
  PPx::Control* view = PPx::Control::FromSysView(widget);
  if (!view) return FALSE;
  PPx::SysCarbonEvent event(kEventClassControl, kEventControlDraw);
  event.SetParameter(kEventParamCGContextRef, typeCGContextRef, cr);
  return view->SendEvent(event) == noErr ? TRUE : FALSE;
}

OSStatus CPDFWin::CPDFEventHandler(PPx::SysCarbonEvent& event) {
  cairo_t* context = nullptr;
  OSStatus result = event.GetParameter(kEventParamCGContextRef, typeCGContextRef, context);
  if (result != noErr || !context) return result != noErr ? result : OSStatus(eventNotHandledErr);
  if (PopplerDocument* document = CurrentDocument())
    DrawPages(context, document, m_Frame.size.height);
  return result;
}

// Runs when a check ends, by which time ResetCPDFWin may have deleted the window, hence the null
// test.
void CPDFWin::RedrawView() {
  if (!mCPDFWin) return;
  if (GtkWidget* view = mCPDFWin->GetContentView()) gtk_widget_queue_draw(view);
}

void CPDFWin::ForgetDocument() {
  if (m_Cache.document) g_object_unref(m_Cache.document);
  m_Cache = {};
}

// The pointer returned is borrowed: the cache holds the reference, and the next ForgetDocument
// drops it.
PopplerDocument* CPDFWin::CurrentDocument() {
  const std::string path = lt::prefs::GetString(kDomain, kDocumentKey).value_or(std::string());
  GStatBuf facts;
  if (path.empty() || g_stat(path.c_str(), &facts) != 0) {
    ForgetDocument();
    return nullptr;
  }
  // Seconds are widened to 64 bits before the multiplication: 2 s and 5 ns give 2000000005.
  // Nanoseconds let two writes within one second count as different versions.
  const std::int64_t modifiedNs =
      std::int64_t(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec;
  const std::int64_t size = facts.st_size;
  if (path != m_Cache.path || modifiedNs != m_Cache.modifiedNs || size != m_Cache.size) {
    ForgetDocument();
    // A file is checked off the main thread before it is opened: the view
    // stays blank meanwhile and is drawn again when the check ends.
    if (lt::pdf::VerdictNow(path, &RedrawView, kPage) == lt::pdf::Verdict::Pending) return nullptr;
    // The facts are recorded whether or not the open succeeds, so an unusable file is not tried
    // again at each draw. A pending check has returned above with the cache empty, so the next
    // draw asks again.
    m_Cache.path = path;
    m_Cache.modifiedNs = modifiedNs;
    m_Cache.size = size;
    m_Cache.document = GetPDFDocumentRef(path);
  }
  return m_Cache.document;
}

bool CPDFWin::NamesEncryption(const char* bytes, std::size_t size) {
  static constexpr char kName[] = "/Encrypt";
  constexpr std::size_t kLength = sizeof kName - 1;
  const char* end = bytes + size;
  // The null test covers an empty mapping. In "/EncryptMetadata" the search stops before "M",
  // which ends no name, and goes on from there; "/Encrypt 5 0 R" stops before a space and answers
  // true.
  for (const char* p = bytes; p && end - p >= std::ptrdiff_t(kLength);) {
    p = static_cast<const char*>(memmem(p, std::size_t(end - p), kName, kLength));
    if (!p) break;
    p += kLength;
    // A name ends at white space, a delimiter or the end of the data;
    // "/EncryptMetadata" is another name.
    if (p == end || std::strchr(" \t\r\n\f()<>[]{}/%", *p) || *p == '\0') return true;
  }
  return false;
}

PopplerDocument* CPDFWin::GetPDFDocumentRef(const std::string& path) {
  if (path.empty()) return nullptr;
  GStatBuf facts;
  if (g_stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) ||
      facts.st_size > kMaxDocumentBytes)
    return nullptr;
  GError* error = nullptr;
  // An encrypted document is refused even when it opens without a password.
  GMappedFile* mapped = g_mapped_file_new(path.c_str(), FALSE, &error);
  if (!mapped) {
    g_debug("cannot read the PDF document %s: %s", path.c_str(), error ? error->message : "");
    if (error) g_error_free(error);
    return nullptr;
  }
  const bool encrypted =
      NamesEncryption(g_mapped_file_get_contents(mapped), g_mapped_file_get_length(mapped));
  g_mapped_file_unref(mapped);
  if (encrypted) {
    g_debug("the PDF document %s is encrypted", path.c_str());
    return nullptr;
  }
  if (!lt::pdf::IsUsable(path, kPage)) return nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri) {
    g_debug("no file URL for %s: %s", path.c_str(), error ? error->message : "");
    if (error) g_error_free(error);
    return nullptr;
  }
  // The error is still null here, as the earlier calls that could set it returned on failure.
  PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, &error);
  g_free(uri);
  if (!document) {
    g_debug("cannot open the PDF document %s: %s", path.c_str(), error ? error->message : "");
    if (error) g_error_free(error);
    return nullptr;
  }
  if (poppler_document_get_n_pages(document) < 1) {
    g_object_unref(document);
    return nullptr;
  }
  return document;
}

void CPDFWin::DrawPages(cairo_t* context, PopplerDocument* document, double frameHeight) {
  if (!context || !document || poppler_document_get_n_pages(document) < kPage) return;
  PopplerPage* page = poppler_document_get_page(document, kPage - 1);
  if (!page) return;
  double w = 0, h = 0;
  poppler_page_get_size(page, &w, &h);
  if (w > 0 && h > 0) {
    // The four places, measured from the view's bottom-left corner upwards.
    const double places[4][2] = {{0, 0}, {0, h / 2}, {w / 2, 0}, {w / 2, h / 2}};
    for (const auto& p : places) {
      cairo_save(context);
      // Cairo's y runs downwards from the top. With a frame height of 800 and a page height of
      // 792, the lower places start at 800 - 0 - 396 = 404 and the upper ones at 800 - 396 - 396 =
      // 8. The clip is set before the scaling, so it is given in halved page units.
      cairo_translate(context, p[0], frameHeight - p[1] - h / 2);
      cairo_rectangle(context, 0, 0, w / 2, h / 2);
      cairo_clip(context);
      cairo_scale(context, 0.5, 0.5);
      poppler_page_render(page, context);
      cairo_restore(context);
    }
  }
  g_object_unref(page);
}

void CPDFWin::DoWindowClose() {
  Hide();
  if (GtkWidget* view = GetContentView()) gtk_widget_queue_draw(view);
}
