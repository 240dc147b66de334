/*
 * Keeps a single progress dialog in a static pointer, built on the first request and reused until
 * ResetDialog destroys it. InitState looks the controls up by name, and the methods that use them
 * test for null, so a description lacking one is tolerated. Progress and file name are pushed in
 * from outside, while a cancel goes the other way, to the extractor if one has been set.
 */
#include "viewer/package/OpzProgressDialog.h"

#include <cstdio>

#include "viewer/core/Font.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/package/ExtractBook.h"

COpzProgressDialog* COpzProgressDialog::s_Current = nullptr;

COpzProgressDialog* COpzProgressDialog::GetProgressDialog() {
  if (!s_Current) {
    COpzProgressDialog* dialog = CreateFromDescription<COpzProgressDialog>("COpzProgressDialog");
    // GTK gives dialogs the theme's dialog background already.
    auto* cancel = new CBtnCancelAttachment;
    cancel->Initialize(dialog->m_Cancel);
    if (dialog->m_Cancel)
      dialog->m_Cancel->AddAttachment(cancel);
    else
      delete cancel;
    // Set only once the dialog is complete: when making it throws, the pointer stays null and the
    // next call tries again.
    s_Current = dialog;
  }
  // Done on every call, so that a reused dialog does not show the figures of an earlier run.
  s_Current->UpdateProgress(0);
  s_Current->UpdateFileName(PPx::CFString(""));
  return s_Current;
}

void COpzProgressDialog::ResetDialog() {
  delete s_Current;
  s_Current = nullptr;
}

void COpzProgressDialog::InitState() {
  m_FileName = FindControl("StaticText1");
  m_Percent = FindControl("StaticText2");
  m_Cancel = FindControl("PushButton1");
  m_Label = FindControl("StaticText3");
  m_ProgressBar = FindControl("ProgressBar1");
}

void COpzProgressDialog::FinishInit() {
  // The bar shows a known fraction, not a busy pulse.
  if (m_ProgressBar) m_ProgressBar->SetValue(0);
}

void COpzProgressDialog::UpdateProgress(int percent) {
  char text[32];
  std::snprintf(text, sizeof text, "%d %%", percent);
  if (m_Percent) {
    m_Percent->SetText(PPx::CFString(text));
    m_Percent->Draw();
  }
  if (m_ProgressBar) {
    m_ProgressBar->SetValue(percent);
    m_ProgressBar->Draw();
  }
}

void COpzProgressDialog::UpdateFileName(PPx::CFString name) {
  if (!m_FileName) return;
  int width = static_cast<int>(m_FileName->GetFrame().size.width);
  // GTK gives a widget not yet laid out a width of 1. The requested width is used then; it is -1
  // when none was set, and the name is shown whole.
  if (width <= 1) {
    int requested = -1;
    gtk_widget_get_size_request(m_FileName->GetSysView(), &requested, nullptr);
    width = requested;
  }
  PPx::CFString shown = name;
  if (width > 0) CFont::TruncText(name, width, shown, 1);
  m_FileName->SetText(shown);
  m_FileName->Draw();
}

void COpzProgressDialog::BtnCancelClicked() {
  if (m_Extractor) m_Extractor->StopExtracting();
}
