// Links the open book to one view: the book tells each of its view documents
// of a batch of changes, and the document passes what matters to its view.
#pragma once
#include "viewer/core/ObList.h"

class CCustomOpf;
class CView;

class CViewdoc : public CObject {
 public:
  // Stores the book without joining its list (the book adds its own documents).
  explicit CViewdoc(CCustomOpf* book);
  ~CViewdoc() override;
  CViewdoc(const CViewdoc&) = delete;
  CViewdoc& operator=(const CViewdoc&) = delete;

  // Stores the view (one at most) and returns true.
  virtual bool AddView(CView* view);
  virtual void RemoveView(CView* view);
  virtual void BroadcastToViews(CCustomOpf* book, unsigned char broadcastId, int changes);

  // Leaves the old book's list, joins the new one's.
  void SetOpf(CCustomOpf* book);
  void setOpf(CCustomOpf* book) { SetOpf(book); }
  CCustomOpf* getOpf() const { return m_Opf; }
  CView* getView() const { return m_View; }
  void BroadcastNewContents() {}

 protected:
  CCustomOpf* m_Opf;
  CView* m_View = nullptr;
};
