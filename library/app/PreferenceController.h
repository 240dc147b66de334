// The library manager's preferences window: the start-at-login, check and
// download options, the download and temporary folders (moving what they
// hold when they change), clearing the temporary folder, resetting the
// library, and the subscription list, which is the controller's own. Every
// setting is stored as soon as its control changes.
#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class AppController;

class PreferenceController {
 public:
  // Asks for a folder (the chooser of the window parent); none when cancelled.
  using FolderChooser =
      std::function<std::optional<std::string>(GtkWindow* parent, const std::string& title)>;

  // init: loads the interface file "Preferences" and sets up its controls.
  explicit PreferenceController(AppController& controller);
  ~PreferenceController();
  PreferenceController(const PreferenceController&) = delete;
  PreferenceController& operator=(const PreferenceController&) = delete;

  // False when the interface file could not be loaded.
  bool loaded() const { return m_builder != nullptr; }
  // A control of the interface file by its name.
  GtkWidget* control(const char* name) const;
  GtkWidget* preferencePanel() const { return control("preferencePanel"); }

  void windowDidLoad();
  void preparePreferenceSetting();
  // Shows the panel modally over the library window; returns once it is closed.
  void makePanelModal();
  // Bounds the panel to a screen of that height (the work area): what does
  // not fit scrolls. makePanelModal bounds it to its screen's.
  void fitScreenHeight(int height);
  // Room left on a screen for the window's title bar and frame.
  static constexpr int kScreenFrameRoom = 64;

  // The options' actions: each stores its control's state.
  void changeStartAutoOption();
  void changeHideWindowOption();
  void changeHideChkProgress();
  void changeDownloadAuto();
  void changeDownloadNotifyOption();
  void changeDefaultDownloadPathOption();
  void changeCloseBookOption();
  void changeCloseLibOption();
  void changeMaxDownload();
  void changeChkInterval();

  // The folder panels and their choosers.
  void openDownloadPathPanel();
  void closeDownloadSetting();
  void openDownloadPath();
  void openTempFilesPathPanel();
  void closeTempSetting();
  void openTempFilesPath();
  // What the choosers do with a chosen folder.
  void openDownloadPathDidEnd(const std::string& chosen);
  void openTempFilesPathDidEnd(const std::string& chosen);
  static bool isAccessibleDirectory(const std::string& path);
  static bool createPath(const std::string& path);

  // Applying the folder fields.
  void changeDownloadPath();
  void changeTempFilesPath();

  // Clean-up and reset, each after asking.
  void deleteTempFiles();
  void deleteAllFiles();

  // The subscription list and its table.
  void addSubscription();
  void cancelAddSubscription();
  void confirmAddSubscription();
  void removeSubscription();
  void getSubscriptionList();
  int numberOfRows() const;
  std::string objectValue(const std::string& column, int row) const;
  // A table edit; false when refused (the old value stays).
  bool setObjectValue(const std::string& text, const std::string& column, int row);
  // Sorts the list itself by a column.
  void sortDescriptorsDidChange(const std::string& column, bool ascending);

  // The defaults' accessors.
  static bool startAutoOption();
  static bool hideWindowOption();
  static bool hideChkProgressOption();
  static bool downloadAutoOption();
  static bool defaultDownloadPathOption();
  static bool downloadNotifyOption();
  static bool closeBookOption();
  static bool closeLibOption();
  static std::string maxBookDownload();
  static std::string chkBookInterval();
  static std::string downloadPath();
  static std::string tempFilesPath();
  const std::string& defaultDownloadPath() const { return m_defaultDownloadPath; }

  // The folder chooser; tests give their own.
  void setFolderChooser(FolderChooser chooser) { m_chooser = std::move(chooser); }

 private:
  void Connect();
  void BuildTable();
  void FillPopUp(const char* name, int first, int last, const std::string& selected);
  void SetCheck(const char* name, bool on);
  bool Checked(const char* name) const;
  std::string Text(const char* name) const;
  void SetText(const char* name, const std::string& text);
  int Alert(const std::string& title, const std::string& message,
            const std::vector<std::string>& buttons, GtkWidget* over = nullptr);
  std::optional<std::string> ChooseFolder(GtkWidget* over, const std::string& title);
  // The text of a folder field made ready: trimmed, ending in "/", shown
  // corrected; none (after the alert) for an empty or relative folder.
  std::optional<std::string> PreparedFolder(const char* field);
  void MoveTempFiles(const std::string& oldFolder, const std::string& newFolder);
  void ShowModal(GtkWidget* panel, GtkWidget* over);

  AppController& m_controller;
  GtkBuilder* m_builder = nullptr;
  GtkListStore* m_store = nullptr;
  std::string m_defaultDownloadPath;
  FolderChooser m_chooser;
  bool m_loading = false;
};
