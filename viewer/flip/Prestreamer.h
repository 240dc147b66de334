// CPrestreamer: the book view's read-ahead in idle time. After new pages are
// presented it holds the neighbouring pages in the direction of reading
// (widget and image) and, further out, their images only, starting at most
// one page per idle call of the load scheduler.
#pragma once
#include "viewer/core/ObList.h"
#include "viewer/flip/ReadAhead.h"

class CCacheBoth;
class CCacheImage;
class CCustomFlipview;

class CPrestreamer : public CObject {
 public:
  static constexpr int kPrimaryCapacity = 4;
  static constexpr int kSecondaryCapacity = 20;

  // Makes both caches on the view's cache-owner list, enabled, and registers
  // the (inactive) idle handler with the application's load scheduler.
  explicit CPrestreamer(CCustomFlipview* view);
  // Unregisters the idle handler; deletes both caches, releasing their pages.
  ~CPrestreamer() override;
  CPrestreamer(const CPrestreamer&) = delete;
  CPrestreamer& operator=(const CPrestreamer&) = delete;

  // Switches the idle handler on or off; the next call starts a fresh walk
  // from the view's current frontiers.
  void ActivateIdleLoad(unsigned char on);
  // The idle handler: starts work on at most one page and says so in worked.
  void PrestreamIdleHandler(CObject* scheduler, unsigned char& worked);

  // Either cache is enabled.
  bool Enabled() const;
  bool getEnabled() const { return Enabled(); }
  // Releases every page both caches hold.
  void ClearAllCache();
  CCacheBoth* getPrimaryCache() const { return m_PrimaryCache; }
  CCacheImage* getSecondaryCache() const { return m_SecondaryCache; }
  unsigned long getIdleHandlerId() const { return m_IdleHandlerId; }

 private:
  class Pages;

  CCustomFlipview* m_View;
  CCacheBoth* m_PrimaryCache;
  CCacheImage* m_SecondaryCache;
  unsigned long m_IdleHandlerId = 0;
  // The started flag, the indices and the frontiers of the current walk.
  CReadAhead m_Walk;
};
