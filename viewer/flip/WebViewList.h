// The book view's pool of web views for its HTML pages: every request gets a
// fresh web view in a held record; records their widgets have released are
// deleted at the next request. The widget, not the pool, owns the web view
// once it has adopted it (it clears the record's reference). A record still
// held when the pool goes loses its view but outlives the pool, until its
// widget releases it.
#pragma once
#include <gtk/gtk.h>

#include "viewer/core/ObList.h"

typedef struct _WebKitWebView WebKitWebView;

class CWebView : public CObject {
 public:
  // Makes a new web view (one reference, the record's) when makeView is
  // true; the parent does not embed it.
  explicit CWebView(GtkWidget* parent, bool makeView = true);
  // Drops the record's reference to its web view while it is still set.
  ~CWebView() override;
  CWebView(const CWebView&) = delete;
  CWebView& operator=(const CWebView&) = delete;

  // A flag, not a count. Releasing a record its pool has left deletes it.
  void Hold() { m_Held = true; }
  void Release();
  bool IsHeld() const { return m_Held; }
  WebKitWebView* GetWebView() const { return m_WebView; }
  // Replacing does not release the old view.
  void SetWebView(WebKitWebView* view) { m_WebView = view; }

 private:
  friend class CWebViewList;
  bool m_Held = false;
  bool m_Orphan = false;
  WebKitWebView* m_WebView = nullptr;
};

class CWebViewList : public CObject {
 public:
  // Stores parent and id and holds one record of its own, never handed out.
  CWebViewList(short id, GtkWidget* parent);
  // Deletes its own and every released record and drops the views of the
  // held ones (ending their engines), whose holders' releases delete them.
  ~CWebViewList() override;
  CWebViewList(const CWebViewList&) = delete;
  CWebViewList& operator=(const CWebViewList&) = delete;

  // Deletes every released record, then returns a new held one; never null.
  CWebView* GetWebView();

  short GetID() const { return m_ID; }
  int GetCount() const { return m_Records.GetCount(); }

 private:
  GtkWidget* m_Parent;
  short m_ID;
  CObList m_Records;
  CWebView* m_Own;
};
