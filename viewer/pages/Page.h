// One page of the open book as its content hands it out. Minimal form: the
// page number; the page-loading layer adds load state, lock and image.
#pragma once
#include "viewer/core/ObList.h"

class CPage : public CObject {
 public:
  explicit CPage(int pageNo) : m_PageNo(pageNo) {}
  int getPageNo() const { return m_PageNo; }
  void setPageNo(int pageNo) { m_PageNo = pageNo; }

 private:
  int m_PageNo;
};
