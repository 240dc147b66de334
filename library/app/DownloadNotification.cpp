/*
 * Queues download offers and readable books and shows them one by one in a small GTK window.
 * Incoming items go into two queues, and tryOpenNextNotification takes the front one whenever
 * m_clearToDisplay says no panel is open. The display methods build the window, wire its buttons
 * back to the object and start a timer. A button, a tick, Ctrl+W, the close box or the timer leads
 * to CloseCurrent, which frees the slot, and then to another try for the next item. Downloads, the
 * viewer, alerts and image fetches go out through the Host callbacks, which are tested before use
 * because they may be unset. The widget pointers are valid only while a panel is open.
 */
#include "library/app/DownloadNotification.h"

#include <unistd.h>

#include <algorithm>
#include <iterator>

#include "library/LTLibraryDataManager.h"
#include "library/LibraryValue.h"
#include "library/app/LibraryRequest.h"
#include "library/app/LibrarySettings.h"
#include "library/app/MessagePack.h"
#include "platform/FileRead.h"
#include "platform/PictureDecode.h"

namespace lt::library {

namespace {

constexpr const char* kUnableToRead =
    "Unable to read the book. The book file does not exist at the given location";
// 16 shifted left by 20 bits is 16,777,216 bytes, the limit given when a cover file is read into
// memory.
constexpr std::size_t kMaxCoverFile = std::size_t{16} << 20;
// The cover spans x 10 to 77, which leaves a gap of 8 before the message that BuildPanel places at
// x 85.
constexpr int kThumbX = 10, kThumbY = 10, kThumbW = 67, kThumbH = 85;

// Returns a reference the caller must release, or null for missing, empty, rejected or undecodable
// bytes. The header check comes first, so data it rejects never reaches the decoder.
GdkPixbuf* PixbufFromBytes(const InfoBook::Bytes& bytes) {
  if (!bytes || bytes->empty() ||
      !lt::gfx::PictureHeaderSane(reinterpret_cast<const unsigned char*>(bytes->data()),
                                  bytes->size(), bytes->size()))
    return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf it hands out, so without this extra reference the image would go
    // away with the loader below.
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    // A loader finalized while still open logs a warning, so the failure path closes it too.
    // Closing one that is already closed does no harm.
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

// BuildPanel puts the widgets at 0,0 to measure them and places them afterwards. A child already
// in the container must be moved, because GTK refuses to add a widget that has a parent.
void Place(GtkWidget* fixed, GtkWidget* child, int x, int y, int w, int h) {
  gtk_widget_set_size_request(child, w, h);
  if (gtk_widget_get_parent(child) == fixed)
    gtk_fixed_move(GTK_FIXED(fixed), child, x, y);
  else
    gtk_fixed_put(GTK_FIXED(fixed), child, x, y);
}

// The size a widget's text needs, at least w x h.
GtkRequisition Fit(GtkWidget* widget, int w, int h) {
  GtkRequisition minimum, natural;
  gtk_widget_get_preferred_size(widget, &minimum, &natural);
  // With a least size of 100 x 20, a natural size of 130 x 34 gives 130 x 34, while 60 x 18 gives
  // 100 x 20.
  return {std::max(w, natural.width), std::max(h, natural.height)};
}

void UseArial11(GtkWidget* widget) {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "* { font-family: Arial; font-size: 11pt; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The style context holds its own reference to the provider, so the local one can go.
  g_object_unref(css);
}

}  // namespace

// A cover image that fails to load only logs a warning. m_defaultImage then stays null and the
// draw handler paints nothing in its place.
DownloadNotification::DownloadNotification(Host host) : m_host(std::move(host)) {
  const std::string file = LibraryResourceRoot() + "/library/bookcover.png";
  m_defaultImage = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  if (!m_defaultImage) g_warning("cannot load %s", file.c_str());
}

// The timer has to go because its callback holds a raw pointer to this object. The panel is
// destroyed before the pixbufs are released, since its draw handler reads them.
DownloadNotification::~DownloadNotification() {
  m_bookToDownload.clear();
  m_bookToRead.clear();
  if (m_timer) g_source_remove(m_timer);
  m_timer = 0;
  if (m_notificationPanel) {
    GtkWidget* panel = m_notificationPanel;
    m_notificationPanel = nullptr;
    gtk_widget_destroy(panel);
  }
  if (m_tempThumbnail) g_object_unref(m_tempThumbnail);
  if (m_defaultImage) g_object_unref(m_defaultImage);
}

// Read from the settings at each call, so a change made through a tick box counts for the very
// next item.
bool DownloadNotification::downloadNotifyOption() {
  return LibrarySettings::Bool(MLVDownloadNotify);
}

bool DownloadNotification::downloadAutoOption() { return LibrarySettings::Bool(MLVDownloadAuto); }

void DownloadNotification::showDownloadable(const std::vector<Downloadable>& offers) {
  m_bookToDownload.insert(m_bookToDownload.end(), offers.begin(), offers.end());
  tryOpenNextNotification();
}

void DownloadNotification::displayDownloadableBook(const Downloadable& offer) {
  m_bookToDownload.push_back(offer);
  tryOpenNextNotification();
}

void DownloadNotification::showReadable(const std::vector<std::shared_ptr<InfoBook>>& books) {
  m_bookToRead.insert(m_bookToRead.end(), books.begin(), books.end());
  tryOpenNextNotification();
}

void DownloadNotification::showReadableBook(const std::shared_ptr<InfoBook>& book) {
  m_bookToRead.push_back(book);
  tryOpenNextNotification();
}

// True only when nothing waits in either queue and no panel is open.
bool DownloadNotification::finishNotify() const {
  return m_bookToDownload.empty() && m_bookToRead.empty() && m_clearToDisplay;
}

// Matches by shared pointer, not by title or path, so the caller must pass the same object that
// was queued. If the open panel is for that book, it closes and the next item follows.
void DownloadNotification::removeNotificationFor(const std::shared_ptr<InfoBook>& book) {
  if (finishNotify()) return;
  // A download panel leaves m_book null. Testing it first keeps a null argument from matching such
  // a panel.
  if (m_notificationPanel && m_book && m_book == book) {
    CloseCurrent();
    tryOpenNextNotification();
    return;
  }
  for (auto it = m_bookToRead.begin(); it != m_bookToRead.end();)
    it = *it == book ? m_bookToRead.erase(it) : it + 1;
}

// Readable books go before download offers. With two books and one offer waiting, prompts on and
// automatic download off, the panels are book, book, offer. May be called at any time: while a
// panel is open, items that need one stay queued.
void DownloadNotification::tryOpenNextNotification() {
  // Clears the mark left by a timed close, so that closing the next panel by hand removes its
  // timer.
  m_isClosedAuto = false;
  if (!m_bookToRead.empty()) {
    if (!downloadNotifyOption()) {
      // With prompts switched off, the waiting books are dropped, not kept for later.
      m_bookToRead.clear();
    } else if (m_clearToDisplay) {
      // Copied before the pop, which destroys the queue's own element.
      auto book = m_bookToRead.front();
      m_bookToRead.pop_front();
      displayReadPanel(book);
    }
  }
  if (!m_bookToDownload.empty()) {
    // Automatic offers need no panel, so they are handed over even while one is open.
    if (downloadAutoOption()) {
      std::vector<Downloadable> offers(std::make_move_iterator(m_bookToDownload.begin()),
                                       std::make_move_iterator(m_bookToDownload.end()));
      // Emptied before the host is called, so a nested call to this method cannot hand over the
      // same offers twice.
      m_bookToDownload.clear();
      if (m_host.downloadInBackground)
        m_host.downloadInBackground(offers);
      else
        for (const auto& offer : offers)
          if (m_host.downloadBook) m_host.downloadBook(offer);
    } else if (m_clearToDisplay) {
      Downloadable offer = m_bookToDownload.front();
      m_bookToDownload.pop_front();
      displayDownloadPanel(offer);
    }
  }
}

// Creates the window and its children, stores the children in the members and returns the window,
// not yet shown. The caller stores it, connects the buttons and the tick box, sets the cover and
// shows it. Sizes are measured first and positions derived from them afterwards.
GtkWidget* DownloadNotification::BuildPanel(const std::string& text, const char* button,
                                            int buttonWidth, int buttonX, bool withInfo,
                                            const char* tick) {
  GtkWidget* panel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(panel), kPanelTitle);
  gtk_window_set_resizable(GTK_WINDOW(panel), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(panel), GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_set_keep_above(GTK_WINDOW(panel), TRUE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(panel), TRUE);
  gtk_window_set_accept_focus(GTK_WINDOW(panel), TRUE);

  m_panelView = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(panel), m_panelView);

  m_message = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(m_message), 0);
  gtk_label_set_yalign(GTK_LABEL(m_message), 0);
  // The text wraps within its place and never widens the panel.
  gtk_label_set_line_wrap(GTK_LABEL(m_message), TRUE);
  // A tiny preferred width keeps a long title from asking for one long line; the real width comes
  // from the size request set below.
  gtk_label_set_max_width_chars(GTK_LABEL(m_message), 1);
  gtk_label_set_ellipsize(GTK_LABEL(m_message), PANGO_ELLIPSIZE_END);
  // Together with the ellipsis this caps the wrapped text at three lines, so a long title cannot
  // push the buttons down without limit.
  gtk_label_set_lines(GTK_LABEL(m_message), 3);
  UseArial11(m_message);

  // The buttons and the tick box are as wide and tall as their texts need
  // in the user's language, at least their usual 20 points high; the
  // panel grows to hold them.
  m_readButton = gtk_button_new_with_label(Localized(button).c_str());
  UseArial11(m_readButton);
  m_infoButton = nullptr;
  if (withInfo) {
    m_infoButton = gtk_button_new_with_label(Localized("More Info").c_str());
    UseArial11(m_infoButton);
  }
  m_stopPrompt = gtk_check_button_new_with_label(Localized(tick).c_str());
  UseArial11(m_stopPrompt);
  // Measured shown and in the panel, where they take the theme's font.
  for (GtkWidget* w : {m_message, m_readButton, m_infoButton, m_stopPrompt})
    if (w) {
      gtk_fixed_put(GTK_FIXED(m_panelView), w, 0, 0);
      gtk_widget_show_all(w);
    }
  GtkRequisition buttons = Fit(m_readButton, buttonWidth, 20);
  if (m_infoButton) {
    const GtkRequisition info = Fit(m_infoButton, buttonWidth, 20);
    // Both buttons take the larger width and height of the two, so they line up when stacked.
    buttons = {std::max(buttons.width, info.width), std::max(buttons.height, info.height)};
  }
  const GtkRequisition tickSize = Fit(m_stopPrompt, 200, 20);
  // For a download panel with a 100 wide button at x 90 and a tick box 200 wide, the candidates
  // are 220, 195 and 215, so the width stays 220.
  const int width = std::max({kPanelWidth, buttonX + buttons.width + 5, 10 + tickSize.width + 5});
  // The text wraps within the panel, beside the cover; the buttons stand
  // below it.
  int textHeight = 45;
  // The 90 taken off is the left edge at 85 plus a margin of 5. The natural height at that width
  // is used, and never less than 45.
  gtk_widget_get_preferred_height_for_width(m_message, width - 90, nullptr, &textHeight);
  textHeight = std::max(45, textHeight);
  const int buttonY = 10 + textHeight;
  // With text 45 high and two buttons of 20, buttonY is 55, tickY is 95 and the height is 95 + 20
  // + 5 = 120, the smallest panel. Buttons 30 high move tickY to 115 and the panel grows.
  const int tickY = std::max(95, buttonY + buttons.height * (m_infoButton ? 2 : 1));
  const int height = std::max(kPanelHeight, tickY + tickSize.height + 5);
  Place(m_panelView, m_message, 85, 10, width - 90, textHeight);
  Place(m_panelView, m_readButton, buttonX, buttonY, buttons.width, buttons.height);
  if (m_infoButton)
    Place(m_panelView, m_infoButton, buttonX, buttonY + buttons.height, buttons.width,
          buttons.height);
  Place(m_panelView, m_stopPrompt, 10, tickY, tickSize.width, tickSize.height);
  gtk_widget_set_size_request(m_panelView, width, height);
  gtk_window_set_default_size(GTK_WINDOW(panel), width, height);
  GdkGeometry size{};
  // Equal minimum and maximum hints ask the window manager to keep the window at exactly this
  // size.
  size.min_width = size.max_width = width;
  size.min_height = size.max_height = height;
  gtk_window_set_geometry_hints(GTK_WINDOW(panel), nullptr, &size,
                                GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  // Lower right of the work area of the primary monitor.
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Some displays report no primary monitor, so the first one serves instead.
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  // Used if there is no monitor at all: the move below then works out to 0,0.
  GdkRectangle area{0, 0, width + 5, height};
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  // In a work area of 1920 x 1040 at 0,0, a 220 x 120 panel goes to x 1695, y 920, which leaves 5
  // free at the right.
  gtk_window_move(GTK_WINDOW(panel), area.x + area.width - (width + 5),
                  area.y + area.height - height);

  m_thumb = gtk_drawing_area_new();
  Place(m_panelView, m_thumb, kThumbX, kThumbY, kThumbW, kThumbH);
  g_signal_connect(
      m_thumb, "draw", G_CALLBACK(+[](GtkWidget* w, cairo_t* cr, gpointer self) {
        auto* me = static_cast<DownloadNotification*>(self);
        // Chosen at each draw, so SetCover needs only to swap the pointer and ask for a redraw.
        GdkPixbuf* image = me->m_tempThumbnail ? me->m_tempThumbnail : me->m_defaultImage;
        if (!image) return FALSE;
        // Scaled to fill the whole view.
        const double sx = gtk_widget_get_allocated_width(w) / double(gdk_pixbuf_get_width(image));
        const double sy = gtk_widget_get_allocated_height(w) / double(gdk_pixbuf_get_height(image));
        cairo_scale(cr, sx, sy);
        gdk_cairo_set_source_pixbuf(cr, image, 0, 0);
        cairo_paint(cr);
        return FALSE;
      }),
      this);

  // Ctrl+W closes the panel.
  GtkAccelGroup* accels = gtk_accel_group_new();
  gtk_accel_group_connect(accels, GDK_KEY_w, GDK_CONTROL_MASK, GtkAccelFlags(0),
                          g_cclosure_new_swap(G_CALLBACK(+[](DownloadNotification* me) -> gboolean {
                                                me->closePanel();
                                                return TRUE;
                                              }),
                                              this, nullptr));
  gtk_window_add_accel_group(GTK_WINDOW(panel), accels);
  // The window keeps its own reference to the group.
  g_object_unref(accels);
  // The close button: the panel goes and the next follows.
  g_signal_connect(panel, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<DownloadNotification*>(self)->closePanel();
                     // TRUE stops GTK from destroying the window itself; CloseCurrent has already
                     // scheduled that.
                     return TRUE;
                   }),
                   this);
  return panel;
}

// Replaces the owned thumbnail. Null or undecodable bytes leave it null, which brings back the
// default image.
void DownloadNotification::SetCover(InfoBook::Bytes bytes) {
  if (m_tempThumbnail) g_object_unref(m_tempThumbnail);
  m_tempThumbnail = PixbufFromBytes(bytes);
  if (m_thumb) gtk_widget_queue_draw(m_thumb);
}

// Keeps at most one timer running. Its id must be cleared once the source has ended, or a later
// removal would name a source that no longer exists.
void DownloadNotification::StartTimer() {
  if (m_timer) g_source_remove(m_timer);
  m_timer = g_timeout_add_seconds(kPanelSeconds, &DownloadNotification::closePanelAuto, this);
}

void DownloadNotification::displayDownloadPanel(const Downloadable& offer) {
  if (!m_clearToDisplay) return;
  m_clearToDisplay = false;
  // The offer has already left the queue, so this copy is what the button actions work on.
  m_downloadable = offer;
  m_book.reset();
  m_isClosedAuto = false;
  m_notificationPanel =
      BuildPanel(offer.bookTitle + "\n" + Localized("is available for download"), "Download Now",
                 100, 90, !offer.infoURL.empty(), "Download Book Automatically");
  g_signal_connect_swapped(m_readButton, "clicked",
                           G_CALLBACK(+[](DownloadNotification* me) { me->downloadBook(); }), this);
  if (m_infoButton)
    g_signal_connect_swapped(m_infoButton, "clicked",
                             G_CALLBACK(+[](DownloadNotification* me) { me->downloadableInfo(); }),
                             this);
  g_signal_connect(
      m_stopPrompt, "toggled", G_CALLBACK(+[](GtkToggleButton* b, gpointer self) {
        static_cast<DownloadNotification*>(self)->setAutoDownload(gtk_toggle_button_get_active(b));
      }),
      this);
  SetCover(nullptr);
  // A new token for each panel, made before the fetch starts. CloseCurrent drops it, so a late
  // image finds it expired and touches neither this object nor the next panel.
  m_panelToken = std::make_shared<int>(0);
  // Covers come only from the web, never from a local file named by a list.
  if (IsWebAddress(offer.thumbURL) && m_host.fetchImage) {
    std::weak_ptr<int> token = m_panelToken;
    m_host.fetchImage(offer.thumbURL, [token, this](InfoBook::Bytes bytes) {
      if (token.lock() && bytes) SetCover(bytes);
    });
  }
  gtk_widget_show_all(m_notificationPanel);
  StartTimer();
  gtk_window_present(GTK_WINDOW(m_notificationPanel));
}

// Does nothing while a panel is open or for a null book, so the slot stays free in the latter
// case.
void DownloadNotification::displayReadPanel(const std::shared_ptr<InfoBook>& book) {
  if (!m_clearToDisplay || !book) return;
  m_clearToDisplay = false;
  m_book = book;
  m_isClosedAuto = false;
  const std::string info = book->infoURL().value_or("");
  m_notificationPanel =
      BuildPanel(book->title().value_or("") + "\n" + Localized("is available for viewing"),
                 "Read Now", 80, 95, !info.empty(), "Do not prompt again");
  g_signal_connect_swapped(m_readButton, "clicked",
                           G_CALLBACK(+[](DownloadNotification* me) { me->readBook(); }), this);
  if (m_infoButton)
    g_signal_connect_swapped(m_infoButton, "clicked",
                             G_CALLBACK(+[](DownloadNotification* me) { me->readableInfo(); }),
                             this);
  g_signal_connect(
      m_stopPrompt, "toggled", G_CALLBACK(+[](GtkToggleButton* b, gpointer self) {
        static_cast<DownloadNotification*>(self)->setNotifyOption(gtk_toggle_button_get_active(b));
      }),
      this);
  m_panelToken = std::make_shared<int>(0);
  // The first cover that loads: the cover file, the saved thumbnail, the
  // fetched one, the generic cover.
  SetCover(nullptr);
  // All three candidates are obtained before the loop starts. Each is decoded as a trial, and the
  // first that succeeds is passed on; if none does, the default image stays.
  for (const InfoBook::Bytes& bytes :
       {lt::io::ReadSmallFile(book->coverPath().value_or(""), kMaxCoverFile),
        LTLibraryDataManager::ThumbnailOf(*book), book->tempThumbnail()}) {
    GdkPixbuf* image = PixbufFromBytes(bytes);
    if (!image) continue;
    g_object_unref(image);
    SetCover(bytes);
    break;
  }
  gtk_widget_show_all(m_notificationPanel);
  StartTimer();
  gtk_window_present(GTK_WINDOW(m_notificationPanel));
}

// Timer callback. It ends its own source in each case and starts a new timer if the panel is to
// stay.
gboolean DownloadNotification::closePanelAuto(gpointer self) {
  auto* me = static_cast<DownloadNotification*>(self);
  // Returning G_SOURCE_REMOVE ends this source, so the id is forgotten first and nobody tries to
  // remove it again.
  me->m_timer = 0;
  if (me->m_clearToDisplay || !me->m_notificationPanel) return G_SOURCE_REMOVE;
  GdkWindow* window = gtk_widget_get_window(me->m_notificationPanel);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (window && pointer) {
    int x = -1, y = -1;
    gdk_window_get_device_position(window, pointer, &x, &y, nullptr);
    const int w = gdk_window_get_width(window), h = gdk_window_get_height(window);
    // The position is relative to the window. In one 220 wide, x from 1 to 219 counts as inside.
    // The panel then gets another full period, not just the rest of the old one.
    if (x > 0 && y > 0 && x < w && y < h) {
      me->StartTimer();
      return G_SOURCE_REMOVE;
    }
  }
  me->m_isClosedAuto = true;
  me->CloseCurrent();
  me->tryOpenNextNotification();
  return G_SOURCE_REMOVE;
}

// Frees the slot without opening the next item, which is left to the caller. m_downloadable keeps
// its value, while m_book and the thumbnail are released.
void DownloadNotification::CloseCurrent() {
  if (m_timer && !m_isClosedAuto) g_source_remove(m_timer);
  m_timer = 0;
  m_panelToken.reset();
  GtkWidget* panel = m_notificationPanel;
  // Cleared before the window is hidden, so code that runs from here on sees no open panel.
  m_notificationPanel = m_panelView = m_message = m_readButton = m_infoButton = m_stopPrompt =
      m_thumb = nullptr;
  if (panel) {
    // Destroyed once the signal that closed it (a click, a tick) has ended.
    gtk_widget_hide(panel);
    // Drops the window's own handlers for this object, so a close event arriving before the
    // destruction cannot close the panel that follows.
    g_signal_handlers_disconnect_matched(panel, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    // The idle callback receives only the window, so it does not depend on this object still
    // existing.
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer w) -> gboolean {
          gtk_widget_destroy(GTK_WIDGET(w));
          return G_SOURCE_REMOVE;
        },
        panel, nullptr);
  }
  if (m_tempThumbnail) g_object_unref(m_tempThumbnail);
  m_tempThumbnail = nullptr;
  m_book.reset();
  m_clearToDisplay = true;
}

void DownloadNotification::closePanel() {
  CloseCurrent();
  tryOpenNextNotification();
}

void DownloadNotification::downloadBook() {
  // A copy, because another panel opened during the host's call would overwrite the member.
  Downloadable offer = m_downloadable;
  // The panel goes first: the download's folder alert runs a loop of its
  // own, in which this panel may close and the next one open; closing
  // afterwards would take that one away unseen.
  CloseCurrent();
  if (m_host.downloadBook) m_host.downloadBook(offer);
  // If a panel opened during the download call, the slot is taken and waiting items stay queued.
  tryOpenNextNotification();
}

// The setting is stored first. The offer on show is downloaded, and the try for the next item at
// the end of downloadBook then sees the new value and hands over the waiting offers.
void DownloadNotification::setAutoDownload(bool on) {
  LibrarySettings::SetBool(MLVDownloadAuto, on);
  downloadBook();
}

// Opens the page and leaves the panel and its timer as they are.
void DownloadNotification::downloadableInfo() {
  if (IsWebAddress(m_downloadable.infoURL) && m_host.openUrl)
    m_host.openUrl(m_downloadable.infoURL);
}

void DownloadNotification::readableInfo() {
  if (m_book && m_book->infoURL() && IsWebAddress(*m_book->infoURL()) && m_host.openUrl)
    m_host.openUrl(*m_book->infoURL());
}

void DownloadNotification::setNotifyOption(bool on) {
  // Inverted because the box reads "Do not prompt again": ticking it stores false, and closePanel
  // then discards the waiting books.
  LibrarySettings::SetBool(MLVDownloadNotify, !on);
  closePanel();
}

void DownloadNotification::readBook() {
  // Holds the book, since closing the panel resets m_book.
  std::shared_ptr<InfoBook> book = m_book;
  // The panel goes first: the alert and the viewer's start run loops of their own.
  closePanel();
  if (!book) return;
  // An unset online flag counts as a local book, which is then looked up by path instead of
  // address.
  const bool online = book->isOnline() && book->isOnline()->value == 1;
  const std::string location = online ? book->url().value_or("") : book->path().value_or("");
  // An online book needs only a web address, with no check that it answers. A local one must have
  // a path that this process can read; otherwise the alert appears and the viewer is not started.
  const bool ok =
      online ? IsWebAddress(location) : !location.empty() && ::access(location.c_str(), R_OK) == 0;
  if (!ok) {
    if (m_host.alert)
      m_host.alert(Localized("Notification"), Localized(kUnableToRead), {Localized("OK")});
    return;
  }
  if (m_host.launchViewer) m_host.launchViewer(location, online, ReadBookParam(*book), book);
}

}  // namespace lt::library
