/*
 * Plays a book's background music and the sound of its two facing pages, and follows page turns.
 * StartAllAudio is the way in: it settles the book music, then, for a new pair of pages, frees the
 * old page players, builds new ones from the page attributes and starts one side. If both sides
 * have sound, a timer polls the playing side and DoTimer hands over to the other. Between calls
 * the state lives in the player pointers, where null means nothing to play, and in m_PlayingSide
 * and m_LeftFirst.
 */
#include "viewer/markup/AudioManager.h"

#include "viewer/core/BookWindow.h"
#include "viewer/markup/AudioListPlayer.h"
#include "viewer/package/AudioController.h"
#include "viewer/package/ContentAttribute.h"
#include "viewer/pages/Content.h"

namespace {
constexpr double kPollSeconds = 0.5;

// Both bounds belong to the range, so 3 to 5 contains 5. A null range and the index -1 of a
// missing page give false, so callers need not check for them.
bool Contains(const bgaudio* range, int index) {
  return range && index >= 0 && range->start <= index && index <= range->end;
}

bool HasSongs(CStringList* list) { return list && list->GetCount() > 0; }
}  // namespace

CAudioManager::CAudioManager(PPx::CFString baseFolder, IContent* root, WindowRef window)
    : m_BaseFolder(baseFolder), m_Window(window), m_Root(root) {}

CAudioManager::CAudioManager(PPx::CFString baseFolder, IContent* root, CStringList* bookList,
                             WindowRef window)
    : m_BaseFolder(baseFolder), m_Window(window), m_BookList(bookList), m_Root(root) {}

CAudioManager::CAudioManager(PPx::CFString baseFolder, IContent* root, CObList* ranges,
                             WindowRef window)
    : m_BaseFolder(baseFolder), m_Window(window), m_Ranges(ranges), m_Root(root) {}

// The ranges, the book list and the content root are left alone here; only players, fallback lists
// and the timer are released.
CAudioManager::~CAudioManager() { StopAllAudio(); }

// The left page decides whether the music goes on, or the right page when there is no left. With
// range 3 to 5 playing, pages 5 and 6 keep it, while 6 and 7 end it and start a search.
void CAudioManager::StartRangeMusic(int left, int right) {
  const bool keep = (left < 0 && right < 0) || (left >= 0 && Contains(m_CurrentRange, left)) ||
                    (left < 0 && right >= 0 && Contains(m_CurrentRange, right));
  if (keep) return;
  if (m_CurrentRange) {
    StopPlayer(m_BookPlayer);
    m_CurrentRange = nullptr;
  }
  bgaudio* forLeft = nullptr;
  bgaudio* forRight = nullptr;
  for (POSITION pos = m_Ranges->GetHeadPosition(); pos;) {
    auto* range = static_cast<bgaudio*>(m_Ranges->GetNext(pos));
    if (!range) continue;
    // A range holding only the right page is just remembered, since a later range may still hold
    // the left page, which wins.
    if (Contains(range, right)) forRight = range;
    if (Contains(range, left)) {
      forLeft = range;
      break;
    }
  }
  bgaudio* chosen = forLeft ? forLeft : forRight;
  // With no range for either page the old music is already stopped, and silence lasts until a
  // later call finds a range.
  if (!chosen) return;
  m_CurrentRange = chosen;
  m_BookPlayer = new CAudioListPlayer(m_BaseFolder, &chosen->songs, m_Window, chosen->loop);
  m_BookPlayer->Start();
}

void CAudioManager::StartAllAudio(int left, int right) {
  if (m_Ranges) {
    StartRangeMusic(left, right);
  } else if (m_BookList && !m_BookPlayer) {
    m_BookPlayer = new CAudioListPlayer(m_BaseFolder, m_BookList, m_Window, true);
    m_BookPlayer->Start();
  }

  if (left < 0 && right < 0) {
    SetFrontPages(left, right);
    return;
  }
  // The same pair again must not restart its sound.
  if (left == m_LeftIndex && right == m_RightIndex) return;
  if (m_PlayingSide != ePageAudioNone) StopPageAudio();

  IContent* leftContent = nullptr;
  IContent* rightContent = nullptr;
  if (m_Root) {
    if (left >= 0) leftContent = m_Root->GetContent(left);
    // One content on both sides (a centerfold) plays once, as the left page.
    if (right >= 0 && right != left) rightContent = m_Root->GetContent(right);
  }
  if (leftContent) SetupPagePlayer(leftContent, ePageAudioLeft);
  if (rightContent) SetupPagePlayer(rightContent, ePageAudioRight);

  const bool leftHas = m_LeftPrimary || m_LeftSecondary;
  const bool rightHas = m_RightPrimary || m_RightSecondary;
  if (leftHas && rightHas) {
    // Both sides are limited to one round before either starts; a looping side would otherwise not
    // reach the end that DoTimer waits for.
    PlayPageAudioOnce(true);
    m_LeftFirst = ReadsLeftFirst();
    StartSide(m_LeftFirst ? ePageAudioLeft : ePageAudioRight);
    InstallTimer();
  } else if (leftHas) {
    StartSide(ePageAudioLeft);
  } else if (rightHas) {
    StartSide(ePageAudioRight);
  }
  SetFrontPages(left, right);
}

// Without a book window the last known order stands, which is left first to begin with.
bool CAudioManager::ReadsLeftFirst() const {
  if (IBookWindow* book = IBookWindow::FromWindow(m_Window)) return book->IsStandardDirection();
  return m_LeftFirst;
}

// DoTimer, PauseAllAudio and ResumeAllAudio act on m_PlayingSide, so starting a side with
// StartPagePlayer alone would leave them unaware of it.
void CAudioManager::StartSide(EPageAudioPlayer side) {
  if (side == ePageAudioLeft)
    StartPagePlayer(m_LeftPrimary, m_LeftSecondary);
  else
    StartPagePlayer(m_RightPrimary, m_RightSecondary);
  m_PlayingSide = side;
}

void CAudioManager::SetupPagePlayer(IContent* content, EPageAudioPlayer side) {
  if (side == ePageAudioNone || !content) return;
  IContentAttribute* attributes = content->Attribute();
  if (!attributes) return;
  const bool left = side == ePageAudioLeft;
  CAudioListPlayer*& primary = left ? m_LeftPrimary : m_RightPrimary;
  CAudioListPlayer*& secondary = left ? m_LeftSecondary : m_RightSecondary;
  CStringList*& fallback = left ? m_LeftFallback : m_RightFallback;
  StopPlayer(primary);
  StopPlayer(secondary);
  // The old players go before this list, because the primary may have been created with a pointer
  // to it.
  delete fallback;
  fallback = nullptr;

  if (HasSongs(attributes->getPrimaryList()))
    primary = new CAudioListPlayer(m_BaseFolder, attributes->getPrimaryList(), m_Window,
                                   attributes->getPrimaryLoop());
  if (HasSongs(attributes->getSecondaryList()))
    secondary = new CAudioListPlayer(m_BaseFolder, attributes->getSecondaryList(), m_Window,
                                     attributes->getSecondaryLoop());
  if (!primary && !secondary && !attributes->getMusic().IsEmpty()) {
    // A page with one music file plays it in a loop.
    fallback = new CStringList();
    fallback->AddTail(attributes->getMusic());
    primary = new CAudioListPlayer(m_BaseFolder, fallback, m_Window, true);
  }
}

void CAudioManager::StartPagePlayer(CAudioListPlayer* primary, CAudioListPlayer* secondary) {
  if (primary) {
    primary->Start();
    primary->SetSeconder(secondary);
  }
  if (secondary) secondary->Start();
}

// This one player stands for its side: its loop flag and its end decide the hand-over, so a
// secondary still sounding beside a primary does not delay it.
CAudioListPlayer* CAudioManager::FirstPlayer(EPageAudioPlayer side) const {
  if (side == ePageAudioLeft) return m_LeftPrimary ? m_LeftPrimary : m_LeftSecondary;
  if (side == ePageAudioRight) return m_RightPrimary ? m_RightPrimary : m_RightSecondary;
  return nullptr;
}

bool CAudioManager::SideLoops(EPageAudioPlayer side) const {
  CAudioListPlayer* first = FirstPlayer(side);
  return first && first->GetLoop();
}

bool CAudioManager::SideFinished(EPageAudioPlayer side) const {
  CAudioListPlayer* first = FirstPlayer(side);
  return !first || first->IsStopped();
}

void CAudioManager::PlayPageAudioOnce(bool once) {
  if (CAudioListPlayer* first = FirstPlayer(ePageAudioLeft)) first->SetSingleRound(once);
  if (CAudioListPlayer* first = FirstPlayer(ePageAudioRight)) first->SetSingleRound(once);
}

// Suppose the left reads first and only the right loops. When the left ends, leftEnded equals
// m_LeftFirst and the right starts. When the right ends they differ, so the one-round limit is
// lifted, the right starts again alone and the timer goes.
void CAudioManager::DoTimer() {
  const bool leftLoops = SideLoops(ePageAudioLeft);
  const bool rightLoops = SideLoops(ePageAudioRight);
  const bool bothLoop = leftLoops && rightLoops;
  const bool ended = (m_PlayingSide == ePageAudioLeft && SideFinished(ePageAudioLeft)) ||
                     (m_PlayingSide == ePageAudioRight && SideFinished(ePageAudioRight));
  if (!ended) return;
  const bool leftEnded = m_PlayingSide == ePageAudioLeft;
  // The page that played first hands over to the other one; both looping,
  // they keep alternating.
  if (bothLoop || leftEnded == m_LeftFirst) {
    StartSide(leftEnded ? ePageAudioRight : ePageAudioLeft);
    return;
  }
  // The second page has played too: a page that loops goes on alone.
  PlayPageAudioOnce(false);
  if (leftLoops)
    StartSide(ePageAudioLeft);
  else if (rightLoops)
    StartSide(ePageAudioRight);
  RemoveTimer();
}

// The timer goes too, so no hand-over can start the other page during the pause.
void CAudioManager::PauseAllAudio() {
  if ((m_Ranges || m_BookList) && m_BookPlayer) m_BookPlayer->Pause();
  if (m_PlayingSide == ePageAudioLeft || m_PlayingSide == ePageAudioRight) {
    RemoveTimer();
    const bool left = m_PlayingSide == ePageAudioLeft;
    if (CAudioListPlayer* p = left ? m_LeftPrimary : m_RightPrimary) p->Pause();
    if (CAudioListPlayer* p = left ? m_LeftSecondary : m_RightSecondary) p->Pause();
  }
}

void CAudioManager::ResumeAllAudio() {
  if ((m_Ranges || m_BookList) && m_BookPlayer) m_BookPlayer->Resume();
  if (m_PlayingSide == ePageAudioLeft || m_PlayingSide == ePageAudioRight) {
    const bool left = m_PlayingSide == ePageAudioLeft;
    // The other page still waits for its turn.
    CAudioListPlayer* other = FirstPlayer(left ? ePageAudioRight : ePageAudioLeft);
    if (other && other->GetSingleRound()) InstallTimer();
    if (CAudioListPlayer* p = left ? m_LeftPrimary : m_RightPrimary) p->Resume();
    if (CAudioListPlayer* p = left ? m_LeftSecondary : m_RightSecondary) p->Resume();
  }
}

// Forgetting the page indexes and the current range makes the next StartAllAudio treat even the
// same pages as new.
void CAudioManager::StopAllAudio() {
  SetFrontPages(-1, -1);
  if (m_Ranges) {
    StopPlayer(m_BookPlayer);
    m_CurrentRange = nullptr;
  } else if (m_BookList) {
    StopPlayer(m_BookPlayer);
  }
  StopPageAudio();
}

// The timer goes first, so that no poll finds half the players gone, and the fallback lists go
// last, after the players built on them.
void CAudioManager::StopPageAudio() {
  RemoveTimer();
  StopPlayer(m_LeftPrimary);
  StopPlayer(m_LeftSecondary);
  StopPlayer(m_RightPrimary);
  StopPlayer(m_RightSecondary);
  m_PlayingSide = ePageAudioNone;
  delete m_LeftFallback;
  m_LeftFallback = nullptr;
  delete m_RightFallback;
  m_RightFallback = nullptr;
}

void CAudioManager::StopBookAudio() { StopPlayer(m_BookPlayer); }

// Searches from the side that plays second back to the one that plays first. With left first and
// sound only on the left, both right entries are null and a left player gets the flag.
bool CAudioManager::SetNotifyWhenStopFlag(bool notify) {
  CAudioListPlayer* const leftFirstOrder[] = {m_RightPrimary, m_RightSecondary, m_LeftPrimary,
                                              m_LeftSecondary};
  CAudioListPlayer* const rightFirstOrder[] = {m_LeftPrimary, m_LeftSecondary, m_RightPrimary,
                                               m_RightSecondary};
  for (CAudioListPlayer* player : m_LeftFirst ? leftFirstOrder : rightFirstOrder) {
    if (player) {
      player->SetNotifyWhenStopFlag(notify);
      return true;
    }
  }
  return false;
}

void CAudioManager::SetFrontPages(int left, int right) {
  m_LeftIndex = left;
  m_RightIndex = right;
}

// The pointer is taken by reference so that the caller's member becomes null. A null player is
// accepted, which makes repeated stops harmless.
void CAudioManager::StopPlayer(CAudioListPlayer*& player) {
  if (!player) return;
  player->Stop();
  delete player;
  player = nullptr;
}

void CAudioManager::InstallTimer() {
  if (!IsInstalled()) Install(0, kPollSeconds);
}

void CAudioManager::RemoveTimer() {
  if (IsInstalled()) Remove();
}

CAudioListPlayer* CAudioManager::GetPagePlayer(EPageAudioPlayer side, bool primary) const {
  if (side == ePageAudioLeft) return primary ? m_LeftPrimary : m_LeftSecondary;
  if (side == ePageAudioRight) return primary ? m_RightPrimary : m_RightSecondary;
  return nullptr;
}
