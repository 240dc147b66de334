// CPageItem: one laid-out heading or line of the index content: its letter,
// column, text, top, content (none for a heading) and page of the index.
#pragma once
#include <cstdint>

#include "platform/CFString.h"
#include "viewer/core/ObList.h"

class IContent;

class CPageItem : public CObject {
 public:
  CPageItem() = default;
  ~CPageItem() override = default;

  std::int32_t m_Letter = -1;  // upper-case UTF-16 unit of the initial
  std::int32_t m_Column = 0;   // 0 left, 1 right
  PPx::CFString m_Text;        // the entry's name, or the heading's letter
  std::int32_t m_Top = 30;
  IContent* m_Content = nullptr;  // not owned; none for a heading
  std::int32_t m_Page = 0;        // 0-based page of the index
};
