/*
 * Builds a book whose page texts, load progress and search answers come from a list owned by the
 * test. MakeBook names each content by its index in that list; CreateWidget reads the index back
 * to give the widget its entry. The widgets then write loads and searches to the shared log. They
 * keep pointers into the list and to the log, so both must outlive them, and the list must not
 * grow or shrink meanwhile.
 */
#include "tests/support/SearchBook.h"

#include <chrono>

#include "viewer/core/TimeSlice.h"
#include "viewer/markup/SearchAnnoItem.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/Page.h"

namespace lt::test {
namespace {

// A page content named by its index in the page list, with that page's type name.
class TypedContent : public CContentUrl {
 public:
  // The type name is kept as a pointer, not copied, so its characters must outlive the content.
  TypedContent(int index, const char* type, IPluginPageFactory* factory)
      : CContentUrl("", "/book/", ("p" + std::to_string(index) + ".txt").c_str(), "", "", factory),
        m_Index(std::to_string(index)),
        m_Type(type) {}
  PPx::CFString Name() override { return m_Index.c_str(); }
  PPx::CFString getType() override { return m_Type; }

 private:
  std::string m_Index;
  const char* m_Type;
};

}  // namespace

SearchTextWidget::SearchTextWidget(CPage* page, const SearchPageText* text, SearchLog* log)
    : CPageWidget(page, text->finish ? 0 : kStyleFastLoad), m_Text(text), m_Log(log) {}

ELoadStatus SearchTextWidget::ThreadedLoad(ILoadThread*) {
  ++m_Log->loads[getPage()->getPageNo()];
  // The flag is read anew at each load step, so a test can let a partial page finish between two
  // steps.
  return !m_Text->finish || *m_Text->finish ? eLoadLoaded : eLoadPartial;
}

bool SearchTextWidget::SearchText(bool* stop, CFAString text, bool, bool, CObList& results) {
  // A search already stopped leaves no trace in the log and adds no record.
  if (*stop) return false;
  m_Log->searched.push_back(getPage()->getPageNo());
  if (m_Log->onSearch) m_Log->onSearch(getPage()->getPageNo());
  const std::u16string hay = CFAString(m_Text->text.c_str()).GetUnits();
  const std::u16string& needle = text.GetUnits();
  auto* item = new CSearchAnnoItem;
  item->SetPage(getPage());
  // Moving on by one unit finds overlapping hits too: "aa" in "aaa" hits at 0 and 1. The last
  // index is included, so "word" found at 7 ends at 10.
  for (size_t at = hay.find(needle); at != std::u16string::npos; at = hay.find(needle, at + 1)) {
    const int first = static_cast<int>(at), last = static_cast<int>(at + needle.size() - 1);
    item->AddStringContained(CFAString(hay), first, last);
    item->AddStartIndex(first);
    item->AddEndIndex(last);
  }
  // The result list takes over a record with hits; one without is deleted here, so a page adds at
  // most one.
  if (item->GetCount() > 0)
    results.AddTail(item);
  else
    delete item;
  // The answer is the one set for the page, whether or not there were hits.
  return m_Text->answer;
}

CPageWidget* SearchPageType::CreateWidget(CObject* page, int, int, int) {
  auto* p = static_cast<CPage*>(page);
  const int index = std::stoi(p->getContent()->Name().GetUtf8());
  return new SearchTextWidget(p, &(*m_Pages)[static_cast<size_t>(index)], m_Log);
}

CCustomOpf* SearchPageType::MakeBook() {
  auto* book = new CCustomOpf;
  book->Hold();
  for (size_t i = 0; i < m_Pages->size(); ++i) {
    // GetCenterfold answers from m_Next, so it must point to this page before the content is made.
    // Once it is null again, the answer is false.
    m_Next = &(*m_Pages)[i];
    auto* content = new TypedContent(static_cast<int>(i), m_Next->type, this);
    book->getRootContent()->AddContent(content, false);
    content->_Release();
  }
  m_Next = nullptr;
  return book;
}

std::vector<SearchPageText> PlainSearchPages(int n, const std::vector<int>& withWord) {
  std::vector<SearchPageText> out(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) out[static_cast<size_t>(k)].text = "page " + std::to_string(k);
  // Listed pages must lie within 0 .. n-1; a page listed twice gets the words twice.
  for (int k : withWord) out[static_cast<size_t>(k)].text += " word and word";
  return out;
}

void HoldForASlice() {
  // One millisecond past the slice, so that the slice has surely run out on return.
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(CTimeSlice::kSliceMs + 1);
  while (std::chrono::steady_clock::now() < until) {
  }
}

}  // namespace lt::test
