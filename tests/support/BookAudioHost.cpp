/*
 * Opens a book without a window and drives its audio by the two contents facing the reader. Open
 * builds the document, its content provider and the audio manager, in that order; ShowSpread does
 * nothing until that has succeeded. The list of page factories is shared by the whole process, and
 * both constructor and destructor empty it, so two hosts should not live at once.
 */
#include "tests/support/BookAudioHost.h"

#include "viewer/markup/AudioListPlayer.h"
#include "viewer/markup/AudioPlayer.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"

namespace lt::test {

BookAudioHost::BookAudioHost() : m_PageType("flp", "application/x-flp", ".flp") {
  CPluginPageFactory::PageFactories.RemoveAll();
  CPluginPageFactory::PageFactories.AddTail(&m_PageType);
}

BookAudioHost::~BookAudioHost() {
  Close();
  CPluginPageFactory::PageFactories.RemoveAll();
}

bool BookAudioHost::Open(const std::string& opfPath, int left, int right) {
  Close();
  m_Book = new CCustomOpf;
  // Paired with the Release in Close.
  m_Book->Hold();
  CFlipdoc* doc = m_Book->getFlipdoc();
  m_Provider = std::make_unique<CContentProvider>(doc->getBookAttribute());
  m_Book->setContentProvider(m_Provider.get());
  const PPx::CFString opf(opfPath.c_str());
  // On failure the book and provider stay until the next Close, but no manager exists, so no audio
  // starts.
  if (!m_Provider->OpenOpfFile(opf, opf, nullptr, nullptr)) return false;
  m_Book->CPL_NewContents(m_Provider.get());

  CBookAttributes* book = doc->getBookAttribute();
  const PPx::CFString base = m_Book->getDocBase();
  IContent* root = m_Book->GetMainContent();
  // The manager is given the address of a list inside the book's attributes; Close destroys the
  // manager before it releases the book.
  if (!book->m_AudioFile.IsEmpty())
    m_Manager = std::make_unique<CAudioManager>(base, root, &book->m_AudioRanges, nullptr);
  else if (book->m_BackgroundMusic.GetCount() > 0)
    m_Manager = std::make_unique<CAudioManager>(base, root, &book->m_BackgroundMusic, nullptr);
  else
    m_Manager = std::make_unique<CAudioManager>(base, root, nullptr);
  m_Manager->StartAllAudio(left, right);
  return true;
}

void BookAudioHost::ShowSpread(int left, int right) {
  if (m_Manager) m_Manager->StartAllAudio(left, right);
}

void BookAudioHost::Close() {
  if (m_Manager) m_Manager->StopAllAudio();
  m_Manager.reset();
  if (m_Book) {
    // The book knows the provider only by a bare pointer, so it is told of the release and
    // detached while the provider still exists; the provider is destroyed last.
    m_Book->CPL_ReleasingContents(m_Provider.get());
    m_Book->setContentProvider(nullptr);
    m_Book->Release();
  }
  m_Book = nullptr;
  m_Provider.reset();
}

std::string BookAudioHost::BookMusicUri() const {
  CAudioListPlayer* list = m_Manager ? m_Manager->GetBookPlayer() : nullptr;
  CAudioPlayer* song = list ? list->GetCurrentPlayer() : nullptr;
  return song ? song->GetPlayingUri() : std::string();
}

}  // namespace lt::test
