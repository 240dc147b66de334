// In-process tests of the book window: a document application with one new
// window, a book folder of picture pages to open in it, and the wait that
// turns the main loop together with the calls queued for the main thread.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

class BookWindowFixture : public ::testing::Test {
 protected:
  BookWindowFixture();
  ~BookWindowFixture() override;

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

  std::unique_ptr<DocumentApp> app;
  CMainframe* w = nullptr;
};

}  // namespace lt::test
