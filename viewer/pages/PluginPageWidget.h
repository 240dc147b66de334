// Base of every page type's widget: answers the plug-in pages' context menu,
// draws and loads nothing until a page type overrides it, and gives page
// types short ways to their page's content, URL, document base and factory.
#pragma once
#include "platform/CFString.h"
#include "viewer/pages/PageWidget.h"

class IContent;
class IPluginPageFactory;

class CPluginPageWidget : public CPageWidget {
 public:
  // page is the widget's CPage; the style bits are applied again after the
  // base has been built.
  CPluginPageWidget(CObject* page, unsigned char style);
  ~CPluginPageWidget() override = default;

  // The contextual menu of plug-in pages, wherever the point is.
  short getMenuID(CGPoint) override { return kMenuID; }
  void DrawOnto(CCanvas*, Point) override {}
  void PrintOnto(CCanvas*, Point, int, int) override {}
  ELoadStatus ThreadedLoad(ILoadThread* thread) override {
    return CPageWidget::ThreadedLoad(thread);
  }

  // The page's content; null without a page.
  IContent* Content() const;
  // The URL of the page's content; empty when the content has no URL.
  PPx::CFString ContentUrl() const;
  // The document base of the book the page belongs to; empty without one.
  PPx::CFString Docbase() const;
  // The page type of the page's content; null without one.
  IPluginPageFactory* PageFactory() const;
  // The page's number within its content.
  int RelativePageNum() const;

  static constexpr short kMenuID = 302;
};
