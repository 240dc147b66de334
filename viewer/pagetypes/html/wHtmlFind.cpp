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

// Text as the web view's find reads it: a no-break space is a space.
std::u16string AsFound(std::u16string text) {
  std::replace(text.begin(), text.end(), u'\u00a0', u' ');
  return text;
}

// Whether unit c ends a line or is a tab: a space in a hit's context.
bool IsBreakOrTab(char16_t c) {
  return (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0x2028 || c == 0x2029;
}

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
  // The web view is asked for a hit's text with its no-break spaces as
  // spaces: its find takes a space for either, but no no-break space.
  std::vector<Hit> hits;
  for (const FoundText& f : found)
    hits.push_back(Hit{FormatString(*page, f.start, f.end - f.start),
                       CFAString(AsFound(page->substr(size_t(f.start), size_t(f.end - f.start)))),
                       f.occurrence});
  return hits;
}

std::vector<CwHtml::FoundText> CwHtml::FindInText(const std::u16string& text,
                                                  const std::u16string& find, bool matchCase,
                                                  bool wholeWord) {
  std::vector<FoundText> out;
  const std::vector<lt::search::Match> matches =
      lt::search::Matcher(find, matchCase, wholeWord).FindAll(text);
  if (matches.empty()) return out;
  // The web view selects a hit by its exact text: its number among the
  // occurrences of that text, counted without overlaps from the start.
  const std::u16string read = AsFound(text);
  std::map<std::u16string, std::pair<size_t, int>> counted;  // next unit, occurrences so far
  for (const lt::search::Match& m : matches) {
    const std::u16string exact = read.substr(size_t(m.start), size_t(m.end - m.start));
    auto& [next, count] = counted[exact];
    for (size_t at = read.find(exact, next); at != std::u16string::npos && at <= size_t(m.start);
         at = read.find(exact, next)) {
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
  // A line break or tab of the page reads as the space it stands for: each
  // hit shows on one line.
  std::u16string shown = text.substr(size_t(from), size_t(count));
  std::replace_if(shown.begin(), shown.end(), IsBreakOrTab, u' ');
  return CFAString(PPx::CFString(u"..." + shown + u"..."));
}

void CwHtml::LoadAnnotationOnly(bool* cancel) {
  if (!m_Loader) m_Loader = std::make_unique<SimpleLoader>();
  m_Loader->StartLoad(GetPageURL(), Scope());
  m_Loader->Wait(cancel);
  if (cancel && *cancel) m_Loader->StopLoading();
}

void CwHtml::HightLightText(const PPx::CFString& text, bool, int n) {
  WebKitWebView* web = GetWebKitView();
  if (!web) return;
  webkit_find_controller_search_finish(webkit_web_view_get_find_controller(web));
  if (n < 1 || text.GetLength() == 0) {
    SelectNothing(web);
    return;
  }
  EnableDraw(true);
  // Each find goes on from the match before; only the matches that read
  // as the text itself are counted (the find also takes other quotes,
  // accents written apart, ignorable characters). The text and the number
  // go to the script as arguments, never as script text.
  static constexpr const char* kSelect =
      "var s = getSelection(); s.removeAllRanges();"
      "for (var k = 0; window.find(text, true, false, false, false, false, false);)"
      "  if (String(s).replace(/\\u00a0/g, ' ') === text && ++k === n) return true;"
      "s.removeAllRanges(); return false;";
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "text", "s", text.GetUtf8().c_str());
  g_variant_dict_insert(&args, "n", "i", gint32(n));
  webkit_web_view_call_async_javascript_function(web, kSelect, -1, g_variant_dict_end(&args),
                                                 "leafturner-search", nullptr, nullptr, nullptr,
                                                 nullptr);
}

void CwHtml::UnHightAll() {
  WebKitWebView* web = GetWebKitView();
  if (!web) return;
  webkit_find_controller_search_finish(webkit_web_view_get_find_controller(web));
  SelectNothing(web);
}
