// The book view's web-view pool: fresh views on request, released records
// deleted at the next request without touching a view their widget took.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "viewer/flip/WebViewList.h"

namespace {

// Counts the web views still alive.
struct Alive {
  int count = 0;
  void Watch(WebKitWebView* view) {
    ++count;
    g_object_weak_ref(
        G_OBJECT(view), [](gpointer self, GObject*) { --static_cast<Alive*>(self)->count; }, this);
  }
};

}  // namespace

TEST(WebViewList, HandsOutFreshViewsAndDeletesReleasedRecords) {
  Alive alive;
  auto* pool = new CWebViewList(-1, nullptr);
  EXPECT_EQ(pool->GetCount(), 1) << "a new pool holds its own record";
  EXPECT_EQ(pool->GetID(), -1);

  CWebView* first = pool->GetWebView();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->GetWebView(), nullptr);
  alive.Watch(first->GetWebView());
  EXPECT_TRUE(first->IsHeld());
  EXPECT_EQ(pool->GetCount(), 2);

  CWebView* second = pool->GetWebView();
  alive.Watch(second->GetWebView());
  EXPECT_NE(second->GetWebView(), first->GetWebView());
  EXPECT_EQ(pool->GetCount(), 3) << "held records stay";

  // A widget adopts the first view, then goes: it clears the reference and
  // releases the record. The next request deletes the record but the view
  // lives on with the widget's own reference.
  WebKitWebView* adopted = first->GetWebView();  // its reference is the widget's now
  first->SetWebView(nullptr);
  first->Release();
  EXPECT_EQ(pool->GetCount(), 3) << "released records wait for the next request";
  CWebView* third = pool->GetWebView();
  alive.Watch(third->GetWebView());
  EXPECT_EQ(pool->GetCount(), 3);
  EXPECT_EQ(alive.count, 3) << "the adopted view is not released by the pool";

  // Released with its reference still set: the record's view goes with it.
  second->Release();
  CWebView* fourth = pool->GetWebView();
  EXPECT_EQ(alive.count, 2);

  g_object_unref(adopted);
  EXPECT_EQ(alive.count, 1);
  delete pool;
  EXPECT_EQ(alive.count, 0) << "the pool releases the views of its records";
  // Records still held outlive the pool, without a view, until released (a
  // sanitizer build sees a use after free or a leak otherwise).
  EXPECT_EQ(third->GetWebView(), nullptr);
  EXPECT_TRUE(fourth->IsHeld());
  third->Release();
  fourth->Release();
}
