// PrefDialog: the preferences window. Its two check boxes are stored as "0"
// or "1" under "CheckBox1" and "CheckBox2" in the viewer's preference domain
// when OK is pressed; whenever the window hides they show the stored states
// again, so that Cancel undoes changes. A picture in a scroll view sits in
// its group box. One window serves the run; it does not lock the menus.
#pragma once
#include <gtk/gtk.h>

#include "platform/CFString.h"
#include "viewer/core/ParentWindow.h"

class PrefDialog : public CParentWindow {
 public:
  static constexpr const char* kDomain = "com.quillmark.macleafturner";

  ~PrefDialog() override;
  const char* ClassName() const override { return "PrefDialog"; }

  // The single window, made hidden from its description on first use; the
  // boxes show the description's states until it is first hidden.
  static PrefDialog* GetPrefDialog();
  static void ResetPrefDialog();
  static PrefDialog* PeekPrefDialog() { return mPrefDialog; }

  void InstallAttachments();
  void InstallWinHandlers();
  // The scroll view inside the group box with the picture "bg1.jpg".
  void CreateListBox();
  // A read-only text view with one sample line over the scroll view's place;
  // nothing calls it.
  void MLTEtextdisplay();

  // Each box takes its stored value when there is one, else keeps its state.
  void LoadPrefValues();
  // Stores both boxes' values.
  void SavePrefValues();

  void BtnOKClicked() override;
  void BtnCancelClicked() override;
  OSStatus DoWindowShowing() { return noErr; }
  OSStatus DoWindowHidden();

  PPx::Control* GetCheckBox(int n) const { return n == 1 ? m_Box1 : n == 2 ? m_Box2 : nullptr; }
  GtkWidget* GetScrollView() const { return m_Scroll; }
  GtkWidget* GetTextView() const { return m_TextView; }

 protected:
  void InitState() override;
  void FinishInit() override;

 private:
  static void OnShow(GtkWidget*, gpointer self);
  static void OnHide(GtkWidget*, gpointer self);

  static PrefDialog* mPrefDialog;

  PPx::Control* m_OK = nullptr;
  PPx::Control* m_Cancel = nullptr;
  PPx::Control* m_Group = nullptr;
  PPx::Control* m_Box1 = nullptr;
  PPx::Control* m_Box2 = nullptr;
  GtkWidget* m_Scroll = nullptr;
  GtkWidget* m_TextView = nullptr;
};
