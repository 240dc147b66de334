/*
 * Drives the preferences panel and its three smaller panels, which are loaded from one interface
 * file and kept, hidden or shown, until the controller is destroyed. Tables tie widget names to
 * settings and handlers: windowDidLoad fills the widgets from LibrarySettings and then connects
 * them, and a handler writes its widget's state back at once. While m_loading is set, the option
 * handlers do nothing, so filling a widget does not store it again. Subscriptions live in
 * AppController's list; the table on the panel holds just row numbers into it and is refilled when
 * the list changes.
 */
#include "library/app/PreferenceController.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "library/LibraryValue.h"
#include "library/app/AppController.h"
#include "library/app/CellEditing.h"
#include "library/app/LibraryRequest.h"
#include "library/app/LibrarySettings.h"
#include "library/app/MessagePack.h"
#include "library/app/TextMenus.h"
#include "library/app/UnpackedFolder.h"

using lt::library::EqualsIgnoringCase;
using lt::library::LibrarySettings;
using lt::library::Localized;
using namespace lt::library;

namespace {

// These English wordings are also the keys Localized looks up, so a changed wording loses its
// translation until the language tables change with it.
constexpr const char* kNotification = "Notification";
constexpr const char* kNoAccess =
    "The selected directory either does not exist or does not have access permission.";
constexpr const char* kNoRights =
    "You do not have sufficient access right for the selected folder. Please select folder "
    "with necessary access permission.";
constexpr const char* kEmptyURL = "Please fill in the Subscription URL field";
constexpr const char* kDuplicateURL = "Duplicate found for the given subscription URL";
constexpr const char* kNotWebURL =
    "The Subscription URL must be a web address beginning with http:// or https://";
// Names under which a table column's key and its last sort direction are attached to the GTK
// objects.
constexpr const char* kColumnKey = "lt-column";
constexpr const char* kAscendingKey = "lt-ascending";

// A column of the subscription table. The key is matched by objectValue and setObjectValue and
// handed to InfoSubscription::setValue; the title is translated when shown.
struct Column {
  const char* key;
  const char* title;
};
constexpr Column kColumns[] = {
    {"publisherName", "Publisher"},
    {"subscriptionID", "Subscription ID"},
    {"subscriptionURL", "Subscription URL"},
};

// Ties a check box to its setting and handler: windowDidLoad uses name and key to fill the box,
// Connect uses name and action.
struct Check {
  const char* name;
  const char* key;
  void (PreferenceController::*action)();
};
// The handlers name their box and setting themselves, so a renamed box or key has to change there
// too.
constexpr Check kChecks[] = {
    {"startAutoOption", MLVStartAuto, &PreferenceController::changeStartAutoOption},
    {"hideWindowOption", MLVHideWindow, &PreferenceController::changeHideWindowOption},
    {"hideChkProgressBox", MLVHideChkProgress, &PreferenceController::changeHideChkProgress},
    {"downloadAutoBox", MLVDownloadAuto, &PreferenceController::changeDownloadAuto},
    {"downloadNotifyOption", MLVDownloadNotify, &PreferenceController::changeDownloadNotifyOption},
    {"defaultDownloadPathOption", MLVUseDefaultDownloadPath,
     &PreferenceController::changeDefaultDownloadPathOption},
    {"closeBookBox", MLVCloseBookOption, &PreferenceController::changeCloseBookOption},
    {"closeLibBox", MLVCloseLibOption, &PreferenceController::changeCloseLibOption},
};

// Ties a button's name in the interface file to the method its click runs.
struct Button {
  const char* name;
  void (PreferenceController::*action)();
};
constexpr Button kButtons[] = {
    {"openDownloadPathPanel", &PreferenceController::openDownloadPathPanel},
    {"openTempFilesPathPanel", &PreferenceController::openTempFilesPathPanel},
    {"deleteTempFiles", &PreferenceController::deleteTempFiles},
    {"deleteAllFiles", &PreferenceController::deleteAllFiles},
    {"addSubscription", &PreferenceController::addSubscription},
    {"removeSubscription", &PreferenceController::removeSubscription},
    {"cancelAddSubscription", &PreferenceController::cancelAddSubscription},
    {"confirmAddSubscription", &PreferenceController::confirmAddSubscription},
    {"openDownloadPath", &PreferenceController::openDownloadPath},
    {"closeDownloadSetting", &PreferenceController::closeDownloadSetting},
    {"applyDownloadPath", &PreferenceController::changeDownloadPath},
    {"openTempFilesPath", &PreferenceController::openTempFilesPath},
    {"closeTempSetting", &PreferenceController::closeTempSetting},
    {"applyTempFilesPath", &PreferenceController::changeTempFilesPath},
};

// An empty text becomes "/", the root folder, so callers that must refuse an empty choice test the
// text before it comes here.
std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// lstat counts a link itself as existing, even one that leads nowhere. With a final slash on the
// path the link is followed instead, and a plain file fails the test.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Connects a method without arguments to a signal. It suits signals whose handlers take just the
// widget and the data and return nothing, such as "clicked", "toggled", "changed" and "activate".
template <typename Method>
void Invoke(GtkWidget* widget, const char* signal, PreferenceController* me, Method method) {
  struct Call {
    PreferenceController* me;
    Method method;
  };
  // The "+" turns the lambda into a plain function pointer, which G_CALLBACK needs. GLib owns the
  // Call and deletes it with the closure, when the handler is disconnected or the widget goes; the
  // controller it points to is not owned and must outlive the connection.
  g_signal_connect_data(
      widget, signal, G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto* call = static_cast<Call*>(data);
        (call->me->*call->method)();
      }),
      new Call{me, method}, [](gpointer data, GClosure*) { delete static_cast<Call*>(data); },
      GConnectFlags(0));
}

}  // namespace

// When the interface file cannot be loaded, m_builder goes back to null. control then answers null
// for every name, and the getters of stored options still work.
PreferenceController::PreferenceController(AppController& controller) : m_controller(controller) {
  const std::string file = LibraryResourceRoot() + "/ui/Preferences.ui";
  GError* error = nullptr;
  m_builder = gtk_builder_new();
  if (!gtk_builder_add_from_file(m_builder, file.c_str(), &error)) {
    g_warning("%s: %s", file.c_str(), error ? error->message : "");
    if (error) g_error_free(error);
    g_object_unref(m_builder);
    m_builder = nullptr;
    return;
  }
  windowDidLoad();
}

PreferenceController::~PreferenceController() {
  if (!m_builder) return;
  // GTK keeps its own reference to top-level windows, so releasing the builder would not close
  // them. They are destroyed first because control needs the builder to find them.
  for (const char* panel :
       {"preferencePanel", "addSubscriptionPanel", "downloadPathPanel", "tempPathPanel"})
    if (GtkWidget* w = control(panel)) gtk_widget_destroy(w);
  if (m_store) g_object_unref(m_store);
  g_object_unref(m_builder);
}

// Null when there is no builder, no object of that name, or an object that is not a widget, such
// as a list model.
GtkWidget* PreferenceController::control(const char* name) const {
  if (!m_builder) return nullptr;
  GObject* object = gtk_builder_get_object(m_builder, name);
  return object && GTK_IS_WIDGET(object) ? GTK_WIDGET(object) : nullptr;
}

// ---- loading and showing

void PreferenceController::windowDidLoad() {
  // Filling comes before Connect, and the flag stays up for both, so the stored values put into
  // the widgets are not taken for changes made by the user.
  m_loading = true;
  for (const char* panel :
       {"preferencePanel", "addSubscriptionPanel", "downloadPathPanel", "tempPathPanel"}) {
    // Closing a panel hides it: the controller keeps its windows for the run.
    g_signal_connect(control(panel), "delete-event", G_CALLBACK(gtk_widget_hide_on_delete),
                     nullptr);
  }
  // The same folder that LibrarySettings::Default gives for MLVDownloadPath; the two spellings
  // must stay equal for the default box to bring back the real default.
  m_defaultDownloadPath = lt::library::DocumentsFolder() + "/Pagefolds/";
  for (const Check& c : kChecks) SetCheck(c.name, LibrarySettings::Bool(c.key));
  // A stored number outside the offered range, say "5" downloads, leaves the menu without a
  // selection and is not overwritten.
  FillPopUp("maxDownload", 2, 4, LibrarySettings::Text(MLVMaxDownload));
  FillPopUp("chkInterval", 1, 60, LibrarySettings::Text(MLVChkInterval));
  SetText("destinationDownload", downloadPath());
  SetText("downloadFolderField", downloadPath());
  SetText("destinationTempFiles", tempFilesPath());
  BuildTable();
  for (const char* field : {"downloadFolderField", "destinationTempFiles", "newPublisherName",
                            "newSubscriptionID", "newSubscriptionURL"})
    lt::library::OfferCopyPasteCut(control(field));
  Connect();
  m_loading = false;
  // Needs the list store made by BuildTable.
  getSubscriptionList();
}

void PreferenceController::Connect() {
  for (const Check& c : kChecks) Invoke(control(c.name), "toggled", this, c.action);
  for (const Button& b : kButtons) Invoke(control(b.name), "clicked", this, b.action);
  Invoke(control("maxDownload"), "changed", this, &PreferenceController::changeMaxDownload);
  Invoke(control("chkInterval"), "changed", this, &PreferenceController::changeChkInterval);
  Invoke(control("downloadFolderField"), "activate", this,
         &PreferenceController::changeDownloadPath);
  Invoke(control("destinationTempFiles"), "activate", this,
         &PreferenceController::changeTempFilesPath);
  // GTK accepts a widget as a window's default only once it can be one, hence the order.
  if (GtkWidget* confirm = control("confirmAddSubscription")) {
    gtk_widget_set_can_default(confirm, TRUE);
    gtk_window_set_default(GTK_WINDOW(control("addSubscriptionPanel")), confirm);
  }
}

void PreferenceController::FillPopUp(const char* name, int first, int last,
                                     const std::string& selected) {
  GtkWidget* popUp = control(name);
  if (!popUp) return;
  // The titles replace the one item the interface file holds.
  gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(popUp));
  // Stays -1, meaning no selection, when no title equals the stored text. With first 2 and "3"
  // selected, the index is 3 - 2 = 1.
  int index = -1;
  for (int n = first; n <= last; ++n) {
    const std::string title = std::to_string(n);
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(popUp), title.c_str());
    if (title == selected) index = n - first;
  }
  gtk_combo_box_set_active(GTK_COMBO_BOX(popUp), index);
}

void PreferenceController::preparePreferenceSetting() {
  // The handlers are connected by now, so without the flag a box that changes here would store its
  // value again. The other option boxes keep the state they show.
  m_loading = true;
  SetCheck("downloadAutoBox", downloadAutoOption());
  SetCheck("downloadNotifyOption", downloadNotifyOption());
  SetCheck("hideChkProgressBox", hideChkProgressOption());
  m_loading = false;
  getSubscriptionList();
}

// Returns at once; "modal" just keeps input from the program's other windows. A null panel is
// ignored, and a null window to stand over leaves the panel without a parent.
void PreferenceController::ShowModal(GtkWidget* panel, GtkWidget* over) {
  if (!panel) return;
  if (over) gtk_window_set_transient_for(GTK_WINDOW(panel), GTK_WINDOW(over));
  gtk_window_set_modal(GTK_WINDOW(panel), TRUE);
  gtk_widget_show(panel);
  gtk_window_present(GTK_WINDOW(panel));
}

void PreferenceController::makePanelModal() {
  // As tall as the screen (the library window's, else the first) allows.
  GdkDisplay* display = gdk_display_get_default();
  // The window has a monitor only once it is realized. Otherwise the primary monitor serves, and
  // then the first one, since a display may name no primary.
  GtkWidget* over = m_controller.firstWin();
  GdkMonitor* monitor = nullptr;
  if (display && over && gtk_widget_get_window(over))
    monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(over));
  if (display && !monitor) monitor = gdk_display_get_primary_monitor(display);
  if (display && !monitor) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) {
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // Sized before it is shown, so the panel does not open at one height and then jump to another.
    fitScreenHeight(area.height);
  }
  // Modal over the library window: that window takes no input until the
  // panel is closed, while the program's main loop runs on.
  ShowModal(preferencePanel(), over);
}

void PreferenceController::fitScreenHeight(int height) {
  GtkWidget* scroll = control("preferenceScroll");
  GtkWidget* content = scroll ? gtk_bin_get_child(GTK_BIN(scroll)) : nullptr;
  if (!content) return;
  // Never below 200 pixels, so a very low screen still leaves a usable part to scroll.
  const int room = std::max(200, height - kScreenFrameRoom);
  // The scrolled part asks for its content's whole height, or the room when
  // that is less: the panel is as tall as both allow and what does not fit
  // scrolls. (Its minimum is set too, as a window's size never goes below
  // its minimum and the scrolled window's own minimum is a few pixels.)
  int natural = 0;
  gtk_widget_get_preferred_height(content, nullptr, &natural);
  GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(scroll);
  // The old minimum is cleared first because GTK does not allow a maximum below the minimum, which
  // would happen on moving to a lower screen. The new minimum is at most the room: content of 900
  // with room for 700 gives 700, content of 500 gives 500.
  gtk_scrolled_window_set_min_content_height(scrolled, -1);
  gtk_scrolled_window_set_max_content_height(scrolled, room);
  gtk_scrolled_window_set_min_content_height(scrolled, std::min(natural, room));
  // The window takes that height again when it was taller.
  if (GtkWidget* panel = preferencePanel()) gtk_window_resize(GTK_WINDOW(panel), 1, 1);
}

// ---- the options

void PreferenceController::SetCheck(const char* name, bool on) {
  // GTK emits "toggled" when this changes the state, which is why callers that fill connected
  // boxes raise m_loading.
  if (GtkWidget* box = control(name)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), on);
}

bool PreferenceController::Checked(const char* name) const {
  GtkWidget* box = control(name);
  return box && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box));
}

std::string PreferenceController::Text(const char* name) const {
  GtkWidget* field = control(name);
  return field ? gtk_entry_get_text(GTK_ENTRY(field)) : "";
}

void PreferenceController::SetText(const char* name, const std::string& text) {
  if (GtkWidget* field = control(name)) gtk_entry_set_text(GTK_ENTRY(field), text.c_str());
}

// The login item depends on both boxes, so this handler and the next pass the state of both,
// whichever was changed.
void PreferenceController::changeStartAutoOption() {
  if (m_loading) return;
  LibrarySettings::SetBool(MLVStartAuto, Checked("startAutoOption"));
  m_controller.registerLoginItem(Checked("startAutoOption"), Checked("hideWindowOption"));
}

void PreferenceController::changeHideWindowOption() {
  if (m_loading) return;
  LibrarySettings::SetBool(MLVHideWindow, Checked("hideWindowOption"));
  m_controller.registerLoginItem(Checked("startAutoOption"), Checked("hideWindowOption"));
}

void PreferenceController::changeHideChkProgress() {
  if (!m_loading) LibrarySettings::SetBool(MLVHideChkProgress, Checked("hideChkProgressBox"));
}

void PreferenceController::changeDownloadAuto() {
  if (!m_loading) LibrarySettings::SetBool(MLVDownloadAuto, Checked("downloadAutoBox"));
}

void PreferenceController::changeDownloadNotifyOption() {
  if (!m_loading) LibrarySettings::SetBool(MLVDownloadNotify, Checked("downloadNotifyOption"));
}

void PreferenceController::changeDefaultDownloadPathOption() {
  // Ticking the box brings the default folder back; the box is not stored.
  if (m_loading || !Checked("defaultDownloadPathOption")) return;
  // changeDownloadPath reads the folder from the field, so the field is set first. The usual
  // checks and the question about moving books follow, and nothing happens if the default folder
  // is already the stored one.
  SetText("downloadFolderField", m_defaultDownloadPath);
  changeDownloadPath();
}

void PreferenceController::changeCloseBookOption() {
  if (!m_loading) LibrarySettings::SetBool(MLVCloseBookOption, Checked("closeBookBox"));
}

void PreferenceController::changeCloseLibOption() {
  if (!m_loading) LibrarySettings::SetBool(MLVCloseLibOption, Checked("closeLibBox"));
}

void PreferenceController::changeMaxDownload() {
  if (m_loading) return;
  // Null when no item is selected, in which case the stored value stays; g_free accepts null. The
  // number is stored as text, which FillPopUp compares with its titles.
  gchar* title = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(control("maxDownload")));
  if (title) LibrarySettings::SetText(MLVMaxDownload, title);
  g_free(title);
}

void PreferenceController::changeChkInterval() {
  if (m_loading) return;
  gchar* title = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(control("chkInterval")));
  if (!title) return;
  // Stored before the controller is told, so that a read of the setting from there gives the new
  // interval.
  LibrarySettings::SetText(MLVChkInterval, title);
  g_free(title);
  m_controller.updateChkInterval();
}

// These getters read the stored settings, not the widgets, so they also hold when the panel was
// not loaded.
bool PreferenceController::startAutoOption() { return LibrarySettings::Bool(MLVStartAuto); }
bool PreferenceController::hideWindowOption() { return LibrarySettings::Bool(MLVHideWindow); }
bool PreferenceController::hideChkProgressOption() {
  return LibrarySettings::Bool(MLVHideChkProgress);
}
bool PreferenceController::downloadAutoOption() { return LibrarySettings::Bool(MLVDownloadAuto); }
bool PreferenceController::defaultDownloadPathOption() {
  return LibrarySettings::Bool(MLVUseDefaultDownloadPath);
}
bool PreferenceController::downloadNotifyOption() {
  return LibrarySettings::Bool(MLVDownloadNotify);
}
bool PreferenceController::closeBookOption() { return LibrarySettings::Bool(MLVCloseBookOption); }
bool PreferenceController::closeLibOption() { return LibrarySettings::Bool(MLVCloseLibOption); }
std::string PreferenceController::maxBookDownload() {
  return LibrarySettings::Text(MLVMaxDownload);
}
std::string PreferenceController::chkBookInterval() {
  return LibrarySettings::Text(MLVChkInterval);
}
std::string PreferenceController::downloadPath() { return LibrarySettings::Text(MLVDownloadPath); }
std::string PreferenceController::tempFilesPath() {
  return LibrarySettings::Text(MLVTempFilesPath);
}

// ---- alerts and choosers

int PreferenceController::Alert(const std::string& title, const std::string& message,
                                const std::vector<std::string>& buttons, GtkWidget* over) {
  // Callers pass English texts, which are translated here. The result is the controller's answer,
  // and callers with a "Yes" and "No" pair take 0, the first button, as yes.
  std::vector<std::string> shown;
  for (const std::string& b : buttons) shown.push_back(Localized(b));
  // Without a window of its own the alert stands over the preferences panel, and over none when
  // that window is hidden, as an alert tied to a hidden window has nothing to stand over.
  GtkWidget* parent = over ? over : preferencePanel();
  return m_controller.Alert(
      title.empty() ? "" : Localized(title), Localized(message), shown,
      parent && gtk_widget_get_visible(parent) ? GTK_WINDOW(parent) : nullptr);
}

std::optional<std::string> PreferenceController::ChooseFolder(GtkWidget* over,
                                                              const std::string& title) {
  GtkWindow* parent = over ? GTK_WINDOW(over) : nullptr;
  // A chooser function set on the controller replaces the dialog entirely; its answer goes through
  // the same checks in the caller.
  if (m_chooser) return m_chooser(parent, title);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, Localized("Cancel").c_str(),
      GTK_RESPONSE_CANCEL, Localized("Choose").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  std::optional<std::string> chosen;
  // Runs a nested main loop until the dialog is answered. Cancelling or closing it leaves the
  // result empty, which callers take as no change.
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    // A folder without the rights needed is refused by the caller, with a message.
    if (name) chosen = name;
    g_free(name);
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

// Makes the missing folders from the top down. For "/a/b/" it tries "/a/" and then "/a/b/"; a last
// part without a final slash is not made, so callers pass one. Folders made before a failure stay.
bool PreferenceController::createPath(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash + 1);
    if (Exists(part)) continue;
    if (::mkdir(part.c_str(), 0777) != 0) return false;
  }
  return true;
}

// This test has an effect: a missing folder is created. The final slash callers add matters here,
// since it makes a plain file of that name fail, while a link to a folder is followed.
bool PreferenceController::isAccessibleDirectory(const std::string& path) {
  if (path.empty()) return false;
  if (!Exists(path) && !createPath(path)) return false;
  return ::access(path.c_str(), R_OK | W_OK) == 0;
}

// ---- the folder panels

void PreferenceController::openDownloadPathPanel() {
  // The field goes back to the stored folder, dropping any text typed at an earlier opening and
  // not applied; a hidden panel keeps its widgets as they were.
  m_loading = true;
  SetText("downloadFolderField", downloadPath());
  m_loading = false;
  ShowModal(control("downloadPathPanel"), preferencePanel());
}

void PreferenceController::closeDownloadSetting() {
  if (GtkWidget* panel = control("downloadPathPanel")) gtk_widget_hide(panel);
}

void PreferenceController::openTempFilesPathPanel() {
  // As in the download panel, text that was typed but never applied is dropped.
  SetText("destinationTempFiles", tempFilesPath());
  ShowModal(control("tempPathPanel"), preferencePanel());
}

void PreferenceController::closeTempSetting() {
  if (GtkWidget* panel = control("tempPathPanel")) gtk_widget_hide(panel);
}

void PreferenceController::openDownloadPath() {
  // A cancelled chooser changes nothing; a chosen folder goes on to the matching DidEnd method.
  if (auto chosen = ChooseFolder(control("downloadPathPanel"), Localized("Download Folder")))
    openDownloadPathDidEnd(*chosen);
}

void PreferenceController::openTempFilesPath() {
  if (auto chosen = ChooseFolder(control("tempPathPanel"), Localized("Temporary Folder")))
    openTempFilesPathDidEnd(*chosen);
}

void PreferenceController::openDownloadPathDidEnd(const std::string& chosen) {
  // The tests look at the raw choice, as an empty one has become "/" in folder. The field is
  // touched only after they pass, so a refused folder leaves the panel as it was.
  const std::string folder = WithSlash(chosen);
  if (!chosen.empty() && chosen[0] == '/' && isAccessibleDirectory(folder)) {
    SetText("downloadFolderField", folder);
    changeDownloadPath();
  } else {
    Alert(kNotification, kNoRights, {"OK"});
  }
}

void PreferenceController::openTempFilesPathDidEnd(const std::string& chosen) {
  const std::string folder = WithSlash(chosen);
  // Tests, and if need be creates, the OPZ folder below the choice rather than the choice itself,
  // since that is where the temporary files go.
  if (!chosen.empty() && chosen[0] == '/' && isAccessibleDirectory(folder + "OPZ/")) {
    SetText("destinationTempFiles", folder);
    changeTempFilesPath();
    // An alert or question may have come up over other windows, so the panel is brought to the
    // front again if it is still open.
    if (GtkWidget* panel = control("tempPathPanel"); panel && gtk_widget_get_visible(panel))
      gtk_window_present(GTK_WINDOW(panel));
  } else {
    Alert(kNotification, kNoRights, {"OK"});
  }
}

// Gives the field's folder in the one form the callers compare and store, and shows that form in
// the field: " /b/c " becomes "/b/c/". The final slash also lets createPath make the last folder.
std::optional<std::string> PreferenceController::PreparedFolder(const char* field) {
  std::string text = TrimSpaces(Text(field));
  // An empty or relative folder names no place this program may use.
  if (text.empty() || text[0] != '/') {
    Alert(kNotification, kNoAccess, {"OK"});
    return std::nullopt;
  }
  if (text.back() != '/') text += '/';
  SetText(field, text);
  return text;
}

void PreferenceController::changeDownloadPath() {
  if (m_loading) return;
  const auto folder = PreparedFolder("downloadFolderField");
  if (!folder) return;
  // Read before the setting is overwritten, since the move needs to know where the books were.
  const std::string old = downloadPath();
  // Applying an unchanged folder must not ask about moving files onto themselves.
  if (*folder == old) return;
  if (!isAccessibleDirectory(*folder)) {
    Alert(kNotification, kNoAccess, {"OK"});
    return;
  }
  // The new folder is stored before the question, so "No" still changes where later downloads go
  // and just leaves the present files in place.
  LibrarySettings::SetText(MLVDownloadPath, *folder);
  SetText("destinationDownload", *folder);
  if (Alert(kNotification,
            "The Destination Download Path Has Changed. Do you want to move all downloaded files "
            "to new folder?",
            {"Yes", "No"}) != 0)
    return;
  // Returns how many books could not be moved; the user is told the number and the old folder,
  // where they remain.
  const std::size_t left = m_controller.updateDownloadPath(old);
  if (left > 0)
    Alert(kNotification,
          std::to_string(left) + " " +
              Localized("downloaded book(s) could not be moved and stay in the folder") + " " + old,
          {"OK"});
}

void PreferenceController::changeTempFilesPath() {
  const auto folder = PreparedFolder("destinationTempFiles");
  if (!folder) return;
  // A stored folder may lack its final slash, while PreparedFolder adds one; without this "/t" and
  // "/t/" would count as a change.
  const std::string old = WithSlash(tempFilesPath());
  if (*folder == old) return;
  if (!isAccessibleDirectory(*folder)) {
    Alert(kNotification, kNoAccess, {"OK"});
    return;
  }
  // As with the download folder, the setting changes even when the user declines the move.
  LibrarySettings::SetText(MLVTempFilesPath, *folder);
  if (Alert(kNotification,
            "The Destination Temp Files Path Has Changed. Do you want to move all temp files to "
            "new folder?",
            {"Yes", "No"}) != 0)
    return;
  MoveTempFiles(old, *folder);
}

void PreferenceController::MoveTempFiles(const std::string& oldFolder,
                                         const std::string& newFolder) {
  // Just the OPZ subfolders take part: going from "/a/" to "/b/" moves "/a/OPZ/" to "/b/OPZ/", and
  // other files in "/a/" are not touched.
  const std::string from = oldFolder + "OPZ/", to = newFolder + "OPZ/";
  // Neither folder may hold the other: a move into itself, or the
  // replacement of a folder that holds the source, would lose books.
  if (unpacked::Overlap(from, to)) {
    Alert(kNotification,
          "Cannot move OPZ: The destination folder is the same as or subfolder of the source "
          "folder.",
          {"OK"});
    return;
  }
  // Nothing to move unless the old unpack folder is a real folder (not a link).
  struct stat st;
  // The final slash has to go for this test: with it, lstat would follow a link and report the
  // folder behind it as real.
  const std::string bare = from.substr(0, from.size() - 1);
  if (::lstat(bare.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  // Asked only when something is already there, because files of the same name will be replaced.
  // Any answer but the first keeps both folders as they are, although the new setting is already
  // stored.
  if (Exists(to) &&
      Alert("The folder already contains a folder named OPZ.",
            "If the files in the existing folder have the same name as files in the folder you "
            "are moving or copying, they will be replaced. Do you still want to move or copy the "
            "folder?",
            {"Yes", "No"}) != 0)
    return;
  const unpacked::MoveReport report = unpacked::Move(from, to);
  // A complete move is silent. Otherwise the message gives the counts that are not zero and names
  // the old folder, where those items remain.
  if (report.inUse == 0 && report.failed == 0) return;
  std::string message;
  if (report.inUse > 0)
    message += std::to_string(report.inUse) + " " +
               Localized("item(s) in use by an open book were not moved.") + " ";
  if (report.failed > 0)
    message += std::to_string(report.failed) + " " + Localized("item(s) could not be moved.") + " ";
  message += Localized("They stay in the folder") + " " + from;
  Alert(kNotification, message, {"OK"});
}

// ---- clean-up and reset

void PreferenceController::deleteTempFiles() {
  // Return and Escape keep the files.
  GtkWidget* panel = preferencePanel();
  // Answer 0 is "Yes"; any other answer leaves without deleting.
  if (m_controller.AskDestructive(
          Localized("Clear all the files in the temporary folder?"), "",
          {Localized("Yes"), Localized("No")}, 0, 1,
          panel && gtk_widget_get_visible(panel) ? GTK_WINDOW(panel) : nullptr) != 0)
    return;
  const std::string temp = tempFilesPath();
  // Only an absolute folder: a relative one would name a place of the
  // working directory's.
  if (temp.empty() || temp[0] != '/') return;
  // Only the OPZ folder is handed over, not the temporary folder itself, which the user may have
  // set to a folder that also holds other files.
  unpacked::Clear(WithSlash(temp) + "OPZ/");
}

void PreferenceController::deleteAllFiles() {
  // Return and Escape keep the library.
  GtkWidget* panel = preferencePanel();
  if (m_controller.AskDestructive(
          Localized("Are you sure you want to reset Leaf Turner Library?"),
          Localized("All shelves, books and subscriptions are removed from the library, and the "
                    "temporary files of books not open in the viewer are deleted. Downloaded "
                    "book files stay on the disk, and the other preferences remain unchanged."),
          {Localized("Yes"), Localized("No")}, 0, 1,
          panel && gtk_widget_get_visible(panel) ? GTK_WINDOW(panel) : nullptr) != 0)
    return;
  // The reset changes the subscription list behind the table, so the rows are filled again
  // afterwards to match it.
  m_controller.deleteAllFiles();
  getSubscriptionList();
}

// ---- subscriptions

void PreferenceController::BuildTable() {
  GtkWidget* table = control("subscriptionTable");
  if (!table) return;
  // The model holds one number for each row, its index in the controller's subscription list. Cell
  // texts are fetched through objectValue when drawn, so an edited text needs a redraw and not a
  // new model.
  m_store = gtk_list_store_new(1, G_TYPE_INT);
  // The view takes its own reference; the one from gtk_list_store_new stays with the controller
  // until its destructor, for refilling.
  gtk_tree_view_set_model(GTK_TREE_VIEW(table), GTK_TREE_MODEL(m_store));
  gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(table)),
                              GTK_SELECTION_MULTIPLE);
  for (const Column& c : kColumns) {
    GtkCellRenderer* cell = gtk_cell_renderer_text_new();
    g_object_set(cell, "editable", TRUE, nullptr);
    // The key is a string literal from kColumns and outlives the widget, so it is attached without
    // a copy or a function to free it. The shared callbacks learn from it which column they serve.
    g_object_set_data(G_OBJECT(cell), kColumnKey, const_cast<char*>(c.key));
    lt::library::ReturnKeepsFocus(table, cell);
    GtkTreeViewColumn* column = gtk_tree_view_column_new();
    gtk_tree_view_column_set_title(column, Localized(c.title).c_str());
    gtk_tree_view_column_pack_start(column, cell, TRUE);
    gtk_tree_view_column_set_resizable(column, TRUE);
    gtk_tree_view_column_set_clickable(column, TRUE);
    g_object_set_data(G_OBJECT(column), kColumnKey, const_cast<char*>(c.key));
    // Called by GTK whenever a cell is measured or drawn, so it must stay cheap and must not
    // change the list.
    gtk_tree_view_column_set_cell_data_func(
        column, cell,
        [](GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter,
           gpointer self) {
          gint row = -1;
          gtk_tree_model_get(model, iter, 0, &row, -1);
          const char* key = static_cast<const char*>(g_object_get_data(G_OBJECT(cell), kColumnKey));
          const std::string text = static_cast<PreferenceController*>(self)->objectValue(key, row);
          g_object_set(cell, "text", text.c_str(), nullptr);
        },
        this, nullptr);
    g_signal_connect(
        cell, "edited",
        G_CALLBACK(+[](GtkCellRendererText* cell, gchar* path, gchar* text, gpointer self) {
          auto* me = static_cast<PreferenceController*>(self);
          GtkTreePath* p = gtk_tree_path_new_from_string(path);
          // The path is the row as text, "3" for the fourth row. A path that cannot be read gives
          // -1, which setObjectValue refuses.
          const int row = p ? gtk_tree_path_get_indices(p)[0] : -1;
          if (p) gtk_tree_path_free(p);
          const char* key = static_cast<const char*>(g_object_get_data(G_OBJECT(cell), kColumnKey));
          me->setObjectValue(text, key, row);
          // Redrawn whether or not the edit was taken, so the cell shows what the list really
          // holds.
          gtk_widget_queue_draw(me->control("subscriptionTable"));
        }),
        this);
    g_signal_connect(
        column, "clicked", G_CALLBACK(+[](GtkTreeViewColumn* col, gpointer self) {
          const char* key = static_cast<const char*>(g_object_get_data(G_OBJECT(col), kColumnKey));
          // The same column again turns the order round.
          const bool ascending = !GPOINTER_TO_INT(g_object_get_data(G_OBJECT(col), kAscendingKey));
          // The direction is kept on each column. Nothing is attached before the first click,
          // which reads as 0 and so sorts ascending; the second click sorts descending.
          g_object_set_data(G_OBJECT(col), kAscendingKey, GINT_TO_POINTER(ascending));
          GtkTreeView* view = GTK_TREE_VIEW(gtk_tree_view_column_get_tree_view(col));
          // Just the clicked column shows an arrow, since the list is in one order at a time.
          for (int i = 0; GtkTreeViewColumn* other = gtk_tree_view_get_column(view, i); ++i)
            gtk_tree_view_column_set_sort_indicator(other, other == col);
          gtk_tree_view_column_set_sort_order(col,
                                              ascending ? GTK_SORT_ASCENDING : GTK_SORT_DESCENDING);
          static_cast<PreferenceController*>(self)->sortDescriptorsDidChange(key, ascending);
        }),
        this);
    gtk_tree_view_append_column(GTK_TREE_VIEW(table), column);
  }
}

void PreferenceController::getSubscriptionList() {
  // There is no store when the panel or its table was not loaded.
  if (!m_store) return;
  gtk_list_store_clear(m_store);
  const int rows = numberOfRows();
  // The first -1 appends the row; then come column 0 with its value i, and the final -1 that ends
  // the arguments.
  for (int i = 0; i < rows; ++i) gtk_list_store_insert_with_values(m_store, nullptr, -1, 0, i, -1);
}

int PreferenceController::numberOfRows() const {
  return static_cast<int>(m_controller.subscriptionList().size());
}

std::string PreferenceController::objectValue(const std::string& column, int row) const {
  const auto& list = m_controller.subscriptionList();
  // The list belongs to the controller and can shrink before the table is refilled, so a row
  // beyond its end gives an empty text instead of a read outside it.
  if (row < 0 || static_cast<std::size_t>(row) >= list.size()) return "";
  const InfoSubscription& s = *list[static_cast<std::size_t>(row)];
  if (EqualsIgnoringCase(column, "publisherName")) return s.publisherName().value_or("");
  if (EqualsIgnoringCase(column, "subscriptionID")) return s.subscriptionID().value_or("");
  if (EqualsIgnoringCase(column, "subscriptionURL")) return s.subscriptionURL().value_or("");
  return "";
}

bool PreferenceController::setObjectValue(const std::string& text, const std::string& column,
                                          int row) {
  auto& list = m_controller.subscriptionList();
  if (row < 0 || static_cast<std::size_t>(row) >= list.size()) return false;
  InfoSubscription& edited = *list[static_cast<std::size_t>(row)];
  // Publisher and id are taken as typed. The address is the field that tells subscriptions apart,
  // so it alone is trimmed and tested below.
  if (!EqualsIgnoringCase(column, "subscriptionURL")) {
    edited.setValue(text, column);
    return true;
  }
  const std::string address = TrimSpaces(text);
  const char* refusal = nullptr;
  if (address.empty()) {
    refusal = kEmptyURL;
  } else if (!IsWebAddress(address)) {
    refusal = kNotWebURL;
  } else {
    // The edited row is left out of the comparison, so that changing just the case of its own
    // address is not refused as a duplicate.
    for (std::size_t i = 0; i < list.size() && !refusal; ++i)
      if (i != static_cast<std::size_t>(row) && list[i]->subscriptionURL() &&
          EqualsIgnoringCase(*list[i]->subscriptionURL(), address))
        refusal = kDuplicateURL;
  }
  // On a refusal the list keeps its old address, and the cell goes back to it at the next drawing.
  if (refusal) {
    Alert(kNotification, refusal, {"OK"});
    return false;
  }
  edited.setSubscriptionURL(address);
  return true;
}

void PreferenceController::sortDescriptorsDidChange(const std::string& column, bool ascending) {
  auto& list = m_controller.subscriptionList();
  // Reorders the controller's own list, not just the view, so the new order holds for its other
  // users too. Equal rows keep their places, which lets a sort by id after one by publisher keep
  // the publishers in order within an id.
  std::stable_sort(list.begin(), list.end(), [&column, ascending](const auto& a, const auto& b) {
    auto value = [&](const InfoSubscription& s) -> std::string {
      if (EqualsIgnoringCase(column, "publisherName")) return s.publisherName().value_or("");
      if (EqualsIgnoringCase(column, "subscriptionID")) return s.subscriptionID().value_or("");
      return s.subscriptionURL().value_or("");
    };
    // Descending swaps the operands instead of negating the result: a negated "less" would be true
    // for equal values, which std::stable_sort does not allow.
    return ascending ? value(*a) < value(*b) : value(*b) < value(*a);
  });
  getSubscriptionList();
}

void PreferenceController::addSubscription() {
  // The panel is reused, so the texts and the error line of an earlier opening are cleared first.
  for (const char* field : {"newPublisherName", "newSubscriptionID", "newSubscriptionURL"})
    SetText(field, "");
  if (GtkWidget* error = control("emptyFieldTxt")) gtk_widget_hide(error);
  GtkWidget* sheet = control("addSubscriptionPanel");
  if (!sheet) return;
  gtk_window_set_focus(GTK_WINDOW(sheet), control("newPublisherName"));
  ShowModal(sheet, preferencePanel());
}

void PreferenceController::cancelAddSubscription() {
  if (GtkWidget* sheet = control("addSubscriptionPanel")) gtk_widget_hide(sheet);
}

void PreferenceController::confirmAddSubscription() {
  const std::string publisher = TrimSpaces(Text("newPublisherName"));
  const std::string id = TrimSpaces(Text("newSubscriptionID"));
  const std::string address = TrimSpaces(Text("newSubscriptionURL"));
  const char* refusal = nullptr;
  // The same rules as for an edited address in setObjectValue, compared with the whole list since
  // the new one is not in it yet. Publisher and id may stay empty.
  if (address.empty()) {
    refusal = kEmptyURL;
  } else if (!IsWebAddress(address)) {
    refusal = kNotWebURL;
  } else {
    for (const auto& s : m_controller.subscriptionList())
      if (s->subscriptionURL() && EqualsIgnoringCase(*s->subscriptionURL(), address))
        refusal = kDuplicateURL;
  }
  if (refusal) {
    // The reason is shown in the panel itself, which stays open with the typed texts so the user
    // can correct them.
    if (GtkWidget* error = control("emptyFieldTxt")) {
      gtk_label_set_text(GTK_LABEL(error), Localized(refusal).c_str());
      gtk_widget_show(error);
    }
    return;
  }
  cancelAddSubscription();
  // Added at the end, whatever order the table was last sorted in; the refill then gives it a row.
  m_controller.subscriptionList().push_back(
      InfoSubscription::initWithPublisherName(publisher, id, address));
  getSubscriptionList();
}

void PreferenceController::removeSubscription() {
  GtkWidget* table = control("subscriptionTable");
  if (!table) return;
  // Removing rows 1 and 3 erases 3 first and then 1. In rising order, erasing 1 would move the old
  // row 3 to place 2 and the wrong entry would go next.
  std::set<int, std::greater<int>> rows;
  GList* selected = gtk_tree_selection_get_selected_rows(
      gtk_tree_view_get_selection(GTK_TREE_VIEW(table)), nullptr);
  for (GList* l = selected; l; l = l->next)
    rows.insert(gtk_tree_path_get_indices(static_cast<GtkTreePath*>(l->data))[0]);
  // The caller owns the list and the paths in it; the row numbers were copied out above, so both
  // can go before the erasing starts.
  g_list_free_full(selected, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  auto& list = m_controller.subscriptionList();
  // From the highest row down, so that the rows still to go keep their places.
  for (int row : rows)
    if (row >= 0 && static_cast<std::size_t>(row) < list.size()) list.erase(list.begin() + row);
  // The numbers held by the rows no longer match the shortened list, so the table is rebuilt.
  getSubscriptionList();
}
