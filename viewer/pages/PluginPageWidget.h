// Base of every page type's widget: answers the plug-in pages' context menu,
// draws and loads nothing until a page type overrides it, and gives page
// types short ways to their page's content, URL, document base and factory.
#pragma once
#include "platform/CFString.h"
#include "viewer/core/BookScope.h"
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
  // What the page's book may reach (from its document base).
  virtual lt::BookScope Scope() const;
  // The content's URL resolved against the document base, when the book
  // may read it (lt::BookScope::MayRead: a regular file inside the book's
  // folder, or a web address it may reach); empty otherwise, and for
  // "Empty". Every page type but HTML reads its file through this. A page
  // without a book (no document base) reads what its URL names.
  PPx::CFString ReadableLocation() const;
  // The page type of the page's content; null without one.
  IPluginPageFactory* PageFactory() const;
  // The page's number within its content.
  int RelativePageNum() const;

  static constexpr short kMenuID = 302;
};
