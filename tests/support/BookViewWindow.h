// A shown top-level window holding a book view and (unless told otherwise)
// its flip animator, with books of image pages opened in it the way the main
// window opens a package, and the loop turns the book-view tests share. Image
// pages are registered while it lives. Make it after the test's CApp.
#pragma once
#include <gtk/gtk.h>

#include <chrono>
#include <list>
#include <string>

#include "tests/support/ImageBook.h"
#include "tests/support/Wait.h"

class CCustomFlipview;
class CCustomOpf;
class CFlipAnimator;

namespace lt::test {

class BookViewWindow {
 public:
  // view may be a test subclass (the window deletes it); null makes a plain
  // one. The window is width x height, at the screen's origin.
  explicit BookViewWindow(CCustomFlipview* view = nullptr, int width = 800, int height = 500,
                          bool withAnimator = true);
  // Deletes the view before its animator (the main window's order), releases
  // the books, destroys the window and unregisters the page types.
  ~BookViewWindow();
  BookViewWindow(const BookViewWindow&) = delete;
  BookViewWindow& operator=(const BookViewWindow&) = delete;

  // One turn of the event loop, then the calls pending for the main thread.
  static void Turn(int times = 1);
  // Turns the loop until done() holds; false when it still does not at the
  // deadline.
  template <typename Done>
  static bool TurnUntil(Done done, std::chrono::milliseconds deadline = kWaitDeadline) {
    return WaitUntil(done, deadline, [] { Turn(); });
  }
  // Turns the loop until no flip runs and the animation thread sleeps; false
  // when they never do.
  bool Settle();
  // Turns the loop until the page loader has had nothing queued and no load
  // under way for half a second; false when it never has before the
  // deadline.
  static bool SettleLoads(std::chrono::milliseconds deadline = kWaitDeadline);

  // A new book of `pages` image pages, each a picture of its own colour, kept
  // in `books` and not attached yet.
  CCustomOpf* MakeBook(int pages, int pictureW = 30, int pictureH = 40);
  // Attaches the book to the view, then announces its contents, as the main
  // window does.
  void Open(CCustomOpf* book);
  // A new book of `pages` image pages (30x40 pictures), attached and announced.
  CCustomOpf* Open(int pages);

  GtkWindow* window = nullptr;
  CCustomFlipview* view = nullptr;
  CFlipAnimator* animator = nullptr;  // null when made without one
  std::list<ImageBook> books;

 private:
  std::string m_Folder;
  int m_Made = 0;
};

}  // namespace lt::test
