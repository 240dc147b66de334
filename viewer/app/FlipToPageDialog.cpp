/*
 * Shows a modal dialog that asks for a page number and sends it to a book window's view as a
 * go-to-page event. One dialog object exists at a time: fetching it destroys the one before and
 * builds a new window, which stays hidden until shown. OK reads the number, closes the window and
 * then sends the event; Cancel, Escape and the window manager only close it. The application's
 * menu commands are locked from construction until the window is destroyed, whichever way that
 * happens.
 */
#include "viewer/app/FlipToPageDialog.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/events/FlipviewEvents.h"
#include "viewer/flip/CustomFlipview.h"

// Closing the window leaves this object in place with null widget pointers; it is deleted at the
// next fetch or reset.
CFlipToPageDialog* CFlipToPageDialog::m_FlipToPageDialog = nullptr;

namespace {

std::string Text(int item) { return GetStringFromResource(2344, item, false).GetUtf8(); }

// The number field's least width in characters.
constexpr int kMinFieldChars = 6;

// Gives the primary monitor's rectangle, else the first monitor's, else 1024 wide by 768 high.
// Rect lists top, left, bottom, right, hence y before x.
Rect MainScreen() {
  Rect screen{0, 0, 768, 1024};
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) {
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    screen = Rect{short(g.y), short(g.x), short(g.y + g.height), short(g.x + g.width)};
  }
  return screen;
}

}  // namespace

// The class keeps ownership: the pointer returned is valid only until the next call of this or of
// ResetFlipToPageDialog.
CFlipToPageDialog* CFlipToPageDialog::GetFlipToPageDialog(int lastPage, GtkWindow* bookWindow) {
  // The old dialog goes first because its destructor may unlock the menus; run after the new
  // constructor, that would undo the new dialog's lock.
  ResetFlipToPageDialog();
  m_FlipToPageDialog = new CFlipToPageDialog(lastPage, bookWindow);
  return m_FlipToPageDialog;
}

void CFlipToPageDialog::ResetFlipToPageDialog() {
  delete m_FlipToPageDialog;
  m_FlipToPageDialog = nullptr;
}

// A rectangle 300 wide and 140 high: on a screen of 1024 by 768, left 362, right 662, top 324 and
// bottom 464. The additional 20 are added at the bottom only.
Rect CFlipToPageDialog::ContentRect(const Rect& screen) {
  Rect r;
  r.top = short((screen.bottom - 120) / 2);
  r.left = short((screen.right - 300) / 2);
  r.bottom = short((screen.bottom + 120) / 2 + 20);
  r.right = short((screen.right + 300) / 2);
  return r;
}

void CFlipToPageDialog::RectOffSet(Rect& rect, int dh, int dv) {
  rect.left = short(rect.left + dh);
  rect.right = short(rect.right + dh);
  rect.top = short(rect.top + dv);
  rect.bottom = short(rect.bottom + dv);
}

CFlipToPageDialog::CFlipToPageDialog(int lastPage, GtkWindow* bookWindow) {
  if (bookWindow) {
    m_BookWindow = bookWindow;
    // GObject sets m_BookWindow to null when the book window is finalized, so a book closed
    // meanwhile leaves no dangling pointer.
    g_object_add_weak_pointer(G_OBJECT(m_BookWindow), reinterpret_cast<gpointer*>(&m_BookWindow));
  }
  const Rect content = ContentRect(MainScreen());
  m_Window = gtk_dialog_new();
  GtkWindow* window = GTK_WINDOW(m_Window);
  gtk_window_set_title(window, Text(13).c_str());
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_deletable(window, FALSE);
  if (m_BookWindow) gtk_window_set_transient_for(window, m_BookWindow);
  // The position names the content area's corner, not the frame's.
  gtk_window_set_gravity(window, GDK_GRAVITY_STATIC);
  // The controls must exist and be visible before the size is measured, since GTK containers give
  // hidden children no room.
  CreateControls(lastPage);
  // At least the content rectangle; larger when the texts need it, about the
  // same centre.
  GtkRequisition natural{};
  gtk_widget_get_preferred_size(m_Window, nullptr, &natural);
  const int w = std::max<int>(natural.width, content.right - content.left);
  const int h = std::max<int>(natural.height, content.bottom - content.top);
  gtk_widget_set_size_request(m_Window, w, h);
  // With the content rectangle from 362 to 662 and a natural width of 400, x becomes (362 + 662 -
  // 400) / 2 = 312, which keeps the centre at 512.
  gtk_window_move(window, (content.left + content.right - w) / 2,
                  (content.top + content.bottom - h) / 2);
  // Closed by the window manager or Escape: as Cancel.
  g_signal_connect(m_Window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
                     static_cast<CFlipToPageDialog*>(self)->OnCancel();
                     // TRUE stops GTK's own handling of the close, as OnCancel has already
                     // destroyed the window.
                     return TRUE;
                   }),
                   this);
  if (CApplication* app = CApplication::getApp()) app->DisableMenuCmds(true);
}

CFlipToPageDialog::~CFlipToPageDialog() {
  // Null once Dispose has run, so the menus are not unlocked a second time here.
  if (m_Window) {
    g_signal_handlers_disconnect_by_data(m_Window, this);
    if (m_Field) g_signal_handlers_disconnect_by_data(m_Field, this);
    gtk_widget_destroy(m_Window);
    m_Window = nullptr;
    // Still open: its menu lock goes with it.
    if (CApplication* app = CApplication::getApp()) app->DisableMenuCmds(false);
  }
  // Needed whenever the book window outlives this object; otherwise GObject would later write null
  // into freed memory.
  if (m_BookWindow)
    g_object_remove_weak_pointer(G_OBJECT(m_BookWindow),
                                 reinterpret_cast<gpointer*>(&m_BookWindow));
}

void CFlipToPageDialog::CreateControls(int lastPage) {
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(m_Window));
  gtk_container_set_border_width(GTK_CONTAINER(area), 0);
  // Laid out by the texts' own sizes, so that no language cuts a label: the
  // group box with the page range above the field and its caption, OK and
  // Cancel beside it.
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 20);
  gtk_container_set_border_width(GTK_CONTAINER(row), 20);
  gtk_box_pack_start(GTK_BOX(area), row, TRUE, TRUE, 0);

  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_box_pack_start(GTK_BOX(row), frame, TRUE, TRUE, 0);
  GtkWidget* grid = gtk_grid_new();
  gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
  gtk_grid_set_row_spacing(GTK_GRID(grid), 14);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
  gtk_container_add(GTK_CONTAINER(frame), grid);
  std::string range = Text(24) + " " + std::to_string(lastPage) + " " + Text(25);
  m_Range = gtk_label_new(range.c_str());
  gtk_label_set_xalign(GTK_LABEL(m_Range), 0);
  gtk_grid_attach(GTK_GRID(grid), m_Range, 0, 0, 2, 1);
  GtkWidget* fieldLabel = gtk_label_new(Text(38).c_str());
  gtk_label_set_xalign(GTK_LABEL(fieldLabel), 0);
  gtk_grid_attach(GTK_GRID(grid), fieldLabel, 0, 1, 1, 1);
  m_Field = gtk_entry_new();
  // Room for the book's largest page number and a digit more.
  const int digits = int(std::to_string(lastPage < 0 ? 0 : lastPage).size());
  // 350 pages need 3 + 1 characters, so the minimum of 6 applies; 1234567 pages give 8.
  gtk_entry_set_width_chars(GTK_ENTRY(m_Field), std::max(kMinFieldChars, digits + 1));
  gtk_widget_set_hexpand(m_Field, TRUE);
  gtk_grid_attach(GTK_GRID(grid), m_Field, 1, 1, 1, 1);
  gtk_entry_set_visibility(GTK_ENTRY(m_Field), TRUE);
  gtk_entry_set_input_purpose(GTK_ENTRY(m_Field), GTK_INPUT_PURPOSE_DIGITS);
  g_signal_connect(m_Field, "insert-text", G_CALLBACK(OnInsertText), this);
  // Return in the field is OK.
  g_signal_connect(m_Field, "activate", G_CALLBACK(+[](GtkEntry*, gpointer self) {
                     static_cast<CFlipToPageDialog*>(self)->OnOK();
                   }),
                   this);

  // OK and Cancel, of one width, at the top beside the group box.
  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_box_set_homogeneous(GTK_BOX(buttons), TRUE);
  gtk_widget_set_valign(buttons, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(row), buttons, FALSE, FALSE, 0);
  GtkWidget* okButton = gtk_button_new_with_label(Text(14).c_str());
  GtkWidget* cancelButton = gtk_button_new_with_label(Text(15).c_str());
  gtk_box_pack_start(GTK_BOX(buttons), okButton, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(buttons), cancelButton, FALSE, FALSE, 0);
  g_signal_connect(okButton, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                     static_cast<CFlipToPageDialog*>(self)->OnOK();
                   }),
                   this);
  g_signal_connect(cancelButton, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                     static_cast<CFlipToPageDialog*>(self)->OnCancel();
                   }),
                   this);
  // GTK accepts a widget as the window's default only if this is set first.
  gtk_widget_set_can_default(okButton, TRUE);
  gtk_window_set_default(GTK_WINDOW(m_Window), okButton);
  // Shows the contents only; the dialog window itself waits for Show.
  gtk_widget_show_all(area);
  gtk_widget_grab_focus(m_Field);
}

// Only digits reach the field, whether typed or pasted; anything else is
// refused whole.
void CFlipToPageDialog::OnInsertText(GtkEditable* editable, const gchar* text, gint length, gint*,
                                     gpointer) {
  std::size_t n = length < 0 ? std::char_traits<char>::length(text) : std::size_t(length);
  for (std::size_t i = 0; i < n; ++i)
    if (text[i] < '0' || text[i] > '9') {
      // The entry's default handler, which inserts the text, runs after this one, so stopping the
      // signal keeps the field as it was.
      g_signal_stop_emission_by_name(editable, "insert-text");
      gtk_widget_error_bell(GTK_WIDGET(editable));
      return;
    }
}

void CFlipToPageDialog::Show() {
  if (m_Window) gtk_widget_show(m_Window);
}

void CFlipToPageDialog::Select() {
  if (m_Window) gtk_window_present(GTK_WINDOW(m_Window));
  if (m_Field) gtk_widget_grab_focus(m_Field);
}

void CFlipToPageDialog::OnOK() {
  if (!m_Window) return;
  const std::string text = gtk_entry_get_text(GTK_ENTRY(m_Field));
  // The field holds digits only; a number beyond 32 bits is refused.
  std::size_t start = text.find_first_not_of('0');
  // Leading zeros do not count towards the length: "007" becomes "7", and "000" becomes "0", which
  // is sent as page 0.
  std::string digits = start == std::string::npos ? "0" : text.substr(start);
  // The length test comes before stoll, which would throw on a very long number. The largest
  // number accepted is 2147483646; on refusal the dialog stays open with its text.
  if (text.empty() || digits.size() > 10 || std::stoll(digits) >= 2147483647LL) return;
  const int page = int(std::stoll(digits));
  // The window and the menu lock go before the page turns; the number is already copied out of the
  // field.
  Dispose();
  SendGoToPage(page);
}

void CFlipToPageDialog::OnCancel() { Dispose(); }

// Destroys the window but not this object, so the button handlers that lead here can return into
// it. A second call does nothing.
void CFlipToPageDialog::Dispose() {
  if (!m_Window) return;
  g_signal_handlers_disconnect_by_data(m_Window, this);
  g_signal_handlers_disconnect_by_data(m_Field, this);
  gtk_widget_destroy(m_Window);
  m_Window = m_Field = m_Range = nullptr;
  if (CApplication* app = CApplication::getApp()) app->DisableMenuCmds(false);
}

// Prefers the window the dialog was opened for, if it is still in the application's list, else
// takes the front book window. Without a window or a view the number is dropped silently.
void CFlipToPageDialog::SendGoToPage(int page) {
  DocumentApp* app = DocumentApp::getApp();
  if (!app) return;
  WindowRef window = m_BookWindow;
  if (!window || !app->IsWindowInWindowList(window)) window = app->GetFrontDocumentWindow();
  if (!window || !app->IsWindowInWindowList(window)) return;
  CMainframe* main = DocumentApp::GetMainframe(window);
  CCustomFlipview* view = main ? main->GetFlipView() : nullptr;
  if (!view) return;
  PPx::SysCarbonEvent event(kEventClassFlipview, kFlipviewGoToPage);
  event.SetParameter(kEventParamPageNumber, typeSInt32, std::int32_t(page));
  view->SendEvent(event);
}
