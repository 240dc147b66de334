// CMMItem and its kinds CVideoItem (3) and CAudioItem (4): a clip on a
// markup page. Each keeps its source and fits itself like every item; the
// clip is not opened or drawn yet, so a click on it does nothing.
#pragma once
#include "viewer/markup/Item.h"

class CMMItem : public CPlainItem {
 public:
  CMMItem(CFAString path, Rect& bound, CView* parent, int kind)
      : CPlainItem(bound, false, false, CFAString(), parent), m_Path(path) {
    m_Type = kind;
  }
  void Load() {}
  CFAString getPath() const { return m_Path; }
  // Whether the clip opened; a click on a clip without one does nothing.
  virtual bool HasMovie() const { return false; }
  // Puts the clip's mask over the book window; RemoveMask takes it away.
  virtual void SetMask() {}
  virtual void RemoveMask() {}
  // Audio starts at once; video waits for its bar's play button.
  virtual void StartToPlay() {}

 private:
  CFAString m_Path;
};

class CVideoItem : public CMMItem {
 public:
  CVideoItem(CFAString path, Rect& bound, CView* parent) : CMMItem(path, bound, parent, kVideo) {}
};

class CAudioItem : public CMMItem {
 public:
  CAudioItem(CFAString path, Rect& bound, CView* parent) : CMMItem(path, bound, parent, kAudio) {}
};
