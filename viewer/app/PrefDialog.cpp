/*
 * Keeps two check boxes in step with stored preferences. GetPrefDialog builds the window in a
 * fixed order: InitState must have found the controls before CreateListBox fills the group box and
 * InstallAttachments wires the buttons. GTK's "show" and "hide" signals are turned into window
 * events by OnShow and OnHide, and the hidden event leads through DoWindowHidden to
 * LoadPrefValues. That reload is what discards unsaved changes, so OK has to save before it hides.
 */
#include "viewer/app/PrefDialog.h"

#include <string>

#include "platform/Preferences.h"
#include "platform/events/WindowEvents.h"
#include "viewer/core/FAString.h"
#include "viewer/core/StringFunc.h"

PrefDialog* PrefDialog::mPrefDialog = nullptr;

namespace {

// The scroll view's and the text view's place and size.
constexpr int kViewX = 20, kViewY = 92, kViewWidth = 296, kViewHeight = 138;

}  // namespace

PrefDialog::~PrefDialog() {
  // OnShow and OnHide use this as their data, so they are disconnected before the object goes; a
  // later signal would otherwise reach a deleted dialog.
  if (WindowRef window = GetSysWindow()) g_signal_handlers_disconnect_by_data(window, this);
  if (mPrefDialog == this) mPrefDialog = nullptr;
}

PrefDialog* PrefDialog::GetPrefDialog() {
  if (!mPrefDialog) {
    mPrefDialog = CreateFromDescription<PrefDialog>("PrefDialog");
    mPrefDialog->CreateListBox();
    mPrefDialog->InstallWinHandlers();
    mPrefDialog->InstallAttachments();
  }
  return mPrefDialog;
}

void PrefDialog::ResetPrefDialog() {
  delete mPrefDialog;
  mPrefDialog = nullptr;
}

void PrefDialog::InitState() {
  m_OK = FindControl("PushButton1");
  m_Cancel = FindControl("PushButton2");
  m_Group = FindControl("TextGroupBox1");
  FindControl("PushButton3");
  FindControl("PushButton4");
  FindControl("StaticText1");
  m_Box1 = FindControl("CheckBox1");
  m_Box2 = FindControl("CheckBox2");
}

void PrefDialog::FinishInit() {}

void PrefDialog::InstallAttachments() { AttachOKAndCancel(m_OK, m_Cancel, /*okIsDefault=*/false); }

void PrefDialog::InstallWinHandlers() {
  InstallHandler(
      {{kEventClassWindow, kEventWindowShowing}},
      [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent&) { return DoWindowShowing(); });
  InstallHandler({{kEventClassWindow, kEventWindowHidden}},
                 [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent&) { return DoWindowHidden(); });
  WindowRef window = GetSysWindow();
  g_signal_connect(window, "show", G_CALLBACK(OnShow), this);
  g_signal_connect(window, "hide", G_CALLBACK(OnHide), this);
}

void PrefDialog::CreateListBox() {
  GtkWidget* group = m_Group ? gtk_bin_get_child(GTK_BIN(m_Group->GetSysView())) : nullptr;
  // The picture is placed by coordinates, which needs a GtkFixed inside the group box; without one
  // nothing is added. The m_Scroll test makes a second call do nothing.
  if (!group || !GTK_IS_FIXED(group) || m_Scroll) return;
  m_Scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(m_Scroll), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_widget_set_size_request(m_Scroll, kViewWidth, kViewHeight);
  gtk_fixed_put(GTK_FIXED(group), m_Scroll, kViewX, kViewY);
  // The file name is appended without a separator, so the resource path has to end in "/".
  const std::string path = StringFunc::GetCurrentBundleResourcePath().GetUtf8() + "bg1.jpg";
  GtkWidget* image = gtk_image_new_from_file(path.c_str());
  gtk_container_add(GTK_CONTAINER(m_Scroll), image);
  gtk_widget_show_all(m_Scroll);
}

void PrefDialog::MLTEtextdisplay() {
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(GetSysWindow()));
  if (!content || !GTK_IS_FIXED(content) || m_TextView) return;
  m_TextView = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(m_TextView), FALSE);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(m_TextView), FALSE);
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(m_TextView)),
                           "Mac Leafturner \xe2\x80\x94 multilingual text: \xc3\xa9 \xc3\x9f "
                           "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
                           -1);
  gtk_widget_set_size_request(m_TextView, kViewWidth, kViewHeight);
  gtk_fixed_put(GTK_FIXED(content), m_TextView, kViewX, kViewY);
  gtk_widget_show(m_TextView);
}

void PrefDialog::LoadPrefValues() {
  for (auto [key, box] : {std::pair{"CheckBox2", m_Box2}, std::pair{"CheckBox1", m_Box1}}) {
    // A box missing from the description is skipped, and the other is still loaded. A box with no
    // stored value keeps its present state, so before the first save there is nothing for Cancel
    // to restore.
    if (!box) continue;
    if (auto stored = lt::prefs::GetString(kDomain, key))
      box->SetValue(CFAString(PPx::CFString::FromUtf8(*stored)).ToInt());
  }
}

void PrefDialog::SavePrefValues() {
  for (auto [key, box] : {std::pair{"CheckBox2", m_Box2}, std::pair{"CheckBox1", m_Box1}}) {
    if (!box) continue;
    // A failed store is logged and the loop goes on, so one box may be stored without the other.
    if (!lt::prefs::SetString(kDomain, key, std::to_string(box->GetValue())))
      g_warning("cannot store the preference %s", key);
  }
}

// Hiding triggers the reload from the preferences. In the opposite order the old stored values
// could return to the boxes first and then be saved in place of the user's choice.
void PrefDialog::BtnOKClicked() {
  SavePrefValues();
  Hide();
}

void PrefDialog::BtnCancelClicked() { Hide(); }

OSStatus PrefDialog::DoWindowHidden() {
  LoadPrefValues();
  return noErr;
}

void PrefDialog::OnShow(GtkWidget*, gpointer self) {
  PPx::SysCarbonEvent event(kEventClassWindow, kEventWindowShowing);
  static_cast<PrefDialog*>(self)->SendEvent(event);
}

void PrefDialog::OnHide(GtkWidget*, gpointer self) {
  PPx::SysCarbonEvent event(kEventClassWindow, kEventWindowHidden);
  static_cast<PrefDialog*>(self)->SendEvent(event);
}
