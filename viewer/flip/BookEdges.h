// What the book view asks of the bookmark tabs on its outer edges and of the
// sleeve (the input strip over the tabs and the page-stack edges). Both live
// in a layer above the book view: the program registers an IBookEdgeMaker at
// start, and a view made without one has neither (its page-stack edges then
// work alone).
#pragma once
#include "platform/GraphicsTypes.h"

class CBookInset;
class CCustomFlipview;
class COverlay;

class IBookmarkTabs {
 public:
  virtual ~IBookmarkTabs() = default;
  // The tab list and style are rebuilt at the next UpdateBookmark.
  virtual void SetRefreshFlag() = 0;
  // Rebuilds what the refresh flag asks for, then lays every tab out for the
  // spread shown.
  virtual void UpdateBookmark() = 0;
  // Draws into the renderer's back buffer: the tabs of pages not shown
  // (currentOnly false) or the tabs of the facing pages (true).
  virtual void Draw(bool currentOnly) = 0;
  virtual void ChangeSize(int viewWidth, CBookInset* inset) = 0;
  // The point lies in the left or the right edge's hit rectangle.
  virtual bool ContainLeft(Point point) = 0;
  virtual bool ContainRight(Point point) = 0;
  // A tab of that edge lies under the point: true and its page.
  virtual bool IsInBooksmarkCtrl(CGPoint point, bool left, int& page) = 0;
};

class IBooksleeve {
 public:
  virtual ~IBooksleeve() = default;
  virtual void SetBookmark(IBookmarkTabs* tabs) = 0;
  virtual void SetOverlay(COverlay* overlay) = 0;
  // Makes the two (hidden) edge controls inside the book view.
  virtual void Init() = 0;
  // Shows and places, or hides, each side's control, tab edge and stack edge.
  virtual void Activate(bool left, bool right) = 0;
  // On a tab edge or a page-stack edge.
  virtual bool IsInBooksleeveCtrl(CGPoint point) = 0;
  // In the page-stack corner that starts a held turn.
  virtual bool IsInHoldRegion(CGPoint point) = 0;
  // Cursor and tooltip for a point over the hold region or over the strip.
  virtual void SetHoldCursor(CGPoint point) = 0;
  virtual void SetWidgetCursor(CGPoint point) = 0;
};

class IBookEdgeMaker {
 public:
  virtual ~IBookEdgeMaker() = default;
  // New objects owned by the view.
  virtual IBookmarkTabs* MakeBookmark(CCustomFlipview* view) = 0;
  virtual IBooksleeve* MakeBooksleeve(CCustomFlipview* view) = 0;

  // The registered maker (null: none).
  static IBookEdgeMaker* Get() { return s_Maker; }
  static void Set(IBookEdgeMaker* maker) { s_Maker = maker; }

 private:
  static inline IBookEdgeMaker* s_Maker = nullptr;
};

class CBookmarkItem;
class CCustomFlipview;
class CPage;

// The bookmark dialogs the book view opens.
class IBookmarkDialogs {
 public:
  virtual ~IBookmarkDialogs() = default;
  // The add-bookmark dialog for page of view's book (its bookmark edited
  // when it has one), with the book's tab style for the sample.
  virtual void EditBookmark(CCustomFlipview* view, CPage* page, CBookmarkItem* style) = 0;
  // The tab-style dialog for the style record of view's book.
  virtual void EditStyle(CCustomFlipview* view, CBookmarkItem* style) = 0;
  // View is letting its book go: a dialog open on that book's page or style
  // record closes, as after Cancel, before they are freed.
  virtual void BookClosing(CCustomFlipview* view) = 0;

  static IBookmarkDialogs* Get() { return s_Dialogs; }
  static void Set(IBookmarkDialogs* dialogs) { s_Dialogs = dialogs; }

 private:
  static inline IBookmarkDialogs* s_Dialogs = nullptr;
};
