/*
 * Ties a document to one book and one view. SetOpf moves it between the books' lists, and the
 * destructor uses the same path to leave the last one, so that book must still exist then.
 */
#include "viewer/package/Viewdoc.h"

#include "viewer/package/CustomOpf.h"

CViewdoc::CViewdoc(CCustomOpf* book) : m_Opf(book) {}

CViewdoc::~CViewdoc() { SetOpf(nullptr); }

bool CViewdoc::AddView(CView* view) {
  m_View = view;
  return true;
}

void CViewdoc::RemoveView(CView* view) {
  (void)view;
  m_View = nullptr;
}

void CViewdoc::BroadcastToViews(CCustomOpf*, unsigned char, int) {}

void CViewdoc::SetOpf(CCustomOpf* book) {
  // The book given to the constructor counts as already joined: passing it again adds nothing to
  // its list.
  if (book == m_Opf) return;
  if (m_Opf) m_Opf->RemoveViewdoc(this);
  if (book) book->AddViewdoc(this);
  m_Opf = book;
}
