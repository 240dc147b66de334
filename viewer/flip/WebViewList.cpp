#include "viewer/flip/WebViewList.h"

#include <webkit2/webkit2.h>

CWebView::CWebView(GtkWidget*, bool makeView) {
  if (makeView && gtk_init_check(nullptr, nullptr))
    m_WebView = reinterpret_cast<WebKitWebView*>(g_object_ref_sink(webkit_web_view_new()));
}

CWebView::~CWebView() {
  if (m_WebView) g_object_unref(m_WebView);
}

CWebViewList::CWebViewList(short id, GtkWidget* parent)
    : m_Parent(parent), m_ID(id), m_Records(10) {
  // The pool's own record is never handed out, so it carries no web view:
  // making one would load the web engine for every book, HTML pages or not.
  auto* own = new CWebView(m_Parent, false);
  own->Hold();
  m_Records.AddTail(own);
}

CWebViewList::~CWebViewList() {
  while (m_Records.GetCount() > 0) delete static_cast<CWebView*>(m_Records.RemoveHead());
}

CWebView* CWebViewList::GetWebView() {
  POSITION pos = m_Records.GetHeadPosition();
  while (pos) {
    const POSITION at = pos;
    auto* record = static_cast<CWebView*>(m_Records.GetNext(pos));
    if (record->IsHeld()) continue;
    m_Records.RemoveAt(at);
    delete record;
  }
  auto* record = new CWebView(m_Parent);
  m_Records.AddTail(record);
  record->Hold();
  return record;
}
