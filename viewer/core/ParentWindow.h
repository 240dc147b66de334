// The base of every dialog (CParentWindow, with its OK and Cancel handlers)
// and the small attachments that connect a dialog's controls to it: OK and
// Cancel buttons, Return in an edit box, and any control to a member function.
#pragma once
#include "platform/ui/Attachment.h"
#include "platform/ui/Window.h"

class CParentWindow : public PPx::Window {
 public:
  const char* ClassName() const override { return "CParentWindow"; }
  virtual void BtnOKClicked() {}
  virtual void BtnCancelClicked() {}
  // Closing the window from its title bar or with Escape is a Cancel.
  void DoWindowClose() override { BtnCancelClicked(); }
  bool IsDialog() const override { return true; }

 protected:
  // Connects the OK and Cancel buttons (either may be missing) to
  // BtnOKClicked and BtnCancelClicked; OK becomes the default button unless
  // okIsDefault is false.
  void AttachOKAndCancel(PPx::Control* ok, PPx::Control* cancel, bool okIsDefault = true);
};

// The dialog object of the window that holds a control; null when there is
// none or it is not a CParentWindow.
CParentWindow* ParentWindowOf(ControlRef control);
CParentWindow* ParentWindowOf(PPx::EventTarget* control);

class CBtnOKAttachment : public PPx::TargetAttachment,
                         public PPx::ControlHitDoer,
                         public PPx::RawKeyDownDoer {
 public:
  const char* ClassName() const override { return "CBtnOKAttachment"; }
  void Initialize(PPx::EventTarget* button);
  void Prepare();
  OSStatus DoControlHit(PPx::SysCarbonEvent& event, ControlRef control, short part,
                        unsigned long modifiers) override;
  // Never installed: the attachment reacts to clicks only.
  OSStatus DoRawKeyDown(PPx::SysCarbonEvent& event, char character, unsigned long keyCode,
                        unsigned long modifiers, unsigned long keyboardType) override;
};

class CBtnCancelAttachment : public PPx::TargetAttachment,
                             public PPx::ControlHitDoer,
                             public PPx::RawKeyDownDoer {
 public:
  const char* ClassName() const override { return "CBtnCancelAttachment"; }
  void Initialize(PPx::EventTarget* button);
  void Prepare();
  OSStatus DoControlHit(PPx::SysCarbonEvent& event, ControlRef control, short part,
                        unsigned long modifiers) override;
  OSStatus DoRawKeyDown(PPx::SysCarbonEvent& event, char character, unsigned long keyCode,
                        unsigned long modifiers, unsigned long keyboardType) override;
};

// Return (13) in the edit box calls the dialog's BtnOKClicked and is not
// inserted; every other key, Enter (3) included, goes on to the box.
class CEditBoxAttachment : public PPx::TargetAttachment, public PPx::RawKeyDownDoer {
 public:
  const char* ClassName() const override { return "CEditBoxAttachment"; }
  void Initialize(PPx::EventTarget* editBox);
  void Prepare();
  OSStatus DoRawKeyDown(PPx::SysCarbonEvent& event, char character, unsigned long keyCode,
                        unsigned long modifiers, unsigned long keyboardType) override;
};

// A click on the control calls a member function of a dialog of class T; an
// exception it raises is dropped and the click still counts as handled.
template <class T>
class CBtnAttachment : public PPx::TargetAttachment,
                       public PPx::ControlHitDoer,
                       public PPx::RawKeyDownDoer {
 public:
  const char* ClassName() const override { return "CBtnAttachment"; }

  void Initialize(CParentWindow* dialog, PPx::EventTarget* control, void (T::*function)()) {
    SetEventTarget(control);
    if (control) Remember(InstallControlHit(control));
    m_function = function;
    m_dialog = dialog;
  }

  OSStatus DoControlHit(PPx::SysCarbonEvent&, ControlRef, short, unsigned long) override {
    Call();
    return noErr;
  }
  OSStatus DoRawKeyDown(PPx::SysCarbonEvent&, char, unsigned long, unsigned long,
                        unsigned long) override {
    Call();
    return noErr;
  }

 private:
  void Call() {
    T* dialog = dynamic_cast<T*>(m_dialog);
    if (!dialog || !m_function) return;
    try {
      (dialog->*m_function)();
    } catch (...) {
    }
  }

  void (T::*m_function)() = nullptr;
  CParentWindow* m_dialog = nullptr;
};
