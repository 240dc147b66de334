/*
 * Moves a turning page along its path and finds flips in the animator's two side lists. A flip's
 * position runs from 0 to the range given to Advance, while its side comes from the page corner
 * the renderer computes for that position. CFlipList keeps pointers to the lists, so its answers
 * follow whatever SetLists last gave it.
 */
#include "viewer/flip/Flip.h"

#include <algorithm>

#include "viewer/flip/FlipGL.h"

CFlip::CFlip(IFlipHost* host, unsigned char held, EFlipDir direction, int position,
             int pagesCarried, int speed)
    : m_Host(host),
      m_Position(position),
      m_PagesCarried(std::clamp(pagesCarried, 0, kMaxPagesCarried)),
      m_Direction(direction),
      m_Speed(speed),
      m_Held(held != 0) {
  if (m_Speed == -1) m_Speed = host ? host->GetDefaultFlipSpeed() : 1840;
  // Every flip moves: a speed below 1 would divide by zero or never land.
  if (m_Speed < 1) m_Speed = 1;
}

CFlip::~CFlip() {
  if (!m_Host) return;
  m_Host->ReleaseFlipFace(&m_RightFace);
  m_Host->ReleaseFlipFace(&m_LeftFace);
}

void CFlip::setPagesCarried(int pages) { m_PagesCarried = std::clamp(pages, 0, kMaxPagesCarried); }

// Without a host or renderer the tip is (0, 0), so CurrentSide then answers left.
Point CFlip::RelTipPosition() const {
  CFlipGL* gl = m_Host ? m_Host->GetHostFlipGL() : nullptr;
  if (!gl) return Point{0, 0};
  Point tip = gl->FlipTipPosition(m_Position);
  return Point{short(tip.v - m_Host->GetPageBottom()), short(tip.h - m_Host->GetSpineX())};
}

ESide CFlip::CurrentSide() const { return RelTipPosition().h >= 1 ? eRightSide : eLeftSide; }

// With range 1000, speed 1840 and 20 ticks a frame, the first frame gives 20000 / 1840 = 10 steps
// and carries 1600; the next gives 21600 / 1840 = 11.
void CFlip::Advance(int range, long long elapsed) {
  long long work = (long long)range * std::max(0LL, elapsed) + m_Carry;
  long long step = work / m_Speed;
  m_Carry = work % m_Speed;
  // The forced step is more than was due, so no remainder is kept.
  if (step < 1) {
    step = 1;
    m_Carry = 0;
  }
  long long p = m_Direction == eFlipToRight ? m_Position + step : m_Position - step;
  m_Position = int(std::clamp<long long>(p, 0, range));
}

// With 2 flips left and 3 right, index 2 becomes 2 + 3 - 2 - 1 = 2 in the right list, its tail,
// and index 4 becomes its head.
bool CFlipList::Locate(int index, CObList*& list, POSITION& pos) const {
  int left = m_Left ? m_Left->GetCount() : 0;
  int right = m_Right ? m_Right->GetCount() : 0;
  if (index < 0 || index >= left + right) return false;
  if (index < left) {
    list = m_Left;
    pos = m_Left->FindIndex(index);
  } else {
    list = m_Right;
    pos = m_Right->FindIndex(left + right - index - 1);
  }
  return pos != 0;
}

int CFlipList::GetCount() const {
  return (m_Left ? m_Left->GetCount() : 0) + (m_Right ? m_Right->GetCount() : 0);
}

CFlip* CFlipList::Get(int index) const {
  CObList* list = nullptr;
  POSITION pos = 0;
  if (!Locate(index, list, pos)) return nullptr;
  return static_cast<CFlip*>(list->GetAt(pos));
}

void CFlipList::Delete(int index) {
  CObList* list = nullptr;
  POSITION pos = 0;
  if (Locate(index, list, pos)) list->RemoveAt(pos);
}
