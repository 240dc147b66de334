#include "viewer/core/AuthorizationDlg.h"

#include <glib.h>

#include <memory>

#include "platform/events/EventQueue.h"
#include "platform/threads/Scheduler.h"
#include "platform/threads/Semaphore.h"
#include "platform/threads/Thread.h"
#include "viewer/core/AppThread.h"
#include "viewer/core/Application.h"
#include "viewer/core/Authentication.h"
#include "viewer/core/FAString.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/events/EndModalInterceptor.h"

namespace {

CAuthorizationDlg* g_Dialog = nullptr;

const char* kCompulsoryPrompt = "This field is requested to fill.";  // rsMsgCompulsoryPrompt

// Puts the arguments in place of the format's "%@" marks, in order. The
// arguments come from servers: they are inserted as text, never read as a format.
PPx::CFString FormatWith(const PPx::CFString& format, std::initializer_list<PPx::CFString> args) {
  std::u16string out;
  const std::u16string& f = format.GetUnits();
  auto next = args.begin();
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] == u'%' && i + 1 < f.size() && f[i + 1] == u'@') {
      if (next != args.end()) out += (next++)->GetUnits();
      ++i;
    } else if (f[i] == u'%' && i + 1 < f.size() && f[i + 1] == u'%') {
      out += u'%';
      ++i;
    } else {
      out += f[i];
    }
  }
  return PPx::CFString(std::move(out));
}

}  // namespace

CAuthorizationDlg* CAuthorizationDlg::GetAuthorizationDlg() {
  if (!g_Dialog) {
    g_Dialog = CreateFromDescription<CAuthorizationDlg>("CAuthorizationDlg");
    g_Dialog->InstallAttachments();
    g_Dialog->CenterOnScreen();
  }
  return g_Dialog;
}

void CAuthorizationDlg::InitState() {
  m_OK = FindControl("PushButton1");
  m_Remember = FindControl("CheckBox1");
  m_Cancel = FindControl("PushButton2");
  m_PasswordField = FindControl("EditUnicodeText1");
  m_UserNameField = FindControl("EditUnicodeText2");
  const char* texts[] = {"StaticText1", "StaticText2", "StaticText3", "StaticText4"};
  for (int i = 0; i < 4; ++i) m_Texts[i] = FindControl(texts[i]);
}

void CAuthorizationDlg::InstallAttachments() {
  AttachOKAndCancel(m_OK, m_Cancel);
  for (PPx::Control* field : {m_PasswordField, m_UserNameField}) {
    if (!field) continue;
    auto* edit = new CEditBoxAttachment;
    edit->Initialize(field);
    field->AddAttachment(edit);
  }
  SetKeyboardFocus(m_UserNameField);
}

PPx::CFString CAuthorizationDlg::MakePrompt(const PPx::CFString* realm, const PPx::CFString& host,
                                            const PPx::CFString& port, bool proxy, bool japanese) {
  if (proxy) return FormatWith(GetStringFromResource(2344, 26, false), {host, port});
  PPx::CFString r = realm ? *realm : PPx::CFString();
  return japanese ? FormatWith(GetStringFromResource(2344, 27, false), {host, r})
                  : FormatWith(GetStringFromResource(2344, 27, false), {r, host});
}

bool CAuthorizationDlg::AuthorizationNeededForRealm(const PPx::CFString* realm, PPx::CFString host,
                                                    PPx::CFString port, bool proxy) {
  CApplication* app = CApplication::getApp();
  bool japanese = app && app->GetCurrentLanguage() == kLanguageJapanese;
  if (m_Texts[3]) m_Texts[3]->SetText(MakePrompt(realm, host, port, proxy, japanese));
  if (m_UserNameField) m_UserNameField->SetText("");
  if (m_PasswordField) m_PasswordField->SetText("");
  if (m_Remember) m_Remember->SetValue(0);
  m_Accepted = false;
  // There is no global menu bar to hide on this platform: the dialog is modal
  // over the program's windows instead.
  Show();
  Select();
  SetKeyboardFocus(m_UserNameField);
  if (CApplication* application = CApplication::getApp()) {
    application->ProcessDialogEvents(nullptr);
  } else {
    // No application object (a tool or a test): the same modal turn by hand.
    EndModalInterceptor loop;
    while (!loop.closed) lt::event::RunLoopTurn(100);
  }
  Hide();
  SetKeyboardFocus(m_UserNameField);
  m_UserName = m_UserNameField ? m_UserNameField->GetText() : PPx::CFString();
  m_Password = m_PasswordField ? m_PasswordField->GetText() : PPx::CFString();
  return m_Accepted;
}

bool CAuthorizationDlg::GetPersistent() const { return m_Remember && m_Remember->GetValue() != 0; }

void CAuthorizationDlg::BtnOKClicked() {
  if (CheckIsEmpty(m_UserNameField)) return;
  m_Accepted = true;
  PostCloseEvent();
  Hide();
}

void CAuthorizationDlg::BtnCancelClicked() {
  PostCloseEvent();
  m_Accepted = false;
  Hide();
}

bool CAuthorizationDlg::CheckIsEmpty(PPx::Control* field) {
  if (!field) return false;
  CFAString text(field->GetText());
  if (!text.StripWhiteSpace().IsEmpty()) return false;
  MessageDlg(1, kCompulsoryPrompt, "", "", "", "");
  SetKeyboardFocus(field);
  return true;
}

void CAuthorizationDlg::PostCloseEvent() {
  PPx::SysCarbonEvent event(kEventClassQLDB, kEventQLDBEndModal);
  event.SetParameter(kEventParamPostTarget, typeEventTargetRef, SysEventTarget()->GetRef());
  lt::event::PostEvent(event, kEventPriorityStandard);
}

// ---- the login service's default asker ----

namespace {

// One question carried to the main thread and its answer.
class LoginCall : public CObject {
 public:
  LoginCall(const LoginQuestion& q) : question(q) {}
  void Run(void*) { ok = AskHere(question, answer); }

  static bool AskHere(const LoginQuestion& q, LoginAnswer& a) {
    CAuthorizationDlg* dlg = nullptr;
    try {
      dlg = CAuthorizationDlg::GetAuthorizationDlg();
    } catch (...) {
      return false;  // no window description: nobody can be asked
    }
    PPx::CFString realm = q.realm ? PPx::CFString::FromUtf8(*q.realm) : PPx::CFString();
    if (!dlg->AuthorizationNeededForRealm(q.realm ? &realm : nullptr,
                                          PPx::CFString::FromUtf8(q.host),
                                          PPx::CFString::FromUtf8(q.port), q.proxy))
      return false;
    a.userName = dlg->GetUserName().GetUtf8();
    a.password = dlg->GetPassword().GetUtf8();
    a.remember = dlg->GetPersistent();
    return true;
  }

  LoginQuestion question;
  LoginAnswer answer;
  bool ok = false;
};

}  // namespace

bool AskForLoginWithDialog(const LoginQuestion& question, LoginAnswer& answer) {
  if (lt::fiber::OnMainFiber()) return LoginCall::AskHere(question, answer);
  // A worker never runs a loop of its own: the dialog runs on the main
  // thread while this thread waits without blocking the window. The call
  // shares the question and the answer, so it stays sound even when this
  // thread is deleted while the dialog is up.
  auto call = std::make_shared<LoginCall>(question);
  if (auto* worker = dynamic_cast<CAppThread*>(LThread::GetCurrentThread())) {
    worker->Synchonize(call, &LoginCall::Run);
  } else {
    struct Pending {
      std::shared_ptr<LoginCall> call;
      LEventSemaphore done{false};
    };
    auto pending = std::make_shared<Pending>();
    pending->call = call;
    g_idle_add(
        [](gpointer p) -> gboolean {
          std::unique_ptr<std::shared_ptr<Pending>> pend(static_cast<std::shared_ptr<Pending>*>(p));
          (*pend)->call->Run(nullptr);
          (*pend)->done.Signal();
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Pending>(pending));
    pending->done.Wait();
  }
  if (!call->ok) return false;
  answer = call->answer;
  return true;
}
