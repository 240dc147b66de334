/*
 * Lays a transparent, click-catching layer over a book window while a clip plays, and pauses the
 * window's own audio meanwhile. Construction registers with the host window and adds the layer,
 * Show sizes and raises it, and destruction undoes both. Presses arrive in OnButtonPress and go to
 * the kind's DoMouseDown. The audio kind stops its item on a click; the video kind also owns a
 * drawing area, kept below the click layer, for the movie and its control bar. Masks on the same
 * window share one pause count.
 */
#include "viewer/markup/MediaMask.h"

#include <algorithm>
#include <map>

#include "platform/ui/Window.h"
#include "platform/ui/WindowLayer.h"
#include "viewer/flip/MenubarMask.h"
#include "viewer/markup/MMItem.h"

namespace {

// Keyed by the window's address and shared by every mask; an entry exists only while a mask counts
// on that window.
std::map<WindowRef, int>& PauseCounts() {
  static std::map<WindowRef, int> counts;
  return counts;
}

CMediaMask::HostLookup& Lookup() {
  static CMediaMask::HostLookup lookup;
  return lookup;
}

}  // namespace

void CMediaMask::SetHostLookup(HostLookup lookup) { Lookup() = std::move(lookup); }

CMediaMask::CMediaMask(WindowRef mainWindow) : m_MainWindow(mainWindow) {
  if (!m_MainWindow) return;
  // GObject sets m_MainWindow to null when the window goes away, which is what the later null
  // checks rely on.
  g_object_add_weak_pointer(G_OBJECT(m_MainWindow), reinterpret_cast<gpointer*>(&m_MainWindow));
  IMaskedWindow* host = Host();
  if (host) host->SetCmdHandlers(true);
  // A separate copy of the key, because m_MainWindow may have become null by the time the
  // destructor looks up the count.
  m_Counted = m_MainWindow;
  // Only the step from 0 to 1 pauses. With two masks the count goes 1, 2, 1, 0, and the audio
  // resumes at the last step.
  if (PauseCounts()[m_Counted]++ == 0 && host) host->PauseAudio();
  // An event box draws nothing: the layer is transparent but takes clicks.
  m_Widget = GTK_WIDGET(g_object_ref_sink(gtk_event_box_new()));
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(m_Widget), FALSE);
  gtk_event_box_set_above_child(GTK_EVENT_BOX(m_Widget), TRUE);
  gtk_widget_add_events(m_Widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(m_Widget, "button-press-event", G_CALLBACK(OnButtonPress), this);
  lt::gfx::AddWindowLayer(m_MainWindow, m_Widget);
}

CMediaMask::~CMediaMask() {
  if (m_Widget) {
    // Disconnected first, so that no press can reach a mask that is being destroyed.
    g_signal_handlers_disconnect_by_data(m_Widget, this);
    if (GtkWidget* parent = gtk_widget_get_parent(m_Widget))
      gtk_container_remove(GTK_CONTAINER(parent), m_Widget);
    // Gives back the reference taken with g_object_ref_sink, which kept the widget valid even
    // after its container let go of it.
    g_object_unref(m_Widget);
  }
  // A window that went first has nothing to restore, but its count goes:
  // a new window at the same address starts unpaused.
  IMaskedWindow* host = m_MainWindow ? Host() : nullptr;
  if (host) {
    host->SetCmdHandlers(false);
    host->InvalidateMenuEnabling();
  }
  auto it = PauseCounts().find(m_Counted);
  if (it != PauseCounts().end() && --it->second == 0) {
    PauseCounts().erase(it);
    if (host) host->ResumeAudio();
  }
  // While the window lives, the registration must be removed, or GObject would later write null
  // into the freed mask.
  if (m_MainWindow)
    g_object_remove_weak_pointer(G_OBJECT(m_MainWindow),
                                 reinterpret_cast<gpointer*>(&m_MainWindow));
}

int CMediaMask::PauseCount(WindowRef window) {
  // Uses find because operator[] would add an entry just by asking.
  auto it = PauseCounts().find(window);
  return it == PauseCounts().end() ? 0 : it->second;
}

// An installed lookup takes precedence over the window object. The result is null when the window
// object does not implement IMaskedWindow, so callers check it.
IMaskedWindow* CMediaMask::Host() const {
  if (Lookup()) return Lookup()(m_MainWindow);
  return m_MainWindow ? dynamic_cast<IMaskedWindow*>(PPx::Window::GetWindowObject(m_MainWindow))
                      : nullptr;
}

void CMediaMask::Show() {
  if (m_Shown || !m_Widget || !m_MainWindow) return;
  m_Shown = true;
  // The whole content: menu bar, toolbar and views, not the title bar.
  GtkWidget* host = GTK_WIDGET(lt::gfx::GetWindowLayerHost(m_MainWindow));
  lt::gfx::PlaceWindowLayer(m_Widget, 0, 0, host ? gtk_widget_get_allocated_width(host) : 0,
                            host ? gtk_widget_get_allocated_height(host) : 0);
  lt::gfx::RaiseWindowLayer(m_Widget);
  gtk_widget_show(m_Widget);
}

void CMediaMask::Hide() {
  if (!m_Shown) return;
  m_Shown = false;
  if (m_Widget) gtk_widget_hide(m_Widget);
}

gboolean CMediaMask::OnButtonPress(GtkWidget*, GdkEventButton* ev, gpointer data) {
  auto* self = static_cast<CMediaMask*>(data);
  // GTK sends an extra GDK_2BUTTON_PRESS for a double click; it is swallowed here so that it does
  // not act as another click.
  if (ev->type != GDK_BUTTON_PRESS || !self->m_MainWindow) return TRUE;
  // While another window is in front the click only brings the book
  // window forward.
  const bool active = gtk_window_is_active(self->m_MainWindow);
  // Must come after the active state is read, since presenting the window can change it.
  gtk_window_present(self->m_MainWindow);
  // The layer lies at the host's top-left corner: its points are the host's.
  if (active) self->DoMouseDown(ev->x, ev->y);
  return TRUE;
}

// Only halts the sound. The item's timer notices the end and deletes the mask later, so the mask
// is not destroyed inside its own click handler.
void CAudioMask::DoMouseDown(double, double) {
  Hide();
  if (m_Item) m_Item->Stop();
}

// ---- video ----

namespace {

// Where the parts of a bar of that width lie: the play button at the left,
// the track through the movie, the volume track at the right (left out of
// a narrow bar).
struct BarLayout {
  // A width of 200 puts the volume track at 156 to 196 and ends the seek track at 148. At 100 the
  // volume track is empty and the seek track ends at 96. The max keeps a very narrow bar from
  // giving a seek track of negative length.
  explicit BarLayout(double width) {
    volumeRight = width - 4;
    volumeLeft = width >= 120 ? volumeRight - 40 : volumeRight;
    seekLeft = CVideoMask::kBarHeight + 4;
    seekRight = std::max(seekLeft, (volumeLeft < volumeRight ? volumeLeft - 8 : volumeRight));
  }
  double seekLeft, seekRight, volumeLeft, volumeRight;
};

}  // namespace

CVideoMask::CVideoMask(CVideoItem* item, WindowRef mainWindow)
    : CMediaMask(mainWindow), m_Item(item) {
  if (!GetMainWindow()) return;
  m_Area = GTK_WIDGET(g_object_ref_sink(gtk_drawing_area_new()));
  g_signal_connect(m_Area, "draw", G_CALLBACK(OnDraw), this);
  lt::gfx::AddWindowLayer(GetMainWindow(), m_Area);
  // The item must have opened its player before the mask is made, as CVideoItem::SetMask does;
  // otherwise no listener is attached and new frames cause no redraw.
  if (VideoStream* movie = m_Item ? m_Item->GetMovie() : nullptr) {
    GtkWidget* area = m_Area;
    movie->SetListener([area] { gtk_widget_queue_draw(area); });
  }
}

CVideoMask::~CVideoMask() {
  // The listener holds a bare pointer to m_Area, so it is cleared before the area is released.
  // CVideoItem::RemoveMask helps by deleting the mask before the player.
  if (VideoStream* movie = m_Item ? m_Item->GetMovie() : nullptr) movie->SetListener(nullptr);
  if (!m_Area) return;
  g_signal_handlers_disconnect_by_data(m_Area, this);
  if (GtkWidget* parent = gtk_widget_get_parent(m_Area))
    gtk_container_remove(GTK_CONTAINER(parent), m_Area);
  g_object_unref(m_Area);
}

GdkRectangle CVideoMask::GetBarRect() const {
  return GdkRectangle{m_Movie.x, m_Movie.y + m_Movie.height, m_Movie.width, kBarHeight};
}

// The area is raised before the base class raises the click layer, which therefore ends up on top
// and receives the presses. m_Movie, here a rectangle and not the player, has to be set
// beforehand.
void CVideoMask::Show() {
  if (m_Area && !IsVisible()) {
    lt::gfx::PlaceWindowLayer(m_Area, m_Movie.x, m_Movie.y, m_Movie.width,
                              m_Movie.height + kBarHeight);
    lt::gfx::RaiseWindowLayer(m_Area);
    gtk_widget_show(m_Area);
  }
  CMediaMask::Show();
}

void CVideoMask::Hide() {
  if (m_Area) gtk_widget_hide(m_Area);
  CMediaMask::Hide();
}

// x counts from the bar's left edge. The tests use the same BarLayout as DrawBar, so clicks match
// what is drawn; the gaps between the parts do nothing.
void CVideoMask::ClickBar(double x) {
  VideoStream* movie = m_Item ? m_Item->GetMovie() : nullptr;
  if (!movie) return;
  const BarLayout bar(m_Movie.width);
  if (x < kBarHeight) {
    if (movie->IsPlaying())
      movie->Pause();
    else
      movie->Play();
  } else if (x >= bar.seekLeft && x < bar.seekRight) {
    const double duration = movie->Duration();
    // An empty track cannot match the range test above, so this never divides by zero. A click
    // halfway along the track seeks to half the duration.
    if (duration > 0) movie->SeekTo(duration * (x - bar.seekLeft) / (bar.seekRight - bar.seekLeft));
  } else if (x >= bar.volumeLeft && x < bar.volumeRight) {
    // On a bar 200 wide, x 166 gives (166 - 156) / 40, a volume of 0.25.
    movie->SetVolume((x - bar.volumeLeft) / (bar.volumeRight - bar.volumeLeft));
  }
  if (m_Area) gtk_widget_queue_draw(m_Area);
}

void CVideoMask::DoMouseDown(double x, double y) {
  const GdkRectangle bar = GetBarRect();
  if (x >= bar.x && x < bar.x + bar.width && y >= bar.y && y < bar.y + bar.height) {
    ClickBar(x - bar.x);
    return;
  }
  // Any click off the bar, even on the picture, ends the playing. The end is posted as an event
  // because RemoveMask deletes this mask, which must not happen while its handler is running.
  Hide();
  if (m_Item) m_Item->PostEndOfPlay();
}

gboolean CVideoMask::OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* self = static_cast<CVideoMask*>(data);
  const double w = self->m_Movie.width, h = self->m_Movie.height;
  // The clip and the frame's scale apply to the picture only; the matching restore drops them
  // before the bar is drawn.
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  VideoStream* movie = self->m_Item ? self->m_Item->GetMovie() : nullptr;
  if (cairo_surface_t* frame = movie ? movie->GetFrame() : nullptr) {
    const int fw = cairo_image_surface_get_width(frame), fh = cairo_image_surface_get_height(frame);
    // Empty sizes are skipped: they would divide by zero or give cairo a scale it cannot invert.
    // The black fill then stays visible.
    if (fw > 0 && fh > 0 && w > 0 && h > 0) {
      cairo_scale(cr, w / fw, h / fh);
      cairo_set_source_surface(cr, frame, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
      cairo_paint(cr);
    }
    // Each GetFrame call hands over a surface that the caller has to release.
    cairo_surface_destroy(frame);
  }
  cairo_restore(cr);
  cairo_save(cr);
  // Moves the origin to the picture's lower edge, so DrawBar can count y from 0.
  cairo_translate(cr, 0, h);
  self->DrawBar(cr, w);
  cairo_restore(cr);
  return TRUE;
}

void CVideoMask::DrawBar(cairo_t* cr, double width) {
  constexpr double kH = kBarHeight;
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  cairo_rectangle(cr, 0, 0, width, kH);
  cairo_fill(cr);
  VideoStream* movie = m_Item ? m_Item->GetMovie() : nullptr;
  cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
  // Two upright strokes, the pause sign, while playing; otherwise a triangle pointing right. Both
  // are filled by the one call below.
  if (movie && movie->IsPlaying()) {
    cairo_rectangle(cr, 4, 3, 3, kH - 6);
    cairo_rectangle(cr, 9, 3, 3, kH - 6);
  } else {
    cairo_move_to(cr, 4, 3);
    cairo_line_to(cr, 13, kH / 2);
    cairo_line_to(cr, 4, kH - 3);
    cairo_close_path(cr);
  }
  cairo_fill(cr);
  const BarLayout bar(width);
  auto track = [cr](double left, double right, double fraction) {
    if (right <= left) return;
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_rectangle(cr, left, kH / 2 - 2, right - left, 4);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    // The clamp keeps the filled part inside the track even if the position runs past the
    // duration.
    cairo_rectangle(cr, left, kH / 2 - 2, (right - left) * std::clamp(fraction, 0.0, 1.0), 4);
    cairo_fill(cr);
  };
  const double duration = movie ? movie->Duration() : -1;
  const double position = movie ? movie->Position() : -1;
  // A missing player or an unknown duration gives an empty track; position 15 of 60 fills a
  // quarter.
  track(bar.seekLeft, bar.seekRight, duration > 0 && position > 0 ? position / duration : 0);
  track(bar.volumeLeft, bar.volumeRight, movie ? movie->GetVolume() : 0);
}
