/*
 * Carries clicks on OK and Cancel buttons, and Return in an edit box, to the virtual BtnOKClicked
 * and BtnCancelClicked of the dialog around them. Each attachment first records its control as
 * event target, then installs its handler in Prepare, which needs that target. The dialog is
 * looked up through the control's window at each event, so these attachments store no pointer to
 * it.
 */
#include "viewer/core/ParentWindow.h"

CParentWindow* ParentWindowOf(ControlRef control) {
  PPx::Control* c = PPx::Control::FromSysView(control);
  return c ? dynamic_cast<CParentWindow*>(c->GetWindow()) : nullptr;
}

// A target that is not a control, or a null one, fails the cast and gives null.
CParentWindow* ParentWindowOf(PPx::EventTarget* control) {
  auto* c = dynamic_cast<PPx::Control*>(control);
  return c ? dynamic_cast<CParentWindow*>(c->GetWindow()) : nullptr;
}

// Each button is handled on its own, so a dialog with only one of them passes null for the other.
void CParentWindow::AttachOKAndCancel(PPx::Control* ok, PPx::Control* cancel, bool okIsDefault) {
  if (ok) {
    auto* attachment = new CBtnOKAttachment;
    attachment->Initialize(ok);
    ok->AddAttachment(attachment);
    if (okIsDefault) SetDefaultButton(ok);
  }
  if (cancel) {
    auto* attachment = new CBtnCancelAttachment;
    attachment->Initialize(cancel);
    cancel->AddAttachment(attachment);
  }
}

void CBtnOKAttachment::Initialize(PPx::EventTarget* button) {
  SetEventTarget(button);
  Prepare();
}

void CBtnOKAttachment::Prepare() {
  // Without a target nothing is installed, so Initialize with null leaves the attachment idle.
  if (PPx::EventTarget* target = GetEventTarget()) Remember(InstallControlHit(target));
}

OSStatus CBtnOKAttachment::DoControlHit(PPx::SysCarbonEvent&, ControlRef control, short,
                                        unsigned long) {
  CParentWindow* dialog = ParentWindowOf(control);
  // The control named by the event may have no wrapper object or no dialog around it; the button
  // given to Initialize is then tried.
  if (!dialog) dialog = ParentWindowOf(GetEventTarget());
  if (dialog) dialog->BtnOKClicked();
  // The click counts as handled even when no dialog was found.
  return noErr;
}

OSStatus CBtnOKAttachment::DoRawKeyDown(PPx::SysCarbonEvent&, char, unsigned long, unsigned long,
                                        unsigned long) {
  if (CParentWindow* dialog = ParentWindowOf(GetEventTarget())) dialog->BtnOKClicked();
  return noErr;
}

void CBtnCancelAttachment::Initialize(PPx::EventTarget* button) {
  SetEventTarget(button);
  Prepare();
}

void CBtnCancelAttachment::Prepare() {
  // Only the click handler is installed, as for OK; DoRawKeyDown is not connected here.
  if (PPx::EventTarget* target = GetEventTarget()) Remember(InstallControlHit(target));
}

OSStatus CBtnCancelAttachment::DoControlHit(PPx::SysCarbonEvent&, ControlRef control, short,
                                            unsigned long) {
  CParentWindow* dialog = ParentWindowOf(control);
  if (!dialog) dialog = ParentWindowOf(GetEventTarget());
  if (dialog) dialog->BtnCancelClicked();
  return noErr;
}

OSStatus CBtnCancelAttachment::DoRawKeyDown(PPx::SysCarbonEvent&, char, unsigned long,
                                            unsigned long, unsigned long) {
  if (CParentWindow* dialog = ParentWindowOf(GetEventTarget())) dialog->BtnCancelClicked();
  return noErr;
}

void CEditBoxAttachment::Initialize(PPx::EventTarget* editBox) {
  SetEventTarget(editBox);
  Prepare();
}

void CEditBoxAttachment::Prepare() {
  // Listens for keys where the buttons listen for clicks.
  if (PPx::EventTarget* target = GetEventTarget()) Remember(InstallRawKeyDown(target));
}

OSStatus CEditBoxAttachment::DoRawKeyDown(PPx::SysCarbonEvent&, char character, unsigned long,
                                          unsigned long, unsigned long) {
  // Returning eventNotHandledErr lets the key travel on, so ordinary typing still reaches the box.
  if (character != 13) return eventNotHandledErr;
  // The window that holds the box is the front window while it gets keys.
  // In a window that is no dialog the box gets the Return itself.
  CParentWindow* dialog = ParentWindowOf(GetEventTarget());
  if (!dialog) return eventNotHandledErr;
  dialog->BtnOKClicked();
  // Reporting the key as handled is what keeps the Return out of the text.
  return noErr;
}
