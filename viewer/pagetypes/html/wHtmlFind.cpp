// The HTML page widget's part of the book-wide search: finding a text in the
// page's text, and selecting a found occurrence in its web view.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "viewer/core/TextMatch.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/html/SearchHtmlItem.h"
#include "viewer/pagetypes/html/SimpleLoader.h"
#include "viewer/pagetypes/html/wHtml.h"

namespace {

// Clears the page's selection; done (if any) is called once it is.
void SelectNothing(WebKitWebView* web, GAsyncReadyCallback done = nullptr,
                   gpointer data = nullptr) {
  // A constant script in a world of our own; the selection is the page's.
  webkit_web_view_evaluate_javascript(web, "window.getSelection().removeAllRanges();", -1,
                                      "leafturner-search", nullptr, nullptr, done, data);
}

}  // namespace

bool CwHtml::SearchText(bool* cancel, CFAString text, bool matchCase, bool wholeWord,
                        CObList& results) {
  if (cancel && *cancel) return false;
  std::optional<std::vector<Hit>> hits = FindText(cancel, text, matchCase, wholeWord);
  if ((cancel && *cancel) || !hits) return false;
  auto* item = new CSearchHtmlItem();
  item->SetPage(getPage());
  std::vector<int> occurrences;
  std::vector<CFAString> found;
  for (Hit& hit : *hits) {
    item->AddStringContained(hit.context, -1, -1);
    occurrences.push_back(hit.occurrence);
    found.push_back(std::move(hit.found));
  }
  item->SetActualIndexList(std::move(occurrences), std::move(found));
  item->SetSearchOption(text, matchCase);
  results.AddTail(item);
  return false;
}

std::optional<std::vector<CwHtml::Hit>> CwHtml::FindText(bool* cancel, const PPx::CFString& text,
                                                         bool matchCase, bool wholeWord) {
  if ((cancel && *cancel) || lt::search::Matcher::IsBlank(text.GetUnits())) return std::nullopt;
  std::optional<std::u16string> page;
  if (m_LoadingStage == 4 && GetWebKitView()) {
    bool unanswered = false;
    page = ReadPageText(GetWebKitView(), cancel, &unanswered);
    // Its script holds the engine: nothing more is awaited of it.
    if (unanswered) m_EngineSilent = true;
    if (page) SimpleLoader::CleanText(*page);
  } else {
    // Read off-screen; later searches reuse the text. A read that gave
    // none (stopped, failed, or before the page's document came) is no
    // answer: the page is read again.
    if (m_Loader) page = m_Loader->GetAllStrinig();
    if (!page || page->empty()) {
      LoadAnnotationOnly(cancel);
      if (cancel && *cancel) return std::nullopt;
      page = m_Loader->GetAllStrinig();
    }
  }
  if ((cancel && *cancel) || !page || page->empty()) return std::nullopt;
  const std::u16string& units = text.GetUnits();
  const std::vector<FoundText> found = FindInText(*page, units, matchCase, wholeWord);
  // Nothing at all: no record. Occurrences all rejected as parts of words:
  // a record without hits.
  if (found.empty() && !wholeWord) return std::nullopt;
  if (found.empty() && FindInText(*page, units, matchCase, false).empty()) return std::nullopt;
  std::vector<Hit> hits;
  for (const FoundText& f : found)
    hits.push_back(Hit{FormatString(*page, f.start, f.end - f.start),
                       CFAString(page->substr(size_t(f.start), size_t(f.end - f.start))),
                       f.occurrence});
  return hits;
}

std::vector<CwHtml::FoundText> CwHtml::FindInText(const std::u16string& text,
                                                  const std::u16string& find, bool matchCase,
                                                  bool wholeWord) {
  std::vector<FoundText> out;
  const std::vector<lt::search::Match> matches =
      lt::search::Matcher(find, matchCase, wholeWord).FindAll(text);
  // The web view selects a hit by its exact text: its number among the
  // occurrences of that text, counted without overlaps from the start.
  std::map<std::u16string, std::pair<size_t, int>> counted;  // next unit, occurrences so far
  for (const lt::search::Match& m : matches) {
    const std::u16string exact = text.substr(size_t(m.start), size_t(m.end - m.start));
    auto& [next, count] = counted[exact];
    for (size_t at = text.find(exact, next); at != std::u16string::npos && at <= size_t(m.start);
         at = text.find(exact, next)) {
      ++count;
      next = at + exact.size();
    }
    out.push_back(FoundText{m.start, m.end, count});
  }
  return out;
}

CFAString CwHtml::FormatString(const std::u16string& text, int start, int length) {
  constexpr int kContext = 120;
  const int size = int(text.size());
  int from = start, count = length;
  if (length < kContext) {
    const int half = (kContext - length) / 2;
    from = start < half ? 0 : start - half;
    count = from + kContext >= size ? size - from : kContext;
  }
  from = std::clamp(from, 0, size);
  count = std::clamp(count, 0, size - from);
  return CFAString(PPx::CFString(u"..." + text.substr(size_t(from), size_t(count)) + u"..."));
}

void CwHtml::LoadAnnotationOnly(bool* cancel) {
  if (!m_Loader) m_Loader = std::make_unique<SimpleLoader>();
  m_Loader->StartLoad(GetPageURL(), Scope());
  m_Loader->Wait(cancel);
  if (cancel && *cancel) m_Loader->StopLoading();
}

void CwHtml::HightLightText(const PPx::CFString& text, bool matchCase, int n) {
  WebKitWebView* web = GetWebKitView();
  if (!web) return;
  webkit_find_controller_search_finish(webkit_web_view_get_find_controller(web));
  if (n < 1 || text.GetLength() == 0) {
    SelectNothing(web);
    return;
  }
  EnableDraw(true);
  // The engine finds from the current selection on: it is cleared first,
  // then the first search selects the first occurrence and each next one
  // the following. The text goes to the engine as a plain string to find,
  // never as a pattern or a script.
  struct Find {
    std::weak_ptr<bool> alive;
    CwHtml* widget;
    std::string text;
    guint32 options;
    int n;
  };
  auto* find = new Find{
      m_Alive, this, text.GetUtf8(),
      matchCase ? guint32(WEBKIT_FIND_OPTIONS_NONE) : guint32(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE),
      n};
  SelectNothing(
      web,
      [](GObject*, GAsyncResult*, gpointer data) {
        std::unique_ptr<Find> f(static_cast<Find*>(data));
        if (f->alive.expired()) return;
        WebKitWebView* view = f->widget->GetWebKitView();
        if (!view) return;
        WebKitFindController* finder = webkit_web_view_get_find_controller(view);
        webkit_find_controller_search(finder, f->text.c_str(), f->options, G_MAXUINT);
        for (int i = 1; i < f->n; ++i) webkit_find_controller_search_next(finder);
      },
      find);
}

void CwHtml::UnHightAll() {
  WebKitWebView* web = GetWebKitView();
  if (!web) return;
  webkit_find_controller_search_finish(webkit_web_view_get_find_controller(web));
  SelectNothing(web);
}
