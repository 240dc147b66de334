// CSearchItem: one record of text-search hits, all in one searchable unit of
// one page (a text box, an HTML page, a PDF page or item). Per hit it keeps
// the context text and where the hit lies in it; the kinds add where the hit
// lies in the page and how it is highlighted there.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/GraphicsTypes.h"
#include "viewer/core/FAString.h"
#include "viewer/core/ObList.h"

class CCustomFlipview;
class CPage;

// The kind of unit a record belongs to.
enum AnnoType : std::int32_t { kAnnoTypeText = 0, kAnnoTypeHtml = 1, kAnnoTypePDF = 2 };

class CSearchItem : public CObject {
 public:
  CSearchItem() = default;
  ~CSearchItem() override = default;
  CSearchItem(const CSearchItem&) = delete;
  CSearchItem& operator=(const CSearchItem&) = delete;

  // Forgets the hits and what the kind keeps per hit.
  virtual void Empty() = 0;
  // Shows hit i on its page.
  virtual void Highlight(int hit) = 0;
  // Puts the clean page image back over a highlighted record's page while
  // that page is shown; a page turned away from lost its mark with the turn,
  // and its record just forgets it.
  virtual void Unhighlight();

  void SetType(AnnoType type) { m_Type = type; }
  AnnoType GetType() const { return m_Type; }
  void SetPage(CPage* page);
  // The page, null once its content has let go of it (another book or a
  // refresh of the contents): the record no longer names a page then.
  CPage* GetPage() const { return IsPageGone() ? nullptr : m_Page; }
  bool IsPageGone() const { return m_Page && m_PagePresence.expired(); }
  // The page's number; -1 without a page.
  int GetPageNumber() const;
  bool IsHighlighted() const { return m_Highlighted; }

  // Appends one hit: its context text and the first and last index of the
  // hit in that text.
  void AddStringContained(CFAString context, int start, int end);
  int GetCount() const { return static_cast<int>(m_Strings.size()); }
  // Empty or -1 when i is out of range.
  CFAString GetStringContained(int i) const;
  int GetStartHighlightIndex(int i) const;
  int GetEndHighlightIndex(int i) const;

  // The book view that shows the page: its book's view, not necessarily
  // the front one. Null without one.
  static CCustomFlipview* ViewOf(CPage* page);
  // Whether the page is on its book view's spread with no turn under way:
  // only then does its place in the back buffer show it, and only then may
  // a mark be painted there or the clean page be put back.
  static bool IsShown(CPage* page);
  // Where a page lies in its book view's back buffer; all zero without a
  // page or a book view.
  static Rect GetPageRec(CPage* page);

 protected:
  // The hits' own lists go.
  void EmptyHits();
  void SetHighlighted(bool on) { m_Highlighted = on; }

 private:
  AnnoType m_Type = kAnnoTypeText;
  std::vector<CFAString> m_Strings;
  std::vector<int> m_StartIndexes, m_EndIndexes;
  CPage* m_Page = nullptr;  // not held: m_PagePresence says whether it is still there
  std::weak_ptr<const void> m_PagePresence;
  bool m_Highlighted = false;
};
