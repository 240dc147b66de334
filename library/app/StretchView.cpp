/*
 * Shows a list of books as a scrolling shelf in a GtkLayout and turns mouse, keyboard and drag
 * input into selection changes and calls on the host. Relayout is the hub: from the width, the
 * metrics and the selection flags it fills m_rects, writes the positions back into the books,
 * sizes the content and places the progress bars. Drawing, tooltips and hit tests read those
 * results, so a change to the books, zoom, width or selection needs Relayout before the redraw.
 * Covers are decoded when a book is first drawn and let go once it leaves the list.
 */
#include "library/app/StretchView.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "library/LTLibraryDataManager.h"
#include "library/app/ContextMenu.h"
#include "library/app/LibrarySettings.h"
#include "library/app/MessagePack.h"
#include "platform/FileRead.h"
#include "platform/ImageIO.h"
#include "platform/PictureDecode.h"

namespace lt::library {

using shelf::Rect;

namespace {

// The viewer's image limits: larger covers are not decoded.
constexpr int kMaxCoverSide = 32767;
// The area needs its own limit beside the side limit: 20000 x 20000 passes the side test but holds
// 400 million pixels.
constexpr double kMaxCoverPixels = 100e6;
// Covers are kept at most this large; they are drawn far smaller.
constexpr int kCoverKeepSide = 512;
constexpr std::size_t kMaxCoverFile = std::size_t{32} << 20;

// An absent flag equals no value, so a book whose flag was never set counts neither as 1 nor as 0.
bool FlagIs(const InfoBook::Flag& flag, int value) { return flag && flag->value == value; }

// This asks for read permission alone; the contents may still turn out not to be a picture, which
// the decoding has to handle.
bool Readable(const std::string& path) {
  return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

// A picture decoded from file bytes, scaled down to at most kCoverKeepSide a
// side; none when it cannot be decoded or exceeds the image limits.
cairo_surface_t* DecodeCover(const std::string& bytes) {
  // The header is checked before the bytes reach the loader, so data that fails the check costs no
  // decoding.
  if (!lt::gfx::PictureHeaderSane(reinterpret_cast<const unsigned char*>(bytes.data()),
                                  bytes.size(), bytes.size()))
    return nullptr;
  // The loader reports the picture's size through size-prepared before it decodes the pixels,
  // which is the moment to ask for a smaller result. The handler writes to the local tooLarge,
  // which is valid because the loader is released before this function returns.
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool tooLarge = false;
  g_signal_connect(
      loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* l, gint w, gint h, gpointer flag) {
        if (w <= 0 || h <= 0 || w > kMaxCoverSide || h > kMaxCoverSide ||
            double(w) * double(h) > kMaxCoverPixels) {
          *static_cast<bool*>(flag) = true;
          // The handler cannot stop the loader, so the result is shrunk to one pixel to avoid a
          // huge buffer, and the flag makes the function reject it afterwards.
          gdk_pixbuf_loader_set_size(l, 1, 1);
          return;
        }
        // The longer side decides and small pictures are never enlarged: 1024 x 2048 gets the
        // scale 0.25 and becomes 256 x 512. The lower bound of 1 in the call below matters for
        // very thin pictures, where 1 x 5000 would otherwise round down to a width of 0.
        const double scale = std::min(1.0, double(kCoverKeepSide) / double(std::max(w, h)));
        if (scale < 1.0)
          gdk_pixbuf_loader_set_size(l, std::max(1, int(w * scale)), std::max(1, int(h * scale)));
      }),
      &tooLarge);
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                    bytes.size(), nullptr) &&
            !tooLarge;
  // The close comes first in the expression so that it runs even after a failed write; a loader
  // has to be closed before its last reference goes. Closing can also reveal that the data ended
  // too early.
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok && !tooLarge;
  cairo_surface_t* surface = nullptr;
  if (ok)
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
      surface = gdk_cairo_surface_create_from_pixbuf(pixbuf, 1, nullptr);
  // The pixbuf belongs to the loader, so the surface has to be made before this release. The
  // surface has its own copy of the pixels and passes to the caller.
  g_object_unref(loader);
  return surface;
}

// The caller owns the surface. A missing picture gives a warning and null, which PaintScaled and
// PaintKept accept by drawing nothing, so the view still works without it.
cairo_surface_t* LoadResource(const char* name) {
  const std::string file = LibraryResourceRoot() + "/library/" + name;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  if (!pixbuf) {
    g_warning("picture %s cannot be loaded", file.c_str());
    return nullptr;
  }
  cairo_surface_t* s = gdk_cairo_surface_create_from_pixbuf(pixbuf, 1, nullptr);
  g_object_unref(pixbuf);
  return s;
}

GdkPixbuf* LoadDragImage() {
  const std::string file = LibraryResourceRoot() + "/library/bookcover.png";
  // Half the unselected size at zoom 1, whatever the zoom.
  return gdk_pixbuf_new_from_file_at_scale(file.c_str(), 23, 28, FALSE, nullptr);
}

// Paints a picture scaled into r.
void PaintScaled(cairo_t* cr, cairo_surface_t* s, const Rect& r) {
  // Null pictures and empty rectangles end here, and the next test keeps zero sizes out of the
  // divisions below.
  if (!s || r.w <= 0 || r.h <= 0) return;
  const int sw = cairo_image_surface_get_width(s), sh = cairo_image_surface_get_height(s);
  if (sw <= 0 || sh <= 0) return;
  cairo_save(cr);
  // After the move and the scaling, one unit is one picture pixel, so the picture is painted at 0,
  // 0 with its own size and lands exactly in r.
  cairo_translate(cr, r.x, r.y);
  cairo_scale(cr, r.w / sw, r.h / sh);
  cairo_set_source_surface(cr, s, 0, 0);
  // The filter belongs to the source pattern, so it can be set only after the source has been
  // chosen.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_rectangle(cr, 0, 0, sw, sh);
  cairo_fill(cr);
  cairo_restore(cr);
}

// The default cover's label paper and the dark blue of its edge: a title
// drawn in that ink on that paper has a contrast ratio above 11.
constexpr double kLabelPaper[3] = {242 / 255.0, 234 / 255.0, 216 / 255.0};
constexpr double kLabelInk[3] = {29 / 255.0, 47 / 255.0, 68 / 255.0};
// Smaller letters blur into the label: at the smallest zoom the title is
// drawn this large (it wraps within the label).
constexpr double kMinTitlePixels = 7.0;

// Whether the book has a cover to draw, rather than its title.
bool HasCoverSource(const InfoBook& book) {
  // This looks for a source without reading or decoding it, so it is cheap enough for each draw
  // and each progress update. CoverFor can still return null for a book that passes.
  return book.tempThumbnail() || book.hasThumbnail() ||
         (book.coverPath() && Readable(*book.coverPath()));
}

}  // namespace

void StretchView::Scaled::Reset() {
  // The sizes go back to zero together with the surface, and calling this twice does no harm.
  if (surface) cairo_surface_destroy(surface);
  surface = nullptr;
  w = h = 0;
}

// Scaling a picture is the costly part of a redraw, so the result is kept and copied for as long
// as the rounded size stays the same. Only the size is compared, not the picture: whoever changes
// the picture must call Reset on kept, as CoverFor does.
void StretchView::PaintKept(cairo_t* cr, cairo_surface_t* picture, Scaled& kept, const Rect& r) {
  if (!picture) return;
  const int w = int(std::lround(r.w)), h = int(std::lround(r.h));
  // Very large results are painted directly instead of being kept, which bounds the memory each
  // kept copy can take.
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) {
    PaintScaled(cr, picture, r);
    return;
  }
  if (!kept.surface || kept.w != w || kept.h != h) {
    kept.Reset();
    kept.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    kept.w = w;
    kept.h = h;
    cairo_t* k = cairo_create(kept.surface);
    PaintScaled(k, picture, Rect{0, 0, double(w), double(h)});
    cairo_destroy(k);
  }
  // Whole coordinates keep the copy aligned with its own pixels, so it is not blurred by a
  // fractional offset.
  cairo_set_source_surface(cr, kept.surface, std::round(r.x), std::round(r.y));
  cairo_rectangle(cr, std::round(r.x), std::round(r.y), w, h);
  cairo_fill(cr);
}

namespace {

// The pointer is borrowed; the book's shared pointer owns the bar. It is null until
// PlaceProgressBars has made one.
GtkWidget* BarOf(const InfoBook& book) {
  return static_cast<GtkWidget*>(book.progressIndicator().get());
}

GtkTargetEntry kTargets[] = {{const_cast<gchar*>(kBooksDragType), GTK_TARGET_SAME_APP, 0}};

}  // namespace

StretchView::StretchView(Host host) : m_host(std::move(host)) {
  // A new widget has a floating reference; sinking it gives the view a reference of its own,
  // released at the end of the destructor, whatever container the layout sits in.
  m_layout = GTK_WIDGET(g_object_ref_sink(gtk_layout_new(nullptr, nullptr)));
  // Without this the layout could not take the focus in BeginClick and no key press would reach
  // it.
  gtk_widget_set_can_focus(m_layout, TRUE);
  gtk_widget_add_events(m_layout, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_POINTER_MOTION_MASK | GDK_KEY_PRESS_MASK);
  // GTK sends query-tooltip only to widgets that have this property set.
  gtk_widget_set_has_tooltip(m_layout, TRUE);
  g_signal_connect(m_layout, "draw", G_CALLBACK(&OnDraw), this);
  g_signal_connect(m_layout, "button-press-event", G_CALLBACK(&OnButtonPress), this);
  g_signal_connect(m_layout, "button-release-event", G_CALLBACK(&OnButtonRelease), this);
  g_signal_connect(m_layout, "motion-notify-event", G_CALLBACK(&OnMotion), this);
  g_signal_connect(m_layout, "key-press-event", G_CALLBACK(&OnKeyPress), this);
  g_signal_connect(m_layout, "query-tooltip", G_CALLBACK(&OnQueryTooltip), this);
  g_signal_connect(m_layout, "size-allocate", G_CALLBACK(&OnSizeAllocate), this);

  // Books dragged from the view; a drop from elsewhere replaces the token.
  gtk_drag_dest_set(m_layout, GtkDestDefaults(0), kTargets, 1, GDK_ACTION_COPY);
  // The destination above was set up with no default behaviour, so these handlers do the whole
  // exchange: motion answers with an action, drop asks for the data, and the received data ends
  // the drag.
  g_signal_connect(m_layout, "drag-begin",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext* ctx, gpointer self) {
                     auto* me = static_cast<StretchView*>(self);
                     // A token dropped from elsewhere discards the drag picture, so it is loaded
                     // again when next needed.
                     if (!me->m_dragImage) me->m_dragImage = LoadDragImage();
                     if (me->m_dragImage) gtk_drag_set_icon_pixbuf(ctx, me->m_dragImage, 10, 0);
                   }),
                   this);
  g_signal_connect(m_layout, "drag-data-get",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                                  gpointer self) {
                     auto* me = static_cast<StretchView*>(self);
                     // The token travels as plain bytes (format 8) with an explicit length, so it
                     // needs no terminating zero.
                     gtk_selection_data_set(data, gdk_atom_intern_static_string(kBooksDragType), 8,
                                            reinterpret_cast<const guchar*>(me->m_file.data()),
                                            static_cast<gint>(me->m_file.size()));
                   }),
                   this);
  g_signal_connect(m_layout, "drag-motion",
                   G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, gint, gint, guint time,
                                  gpointer self) -> gboolean {
                     auto* me = static_cast<StretchView*>(self);
                     // Books dragged within the view go nowhere.
                     if (gtk_drag_get_source_widget(ctx) == w ||
                         gtk_drag_dest_find_target(w, ctx, nullptr) == GDK_NONE) {
                       // An action of 0 refuses the drop. TRUE is returned in both cases because
                       // the handler has given its answer.
                       gdk_drag_status(ctx, GdkDragAction(0), time);
                       return TRUE;
                     }
                     if (!me->m_dragImage) me->m_dragImage = LoadDragImage();
                     gdk_drag_status(ctx, GDK_ACTION_COPY, time);
                     return TRUE;
                   }),
                   this);
  g_signal_connect(m_layout, "drag-drop",
                   G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, gint, gint, guint time,
                                  gpointer) -> gboolean {
                     GdkAtom target = gtk_drag_dest_find_target(w, ctx, nullptr);
                     if (gtk_drag_get_source_widget(ctx) == w || target == GDK_NONE) return FALSE;
                     // The data arrives later, in drag-data-received, and that handler finishes
                     // the drag.
                     gtk_drag_get_data(w, ctx, target, time);
                     return TRUE;
                   }),
                   this);
  g_signal_connect(m_layout, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, gint, gint,
                                  GtkSelectionData* data, guint, guint time, gpointer self) {
                     auto* me = static_cast<StretchView*>(self);
                     const gint n = gtk_selection_data_get_length(data);
                     const guchar* bytes = gtk_selection_data_get_data(data);
                     // A failed transfer has a length of -1, in which case the current token
                     // stays.
                     if (n >= 0 && bytes) {
                       std::string token(reinterpret_cast<const char*>(bytes),
                                         static_cast<std::size_t>(n));
                       // A token equal to the current one changes nothing, so the drag picture is
                       // kept and no redraw is queued.
                       if (token != me->m_file) {
                         me->m_file = token;
                         if (me->m_dragImage) g_object_unref(me->m_dragImage);
                         me->m_dragImage = nullptr;
                         gtk_widget_queue_draw(w);
                       }
                     }
                     // The FALSE says that the source must not delete its data, since this is a
                     // copy.
                     gtk_drag_finish(ctx, TRUE, FALSE, time);
                   }),
                   this);

  m_shelfImage = LoadResource("shelf.png");
  m_image = LoadResource("bookcover.png");
  m_iconNo = LoadResource("icon_no.png");
  m_dragImage = LoadDragImage();
  m_font = pango_font_description_from_string("Sans");

  const std::string wallpaper = LibrarySettings::Text(MLVWallpaperPath);
  // A wallpaper that is missing or rejected leaves the background as it was initialised.
  if (!wallpaper.empty() && Readable(wallpaper)) setBgImage(wallpaper);
  BuildMenus();
}

StretchView::~StretchView() {
  // This comes first: a container may hold the layout beyond the view's life, and a signal sent
  // during or after the teardown would reach a destroyed object.
  g_signal_handlers_disconnect_by_data(m_layout, this);
  for (GtkWidget* bar : m_bars) {
    // The parent is compared because a bar is shared through its book and may meanwhile sit in
    // another container. Removing it drops the container's reference, and the line below drops the
    // one m_bars holds.
    if (gtk_widget_get_parent(bar) == m_layout) gtk_container_remove(GTK_CONTAINER(m_layout), bar);
    g_object_unref(bar);
  }
  for (auto& [key, cover] : m_covers) {
    if (cover.surface) cairo_surface_destroy(cover.surface);
    cover.scaled.Reset();
  }
  m_frameSelected.Reset();
  m_frameUnselected.Reset();
  // Each of these is null when its picture could not be loaded.
  for (cairo_surface_t* s : {m_shelfImage, m_image, m_iconNo})
    if (s) cairo_surface_destroy(s);
  if (m_bgImage) g_object_unref(m_bgImage);
  if (m_dragImage) g_object_unref(m_dragImage);
  // The menu callback captures this, so the menus go while the view still exists.
  m_menus.reset();
  pango_font_description_free(m_font);
  g_object_unref(m_layout);
}

// ---- the controller's calls

void StretchView::setImageForBooks(BookList books) {
  m_books = std::move(books);
  // Until the first list arrives, UpdateContentSize leaves the layout's size alone and Draw paints
  // no books.
  m_haveBooks = true;
  // Covers of books no longer shown are let go.
  std::unordered_set<const InfoBook*> shown;
  // The set is needed only to check kept covers; with none, the loop below does not run and the
  // empty set is never consulted.
  if (!m_covers.empty()) {
    shown.reserve(m_books.size());
    for (const auto& b : m_books) shown.insert(b.get());
  }
  for (auto it = m_covers.begin(); it != m_covers.end();) {
    // Keys are plain addresses, so the weak pointer is asked as well: a new book could have been
    // created at the address of a destroyed one.
    if (it->second.book.expired() || !shown.count(it->first)) {
      if (it->second.surface) cairo_surface_destroy(it->second.surface);
      it->second.scaled.Reset();
      it = m_covers.erase(it);
    } else {
      ++it;
    }
  }
  Relayout();
  gtk_widget_queue_draw(m_layout);
}

void StretchView::setMagnification(double zoom) {
  const Rect focus = m_focusRect;
  // Book sizes, gaps and the row count all derive from the metrics, so they change before
  // Relayout.
  m_metrics = shelf::Metrics::ForZoom(zoom);
  Relayout();
  gtk_widget_queue_draw(m_layout);
  ScrollToRect(focus);
}

void StretchView::setBgImage(const std::string& path) {
  // The picture is drawn over the visible part of the view at every redraw:
  // a larger one is read scaled down, and one whose size the program's
  // pictures never reach is not read at all (it would be read again at
  // every start).
  int w = 0, h = 0;
  // The tests run from cheap to costly, and the size is read from the file without decoding the
  // pixels. The sides are bounded before they are multiplied.
  if (!lt::io::IsRegularFile(path) || !lt::gfx::PictureFileHeaderSane(path) ||
      !gdk_pixbuf_get_file_info(path.c_str(), &w, &h) || w <= 0 || h <= 0 || w > 32767 ||
      h > 32767 || long(w) * long(h) > lt::gfx::kMaxPicturePixels)
    return;
  // The smaller of the side and the limit is asked for, so a small picture is not enlarged, and
  // TRUE keeps the proportions of a large one.
  GdkPixbuf* image = gdk_pixbuf_new_from_file_at_scale(
      path.c_str(), std::min(w, kMaxWallpaperSide), std::min(h, kMaxWallpaperSide), TRUE, nullptr);
  if (!image) return;
  // The old wallpaper is released only once the new one has loaded, so a failure leaves the view
  // as it was.
  if (m_bgImage) g_object_unref(m_bgImage);
  m_bgImage = image;
  m_useDefault = false;
  gtk_widget_queue_draw(m_layout);
}

void StretchView::useDefaultBg() {
  // The loaded wallpaper stays in memory; only the flag decides, and a successful setBgImage
  // clears it again.
  m_useDefault = true;
  gtk_widget_queue_draw(m_layout);
}

void StretchView::updateDownloadProgress() { PlaceProgressBars(); }

// ---- layout

double StretchView::ScrollHeight() const {
  // The layout is normally inside a scrolling parent, whose height is what the user sees; without
  // a parent the layout's own height stands in.
  GtkWidget* parent = gtk_widget_get_parent(m_layout);
  return parent ? gtk_widget_get_allocated_height(parent)
                : gtk_widget_get_allocated_height(m_layout);
}

// Run this after each change of selection as well as of size: a selected book is larger and starts
// further up and to the left, and the hit tests combine the stored position with the current flag.
// At zoom 1 a first book at 15, 15 moves to 10, 8.125 when selected.
void StretchView::Relayout() {
  const double width = gtk_widget_get_allocated_width(m_layout);
  m_bookNoPerShelf = shelf::BooksPerShelf(width, m_metrics);
  std::vector<bool> selected;
  selected.reserve(m_books.size());
  for (const auto& b : m_books) selected.push_back(FlagIs(b->isSelected(), 1));
  m_rects = shelf::LayoutBooks(selected, m_bookNoPerShelf, m_metrics);
  // The rectangles are either as many as the books or none at all, when no book fits a row. In the
  // second case the books keep their earlier positions.
  for (std::size_t i = 0; i < m_rects.size(); ++i) {
    m_books[i]->setXPosition(m_rects[i].x);
    m_books[i]->setYPosition(m_rects[i].y);
    // With several selected books the last one in list order stays as the focus rectangle.
    if (selected[i]) m_focusRect = m_rects[i];
  }
  UpdateContentSize();
  PlaceProgressBars();
}

void StretchView::UpdateContentSize() {
  if (!m_haveBooks) return;
  const guint width = static_cast<guint>(std::max(1, gtk_widget_get_allocated_width(m_layout)));
  const double height =
      shelf::ContentHeight(m_books.size(), m_bookNoPerShelf, ScrollHeight(), m_metrics);
  guint oldW = 0, oldH = 0;
  gtk_layout_get_size(GTK_LAYOUT(m_layout), &oldW, &oldH);
  // Rounding up keeps the last fraction of a row reachable: 40 books at 6 per row and zoom 1 make
  // 7 rows, 15 + 7 * 71.25 = 513.75, so 514, if the view is no taller.
  const guint h = static_cast<guint>(std::ceil(height));
  // Relayout runs on every selection change, mostly with the same result, so the layout is touched
  // only when a size differs.
  if (oldW != width || oldH != h) gtk_layout_set_size(GTK_LAYOUT(m_layout), width, h);
}

void StretchView::PlaceProgressBars() {
  // Collects the bars that belong in the view now. At the end this list is compared with m_bars,
  // the bars of the previous call, to remove old ones and to keep the references right.
  std::vector<GtkWidget*> wanted;
  for (std::size_t i = 0; i < m_books.size(); ++i) {
    InfoBook& book = *m_books[i];
    // A book without a rectangle has no place for a bar, so it is treated like one that is not
    // downloading.
    if (!FlagIs(book.downloadInProgress(), 1) || i >= m_rects.size()) continue;
    GtkWidget* bar = BarOf(book);
    if (!bar) {
      bar = GTK_WIDGET(g_object_ref_sink(gtk_progress_bar_new()));
      // The sunk reference passes to the book, whose shared pointer releases it with
      // g_object_unref. The bar therefore survives being taken out of a container.
      book.setProgressIndicator(std::shared_ptr<void>(bar, g_object_unref));
    }
    const Rect& r = m_rects[i];
    // A book shown by its title has no cover area, so its bar is placed from the whole rectangle,
    // as DrawBook does with its own cover variable.
    const Rect cover = HasCoverSource(book) ? shelf::CoverRect(r) : r;
    const Rect frame = shelf::ProgressFrame(cover, m_metrics);
    const long long received = m_host.receivedBytes ? m_host.receivedBytes(book) : -1;
    // Without a host callback received is -1, which is passed on as no data instead of being
    // turned into a huge unsigned number.
    const shelf::Progress p = shelf::DownloadProgress(received > 0 ? std::size_t(received) : 0,
                                                      received > 0, book.size());
    GtkProgressBar* pb = GTK_PROGRESS_BAR(bar);
    if (p.pulse) {
      // Each call moves the pulse one step, so the movement comes from repeated updates.
      gtk_progress_bar_pulse(pb);
      gtk_progress_bar_set_show_text(pb, TRUE);
      gtk_progress_bar_set_text(pb, (std::to_string(p.kilobytes) + " KB").c_str());
    } else {
      gtk_progress_bar_set_show_text(pb, FALSE);
      // The percent is -1 before any data and can pass 100 when the size was truncated; the clamp
      // maps these to an empty and a full bar.
      gtk_progress_bar_set_fraction(pb, std::clamp(p.percent, 0, 100) / 100.0);
    }
    const int x = int(std::lround(frame.x)), y = int(std::lround(frame.y));
    gtk_widget_set_size_request(bar, std::max(1, int(std::lround(frame.w))),
                                std::max(1, int(std::lround(frame.h))));
    if (gtk_widget_get_parent(bar) == m_layout) {
      gint cx = 0, cy = 0;
      gtk_container_child_get(GTK_CONTAINER(m_layout), bar, "x", &cx, "y", &cy, nullptr);
      // An unchanged position is left alone, so a frequent progress update does not cause needless
      // layout work.
      if (cx != x || cy != y) gtk_layout_move(GTK_LAYOUT(m_layout), bar, x, y);
    } else {
      // A widget can have one parent only, so a bar still shown in another container has to leave
      // it before it is put here. The book's reference keeps it alive in between.
      if (GtkWidget* old = gtk_widget_get_parent(bar))
        gtk_container_remove(GTK_CONTAINER(old), bar);
      gtk_layout_put(GTK_LAYOUT(m_layout), bar, x, y);
    }
    gtk_widget_show(bar);
    wanted.push_back(bar);
  }
  // Bars of downloads that ended leave the view.
  for (GtkWidget* bar : m_bars)
    if (std::find(wanted.begin(), wanted.end(), bar) == wanted.end() &&
        gtk_widget_get_parent(bar) == m_layout)
      gtk_container_remove(GTK_CONTAINER(m_layout), bar);
  // m_bars holds a reference of its own for each bar, so that a bar can still be removed after its
  // book is gone. New bars gain one here and old bars lose theirs below; both loops need the
  // previous m_bars, so it is replaced last.
  for (GtkWidget* bar : wanted)
    if (std::find(m_bars.begin(), m_bars.end(), bar) == m_bars.end()) g_object_ref(bar);
  for (GtkWidget* bar : m_bars)
    if (std::find(wanted.begin(), wanted.end(), bar) == wanted.end()) g_object_unref(bar);
  m_bars = std::move(wanted);
}

// An index out of range gives a zero rectangle, which ScrollToRect and InvalidateContent ignore.
Rect StretchView::BookRect(std::size_t i) const { return i < m_rects.size() ? m_rects[i] : Rect{}; }

// Gives null for a bar that currently sits in another container.
GtkWidget* StretchView::ProgressBarOf(const InfoBook& book) const {
  GtkWidget* bar = BarOf(book);
  return bar && gtk_widget_get_parent(bar) == m_layout ? bar : nullptr;
}

// ---- drawing

cairo_surface_t* StretchView::CoverFor(InfoBook& book) {
  // The source in the Part's order: the kept cover bytes, the picture at
  // coverPath (or the saved thumbnail when there is one), the thumbnail.
  InfoBook::Bytes source = book.tempThumbnail();
  if (!source) {
    const std::string coverPath = book.coverPath().value_or("");
    const InfoBook::Bytes thumbnail =
        book.hasThumbnail() ? LTLibraryDataManager::ThumbnailOf(book) : nullptr;
    if (!coverPath.empty() && Readable(coverPath))
      source = thumbnail ? thumbnail : lt::io::ReadSmallFile(coverPath, kMaxCoverFile);
    else
      source = thumbnail;
  }
  if (!source || source->empty()) return nullptr;
  Cover& cover = m_covers[&book];
  // An entry made for another book at this address must not match, so its source is forgotten and
  // the picture is decoded anew.
  if (cover.book.lock().get() != &book) cover.source = nullptr;
  // Sources are compared by address, not by content, so a hit costs nothing. A remembered failure
  // counts as a hit too and returns null.
  if (cover.source == source.get() && (cover.surface || cover.failed)) return cover.surface;
  if (cover.surface) cairo_surface_destroy(cover.surface);
  // The scaled copy shows the old picture and PaintKept would not notice the change, because it
  // compares sizes only.
  cover.scaled.Reset();
  cover.book = std::weak_ptr<InfoBook>();
  // The shared pointer in the list is the one to take a weak pointer from, since only a plain
  // reference came in. A book outside the list gets an empty one and is decoded again on the next
  // call.
  for (const auto& b : m_books)
    if (b.get() == &book) cover.book = b;
  cover.source = source.get();
  cover.surface = DecodeCover(*source);
  // The same bytes are not decoded again after a failure.
  cover.failed = !cover.surface;
  // Keeping the bytes on the book makes the next call find the same address at once, without
  // reading the file. Bytes that fail to decode are not kept there.
  if (cover.surface && !book.tempThumbnail()) book.setTempThumbnail(source);
  return cover.surface;
}

void StretchView::DrawBook(cairo_t* cr, InfoBook& book, const Rect& r) {
  const bool selected = FlagIs(book.isSelected(), 1);
  // Selected and unselected frames have separate kept copies, because both sizes usually occur in
  // one redraw and a shared copy would be rebuilt again and again.
  PaintKept(cr, m_image, selected ? m_frameSelected : m_frameUnselected, r);
  Rect cover = shelf::CoverRect(r);
  if (HasCoverSource(book)) {
    if (cairo_surface_t* picture = CoverFor(book))
      PaintKept(cr, picture, m_covers[&book].scaled, cover);
    // Black lines, half a point wide, along the cover's top and left edges.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, cover.x - 0.25, cover.y - 0.25, cover.w + 0.25, 0.5);
    cairo_rectangle(cr, cover.x - 0.25, cover.y + 0.25, 0.5, cover.h - 0.25);
    cairo_fill(cr);
  } else {
    cover = r;
    // The title goes on the default cover's label, cleared of its
    // placeholder lines, in the cover's dark ink, wrapped and cut to stay
    // on the label.
    const Rect label = shelf::TitleLabel(r);
    cairo_save(cr);
    cairo_rectangle(cr, label.x, label.y, label.w, label.h);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, kLabelPaper[0], kLabelPaper[1], kLabelPaper[2]);
    cairo_paint(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    // The font is shared by all titles and its size follows the zoom, so it is set on each draw.
    // At zoom 1 the size would be 15 / 3.2 = 4.7 pixels, so the minimum of 7 applies.
    pango_font_description_set_absolute_size(
        m_font, std::max(kMinTitlePixels, shelf::TitleFontSize(m_metrics)) * PANGO_SCALE);
    pango_layout_set_font_description(layout, m_font);
    const double x = shelf::TitleX(r), y = shelf::TitleY(r);
    // The space left of the text is kept free on the right as well. For a book at 0 of width 45
    // the label runs from 5.4 to 39.6 and the text starts at 7.5, which leaves a width of 30.
    pango_layout_set_width(layout,
                           int(std::max(1.0, label.x + label.w - (x - label.x) - x) * PANGO_SCALE));
    pango_layout_set_height(layout, int(std::max(1.0, label.y + label.h - y) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // Pango obeys the height set above only when ellipsizing is on, so the two belong together.
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    const std::string shown = shelf::ShownTitle(book.title().value_or(""));
    pango_layout_set_text(layout, shown.c_str(), -1);
    cairo_set_source_rgb(cr, kLabelInk[0], kLabelInk[1], kLabelInk[2]);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_restore(cr);
  }
  // The mark is for a paused download only; while one is running the progress bar is shown
  // instead.
  if (!FlagIs(book.downloadInProgress(), 1) && FlagIs(book.willResume(), 1))
    PaintScaled(cr, m_iconNo, shelf::PausedMark(r));
}

// Paints from back to front in content coordinates: background, shelf strips, books, and the
// rubber band on top. Books outside the visible part are skipped, so their covers are not even
// decoded until they scroll into view.
void StretchView::Draw(cairo_t* cr, const Rect& visible) {
  const double width = gtk_widget_get_allocated_width(m_layout);
  guint w = 0, h = 0;
  gtk_layout_get_size(GTK_LAYOUT(m_layout), &w, &h);
  // The strips reach at least the bottom of the visible part, even when the content ends above it.
  const double height = std::max<double>(h, visible.y + visible.h);
  if (m_useDefault || !m_bgImage) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, visible.x, visible.y, visible.w, visible.h);
    cairo_fill(cr);
  } else {
    // The wallpaper stays put while the books scroll.
    cairo_save(cr);
    cairo_rectangle(cr, visible.x, visible.y, visible.w, visible.h);
    cairo_clip(cr);
    cairo_translate(cr, visible.x, visible.y);
    // The wallpaper is stretched to fill the visible part in both directions, so its proportions
    // follow the view.
    cairo_scale(cr, visible.w / gdk_pixbuf_get_width(m_bgImage),
                visible.h / gdk_pixbuf_get_height(m_bgImage));
    gdk_cairo_set_source_pixbuf(cr, m_bgImage, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  for (double y : shelf::ShelfStrips(height, m_metrics))
    if (y + m_metrics.margin >= visible.y && y <= visible.y + visible.h)
      PaintScaled(cr, m_shelfImage, Rect{0, y, width, m_metrics.margin});
  if (m_haveBooks)
    for (std::size_t i = 0; i < m_rects.size(); ++i) {
      const Rect& r = m_rects[i];
      if (r.y > visible.y + visible.h || r.y + r.h < visible.y) continue;
      DrawBook(cr, *m_books[i], r);
    }
  if (!m_rubberbandRect.IsZero()) {
    const Rect& b = m_rubberbandRect;
    cairo_set_source_rgba(cr, 1, 1, 1, 0.2);
    cairo_rectangle(cr, b.x, b.y, b.w, b.h);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1);
    // The outline is moved in by half a pixel so that its one pixel line falls inside the band,
    // and the maximum keeps a very thin band from getting a negative size.
    cairo_rectangle(cr, b.x + 0.5, b.y + 0.5, std::max(0.0, b.w - 1), std::max(0.0, b.h - 1));
    cairo_stroke(cr);
  }
}

gboolean StretchView::OnDraw(GtkWidget* w, cairo_t* cr, gpointer self) {
  auto* me = static_cast<StretchView*>(self);
  GdkWindow* bin = gtk_layout_get_bin_window(GTK_LAYOUT(w));
  // The layout has more than one window, and the books belong to the scrolled one.
  if (!gtk_cairo_should_draw_window(cr, bin)) return FALSE;
  cairo_save(cr);
  // From here on the coordinates are those of the scrolled window, which are the content
  // coordinates that m_rects uses.
  gtk_cairo_transform_to_window(cr, w, bin);
  GdkRectangle clip;
  // Without a clip rectangle nothing needs painting; the saved state still has to be restored.
  if (!gdk_cairo_get_clip_rectangle(cr, &clip)) {
    cairo_restore(cr);
    return FALSE;
  }
  // Only what shows is painted; every book was laid out already.
  GtkAdjustment* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(w));
  GtkAdjustment* hadj = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(w));
  const Rect visible{hadj ? gtk_adjustment_get_value(hadj) : 0, v ? gtk_adjustment_get_value(v) : 0,
                     double(gtk_widget_get_allocated_width(w)),
                     double(gtk_widget_get_allocated_height(w))};
  cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
  cairo_clip(cr);
  me->Draw(cr, visible);
  cairo_restore(cr);
  return FALSE;  // the progress bars are drawn after
}

// ---- selection and input

void StretchView::SelectBook(std::size_t i, bool on) {
  // The book's flag changes before the host is told, so a callback that looks at the book sees the
  // new state. This does not lay anything out: callers change all the books they need and then
  // call Relayout once. The index must be below the number of books.
  m_books[i]->setIsSelected(BoxedFlag::Int(on ? 1 : 0));
  if (on && m_host.selectBookInRow) m_host.selectBookInRow(static_cast<int>(i));
  if (!on && m_host.deselectBookInRow) m_host.deselectBookInRow(static_cast<int>(i));
}

// Starts each press from a clean state: no rubber band, no drag armed, and a count of zero that
// the caller rebuilds while it walks through the books.
void StretchView::BeginClick(double x, double y) {
  gtk_widget_grab_focus(m_layout);
  m_tracking = false;
  m_dragBook = false;
  m_countSelected = 0;
  m_downX = m_currentX = x;
  m_downY = m_currentY = y;
}

// A plain click on an unselected book selects it alone, while one on a selected book keeps the
// whole selection, so that a group can be dragged. With toggle the book under the pointer is added
// or removed. A click beside all books clears the selection and starts a rubber band.
void StretchView::mouseDown(double x, double y, bool toggle, int clickCount,
                            const GdkEvent* event) {
  BeginClick(x, y);
  bool hit = false;
  for (std::size_t i = 0; i < m_books.size(); ++i) {
    InfoBook& book = *m_books[i];
    const bool selected = FlagIs(book.isSelected(), 1);
    const bool inside = shelf::HitsBook(x, y, book.xPosition().value_or(0),
                                        book.yPosition().value_or(0), selected, m_metrics);
    if (selected) {
      if (inside && toggle) {
        // Taken out of the selection; the others stay.
        SelectBook(i, false);
        hit = true;
        continue;
      }
      ++m_countSelected;
      if (inside) hit = true;
    } else if (inside) {
      if (!toggle) {
        for (std::size_t j = 0; j < m_books.size(); ++j) SelectBook(j, false);
        // Selected books passed earlier in the loop were counted already, and they have just been
        // deselected. Later ones are read with their new flag and are not counted.
        m_countSelected = 0;
      }
      SelectBook(i, true);
      ++m_countSelected;
      hit = true;
      // Arrow keys continue from the book clicked last.
      m_keyIndex = i;
      g_debug("a book is selected!! book no %zu", i + 1);
    }
  }
  Relayout();
  gtk_widget_queue_draw(m_layout);
  if (hit) {
    if (clickCount == 2)
      if (m_host.readBook) m_host.readBook();
    // The press only arms the drag; mouseDragged begins it once the pointer has moved far enough.
    if (clickCount != 2) m_dragBook = true;
    return;
  }
  for (std::size_t i = 0; i < m_books.size(); ++i)
    if (FlagIs(m_books[i]->isSelected(), 1)) SelectBook(i, false);
  Relayout();
  gtk_widget_queue_draw(m_layout);
  (void)event;
  m_tracking = true;
  m_rubberbandRect = Rect{};
}

// Unlike a left click, a right click on an empty place keeps the selection and shows the layout
// menu. On a selected book it keeps the group, so the menu applies to all of it; on an unselected
// book it selects that one alone.
void StretchView::rightMouseDown(double x, double y, const GdkEvent* event) {
  BeginClick(x, y);
  std::shared_ptr<InfoBook> clicked;
  for (std::size_t i = 0; i < m_books.size(); ++i) {
    InfoBook& book = *m_books[i];
    const bool selected = FlagIs(book.isSelected(), 1);
    const bool inside = shelf::HitsBook(x, y, book.xPosition().value_or(0),
                                        book.yPosition().value_or(0), selected, m_metrics);
    if (selected) {
      ++m_countSelected;
      if (inside) clicked = m_books[i];
    } else if (inside) {
      for (std::size_t j = 0; j < m_books.size(); ++j) SelectBook(j, false);
      m_countSelected = 0;
      SelectBook(i, true);
      ++m_countSelected;
      clicked = m_books[i];
      g_debug("a book is selected!! book no %zu", i + 1);
    }
  }
  Relayout();
  gtk_widget_queue_draw(m_layout);
  if (!clicked) {
    ShowLayoutMenu(event);
    return;
  }
  const shelf::BookMenuState s = shelf::BookMenuFor(
      m_countSelected, FlagIs(clicked->downloadInProgress(), 1), FlagIs(clicked->willResume(), 1));
  // The same menu shows again and again: every item's command is set anew,
  // and a command the controller does not offer stays off.
  using C = booklist::Command;
  auto set = [this](const char* key, bool on, C command, const std::function<void()>& fn) {
    ContextMenu::setAction(bookMenuItem(key), on && fn ? command : C::None);
  };
  set("Delete", s.remove, C::RemoveBook, m_host.removeBook);
  set("Read", s.read, C::ReadBook, m_host.readBook);
  set("Properties", s.properties, C::OpenPropertyPanel, m_host.openPropertyPanel);
  set("Cancel", s.cancel, C::CancelDownloadBook, m_host.cancelDownloadBook);
  set("Resume", s.resume, C::ResumeDownloadBook, m_host.resumeDownloadBook);
  // Covers have no title to edit.
  gtk_widget_hide(bookMenuItem("Rename"));
  ShowBookMenu(event);
}

// Goes on with whatever mouseDown began: a rubber band when the press missed the books, or a drag
// of books when it hit one.
void StretchView::mouseDragged(double x, double y, const GdkEvent* event) {
  if (m_tracking) {
    if (x == m_downX && y == m_downY) return;
    const Rect band = shelf::Spanned(m_downX, m_downY, x, y);
    if (band == m_rubberbandRect) return;
    Autoscroll(x, y);
    // The old area and the new one are both redrawn, as otherwise a shrinking band would leave its
    // former outline behind.
    InvalidateContent(m_rubberbandRect);
    m_rubberbandRect = band;
    SelectIntersectingBooks();
    InvalidateContent(m_rubberbandRect);
    return;
  }
  if (!m_dragBook) return;
  m_currentX = x;
  m_currentY = y;
  Autoscroll(x, y);
  // Without a token there is nothing to drag, so the movement can only scroll the view.
  if (!event || m_file.empty()) return;
  // Small movements of the hand during a click must not start a drag.
  if (!gtk_drag_check_threshold(m_layout, int(m_downX), int(m_downY), int(x), int(y))) return;
  // Disarmed before the drag starts, so that further motion events do not begin a second one.
  m_dragBook = false;
  GtkTargetList* targets = gtk_target_list_new(kTargets, 1);
  gtk_drag_begin_with_coordinates(m_layout, targets, GDK_ACTION_COPY, 1,
                                  const_cast<GdkEvent*>(event), -1, -1);
  gtk_target_list_unref(targets);
}

void StretchView::mouseUp(double, double) {
  if (!m_tracking) return;
  m_tracking = false;
  // The area has to be invalidated while the rectangle is still known.
  if (!m_rubberbandRect.IsZero()) InvalidateContent(m_rubberbandRect);
  m_rubberbandRect = Rect{};
  gtk_widget_queue_draw(m_layout);
}

// Makes the selection equal to the books the band touches, so a book is deselected again when the
// band shrinks away from it. The host hears only about books that change, and a band that merely
// meets a book's edge does not select it.
void StretchView::SelectIntersectingBooks() {
  bool changed = false;
  for (std::size_t i = 0; i < m_books.size(); ++i) {
    InfoBook& book = *m_books[i];
    const Rect r{book.xPosition().value_or(0), book.yPosition().value_or(0),
                 m_metrics.unselectedWidth, m_metrics.unselectedHeight};
    const bool selected = FlagIs(book.isSelected(), 1);
    if (r.Intersects(m_rubberbandRect) && !selected) {
      SelectBook(i, true);
      changed = true;
    } else if (!r.Intersects(m_rubberbandRect) && selected) {
      SelectBook(i, false);
      changed = true;
    }
  }
  if (changed) {
    Relayout();
    gtk_widget_queue_draw(m_layout);
  }
}

// TRUE means the key was used and goes no further.
bool StretchView::keyDown(guint keyval, GdkModifierType state) {
  if ((state & GDK_CONTROL_MASK) && (keyval == GDK_KEY_a || keyval == GDK_KEY_A)) {
    if (m_host.selectAllBooks) m_host.selectAllBooks();
    return true;
  }
  if (keyval == GDK_KEY_Delete || keyval == GDK_KEY_KP_Delete || keyval == GDK_KEY_BackSpace) {
    if (m_host.removeBook) m_host.removeBook();
    return true;
  }
  if (!(state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) {
    if (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter) {
      if (m_host.readBook) m_host.readBook();
      return true;
    }
    // This returns false only for keys that do not move the selection, which are then judged
    // below.
    if (MoveSelection(keyval)) return true;
  }
  // Focus moves and the window's shortcuts go on; other keys do nothing.
  if (keyval == GDK_KEY_Tab || keyval == GDK_KEY_ISO_Left_Tab || keyval == GDK_KEY_KP_Tab ||
      (state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)))
    return false;
  return true;
}

// Moves the selection to a single book and scrolls it into view. The target is worked out as a
// signed number that may leave the list, and is brought back into range at the end.
bool StretchView::MoveSelection(guint keyval) {
  enum class Step { Left, Right, Up, Down, PageUp, PageDown, Home, End };
  Step step;
  switch (keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      step = Step::Left;
      break;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      step = Step::Right;
      break;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      step = Step::Up;
      break;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      step = Step::Down;
      break;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      step = Step::PageUp;
      break;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      step = Step::PageDown;
      break;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      step = Step::Home;
      break;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      step = Step::End;
      break;
    default:
      return false;
  }
  // Without a book per row there are no rectangles, so the smaller count keeps the indexes below
  // valid for both lists.
  const std::size_t n = std::min(m_books.size(), m_rects.size());
  if (n == 0) return true;
  // From the book moved to last, while it is selected; else from the last
  // selected one; with none selected the first key selects an end.
  std::size_t from = n;
  if (m_keyIndex < n && FlagIs(m_books[m_keyIndex]->isSelected(), 1)) {
    from = m_keyIndex;
  } else {
    for (std::size_t i = n; i-- > 0;)
      if (FlagIs(m_books[i]->isSelected(), 1)) {
        from = i;
        break;
      }
  }
  const auto perRow = static_cast<long long>(std::max(1, m_bookNoPerShelf));
  // Rows in the visible height, from the distance between two rows.
  long long perPage = perRow;
  // The distance between rows can be measured only when there is a second row. With unselected
  // books at zoom 1 it is 71.25, so a height of 300 holds 4 rows, and at 6 per row a page is 24
  // books.
  if (n > static_cast<std::size_t>(perRow)) {
    const double rowStep = m_rects[static_cast<std::size_t>(perRow)].y - m_rects[0].y;
    if (rowStep > 0)
      perPage = perRow * std::max(1LL, static_cast<long long>(ScrollHeight() / rowStep));
  }
  const auto last = static_cast<long long>(n) - 1;
  long long to = 0;
  // Here n stands for no selection: keys that go backwards, and End, start at the last book, the
  // others at the first.
  if (from == n) {
    to = step == Step::End || step == Step::Left || step == Step::Up || step == Step::PageUp ? last
                                                                                             : 0;
  } else {
    const auto at = static_cast<long long>(from);
    switch (step) {
      case Step::Left:
        to = at - 1;
        break;
      case Step::Right:
        to = at + 1;
        break;
      case Step::Up:
        // In the first row Up stays where it is instead of jumping to the first book.
        to = at - perRow < 0 ? at : at - perRow;
        break;
      // With 8 books at 6 per row, Down from index 4 would reach 10, beyond the last index 7;
      // since 4 is not in the last row it goes to 7. From index 6, already in the last row, it
      // stays.
      case Step::Down:
        // Onto the last book when the next row is shorter.
        to = at + perRow > last ? (at / perRow == last / perRow ? at : last) : at + perRow;
        break;
      case Step::PageUp:
        to = at - perPage;
        break;
      case Step::PageDown:
        to = at + perPage;
        break;
      case Step::Home:
        to = 0;
        break;
      case Step::End:
        to = last;
        break;
    }
  }
  // Left from the first book gives -1 and paging can overshoot either end; both stop at the
  // nearest end.
  const auto target = static_cast<std::size_t>(std::clamp(to, 0LL, last));
  // The others are deselected first, and only books whose flag changes are reported to the host.
  for (std::size_t i = 0; i < m_books.size(); ++i)
    if (i != target && FlagIs(m_books[i]->isSelected(), 1)) SelectBook(i, false);
  if (!FlagIs(m_books[target]->isSelected(), 1)) SelectBook(target, true);
  m_countSelected = 1;
  m_keyIndex = target;
  Relayout();
  gtk_widget_queue_draw(m_layout);
  // Relayout has just replaced m_rects, so this scrolls to the enlarged rectangle of the newly
  // selected book.
  ScrollToRect(m_rects[target]);
  return true;
}

// Scrolls just far enough to bring the pointer back to the edge: with the top at 100 and a page of
// 300, a y of 420 moves the top to 120. GTK keeps the value within the content.
void StretchView::Autoscroll(double x, double y) {
  GtkAdjustment* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(m_layout));
  if (!v) return;
  (void)x;
  const double top = gtk_adjustment_get_value(v), page = gtk_adjustment_get_page_size(v);
  if (y < top)
    gtk_adjustment_set_value(v, y);
  else if (y > top + page)
    gtk_adjustment_set_value(v, y - page);
}

// Moves as little as possible and not at all when the rectangle is visible: with the top at 0 and
// a page of 300, a book from 290 to 360 moves the top to 60. A zero rectangle means there is
// nothing to show.
void StretchView::ScrollToRect(const Rect& r) {
  if (r.IsZero()) return;
  GtkAdjustment* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(m_layout));
  if (!v) return;
  const double top = gtk_adjustment_get_value(v), page = gtk_adjustment_get_page_size(v);
  if (r.y < top)
    gtk_adjustment_set_value(v, r.y);
  else if (r.y + r.h > top + page)
    gtk_adjustment_set_value(v, r.y + r.h - page);
}

void StretchView::InvalidateContent(const Rect& r) {
  if (r.IsZero()) return;
  GdkWindow* bin = gtk_layout_get_bin_window(GTK_LAYOUT(m_layout));
  // The window exists only once the layout is realized; before that there is nothing to redraw.
  if (!bin) return;
  // The area is widened to whole pixels with a small border: a band from 10.4 to 15.6 invalidates
  // 9 to 18.
  GdkRectangle area{int(std::floor(r.x)) - 1, int(std::floor(r.y)) - 1, int(std::ceil(r.w)) + 3,
                    int(std::ceil(r.h)) + 3};
  gdk_window_invalidate_rect(bin, &area, TRUE);
}

// ---- menus

void StretchView::BuildMenus() {
  using C = booklist::Command;
  // The callback looks the function up in m_host when an item is chosen, not when the menu is
  // built. It calls a copy, and a command the host does not offer does nothing.
  m_menus = std::make_unique<ContextMenu>([this](C command, GtkWidget* item) {
    const Host& h = m_host;
    std::function<void()> fn;
    switch (command) {
      case C::ReadBook:
        fn = h.readBook;
        break;
      case C::RemoveBook:
        fn = h.removeBook;
        break;
      case C::OpenPropertyPanel:
        fn = h.openPropertyPanel;
        break;
      case C::CancelDownloadBook:
        fn = h.cancelDownloadBook;
        break;
      case C::ResumeDownloadBook:
        fn = h.resumeDownloadBook;
        break;
      case C::ShowShelf:
        fn = h.showShelf;
        break;
      case C::ShowList:
        fn = h.showList;
        break;
      case C::ContextOrderBy:
        // Sorting is one command for several items, so the host gets the chosen item to tell which
        // order is meant.
        if (h.orderBy) h.orderBy(item);
        return;
      default:
        break;
    }
    if (fn) fn();
  });
  m_bookMenu = m_menus->bookMenu();
  m_layoutMenu = m_menus->layoutMenu();
}

GtkWidget* StretchView::bookMenuItem(const std::string& key) const {
  return ContextMenu::itemWithTitle(m_bookMenu, key);
}

void StretchView::ShowBookMenu(const GdkEvent* event) {
  // The item commands are set before this check, so they are up to date even when no menu pops up.
  if (event && gtk_widget_get_realized(m_layout))
    gtk_menu_popup_at_pointer(GTK_MENU(m_bookMenu), event);
}

void StretchView::ShowLayoutMenu(const GdkEvent* event) {
  using C = booklist::Command;
  // The commands are set on each showing, so an item without a host function is given no command.
  ContextMenu::setAction(ContextMenu::itemWithTitle(m_layoutMenu, "Thumbnails"),
                         m_host.showShelf ? C::ShowShelf : C::None);
  ContextMenu::setAction(ContextMenu::itemWithTitle(m_layoutMenu, "Detail"),
                         m_host.showList ? C::ShowList : C::None);
  for (const booklist::SortKey& k : booklist::SortKeys())
    ContextMenu::setAction(ContextMenu::itemWithTitle(m_layoutMenu, k.title),
                           m_host.orderBy ? C::ContextOrderBy : C::None);
  if (event && gtk_widget_get_realized(m_layout))
    gtk_menu_popup_at_pointer(GTK_MENU(m_layoutMenu), event);
}

// ---- GTK signals

gboolean StretchView::OnButtonPress(GtkWidget*, GdkEventButton* e, gpointer self) {
  auto* me = static_cast<StretchView*>(self);
  const GdkEvent* event = reinterpret_cast<GdkEvent*>(e);
  // GTK reports a double click as a second press followed by a double press, and a triple click
  // adds one more event, which is swallowed here.
  if (e->type == GDK_3BUTTON_PRESS) return TRUE;
  if (e->button == GDK_BUTTON_SECONDARY) {
    if (e->type == GDK_BUTTON_PRESS) me->rightMouseDown(e->x, e->y, event);
    return TRUE;
  }
  if (e->button != GDK_BUTTON_PRIMARY) return FALSE;
  const bool toggle = (e->state & GDK_CONTROL_MASK) != 0;
  if (e->type == GDK_2BUTTON_PRESS) {
    // The second press was taken as a click already; the double click reads
    // when it lands on a book and no Ctrl turned it into a toggle.
    if (toggle) return TRUE;
    for (const auto& b : me->m_books)
      if (shelf::HitsBook(e->x, e->y, b->xPosition().value_or(0), b->yPosition().value_or(0),
                          FlagIs(b->isSelected(), 1), me->m_metrics)) {
        // The second press armed a drag on this book; it is disarmed so that moving the pointer
        // while the book opens does not start one.
        me->m_dragBook = false;
        if (me->m_host.readBook) me->m_host.readBook();
        break;
      }
    return TRUE;
  }
  // The click count is fixed at 1, because double clicks were dealt with above.
  me->mouseDown(e->x, e->y, toggle, 1, event);
  return TRUE;
}

gboolean StretchView::OnButtonRelease(GtkWidget*, GdkEventButton* e, gpointer self) {
  if (e->button == GDK_BUTTON_PRIMARY) static_cast<StretchView*>(self)->mouseUp(e->x, e->y);
  return TRUE;
}

gboolean StretchView::OnMotion(GtkWidget*, GdkEventMotion* e, gpointer self) {
  // Motion matters only while the primary button is held; other motion is left to GTK.
  if (!(e->state & GDK_BUTTON1_MASK)) return FALSE;
  static_cast<StretchView*>(self)->mouseDragged(e->x, e->y, reinterpret_cast<GdkEvent*>(e));
  return TRUE;
}

gboolean StretchView::OnKeyPress(GtkWidget*, GdkEventKey* e, gpointer self) {
  return static_cast<StretchView*>(self)->keyDown(e->keyval, GdkModifierType(e->state));
}

gboolean StretchView::OnQueryTooltip(GtkWidget* w, gint x, gint y, gboolean, GtkTooltip* tip,
                                     gpointer self) {
  auto* me = static_cast<StretchView*>(self);
  GtkAdjustment* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(w));
  GtkAdjustment* h = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(w));
  const double dx = h ? gtk_adjustment_get_value(h) : 0, dy = v ? gtk_adjustment_get_value(v) : 0;
  // The pointer comes in widget coordinates, while the rectangles are in content coordinates, so
  // the scroll offset is added.
  const double cx = x + dx, cy = y + dy;
  // The last book drawn over a place is the one that shows there.
  for (std::size_t i = me->m_rects.size(); i-- > 0;) {
    const Rect& r = me->m_rects[i];
    if (cx < r.x || cx > r.x + r.w || cy < r.y || cy > r.y + r.h) continue;
    const std::string title = me->m_books[i]->title().value_or("");
    if (title.empty()) return FALSE;
    gtk_tooltip_set_text(tip, title.c_str());
    // The area goes back to widget coordinates. GTK asks again once the pointer leaves it, so
    // neighbouring books get their own tips.
    GdkRectangle area{int(r.x - dx), int(r.y - dy), int(std::ceil(r.w)), int(std::ceil(r.h))};
    gtk_tooltip_set_tip_area(tip, &area);
    return TRUE;
  }
  return FALSE;
}

// A new width can change the number of books per row, and with it all positions. The layout
// already has its new allocation when this runs, so Relayout reads the right width.
void StretchView::OnSizeAllocate(GtkWidget*, GdkRectangle*, gpointer self) {
  auto* me = static_cast<StretchView*>(self);
  me->Relayout();
}

}  // namespace lt::library
