// CMainframe: the book's music and page audio. The window owns at most one
// audio manager; it is made when a book with music opens (or the reader
// switches music on), or at the first facing pages with audio of their own,
// and goes with the book, the switch or the window.
#include "platform/events/Commands.h"
#include "viewer/app/AudioDialog.h"
#include "viewer/app/CustomBtnWin.h"
#include "viewer/app/Mainframe.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/markup/AudioManager.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/ContentAttribute.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/Content.h"

namespace {

// 'QLCB' kinds of the floating toolbar's music and flip-sound buttons.
constexpr std::uint32_t kCustomBtnMusicOff = 10;
constexpr std::uint32_t kCustomBtnMusicOn = 11;
constexpr std::uint32_t kCustomBtnFlipSoundOff = 12;
constexpr std::uint32_t kCustomBtnFlipSoundOn = 13;

// Tells whether one page brings sound of its own: an entry in either attribute list or a non-empty
// music string is enough. A null page, or one without attributes, counts as silent.
bool ContentHasPageAudio(IContent* content) {
  IContentAttribute* attributes = content ? content->Attribute() : nullptr;
  if (!attributes) return false;
  CStringList* primary = attributes->getPrimaryList();
  CStringList* secondary = attributes->getSecondaryList();
  return (primary && primary->GetCount() > 0) || (secondary && secondary->GetCount() > 0) ||
         !attributes->getMusic().IsEmpty();
}

// The index of content within the main content; -1 for none.
int IndexOf(IContent* content) {
  if (!content) return -1;
  IContent* parent = nullptr;
  return content->ContentIndex(parent);
}

}  // namespace

// One page with audio is enough, and either pointer may be null, as when only one page of the
// spread exists.
bool CMainframe::HasPageAudio(IContent* left, IContent* right) {
  return ContentHasPageAudio(left) || ContentHasPageAudio(right);
}

// Picks one source in a fixed order: the book's audio file with its ranges, then its background
// music list, then the facing pages' own audio. Without a book it still stops the old audio and
// leaves no manager.
void CMainframe::StartAudio() {
  // The pointer is overwritten below, so the old manager has to be stopped and deleted first or it
  // would be lost.
  StopAudio();
  CFlipdoc* doc = m_Opf ? m_Opf->getFlipdoc() : nullptr;
  CBookAttributes* book = doc ? doc->getBookAttribute() : nullptr;
  if (!book) return;
  const PPx::CFString base = m_Opf->getDocBase();
  IContent* root = m_Opf->getMainContent();
  if (!book->m_AudioFile.IsEmpty()) {
    m_AudioManager = new CAudioManager(base, root, &book->m_AudioRanges, GetSysWindow());
  } else if (book->m_BackgroundMusic.GetCount() > 0) {
    m_AudioManager = new CAudioManager(base, root, &book->m_BackgroundMusic, GetSysWindow());
  } else if (m_FlipView) {
    IContent* left = nullptr;
    IContent* right = nullptr;
    m_FlipView->GetFacePageContents(left, right);
    // Silent facing pages leave the manager null; HandleAudioEvent can make one later, when a
    // spread with audio is reached.
    if (HasPageAudio(left, right)) m_AudioManager = new CAudioManager(base, root, GetSysWindow());
  }
  // Starts at the spread now shown, with -1 for a missing page. Without a flip view, a manager
  // made above stays unstarted until a content index event arrives.
  if (m_AudioManager && m_FlipView) {
    IContent* left = nullptr;
    IContent* right = nullptr;
    m_FlipView->GetFacePageContents(left, right);
    m_AudioManager->StartAllAudio(IndexOf(left), IndexOf(right));
  }
}

// May be called repeatedly: the pointer is cleared after the delete, so a second stop, a pause or
// a resume finds nothing to do.
void CMainframe::StopAudio() {
  if (!m_AudioManager) return;
  m_AudioManager->StopAllAudio();
  delete m_AudioManager;
  m_AudioManager = nullptr;
}

void CMainframe::PauseAudio() {
  if (m_AudioManager) m_AudioManager->PauseAllAudio();
}

void CMainframe::ResumeAudio() {
  if (m_AudioManager) m_AudioManager->ResumeAllAudio();
}

// False without a manager; otherwise the manager's answer, and the call also sets its notify flag.
bool CMainframe::WaitForPageAudioEnd() {
  return m_AudioManager && m_AudioManager->SetNotifyWhenStopFlag(true);
}

void CMainframe::TellToolbar(std::uint32_t kind) {
  if (m_FloatingToolbar) SendAnEvent(kEventClassCustomBtn, kind, m_FloatingToolbar);
}

void CMainframe::InstallAudioHandling() {
  std::vector<EventTypeSpec> kinds;
  for (std::uint32_t k : {kMainframeContentIndex, kMainframeMusicSwitch, kMainframeResumeAudio,
                          kMainframePauseAudio, kMainframeAudioSettingsChanged})
    kinds.push_back({kEventClassMainframe, k});
  // The handler reports the event as not handled even after acting on it, so that other handlers
  // can still receive it. It captures this window and must not run after the window is gone.
  m_Handlers.push_back(
      InstallHandler(kinds, [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) {
        HandleAudioEvent(e);
        return eventNotHandledErr;
      }));
  // OpSA: the audio effects dialog for this window's book.
  m_Handlers.push_back(PPx::InstallCommandHandler(
      *this, FourCC("OpSA"),
      [this](PPx::SysCarbonEvent&) {
        CAudioDialog* dialog = CAudioDialog::GetCAudioDialog();
        dialog->DetectAudioEffects(this);
        dialog->Show();
        dialog->Select();
      },
      [this] {
        return m_FlipView && (m_FlipView->IsLPagePresent() || m_FlipView->IsRPagePresent());
      }));
}

void CMainframe::HandleAudioEvent(PPx::SysCarbonEvent& event) {
  CFlipdoc* doc = m_Opf ? m_Opf->getFlipdoc() : nullptr;
  CBookAttributes* book = doc ? doc->getBookAttribute() : nullptr;
  switch (event.GetKind()) {
    case kMainframeContentIndex: {
      std::int32_t left = -1, right = -1;
      // A missing left index is tolerated and stays -1, but an event without a right index is
      // dropped.
      event.GetParameter(kEventParamLeftIndex, typeSInt32, left);
      if (event.GetParameter(kEventParamRightIndex, typeSInt32, right) != noErr) return;
      // Posted for a book this window no longer shows (one replaced by
      // another): its indexes name pages of that book.
      std::uint32_t serial = 0;
      // An event without a serial is accepted. One with a serial needs a flip view with the same
      // number: serial 4 against a view at 5 returns before any audio is touched.
      if (event.GetParameter(kEventParamContentsSerial, typeUInt32, serial) == noErr &&
          (!m_FlipView || serial != m_FlipView->GetContentsSerial()))
        return;
      // Makes the page audio manager on demand, and only while the music switch is on, so turning
      // pages after switching off stays silent. With left -1 and right 0, only content 0 is
      // examined.
      if (book && book->m_BackgroundMusicOn && !m_AudioManager) {
        IContent* root = m_Opf->getMainContent();
        IContent* l = root && left >= 0 ? root->getContent(left) : nullptr;
        IContent* r = root && right >= 0 ? root->getContent(right) : nullptr;
        if (HasPageAudio(l, r))
          m_AudioManager = new CAudioManager(m_Opf->getDocBase(), root, GetSysWindow());
      }
      // An existing manager is given the new indexes on each accepted event, whatever source it
      // was made for.
      if (m_AudioManager) m_AudioManager->StartAllAudio(left, right);
      return;
    }
    case kMainframeMusicSwitch:
      if (!book) return;
      // The flag still holds the state before the switch. It is set even if StartAudio made no
      // manager, which lets a later spread with audio create one.
      if (!book->m_BackgroundMusicOn) {
        StartAudio();
        book->m_BackgroundMusicOn = true;
        TellToolbar(kCustomBtnMusicOn);
      } else {
        StopAudio();
        book->m_BackgroundMusicOn = false;
        TellToolbar(kCustomBtnMusicOff);
      }
      return;
    case kMainframeResumeAudio:
      ResumeAudio();
      return;
    case kMainframePauseAudio:
      PauseAudio();
      return;
    case kMainframeAudioSettingsChanged:
      // Both buttons are set from the book's current flags; without a book, kinds 12 and 10 are
      // sent, showing both as off.
      TellToolbar(book && book->m_FlippingSound ? kCustomBtnFlipSoundOn : kCustomBtnFlipSoundOff);
      TellToolbar(book && book->m_BackgroundMusicOn ? kCustomBtnMusicOn : kCustomBtnMusicOff);
      return;
    default:
      return;
  }
}
