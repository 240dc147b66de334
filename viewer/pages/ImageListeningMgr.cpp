/*
 * Hands out one bit per view and turns page masks back into calls. m_Slots maps a bit number to
 * its listener and serves the handles and broadcasts, while m_Listeners holds the same listeners
 * in registration order for the idle round; registering and unregistering change both together.
 * The masks themselves belong to the callers.
 */
#include "viewer/pages/ImageListeningMgr.h"

#include <cstdint>

CImageListeningMgr::CImageListeningMgr() : m_Listeners(new CObList(10)) { m_Slots.fill(nullptr); }

CImageListeningMgr::~CImageListeningMgr() {
  m_Listeners->RemoveAll();
  delete m_Listeners;
}

unsigned long CImageListeningMgr::RegisterListener(IImageListener* listener) {
  if (!listener) return 0;
  if (unsigned long bit = HandleOf(listener)) return bit;
  for (int i = 0; i < kMaxListeners; ++i) {
    // With slots 0 and 2 taken, a new listener gets slot 1 and the handle 2.
    if (!m_Slots[size_t(i)]) {
      m_Slots[size_t(i)] = listener;
      m_Listeners->AddTail(listener);
      return 1UL << i;
    }
  }
  return 0;
}

void CImageListeningMgr::UnregisterListener(IImageListener* listener) {
  if (POSITION pos = m_Listeners->Find(listener)) m_Listeners->RemoveAt(pos);
  for (auto& slot : m_Slots)
    if (slot == listener) slot = nullptr;
}

unsigned long CImageListeningMgr::HandleOf(IImageListener* listener) const {
  if (!listener) return 0;
  for (int i = 0; i < kMaxListeners; ++i)
    if (m_Slots[size_t(i)] == listener) return 1UL << i;
  return 0;
}

bool CImageListeningMgr::AddListener(unsigned long& mask, IImageListener* listener) {
  unsigned long bit = HandleOf(listener);
  if (!bit || (mask & bit)) return false;
  mask |= bit;
  return true;
}

bool CImageListeningMgr::RemoveListener(unsigned long& mask, IImageListener* listener) {
  // Must run before UnregisterListener: afterwards the handle is 0 and the page's mask keeps its
  // bit.
  unsigned long bit = HandleOf(listener);
  if (!bit || !(mask & bit)) return false;
  mask &= ~bit;
  return true;
}

void CImageListeningMgr::Broadcast(int mask, IImageListener*, CObject*) {
  // Unsigned, so that a mask with bit 31 set shifts in zeros and the loop can stop early; mask 5
  // calls slots 0 and 2 and ends after three steps.
  auto bits = static_cast<std::uint32_t>(mask);
  for (int i = 0; bits != 0 && i < kMaxListeners; ++i, bits >>= 1) {
    // Read the slot at each step: a listener may unregister when called.
    if ((bits & 1U) && m_Slots[size_t(i)]) m_Slots[size_t(i)]->OnImageChange(nullptr);
  }
}

bool CImageListeningMgr::DoHighPriorityIdleProcessing() {
  bool done = true;
  for (POSITION pos = m_Listeners->GetHeadPosition(); pos;) {
    done = static_cast<IImageListener*>(m_Listeners->GetNext(pos))->DoHighPriorityIdleProcessing();
    if (done) break;
  }
  return done;
}
