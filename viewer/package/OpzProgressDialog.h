// The small window shown while a book archive is unpacked: the name of the
// file being written, the percentage done, a progress bar and Cancel, which
// stops the extractor within one piece of its output. The extractor, which
// works on a thread of its own, brings it up to date from the main loop.
// One exists at a time.
#pragma once
#include "platform/CFString.h"
#include "viewer/core/ParentWindow.h"

class ExtractBook;

class COpzProgressDialog : public CParentWindow {
 public:
  const char* ClassName() const override { return "COpzProgressDialog"; }

  // The current dialog, made from its window description on first use, with
  // 0 % and no file name; not shown. Throws PPx::Exception when the
  // description cannot be made into the dialog.
  static COpzProgressDialog* GetProgressDialog();
  // Destroys the current dialog, if any.
  static void ResetDialog();
  static COpzProgressDialog* GetCurrentForTests() { return s_Current; }

  void SetExtractor(ExtractBook* extractor) { m_Extractor = extractor; }
  // "42 %" and the bar at 42, drawn at once.
  void UpdateProgress(int percent);
  // The name shortened in the middle to the width of its field, drawn at once.
  void UpdateFileName(PPx::CFString name);

  void BtnOKClicked() override {}
  void BtnCancelClicked() override;

 protected:
  void InitState() override;
  void FinishInit() override;

 private:
  PPx::Control* m_FileName = nullptr;
  PPx::Control* m_Percent = nullptr;
  PPx::Control* m_Cancel = nullptr;
  PPx::Control* m_Label = nullptr;
  PPx::Control* m_ProgressBar = nullptr;
  ExtractBook* m_Extractor = nullptr;

  static COpzProgressDialog* s_Current;
};
