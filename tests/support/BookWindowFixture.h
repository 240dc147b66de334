// In-process tests of the book window: a document application with one new
// window, a book folder of picture pages to open in it, the wait that turns
// the main loop together with the calls queued for the main thread, and the
// menu commands and clicks the tests send the window.
#pragma once
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/GraphicsTypes.h"

class CCustomFlipview;
class CFlipdoc;
class CMainframe;
class DocumentApp;

namespace lt::test {

// Turns the main loop and runs the application's pending calls until done()
// holds or the common deadline has passed; returns done().
bool PumpAppUntil(const std::function<bool()>& done);
// The same until a source of lower priority than idle work gets its turn:
// the work posted and deferred to idle time before the call has run.
bool PumpAppUntilIdle();

// Writes a book folder of picture pages (page i in ImageBookColour(i)) of
// the given size and returns its package's path; spine[i] holds attributes
// of page i's spine entry, settings further "<meta/>" elements.
std::string WritePictureBookFolder(const std::string& folder, int pages,
                                   const std::vector<std::string>& spine = {},
                                   const std::string& settings = "", int width = 60,
                                   int height = 80);

// Writes a book folder of HTML pages of 300 x 400 (page i in
// ImageBookColour(i)) and returns its package's path.
std::string WriteHtmlBookFolder(const std::string& folder, int pages);

// The four-character code of a command's name ("FTRi").
OSType CommandCode(const char* name);
// The menu item of command ("FTRi": the item named "cmd:FTRi") under root,
// in the menu numbered menu unless that is 0; null when there is none.
GtkWidget* FindCommandItem(GtkWidget* root, const std::string& command, short menu = 0);

class BookWindowFixture : public ::testing::Test {
 protected:
  BookWindowFixture();
  ~BookWindowFixture() override;

  // Silent audio and picture pages for the whole suite; a suite that needs
  // more calls these from its own and adds to them.
  static void SetUpTestSuite();
  // Unregisters the page types and the page-stack edges.
  static void TearDownTestSuite();

  // Starts the application with one new book window, w.
  void StartWindow();
  // Closes w's book and w, waits until the application holds no document,
  // and ends the application.
  void EndWindow();
  // Opens the book at path in w and waits until w is shown and the book's
  // start turn is over on the spread of leftPage (any spread: kAnySpread).
  static constexpr int kAnySpread = -1000;
  void OpenBook(const std::string& path, int leftPage = 1);
  // Gives the content at page of w's book a bookmark of the reader's.
  void Mark(int page, const char* text);

  // w's book view (null without a window) and its book.
  CCustomFlipview* View();
  CFlipdoc* Doc();
  // Shows the spread of page n at once.
  void Show(int n);
  // Asks w for the status of command's menu item, as the menu does before
  // it shows.
  OSStatus UpdateStatus(OSType command, GtkWidget* item);
  // Runs command in w as its menu item does.
  OSStatus Process(const char* command);
  // A contextual click at a point of the book view, as the view under it
  // tells the window.
  OSStatus ContextClick(CGPoint viewPoint);

  std::unique_ptr<DocumentApp> app;
  CMainframe* w = nullptr;
};

}  // namespace lt::test
