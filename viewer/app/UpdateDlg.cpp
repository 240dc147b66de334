#include "viewer/app/UpdateDlg.h"

#include <gtk/gtk.h>

#include "platform/Preferences.h"
#include "viewer/app/UpdateCheck.h"
#include "viewer/core/Application.h"
#include "viewer/core/FAString.h"
#include "viewer/core/SystemUtils.h"

UpdateDlg* UpdateDlg::m_UpdateDialog = nullptr;

namespace {

// The version this program was built as: short version and build number.
constexpr const char* kShortVersion = "1.0";
constexpr const char* kBuildVersion = "1";

constexpr const char* kPreference = "CheckForUpdates";

void OpenInBrowser(const std::string& url) {
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(nullptr, url.c_str(), GDK_CURRENT_TIME, &error)) {
    g_warning("cannot open %s: %s", url.c_str(), error ? error->message : "unknown error");
    if (error) g_error_free(error);
  }
}

UpdateDlg::UrlOpener& Opener() {
  static UpdateDlg::UrlOpener opener = OpenInBrowser;
  return opener;
}

// format with its first "%@" replaced by the argument, taken as plain text.
PPx::CFString FormatWith(const PPx::CFString& format, const PPx::CFString& argument) {
  std::u16string text = format.GetUnits();
  std::size_t at = text.find(u"%@");
  if (at != std::u16string::npos) text.replace(at, 2, argument.GetUnits());
  return PPx::CFString(std::move(text));
}

}  // namespace

UpdateDlg::~UpdateDlg() {
  *m_Alive = false;
  if (m_UpdateDialog == this) m_UpdateDialog = nullptr;
}

UpdateDlg* UpdateDlg::GetUpdateDialog() {
  if (!m_UpdateDialog) {
    m_UpdateDialog = CreateFromDescription<UpdateDlg>("UpdateDlg");
    m_UpdateDialog->InstallAttachments();
  }
  return m_UpdateDialog;
}

void UpdateDlg::ResetDialog() {
  delete m_UpdateDialog;
  m_UpdateDialog = nullptr;
}

void UpdateDlg::SetUrlOpener(UrlOpener opener) {
  Opener() = opener ? std::move(opener) : UrlOpener(OpenInBrowser);
}

void UpdateDlg::InitState() {
  m_CheckBox = FindControl("CheckBox1");
  m_CheckButton = FindControl("PushButton1");
  m_CloseButton = FindControl("CloseButton");
}

void UpdateDlg::FinishInit() {
  SetDefaultButton(m_CheckButton);
  PPx::CFString setting = GetAutoCheckSetting();
  if (m_CheckBox && (setting.IsEmpty() || CFAString(setting).ToInt() != 0)) m_CheckBox->SetValue(1);
  CApplication* app = CApplication::getApp();
  m_Language = app ? app->GetCurrentLanguage() : GetCurrentOSLanguage();
  if (WindowRef window = GetSysWindow()) g_signal_connect(window, "show", G_CALLBACK(OnShow), this);
}

void UpdateDlg::InstallAttachments() {
  if (m_CloseButton) {
    auto* close = new CBtnAttachment<UpdateDlg>;
    close->Initialize(this, m_CloseButton, &UpdateDlg::DoWindowClose);
    m_CloseButton->AddAttachment(close);
  }
  if (!m_CheckButton) return;
  auto* ok = new CBtnOKAttachment;
  ok->Initialize(m_CheckButton);
  m_CheckButton->AddAttachment(ok);
}

void UpdateDlg::OnShow(GtkWidget*, gpointer self) {
  static_cast<UpdateDlg*>(self)->DoWindowShown();
}

void UpdateDlg::DoWindowShown() {
  if (CApplication* app = CApplication::getApp()) app->DisableMenuCmds(true);
  m_Silent = false;
}

void UpdateDlg::DoWindowClose() {
  if (CApplication* app = CApplication::getApp()) app->DisableMenuCmds(false);
  Hide();
  // Forgotten at once, so that a request before the deletion builds a new
  // dialog instead of showing this one; deleted once the signal has
  // returned (the window is not destroyed inside its own signal).
  if (m_UpdateDialog != this) return;
  m_UpdateDialog = nullptr;
  g_idle_add(
      [](gpointer self) -> gboolean {
        delete static_cast<UpdateDlg*>(self);
        return G_SOURCE_REMOVE;
      },
      this);
}

PPx::CFString UpdateDlg::GetAutoCheckSetting() {
  return PPx::CFString::FromUtf8(
      lt::prefs::GetString(lt::update::kDomain, kPreference).value_or(""));
}

PPx::CFString UpdateDlg::GetCurrentVersionString() {
  return PPx::CFString::FromUtf8(std::string(kShortVersion) + "." + kBuildVersion);
}

void UpdateDlg::BtnOKClicked() {
  // The menus were locked when the dialog showed. The start's silent check
  // comes with the dialog hidden and leaves alone a lock another dialog holds.
  const bool shown = IsVisible();
  Hide();
  if (CApplication* app = CApplication::getApp(); app && shown) app->DisableMenuCmds(false);
  const std::string value = m_CheckBox && m_CheckBox->GetValue() ? "1" : "0";
  if (GetAutoCheckSetting().GetUtf8() != value &&
      !lt::prefs::SetString(lt::update::kDomain, kPreference, value))
    g_warning("cannot store the preference %s", kPreference);
  if (m_CurrentVersion.IsEmpty()) m_CurrentVersion = GetCurrentVersionString();
  // One download at a time; its result is then reported unless every
  // request for it was silent. The flag is taken now: showing the dialog
  // while a silent check runs does not make that check report.
  m_ReportNone = m_ReportNone || !m_Silent;
  if (m_Checking) return;
  m_Checking = true;
  std::weak_ptr<bool> alive = m_Alive;
  auto done = [this, alive](bool ok, std::string body) {
    if (alive.expired()) return;
    FinishCheck(ok, body);
  };
  std::string url = lt::update::UpdateFileUrl();
  if (url.empty()) {
    // No update host: the check finds nothing, reported as any other.
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto* call = static_cast<std::function<void(bool, std::string)>*>(data);
          (*call)(false, "");
          delete call;
          return G_SOURCE_REMOVE;
        },
        new std::function<void(bool, std::string)>(std::move(done)));
    return;
  }
  lt::update::FetchAsync(url, std::move(done));
}

void UpdateDlg::FinishCheck(bool ok, const std::string& body) {
  m_Checking = false;
  const bool reportNone = m_ReportNone;
  m_ReportNone = false;
  std::string version, url;
  if (ok && !lt::update::ReadUpdateFile(body, m_Language, version, url)) {
    g_debug("the update file is damaged");
    ok = false;
  }
  // Only a web page is offered; any other address counts as none.
  if (!lt::update::IsWebAddress(url)) url.clear();
  const std::string current = m_CurrentVersion.GetUtf8();
  if (lt::update::IsNewer(version, current)) {
    PPx::CFString message =
        FormatWith(GetStringFromResource(2343, 50, true), PPx::CFString::FromUtf8(version));
    PPx::CFString detail = FormatWith(GetStringFromResource(2343, 51, false), m_CurrentVersion);
    detail.AppendString(PPx::CFString(" "));
    detail.AppendString(GetStringFromResource(2343, 52, false));
    if (!url.empty()) detail.AppendString(PPx::CFString::FromUtf8("\n" + url));
    short button = MessageDlg(1, message, detail, GetStringFromResource(2343, 53, false),
                              GetStringFromResource(2343, 54, false), PPx::CFString());
    if (button == 1 && !url.empty()) Opener()(url);
    return;
  }
  // A check that got no readable answer found out nothing: it says it
  // failed rather than that there is no newer version.
  if (reportNone)
    MessageDlg(1, GetStringFromResource(2343, ok ? 55 : 56, false), PPx::CFString(),
               PPx::CFString(), PPx::CFString(), PPx::CFString());
}
