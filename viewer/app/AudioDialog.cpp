/*
 * Lets the user switch a book's page-flip sound and background music. DetectAudioEffects must run
 * before each showing: it fills the boxes from the book in the given main window, remembers their
 * values and locks the menus. OK writes the boxes to the book, starts or stops the music and
 * announces the change; Cancel puts the remembered values back. Both hide the dialog and unlock
 * the menus.
 */
#include "viewer/app/AudioDialog.h"

#include <gtk/gtk.h>

#include "viewer/app/Mainframe.h"
#include "viewer/core/Application.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"

CAudioDialog* CAudioDialog::mCAudioDialog = nullptr;

namespace {

// Gives null as soon as any link from window to book is missing, so a non-null result also proves
// that window is non-null.
CBookAttributes* BookSettings(CMainframe* window) {
  CCustomOpf* opf = window ? window->GetOpf() : nullptr;
  CFlipdoc* doc = opf ? opf->getFlipdoc() : nullptr;
  return doc ? doc->getBookAttribute() : nullptr;
}

void SetEnabled(PPx::Control* control, bool on) {
  if (control) gtk_widget_set_sensitive(control->GetSysView(), on);
}

bool IsEnabled(PPx::Control* control) {
  return control && gtk_widget_get_sensitive(control->GetSysView());
}

void LockMenus(bool on) {
  if (CApplication* app = CApplication::getApp()) app->DisableMenuCmds(on);
}

}  // namespace

CAudioDialog::~CAudioDialog() {
  if (m_MainWindow)
    g_object_remove_weak_pointer(G_OBJECT(m_MainWindow),
                                 reinterpret_cast<gpointer*>(&m_MainWindow));
  if (mCAudioDialog == this) mCAudioDialog = nullptr;
}

CAudioDialog* CAudioDialog::GetCAudioDialog() {
  if (!mCAudioDialog) {
    mCAudioDialog = CreateFromDescription<CAudioDialog>("CAudioDialog");
    mCAudioDialog->InstallAttachments();
  }
  return mCAudioDialog;
}

void CAudioDialog::ResetCAudioDialog() {
  delete mCAudioDialog;
  mCAudioDialog = nullptr;
}

void CAudioDialog::InitState() {
  m_Cancel = FindControl("PushButton1");
  m_OK = FindControl("PushButton2");
  m_Group = FindControl("TextGroupBox1");
  m_Music = FindControl("CheckBox1");
  m_FlipSound = FindControl("CheckBox2");
}

// Needs the buttons that InitState looks up.
void CAudioDialog::InstallAttachments() { AttachOKAndCancel(m_OK, m_Cancel); }

CMainframe* CAudioDialog::MainWindow() const {
  return m_MainWindow ? CMainframe::FromWindow(m_MainWindow) : nullptr;
}

void CAudioDialog::DetectAudioEffects(PPx::Window* mainWindow) {
  auto* main = dynamic_cast<CMainframe*>(mainWindow);
  CBookAttributes* book = BookSettings(main);
  // With no main window or no book, both boxes are cleared and the music box is greyed.
  if (m_FlipSound) m_FlipSound->SetValue(book && book->m_FlippingSound ? 1 : 0);
  const bool music = book && book->m_BackgroundMusicOn;
  SetEnabled(m_Music, music);
  if (m_Music) m_Music->SetValue(music ? 1 : 0);
  m_MusicValue = m_Music ? m_Music->GetValue() : 0;
  m_FlipSoundValue = m_FlipSound ? m_FlipSound->GetValue() : 0;
  // The old registration has to go before the pointer changes; otherwise the old window's
  // destruction would clear the pointer to the new one. The weak pointer turns null by itself if
  // the main window is destroyed while the dialog is open.
  if (m_MainWindow)
    g_object_remove_weak_pointer(G_OBJECT(m_MainWindow),
                                 reinterpret_cast<gpointer*>(&m_MainWindow));
  m_MainWindow = main ? main->GetSysWindow() : nullptr;
  if (m_MainWindow)
    g_object_add_weak_pointer(G_OBJECT(m_MainWindow), reinterpret_cast<gpointer*>(&m_MainWindow));
  LockMenus(true);
}

void CAudioDialog::UpdateAudioEffects() {
  CMainframe* main = MainWindow();
  CBookAttributes* book = BookSettings(main);
  if (!book) return;
  book->m_FlippingSound = m_FlipSound && m_FlipSound->GetValue() != 0;
  // A greyed music box leaves both the playing audio and the book's music setting as they are.
  if (IsEnabled(m_Music)) {
    if (m_Music->GetValue()) {
      // Music that is already there is not started a second time.
      if (!main->HasAudio()) main->StartAudio();
      book->m_BackgroundMusicOn = true;
    } else {
      main->StopAudio();
      book->m_BackgroundMusicOn = false;
    }
  }
  // Sent last, so that receivers find both settings already updated.
  CMainframe::SendAnEvent(kEventClassMainframe, kMainframeAudioSettingsChanged, main);
}

void CAudioDialog::RestoreAudioEffects() {
  if (m_Music) m_Music->SetValue(m_MusicValue);
  if (m_FlipSound) m_FlipSound->SetValue(m_FlipSoundValue);
}

void CAudioDialog::BtnOKClicked() {
  UpdateAudioEffects();
  Hide();
  LockMenus(false);
}

void CAudioDialog::BtnCancelClicked() {
  Hide();
  LockMenus(false);
  RestoreAudioEffects();
}
