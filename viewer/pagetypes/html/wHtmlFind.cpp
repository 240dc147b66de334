// The HTML page widget's selection of found text in its web view.
#include <webkit2/webkit2.h>

#include "viewer/pagetypes/html/wHtml.h"

void CwHtml::HightLightText(const PPx::CFString& text, bool matchCase, int n) {
  WebKitWebView* web = GetWebKitView();
  if (!web) return;
  UnHightAll();
  if (n < 1 || text.GetLength() == 0) return;
  EnableDraw(true);
  WebKitFindController* finder = webkit_web_view_get_find_controller(web);
  const guint32 options =
      matchCase ? WEBKIT_FIND_OPTIONS_NONE : WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE;
  // The text goes to the engine as a plain string to find, never as a
  // pattern or a script.
  webkit_find_controller_search(finder, text.GetUtf8().c_str(), options, G_MAXUINT);
  for (int i = 1; i < n; ++i) webkit_find_controller_search_next(finder);
}

void CwHtml::UnHightAll() {
  if (WebKitWebView* web = GetWebKitView())
    webkit_find_controller_search_finish(webkit_web_view_get_find_controller(web));
}
