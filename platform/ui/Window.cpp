/*
 * Ties GTK windows and widgets to C++ objects and turns their signals into events for those
 * objects. A description is loaded and checked, its root window is connected, each named widget
 * gets a control object, and the subclass hooks run last, when lookups by id already work. Widgets
 * carry a pointer back to their object as GObject data, which the object clears when it dies.
 * Clicks, slider moves and edit box keys become events sent through the control, while closing,
 * Escape and showing are handled by the window.
 */
#include "platform/ui/Window.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/PPxException.h"

namespace PPx {
namespace {

const char* kControlKey = "lt-control";
const char* kWindowKey = "lt-window-object";

// Return and the keypad's Enter stay distinct, 13 and 3. Beyond the listed keys only ASCII gets
// through: "a" gives 97, while "é" (233) and keys without a character, such as the arrows, give 0.
char CharacterOf(const GdkEventKey* key) {
  switch (key->keyval) {
    case GDK_KEY_Return:
      return 13;
    case GDK_KEY_KP_Enter:
      return 3;
    case GDK_KEY_Escape:
      return 27;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
      return 9;
    case GDK_KEY_BackSpace:
      return 8;
    case GDK_KEY_Delete:
      return 127;
    default:
      break;
  }
  guint32 u = gdk_keyval_to_unicode(key->keyval);
  return u > 0 && u < 128 ? static_cast<char>(u) : 0;
}

// The order matters: in GTK a radio button is also a check button, and a check button is also a
// button, so the most derived type is tested first. With the push button test on top, every box
// would come out as a PushButton.
Control::Kind KindOf(GtkWidget* w) {
  if (GTK_IS_RADIO_BUTTON(w)) return Control::Kind::RadioButton;
  if (GTK_IS_CHECK_BUTTON(w)) return Control::Kind::CheckBox;
  if (GTK_IS_BUTTON(w)) return Control::Kind::PushButton;
  if (GTK_IS_ENTRY(w)) return Control::Kind::EditText;
  if (GTK_IS_LABEL(w)) return Control::Kind::StaticText;
  if (GTK_IS_PROGRESS_BAR(w)) return Control::Kind::ProgressBar;
  if (GTK_IS_SCALE(w)) return Control::Kind::Slider;
  return Control::Kind::Other;
}

// A static inside a function is made on first use, so the owner can be set at any time, even while
// other globals are still being initialised.
std::function<WindowRef()>& DialogOwner() {
  static std::function<WindowRef()> owner;
  return owner;
}

}  // namespace

void SetDialogOwner(std::function<WindowRef()> owner) { DialogOwner() = std::move(owner); }

Attachable::~Attachable() = default;

// The pointer must come from new and belong to nobody else, since a unique_ptr deletes it later.
// Null is ignored.
void Attachable::AddAttachment(Attachment* attachment) {
  if (attachment) m_attachments.emplace_back(attachment);
}

Control::Control(GtkWidget* widget, Window* window)
    : m_widget(widget), m_window(window), m_kind(KindOf(widget)) {
  // The control's own reference keeps the widget valid until the destructor, even if the window
  // that contains it is destroyed first.
  g_object_ref(m_widget);
  // The pointer is stored as a Control* and must be read back as exactly that: Control has two
  // bases, and a cast from void* to either of them would not adjust the address.
  g_object_set_data(G_OBJECT(m_widget), kControlKey, this);
  if (GTK_IS_BUTTON(m_widget)) g_signal_connect(m_widget, "clicked", G_CALLBACK(OnClicked), this);
  if (GTK_IS_SCALE(m_widget))
    g_signal_connect(m_widget, "value-changed", G_CALLBACK(OnClicked), this);
  // Connected ahead of the entry's own key handling, so the event target can take a key before it
  // edits the text.
  if (GTK_IS_ENTRY(m_widget))
    g_signal_connect(m_widget, "key-press-event", G_CALLBACK(OnKeyPress), this);
}

Control::~Control() {
  // Signals go first, so that none can reach a dead object; the reference goes last, because the
  // two lines before it still use the widget.
  g_signal_handlers_disconnect_by_data(m_widget, this);
  g_object_set_data(G_OBJECT(m_widget), kControlKey, nullptr);
  g_object_unref(m_widget);
}

Control* Control::FromSysView(ControlRef widget) {
  return widget ? static_cast<Control*>(g_object_get_data(G_OBJECT(widget), kControlKey)) : nullptr;
}

CFString Control::GetText() const {
  const char* text = nullptr;
  if (GTK_IS_ENTRY(m_widget))
    text = gtk_entry_get_text(GTK_ENTRY(m_widget));
  else if (GTK_IS_LABEL(m_widget))
    text = gtk_label_get_text(GTK_LABEL(m_widget));
  else if (GTK_IS_BUTTON(m_widget))
    text = gtk_button_get_label(GTK_BUTTON(m_widget));
  else if (GTK_IS_PROGRESS_BAR(m_widget))
    text = gtk_progress_bar_get_text(GTK_PROGRESS_BAR(m_widget));
  // A button without a label or a bar without a text gives a null pointer, read here as an empty
  // text, as is any widget of another type.
  return CFString::FromUtf8(text ? text : "");
}

void Control::SetText(const CFString& text) {
  std::string utf8 = text.GetUtf8();
  if (GTK_IS_ENTRY(m_widget))
    gtk_entry_set_text(GTK_ENTRY(m_widget), utf8.c_str());
  else if (GTK_IS_LABEL(m_widget))
    gtk_label_set_text(GTK_LABEL(m_widget), utf8.c_str());
  else if (GTK_IS_BUTTON(m_widget))
    gtk_button_set_label(GTK_BUTTON(m_widget), utf8.c_str());
  else if (GTK_IS_PROGRESS_BAR(m_widget))
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(m_widget), utf8.c_str());
}

int Control::GetValue() const {
  if (GTK_IS_TOGGLE_BUTTON(m_widget))
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_widget)) ? 1 : 0;
  // Adding 0.5 rounds to the nearest whole percent. SetValue(29) stores 0.29, and 0.29 * 100.0
  // comes to just under 29 in floating point, which the cast alone would turn into 28.
  if (GTK_IS_PROGRESS_BAR(m_widget))
    return static_cast<int>(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(m_widget)) * 100.0 +
                            0.5);
  // The cast drops the fraction: a slider at 2.7 reads as 2.
  if (GTK_IS_RANGE(m_widget)) return static_cast<int>(gtk_range_get_value(GTK_RANGE(m_widget)));
  return 0;
}

void Control::SetValue(int value) {
  if (GTK_IS_TOGGLE_BUTTON(m_widget)) {
    // Setting a box's state from code is not a user's click: no control-hit event.
    g_signal_handlers_block_by_func(m_widget, reinterpret_cast<gpointer>(OnClicked), this);
    // GTK emits "clicked" when this call changes the state, hence the block around it. Each block
    // needs its matching unblock, or the box would stay silent for later clicks.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_widget), value != 0);
    g_signal_handlers_unblock_by_func(m_widget, reinterpret_cast<gpointer>(OnClicked), this);
  } else if (GTK_IS_PROGRESS_BAR(m_widget)) {
    // Out of range values are pinned: 150 fills the bar and -5 empties it. Setting a fraction also
    // ends the pulsing that SetIndeterminate began.
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(m_widget), std::clamp(value, 0, 100) / 100.0);
  } else if (GTK_IS_RANGE(m_widget)) {
    // OnClicked also serves the slider's "value-changed", so a value set from code is kept quiet
    // in the same way.
    g_signal_handlers_block_by_func(m_widget, reinterpret_cast<gpointer>(OnClicked), this);
    gtk_range_set_value(GTK_RANGE(m_widget), value);
    g_signal_handlers_unblock_by_func(m_widget, reinterpret_cast<gpointer>(OnClicked), this);
  }
}

void Control::SetIndeterminate(bool on) {
  // Each call moves the pulse one step, so the caller repeats it to keep the bar moving. Passing
  // false does nothing.
  if (GTK_IS_PROGRESS_BAR(m_widget) && on) gtk_progress_bar_pulse(GTK_PROGRESS_BAR(m_widget));
}

void Control::Draw() {
  gtk_widget_queue_draw(m_widget);
  // A widget that is not realized has no GdkWindow yet; then only the queued redraw remains.
  if (GdkWindow* w = gtk_widget_get_window(m_widget)) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(w, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
}

CGRect Control::GetFrame() const {
  GtkAllocation a;
  gtk_widget_get_allocation(m_widget, &a);
  return CGRect{{static_cast<double>(a.x), static_cast<double>(a.y)},
                {static_cast<double>(a.width), static_cast<double>(a.height)}};
}

OSStatus Control::SimulateHit() {
  SysCarbonEvent event(kEventClassControl, kEventControlHit);
  event.SetParameter<ControlRef>(kEventParamDirectObject, typeControlRef, m_widget);
  event.SetParameter<short>(kEventParamControlPart, typeControlPartCode, 1);
  return SendEvent(event);
}

OSStatus Control::SimulateKey(char character, unsigned long keyCode, unsigned long modifiers) {
  SysCarbonEvent event(kEventClassKeyboard, kEventRawKeyDown);
  event.SetParameter<char>(kEventParamKeyMacCharCodes, typeChar, character);
  event.SetParameter<std::uint32_t>(kEventParamKeyCode, typeUInt32,
                                    static_cast<std::uint32_t>(keyCode));
  // Keys from OnKeyPress arrive with GDK's hardware key code and state bits, passed on
  // untranslated, so handlers must read them as such.
  event.SetParameter<std::uint32_t>(kEventParamKeyModifiers, typeUInt32,
                                    static_cast<std::uint32_t>(modifiers));
  return SendEvent(event);
}

void Control::OnClicked(GtkWidget*, gpointer self) { static_cast<Control*>(self)->SimulateHit(); }

gboolean Control::OnKeyPress(GtkWidget*, GdkEventKey* key, gpointer self) {
  OSStatus result =
      static_cast<Control*>(self)->SimulateKey(CharacterOf(key), key->hardware_keycode, key->state);
  // A handled key goes no further; any other reaches the box as usual.
  return result == noErr ? TRUE : FALSE;
}

Window::Window() = default;

Window::~Window() {
  // The controls let go of their widgets while these still exist. The window's data and handlers
  // are then removed, so nothing during the destruction can find or call this object. GTK keeps
  // its own reference to a top-level window, hence the explicit destroy.
  m_controls.clear();
  if (m_window) {
    g_object_set_data(G_OBJECT(m_window), kWindowKey, nullptr);
    g_signal_handlers_disconnect_by_data(m_window, this);
    gtk_widget_destroy(GTK_WIDGET(m_window));
  }
}

// The first root with a "ui" folder wins, the environment setting ahead of the rest. For a program
// at /opt/lt/bin/app the next ones are /opt/lt/bin/resources and
// /opt/lt/bin/../share/leafturner/resources. An empty result means none was found.
std::string WindowDescriptionFolder() {
  std::vector<std::string> roots;
  if (const char* env = std::getenv("LT_RESOURCE_DIR"); env && *env) roots.push_back(env);
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    // readlink writes no terminating zero, so the length it returned sets the end of the string.
    std::string dir(exe, static_cast<std::size_t>(n));
    dir = dir.substr(0, dir.rfind('/'));
    roots.push_back(dir + "/resources");
    roots.push_back(dir + "/../share/leafturner/resources");
  }
#ifdef LT_SOURCE_RESOURCES
  roots.push_back(LT_SOURCE_RESOURCES);
#endif
  // With an error code passed in, a folder that is missing or unreadable counts as no match
  // instead of throwing.
  std::error_code ec;
  for (auto& r : roots)
    if (std::filesystem::is_directory(r + "/ui", ec)) return r + "/ui";
  return "";
}

void Window::Build(const char* name) {
  std::string path = WindowDescriptionFolder() + "/" + name + ".ui";
  GtkBuilder* builder = gtk_builder_new();
  GError* error = nullptr;
  if (!gtk_builder_add_from_file(builder, path.c_str(), &error)) {
    std::string what =
        std::string("window description ") + name + ": " + (error ? error->message : "unreadable");
    if (error) g_error_free(error);
    g_object_unref(builder);
    throw Exception(what);
  }
  GObject* root = gtk_builder_get_object(builder, "window");
  // The root's widget name must equal ClassName(), which ties a description to its C++ class. The
  // virtual call gives the subclass's name because Build runs after the constructor has finished.
  if (!root || !GTK_IS_WINDOW(root) ||
      std::string(gtk_widget_get_name(GTK_WIDGET(root))) != ClassName()) {
    g_object_unref(builder);
    throw Exception(std::string("window description ") + name + " does not make a " + ClassName());
  }
  m_window = GTK_WINDOW(root);
  Connect();
  GSList* objects = gtk_builder_get_objects(builder);
  for (GSList* l = objects; l; l = l->next) {
    // Descriptions also hold objects that are not widgets, such as adjustments; these and the root
    // get no control.
    if (!GTK_IS_WIDGET(l->data) || l->data == root) continue;
    const char* id = gtk_buildable_get_name(GTK_BUILDABLE(l->data));
    // GtkBuilder gives objects without an id a made-up name that begins with "___"; they are left
    // out, as nobody could look them up.
    if (id && *id && std::string(id).rfind("___", 0) != 0)
      m_controls[id] = std::make_unique<Control>(GTK_WIDGET(l->data), this);
  }
  // The list belongs to the caller, but its elements carry no reference of their own, so only the
  // list is freed.
  g_slist_free(objects);
  g_object_unref(builder);  // the window keeps its widgets
  InitState();
  FinishInit();
}

void Window::AdoptSysWindow(WindowRef window) {
  // An object takes one window for life; a null or second one is ignored.
  if (!window || m_window) return;
  m_window = window;
  Connect();
}

void Window::Connect() {
  g_object_set_data(G_OBJECT(m_window), kWindowKey, this);
  g_signal_connect(m_window, "delete-event", G_CALLBACK(OnDeleteEvent), this);
  // After the window's own handling: a key the focus widget or a binding
  // took (Escape closing a menu or ending an input method) stays there.
  g_signal_connect_after(m_window, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(m_window, "show", G_CALLBACK(OnShow), this);
}

Window* Window::GetWindowObject(WindowRef window) {
  return window ? static_cast<Window*>(g_object_get_data(G_OBJECT(window), kWindowKey)) : nullptr;
}

Control* Window::FindControl(const char* key) const {
  // A null key is looked up as an empty id, which Build never stores, so the result is null.
  auto it = m_controls.find(key ? key : "");
  return it == m_controls.end() ? nullptr : it->second.get();
}

void Window::Show() {
  if (m_window) gtk_widget_show(GTK_WIDGET(m_window));
}

void Window::Hide() {
  if (m_window) gtk_widget_hide(GTK_WIDGET(m_window));
}

bool Window::IsVisible() const { return m_window && gtk_widget_get_visible(GTK_WIDGET(m_window)); }

void Window::Select() {
  if (m_window) gtk_window_present(m_window);
}

void Window::SetDefaultButton(Control* button) {
  if (!m_window || !button) return;
  // GTK accepts only a widget that can be the default, so this has to come before the next call.
  gtk_widget_set_can_default(button->GetSysView(), TRUE);
  gtk_window_set_default(m_window, button->GetSysView());
}

void Window::SetKeyboardFocus(Control* control) {
  if (control) gtk_widget_grab_focus(control->GetSysView());
}

CGRect Window::GetStructureBounds() const {
  int x = 0, y = 0, w = 0, h = 0;
  if (!m_window) return CGRect{};
  gtk_window_get_position(m_window, &x, &y);
  gtk_window_get_size(m_window, &w, &h);
  if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(m_window))) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gw, &frame);
    // GTK's size leaves out the window manager's frame. A 400 by 300 window with a 37 pixel title
    // bar gives a frame of 400 by 337, which is used; a frame smaller than the window itself is
    // disregarded.
    if (frame.width >= w && frame.height >= h) {
      x = frame.x, y = frame.y, w = frame.width, h = frame.height;
    }
  }
  return CGRect{{static_cast<double>(x), static_cast<double>(y)},
                {static_cast<double>(w), static_cast<double>(h)}};
}

void Window::CenterOnScreen() {
  if (!m_window) return;
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  // A display may have no primary monitor; the first one serves then.
  if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle screen;
  gdk_monitor_get_geometry(monitor, &screen);
  CGRect outer = GetStructureBounds();
  int width = static_cast<int>(outer.size.width), height = static_cast<int>(outer.size.height);
  // The monitor's origin counts on a desktop with several: at x 1920, 1920 wide, a 400 wide window
  // goes to 1920 + 760 = 2680.
  gtk_window_move(m_window, screen.x + (screen.width - width) / 2,
                  screen.y + (screen.height - height) / 2);
}

// By default closing only hides: the object and its controls live on, and Show brings the window
// back.
void Window::DoWindowClose() { Hide(); }

gboolean Window::OnKeyPress(GtkWidget*, GdkEventKey* key, gpointer self) {
  auto* me = static_cast<Window*>(self);
  // Caps Lock and Num Lock are not in this mask, so Escape still closes a dialog while either is
  // on.
  const auto modifiers = GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK;
  if (key->keyval != GDK_KEY_Escape || (key->state & modifiers) || !me->IsDialog()) return FALSE;
  me->DoWindowClose();
  return TRUE;
}

void Window::OnShow(GtkWidget*, gpointer self) {
  auto* me = static_cast<Window*>(self);
  if (!me->IsDialog() || !DialogOwner()) return;
  // Asked anew at each show, so the dialog follows the current owner. A null answer leaves in
  // place whatever parent an earlier show set, and a window is never made its own parent.
  WindowRef owner = DialogOwner()();
  if (owner && owner != me->m_window) gtk_window_set_transient_for(me->m_window, owner);
}

gboolean Window::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<Window*>(self)->DoWindowClose();
  return TRUE;  // the object decides; GTK never destroys the window under it
}

}  // namespace PPx
