// CImageListeningMgr: connects pages with the views that wait for their
// images. A view registers once as an IImageListener and gets a bit of its
// own; a page keeps a 32-bit mask of those bits and the manager calls the
// listeners named in a mask when that page's image has changed.
#pragma once
#include <array>

#include "viewer/core/ObList.h"

class CView;

class IImageListener : public CObject {
 public:
  ~IImageListener() override = default;
  // The image of a page this listener listens to has changed (view is null).
  virtual void OnImageChange(CView* view) = 0;
  // The listener's bit: the one RegisterListener gave it.
  virtual unsigned long ImageListenerHandle() = 0;
  // Urgent idle work; true when done.
  virtual bool DoHighPriorityIdleProcessing() = 0;
  // An object the listener may know is being freed.
  virtual void NotifyFree(CObject* object) = 0;
};

class CImageListeningMgr {
 public:
  static constexpr int kMaxListeners = 32;

  CImageListeningMgr();
  ~CImageListeningMgr();
  CImageListeningMgr(const CImageListeningMgr&) = delete;
  CImageListeningMgr& operator=(const CImageListeningMgr&) = delete;

  // Lists the listener and gives it the lowest free bit, which it keeps until
  // it unregisters; returns that bit (the listener's ImageListenerHandle). A
  // listener listed already keeps its bit. 0 when all 32 bits are taken: the
  // listener is then not listed.
  unsigned long RegisterListener(IImageListener* listener);
  // Takes the listener out and frees its bit; the others keep theirs.
  void UnregisterListener(IImageListener* listener);
  // The bit of a registered listener, 0 for any other.
  unsigned long HandleOf(IImageListener* listener) const;
  int GetCount() const { return m_Listeners->GetCount(); }

  // Set or clear the listener's bit in a page mask; true when the mask
  // changed. A listener that is not registered changes nothing.
  bool AddListener(unsigned long& mask, IImageListener* listener);
  bool RemoveListener(unsigned long& mask, IImageListener* listener);

  // OnImageChange(null) on the listener of every set bit, from bit 0 up;
  // bits with no listener are skipped. host and page are not used.
  void Broadcast(int mask, IImageListener* host, CObject* page);

  // Asks the listeners in registration order; stops at the first that
  // answers true; returns the last answer, true for none.
  bool DoHighPriorityIdleProcessing();

 private:
  CObList* m_Listeners;                                // registration order
  std::array<IImageListener*, kMaxListeners> m_Slots;  // bit i -> listener
};
