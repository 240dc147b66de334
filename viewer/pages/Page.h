// One page of the open book as its content hands it out: the content and book
// document it belongs to, its page numbers and its reference count. This is
// the part the content model relies on; loading, widget and image build on it.
#pragma once
#include <atomic>

#include "viewer/core/ObList.h"

class IContent;

class CPage : public CObject {
 public:
  // Flag bits.
  enum : int { kQueued = 1, kUnloadable = 4, kDisposed = 8 };

  // Count 0 and no flags; the content that keeps the page holds it with
  // HoldThruContent.
  CPage(IContent* content, CObject* flipdoc, int pageNo, int relPage);
  CPage(const CPage&) = delete;
  CPage& operator=(const CPage&) = delete;

  IContent* getContent() const { return m_Content; }
  CObject* getFlipdoc() const { return m_Flipdoc; }
  int getPageNo() const { return m_PageNo; }
  void setPageNo(int pageNo) { m_PageNo = pageNo; }
  int getRelPageNum() const { return m_RelPageNo; }
  int getFlags() const { return m_Flags; }
  void setFlags(int flags) { m_Flags = flags; }
  int getRefCount() const { return m_RefCount.load(); }

  // A hold of the page through a widget or image hold: holds the content too.
  void HoldContainer();
  void ReleaseContainer();
  // The content's own hold. Releasing it marks the page disposed; the page
  // deletes itself when its last hold goes.
  void HoldThruContent();
  void ReleaseThruContent();

 protected:
  ~CPage() override = default;

 private:
  std::atomic<int> m_RefCount{0};
  int m_Flags = 0;
  int m_PageNo;
  int m_RelPageNo;
  IContent* m_Content;
  CObject* m_Flipdoc;
};
