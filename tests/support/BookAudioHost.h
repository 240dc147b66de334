// A window-less host of a book's audio: opens a book folder's package as the
// book window does, makes the audio manager the way the window chooses it
// (page ranges, else the book's song list, else page audio alone), and tells
// it which pages face the reader.
#pragma once
#include <memory>
#include <string>

#include "tests/support/BookStandins.h"
#include "viewer/markup/AudioManager.h"
#include "viewer/pages/ContentProvider.h"

class CCustomOpf;

namespace lt::test {

class BookAudioHost {
 public:
  BookAudioHost();
  ~BookAudioHost();

  // Opens the package document at opfPath and starts the book's audio at
  // the facing contents left and right; false when the book cannot be read.
  bool Open(const std::string& opfPath, int left, int right);
  // The facing contents changed.
  void ShowSpread(int left, int right);
  // Stops the audio and closes the book.
  void Close();

  CAudioManager* Manager() const { return m_Manager.get(); }
  // The URI of the book music playing now; "" when none.
  std::string BookMusicUri() const;

 private:
  FakePageType m_PageType;
  CCustomOpf* m_Book = nullptr;
  std::unique_ptr<CContentProvider> m_Provider;
  std::unique_ptr<CAudioManager> m_Manager;
};

}  // namespace lt::test
