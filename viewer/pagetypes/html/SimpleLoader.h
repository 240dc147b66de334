// SimpleLoader: reads the text of an HTML page that is not loaded in the book,
// for the book-wide search. It loads the page into a hidden 100 x 100 web view
// that fetches only documents (no pictures, style sheets, scripts or plug-in
// data) and only what the book's pages may reach, reads the body's text and keeps it,
// cleaned, for later searches. The end of a load is posted as 'QLDB' kind 1,
// which ends the modal pump that waits for it.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/CFString.h"
#include "viewer/core/BookScope.h"

typedef struct _WebKitWebView WebKitWebView;

class SimpleLoader {
 public:
  // The longest a load may take once its engine has begun it: a page still
  // loading then is read as far as it got.
  static constexpr double kLoadTimeLimit = 5.0;
  // The longest its engine may take to begin the load (a busy machine starts
  // a web engine slowly; that time is not the page's).
  static constexpr double kStartTimeLimit = 30.0;
  // The longest the page's text may take to come once asked for (a page
  // whose script never ends gives none).
  static constexpr double kTextReadLimit = 2.0;
  // The most page text kept, in UTF-16 units.
  static constexpr int kMaxTextLength = 4 * 1024 * 1024;

  SimpleLoader();
  ~SimpleLoader();
  SimpleLoader(const SimpleLoader&) = delete;
  SimpleLoader& operator=(const SimpleLoader&) = delete;

  // Starts loading url (an escaped URL) within the book's scope. Forgets
  // the text of an earlier load.
  void StartLoad(const PPx::CFString& url, const lt::BookScope& scope);
  void StopLoading();
  // Pumps the modal event loop until the load has ended or *cancel is set.
  void Wait(bool* cancel);
  // The cleaned text of the last load; nothing while loading, after a
  // failure or a stop.
  std::optional<std::u16string> GetAllStrinig() const;

  bool IsLoadFinished() const;
  bool HasError() const;
  // How many loads went to a web view (tests: a text read once is reused).
  int GetLoadCount() const { return m_LoadCount; }

  // Page text as searched: characters 0-31 are deleted, except the tab and
  // the line breaks 10-13, kept so that the web view finds a hit across
  // them; 127-159 are deleted.
  static void CleanText(std::u16string& text);

  struct State;

 private:
  std::shared_ptr<State> m_State;
  int m_LoadCount = 0;
};

// Reads document.body.innerText of web (in a script world of its own, never
// seen by the page), pumping the modal event loop until the answer comes,
// *cancel is set or SimpleLoader::kTextReadLimit has passed. The text is cut
// to SimpleLoader::kMaxTextLength; nothing when the page gave none in time
// or the wait was cancelled; *unanswered, when given, tells that the time
// was up.
std::optional<std::u16string> ReadPageText(WebKitWebView* web, bool* cancel,
                                           bool* unanswered = nullptr);
