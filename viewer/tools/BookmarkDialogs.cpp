/*
 * Lets the reader edit the look of a book's bookmark tabs and the bookmark of a single page,
 * previewing unsaved values as they change. A request arrives through the registered
 * BookmarkDialogs object, which makes a new dialog, gives it its view and data, and shows it last,
 * since showing relies on what was set before. Each dialog class keeps its current instance in a
 * static pointer, so making a new one deletes the old. Controls feed the sample's draw handler
 * through queued redraws, and the book's data changes only in the OK handlers, which then send an
 * event to the book view. The dialogs hold plain pointers to view, page and style, so BookClosing
 * deletes those that belong to a closing book.
 */
#include "viewer/tools/BookmarkDialogs.h"

#include <cmath>
#include <string>

#include "viewer/core/Application.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/events/FlipviewEvents.h"
#include "viewer/flip/BookEdges.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/BookmarkItem.h"
#include "viewer/package/ContentAttribute.h"
#include "viewer/package/PageBookmark.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/Page.h"
#include "viewer/tools/Bookmark.h"
#include "viewer/tools/BookmarkDrawer.h"

namespace {

// Ties a control's action to a member function of the dialog by way of an attachment handed to the
// control. A control the description lacks comes in as null and is skipped, so a missing button
// does not stop the others from being bound.
template <class T>
void Bind(T* dialog, PPx::Control* control, void (T::*function)()) {
  if (!control) return;
  auto* attachment = new CBtnAttachment<T>;
  attachment->Initialize(dialog, control, function);
  control->AddAttachment(attachment);
}

// Without an application object the menus are left alone. Calls come in pairs: a show locks, and
// the matching hide, or the deletion of a dialog still visible, unlocks.
void LockMenus(bool lock) {
  if (CApplication* app = CApplication::getApp()) app->DisableMenuCmds(lock);
}

// The book view whose book a dialog's OK changed: the one the dialog was
// opened for (another book window may be in front by then), else the front
// book window's.
CCustomFlipview* ChangedBookView(CCustomFlipview* own) {
  if (own) return own;
  CApp* app = CApp::getApp();
  return app ? app->GetFrontBookView() : nullptr;
}

// 'QLLT' 22, sent at once: the view keeps its bookmarks as changed, lays its
// tabs out anew and redraws.
void NotifyBookView(CCustomFlipview* view) {
  if (!view) return;
  PPx::SysCarbonEvent event(kEventClassFlipview, kFlipviewRedrawBookmarks);
  view->SendEvent(event);
}

void SetNumber(PPx::Control* text, int value) {
  if (text) text->SetText(PPx::CFString::FromUtf8(std::to_string(value)));
}

// A missing control counts as unchecked.
bool Checked(PPx::Control* control) { return control && control->GetValue() != 0; }

// A drawing area for a sample, looked up by its description id.
GtkWidget* SampleArea(WindowRef window, const char* id) {
  if (!window) return nullptr;
  GtkWidget* found = nullptr;
  // Walks the widget tree depth first. The lambda is held in a std::function because it has to
  // call itself, and once a match is found the remaining calls return at once.
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
    if (found) return;
    if (GTK_IS_DRAWING_AREA(w) && std::string(gtk_buildable_get_name(GTK_BUILDABLE(w))) == id) {
      found = w;
      return;
    }
    if (GTK_IS_CONTAINER(w)) {
      // GTK returns a new list here, so the list is freed after the walk, while the child widgets
      // in it stay the container's.
      GList* children = gtk_container_get_children(GTK_CONTAINER(w));
      for (GList* l = children; l; l = l->next) walk(GTK_WIDGET(l->data));
      g_list_free(children);
    }
  };
  walk(GTK_WIDGET(window));
  return found;
}

// Runs the toolkit's colour chooser and blocks in a nested event loop until it is answered.
// Returns true and writes the colour on OK; any other answer, including closing the window, leaves
// it untouched.
bool ChooseColour(GtkWindow* parent, RGBColor& colour) {
  GtkWidget* chooser = gtk_color_chooser_dialog_new("Choose bookmark background color", parent);
  gtk_window_set_position(GTK_WINDOW(chooser), GTK_WIN_POS_CENTER);
  // Channels go from 16 bits to the range 0 to 1: 0xFF00 is 65280, and 65280 / 65535 is about
  // 0.996.
  GdkRGBA rgba{colour.red / 65535.0, colour.green / 65535.0, colour.blue / 65535.0, 1.0};
  gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(chooser), FALSE);
  gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(chooser), &rgba);
  const bool ok = gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_OK;
  if (ok) {
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(chooser), &rgba);
    // Rounding rather than truncating brings an unchanged channel back to its old value, so 65280
    // does not turn into 65279 through a floating-point remainder.
    auto channel = [](double v) { return static_cast<unsigned short>(std::lround(v * 65535.0)); };
    colour = RGBColor{channel(rgba.red), channel(rgba.green), channel(rgba.blue)};
  }
  gtk_widget_destroy(chooser);
  return ok;
}

}  // namespace

// ---------------------------------------------------------------- style dialog

BookmarkStyleDialog::~BookmarkStyleDialog() {
  // The static pointer is cleared only when it still names this object, so that Current() never
  // returns a deleted dialog whoever does the deleting.
  if (m_StyleDialog == this) m_StyleDialog = nullptr;
  // A dialog replaced while shown gives the menus back.
  if (IsVisible()) LockMenus(false);
}

// Returns null when the dialog cannot be built. The pointer is reset before the attempt, so a
// throw leaves no current dialog rather than the deleted one.
BookmarkStyleDialog* BookmarkStyleDialog::GetStyleDialog() {
  delete m_StyleDialog;
  m_StyleDialog = nullptr;
  try {
    m_StyleDialog = CreateFromDescription<BookmarkStyleDialog>("BookmarkStyleDialog");
  } catch (...) {
    return nullptr;
  }
  // Binding uses the control pointers that InitState looks up, so it has to come after creation.
  m_StyleDialog->InstallAttachments();
  return m_StyleDialog;
}

// Looks the controls up by the ids of the description. One that is not found stays null, and the
// other methods test for that before use.
void BookmarkStyleDialog::InitState() {
  m_GapSlider = FindControl("Slider1");
  m_GapText = FindControl("StaticText1");
  m_SlopeSlider = FindControl("Slider2");
  m_SlopeText = FindControl("StaticText2");
  m_GradientBox = FindControl("CheckBox1");
  m_3DBox = FindControl("CheckBox2");
  m_Cancel = FindControl("PushButton1");
  m_OK = FindControl("PushButton2");
  m_Slanted = FindControl("RadioButton1");
  m_Round = FindControl("RadioButton2");
  m_Sample = SampleArea(GetSysWindow(), "Sample");
  if (m_Sample) g_signal_connect(m_Sample, "draw", G_CALLBACK(OnDrawSample), this);
}

void BookmarkStyleDialog::InstallAttachments() {
  Bind(this, m_OK, &BookmarkStyleDialog::onOkButtonClicked);
  Bind(this, m_Cancel, &BookmarkStyleDialog::onCancelButtonClicked);
  // These four need no handling of their own: any change just asks for a new sample, which reads
  // their state when it is drawn.
  for (PPx::Control* c : {m_3DBox, m_GradientBox, m_Round, m_Slanted})
    Bind(this, c, &BookmarkStyleDialog::onRadioOrCheckboxChanged);
  Bind(this, m_GapSlider, &BookmarkStyleDialog::onGapSliderbarChanged);
  Bind(this, m_SlopeSlider, &BookmarkStyleDialog::onSlopeSliderbarChanged);
  if (m_OK) SetDefaultButton(m_OK);
}

// Keeps the pointer to the record and copies its values into the controls. The record itself stays
// unchanged until OK, so Cancel has nothing to undo.
void BookmarkStyleDialog::setCurrentStyle(CBookmarkItem* style) {
  if (!style) return;
  m_Style = style;
  if (m_3DBox) m_3DBox->SetValue(style->get3dEffect());
  if (m_GradientBox) m_GradientBox->SetValue(style->getGradEffect());
  // Shape 0 selects the round button and 1 the slanted one. For any other value both buttons keep
  // the state they had.
  if (style->getShape() == 0 || style->getShape() == 1) {
    const bool round = style->getShape() == 0;
    if (m_Round) m_Round->SetValue(round);
    if (m_Slanted) m_Slanted->SetValue(!round);
  }
  if (m_GapSlider) m_GapSlider->SetValue(style->getGap());
  if (m_SlopeSlider) m_SlopeSlider->SetValue(style->getSlope());
  // The numbers are written here directly, so the texts are right whether or not setting a slider
  // from code triggers its handler.
  SetNumber(m_GapText, style->getGap());
  SetNumber(m_SlopeText, style->getSlope());
  drawBookmarkSample();
}

void BookmarkStyleDialog::showDialog() {
  LockMenus(true);
  Show();
  Select();
  drawBookmarkSample();
}

void BookmarkStyleDialog::hideDialog() {
  LockMenus(false);
  Hide();
}

void BookmarkStyleDialog::onGapSliderbarChanged() {
  // The sample does not show the gap.
  if (m_GapSlider) SetNumber(m_GapText, m_GapSlider->GetValue());
}

void BookmarkStyleDialog::onSlopeSliderbarChanged() {
  if (m_SlopeSlider) SetNumber(m_SlopeText, m_SlopeSlider->GetValue());
  drawBookmarkSample();
}

// The product is cut to a whole number toward zero. A missing slider gives 0, which the drawer
// takes as square corners or an unslanted tab.
int BookmarkStyleDialog::SampleSlope() const {
  const int slider = m_SlopeSlider ? m_SlopeSlider->GetValue() : 0;
  return static_cast<int>(slider * CBookmark::ThicknessFactor);
}

bool BookmarkStyleDialog::SampleRound() const { return Checked(m_Round); }

// Copies the controls into the record, then closes. With no record set, it only closes.
void BookmarkStyleDialog::onOkButtonClicked() {
  if (m_Style) {
    m_Style->set3dEffect(Checked(m_3DBox));
    m_Style->setGradEffect(Checked(m_GradientBox));
    // Anything but a checked round button is stored as 1, so after OK the shape is 0 or 1 whatever
    // it was before.
    m_Style->setShape(Checked(m_Round) ? 0 : 1);
    // A missing slider leaves the stored value as it was.
    if (m_SlopeSlider) m_Style->setSlope(m_SlopeSlider->GetValue());
    if (m_GapSlider) m_Style->setGap(m_GapSlider->GetValue());
    // Comes after all the writes, because the event is handled at once and the view must find the
    // new values.
    NotifyBookView(ChangedBookView(m_View));
  }
  hideDialog();
}

void BookmarkStyleDialog::drawBookmarkSample() {
  // Only queues the redraw; several changes before the next frame may share one drawing.
  if (m_Sample) gtk_widget_queue_draw(m_Sample);
}

// Paints the sample from the controls and not from the stored record, which is how choices not yet
// confirmed become visible. Returning TRUE keeps further draw handlers from running.
gboolean BookmarkStyleDialog::OnDrawSample(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<BookmarkStyleDialog*>(data);
  ++self->m_SampleDraws;
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  gtk_render_background(style, cr, 0, 0, gtk_widget_get_allocated_width(widget),
                        gtk_widget_get_allocated_height(widget));
  // The tab is centred in its area: (74 - 70) / 2 = 2 at each side and (162 - 160) / 2 = 1 above
  // and below.
  const float blue[4] = {0, 0, 1, 1};
  BookmarkDrawer drawer;
  // The sample is 70 x 160 inside the erased area of 74 x 162.
  drawer.DrawInitial(cr, CGRectMake(2, 1, 70, 160), blue, self->SampleSlope(),
                     Checked(self->m_GradientBox), Checked(self->m_3DBox),
                     self->SampleRound() ? 0 : 1);
  drawer.DrawStart();
  drawer.DrawBookmark();
  drawer.DrawEnd();
  return TRUE;
}

// ---------------------------------------------------------------- add-bookmark dialog

AddBookmarkDialog::~AddBookmarkDialog() {
  if (m_AddBookmarkDialog == this) m_AddBookmarkDialog = nullptr;
  if (IsVisible()) LockMenus(false);
}

// Replaces the current dialog in the same way as GetStyleDialog, so text or colour left in a
// cancelled dialog does not reach the next one.
AddBookmarkDialog* AddBookmarkDialog::GetAddBookmarkDialog() {
  delete m_AddBookmarkDialog;
  m_AddBookmarkDialog = nullptr;
  try {
    m_AddBookmarkDialog = CreateFromDescription<AddBookmarkDialog>("AddBookmarkDialog");
  } catch (...) {
    return nullptr;
  }
  m_AddBookmarkDialog->InstallAttachments();
  return m_AddBookmarkDialog;
}

void AddBookmarkDialog::InitState() {
  m_ColourButton = FindControl("BevelButton1");
  m_Cancel = FindControl("PushButton1");
  m_OK = FindControl("PushButton2");
  m_TextField = FindControl("EditUnicodeText1");
  m_Sample = SampleArea(GetSysWindow(), "Sample");
  if (m_Sample) g_signal_connect(m_Sample, "draw", G_CALLBACK(OnDrawSample), this);
  // The colour button shows the colour as a swatch instead of itself.
  if (m_ColourButton)
    g_signal_connect(m_ColourButton->GetSysView(), "draw", G_CALLBACK(OnDrawSwatch), this);
}

void AddBookmarkDialog::InstallAttachments() {
  Bind(this, m_OK, &AddBookmarkDialog::onOkButtonClicked);
  Bind(this, m_Cancel, &AddBookmarkDialog::onCancelButtonClicked);
  Bind(this, m_ColourButton, &AddBookmarkDialog::onColorPicked);
  if (m_TextField) InstallRawKeyDown(m_TextField);
}

OSStatus AddBookmarkDialog::DoRawKeyDown(PPx::SysCarbonEvent&, char character, unsigned long,
                                         unsigned long, unsigned long) {
  // Reporting the event as not handled passes other keys on, so that typing still reaches the
  // field.
  if (character != '\r') return eventNotHandledErr;
  onOkButtonClicked();
  return noErr;
}

namespace {

// Null at any step, whether page, content or attributes, yields null, so callers need a single
// test.
IContentAttribute* AttributesOf(CPage* page) {
  IContent* content = page ? page->getContent() : nullptr;
  return content ? content->Attribute() : nullptr;
}

}  // namespace

// Fills the starting text and colour. An existing bookmark supplies both; otherwise the colour
// keeps its default and the text is taken from the content's URL, or stays at its default when
// there is none. The text gets into the field only in showDialog, so this must run first.
void AddBookmarkDialog::setPage(CPage* page) {
  m_Page = page;
  IContentAttribute* attributes = AttributesOf(page);
  if (CPageBookmark* mark = attributes ? attributes->getBookmark() : nullptr) {
    m_Colour = mark->getColor();
    m_Text = mark->getText();
    return;
  }
  // Only a CContent can give a URL; for other content the cast yields null and the default text
  // remains.
  auto* content = page ? dynamic_cast<CContent*>(page->getContent()) : nullptr;
  CContentUrl* url = content ? content->GetContentUrl() : nullptr;
  if (url) m_Text = CFileInfo(CFAString(url->getUrl())).GetBaseName();
}

void AddBookmarkDialog::showDialog() {
  LockMenus(true);
  if (m_TextField) m_TextField->SetText(m_Text);
  Show();
  Select();
  // Focus is set once the window is shown and selected, so the reader can type at once.
  if (m_TextField) SetKeyboardFocus(m_TextField);
}

void AddBookmarkDialog::hideDialog() {
  Hide();
  LockMenus(false);
}

void AddBookmarkDialog::onColorPicked() {
  // The chooser works on a local copy, because the dialog may be deleted while it runs and a
  // reference to the member would then dangle. The test afterwards reads a static pointer and no
  // member of this object.
  RGBColor colour = m_Colour;
  const bool chosen =
      s_Chooser ? s_Chooser(GetSysWindow(), colour) : ChooseColour(GetSysWindow(), colour);
  // The picker runs the event loop: the book, and this dialog with it, may
  // have gone meanwhile.
  if (!chosen || m_AddBookmarkDialog != this) return;
  m_Colour = colour;
  if (m_ColourButton) gtk_widget_queue_draw(m_ColourButton->GetSysView());
  drawBookmarkSample();
}

// Writes the bookmark to the page, making one if the page has none, and closes. A page without
// attributes changes nothing, and the dialog still closes.
void AddBookmarkDialog::onOkButtonClicked() {
  if (IContentAttribute* attributes = AttributesOf(m_Page)) {
    CPageBookmark* mark = attributes->getBookmark();
    if (!mark) {
      mark = new CPageBookmark();
      // The new object is attached to the page first and filled in below; the view is told only
      // after both text and colour are set.
      attributes->setBookmark(mark);
    }
    mark->setText(m_TextField ? m_TextField->GetText() : m_Text);
    mark->setColor(m_Colour);
    CCustomFlipview* view = ChangedBookView(m_View);
    NotifyBookView(view);
    if (view) view->NotifyFloatingToolbar();
  }
  hideDialog();
}

void AddBookmarkDialog::drawBookmarkSample() {
  if (m_Sample) gtk_widget_queue_draw(m_Sample);
}

gboolean AddBookmarkDialog::OnDrawSample(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<AddBookmarkDialog*>(data);
  ++self->m_SampleDraws;
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  gtk_render_background(context, cr, 0, 0, gtk_widget_get_allocated_width(widget),
                        gtk_widget_get_allocated_height(widget));
  // Only the high byte of each channel counts: 0xFF00 >> 8 is 255, and 255 / 256 is about 0.996.
  const float rgba[4] = {float(self->m_Colour.red >> 8) / 256.0f,
                         float(self->m_Colour.green >> 8) / 256.0f,
                         float(self->m_Colour.blue >> 8) / 256.0f, 1.0f};
  // These values serve when no style was given: a round tab with gradient and rim.
  int slope = 15, shape = 0;
  bool gradient = true, threeD = true;
  if (CBookmarkItem* style = self->m_Style) {
    slope = style->getSlope();
    gradient = style->getGradEffect();
    threeD = style->get3dEffect();
    shape = style->getShape();
  }
  BookmarkDrawer drawer;
  // The sample is 60 x 140 inside the erased area of 74 x 142.
  drawer.DrawInitial(cr, CGRectMake(4, 1, 60, 140), rgba, slope, gradient, threeD, shape);
  drawer.DrawStart();
  drawer.DrawBookmark();
  drawer.DrawEnd();
  return TRUE;
}

gboolean AddBookmarkDialog::OnDrawSwatch(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* self = static_cast<AddBookmarkDialog*>(data);
  const RGBColor& c = self->m_Colour;
  cairo_save(cr);
  // With antialiasing off, the swatch and its one-pixel frame have hard edges. The frame's
  // half-pixel offsets put the line on pixel centres: 0.5 + 114 falls in column 114, and 180 + 114
  // = 294.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(cr, c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0);
  // The button lies at (180, 91): the swatch (185, 96)-(289, 121) and its
  // frame through (180, 91) and (294, 125), in the same colour.
  cairo_rectangle(cr, 5, 5, 104, 25);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, 0.5, 0.5, 114, 34);
  cairo_stroke(cr);
  cairo_restore(cr);
  // The swatch replaces the button's own drawing.
  return TRUE;
}

// ---------------------------------------------------------------- registration

namespace {

// Holds no state of its own, so a single object can serve all book views.
class BookmarkDialogs : public IBookmarkDialogs {
 public:
  void EditBookmark(CCustomFlipview* view, CPage* page, CBookmarkItem* style) override {
    AddBookmarkDialog* dialog = AddBookmarkDialog::GetAddBookmarkDialog();
    if (!dialog) return;
    dialog->setView(view);
    dialog->setPage(page);
    dialog->setStyle(style);
    dialog->showDialog();
  }
  void EditStyle(CCustomFlipview* view, CBookmarkItem* style) override {
    BookmarkStyleDialog* dialog = BookmarkStyleDialog::GetStyleDialog();
    if (!dialog) return;
    dialog->setView(view);
    dialog->setCurrentStyle(style);
    dialog->showDialog();
  }
  // Checks both dialogs separately, since one of each kind can be open at the same time. Dialogs
  // of other books stay open.
  void BookClosing(CCustomFlipview* view) override {
    // Deleting a shown dialog gives the menus back.
    if (BookmarkStyleDialog* d = BookmarkStyleDialog::Current(); d && d->getView() == view)
      delete d;
    if (AddBookmarkDialog* d = AddBookmarkDialog::Current(); d && d->getView() == view) delete d;
  }
};

}  // namespace

void BookmarkDialogsInitialization() {
  // A static object outlives this call, so the address passed on stays valid; calling again passes
  // the same one.
  static BookmarkDialogs dialogs;
  IBookmarkDialogs::Set(&dialogs);
}
