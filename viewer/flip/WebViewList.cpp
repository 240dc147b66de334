#include "viewer/flip/WebViewList.h"

#include <webkit2/webkit2.h>

#include "viewer/flip/WebExtensions.h"

CWebView::CWebView(GtkWidget*, bool makeView) {
  if (!makeView || !gtk_init_check(nullptr, nullptr)) return;
  lt::web::UseWebExtensions();
  m_WebView = reinterpret_cast<WebKitWebView*>(g_object_ref_sink(webkit_web_view_new()));
}

CWebView::~CWebView() {
  if (m_WebView) g_object_unref(m_WebView);
}

void CWebView::Release() {
  m_Held = false;
  if (m_Orphan) delete this;
}

CWebViewList::CWebViewList(short id, GtkWidget* parent)
    : m_Parent(parent), m_ID(id), m_Records(10) {
  // The pool's own record is never handed out, so it carries no web view:
  // making one would load the web engine for every book, HTML pages or not.
  m_Own = new CWebView(m_Parent, false);
  m_Own->Hold();
  m_Records.AddTail(m_Own);
}

CWebViewList::~CWebViewList() {
  while (m_Records.GetCount() > 0) {
    auto* record = static_cast<CWebView*>(m_Records.RemoveHead());
    if (record == m_Own || !record->IsHeld()) {
      delete record;
      continue;
    }
    // Its widget still points at it: the record stays until released, its
    // view goes now. Its page is never shown again, so the view's engine
    // goes too: dropping the view does not stop an engine a script of the
    // page holds.
    if (record->m_WebView) {
      webkit_web_view_terminate_web_process(record->m_WebView);
      g_object_unref(record->m_WebView);
    }
    record->m_WebView = nullptr;
    record->m_Orphan = true;
  }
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
