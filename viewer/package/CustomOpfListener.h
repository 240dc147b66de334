// How a view hears of the open book: contents released, new contents, contents
// changed, document settings changed; and the view's client rectangle, which
// drives the book's layout. The book view implements it.
#pragma once
#include "platform/GraphicsTypes.h"

class CCustomOpf;
class CViewdoc;
class CView;

class ICustomOpfListener {
 public:
  virtual ~ICustomOpfListener() = default;

  virtual void OL_ReleaseContents(CCustomOpf* book) = 0;
  virtual void OL_NewContents(CCustomOpf* book) = 0;
  virtual void OL_ResetContents(CCustomOpf* book) = 0;
  virtual void OL_ViewdocChanged(CViewdoc* document) = 0;
  // The view's frame: top and left at its origin, bottom and right one size further.
  virtual Rect GetClientRectangle() { return Rect{}; }

  // The broadcast ids the view asks to hear, as a bit set, and the hook that
  // hears them; by default none.
  virtual int getOpfBroadcastIDs() { return 0; }
  virtual void OnOpfBroadcast(CView* view, unsigned char broadcastId) {
    (void)view;
    (void)broadcastId;
  }
};
