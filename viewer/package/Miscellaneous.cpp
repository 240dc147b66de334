/*
 * Copies the values of one group into another, the music list string by string through
 * setAllBackgroundMusic, which also serves alone to replace the list or, given null, to empty it.
 */
#include "viewer/package/Miscellaneous.h"

void CMiscellaneous::setAttribute(CAttributeItem* other) {
  auto* item = dynamic_cast<CMiscellaneous*>(other);
  if (!item || item == this) return;
  CAttributeItem::setAttribute(other);
  m_DocBase = item->m_DocBase;
  m_BackgroundMusicOn = item->m_BackgroundMusicOn;
  m_FlipSoundOn = item->m_FlipSoundOn;
  m_OpenBook = item->m_OpenBook;
  m_AutoFlip = item->m_AutoFlip;
  m_WindowFrame = item->m_WindowFrame;
  m_BackgroundMusic = item->m_BackgroundMusic;
  setAllBackgroundMusic(&item->m_AllBackgroundMusic);
}

void CMiscellaneous::setAllBackgroundMusic(CStringList* music) {
  // Given the group's own list, RemoveAll would empty the source before it was copied.
  if (music == &m_AllBackgroundMusic) return;
  m_AllBackgroundMusic.RemoveAll();
  if (!music) return;
  unsigned long pos = music->GetHeadPosition();
  while (pos) m_AllBackgroundMusic.AddTail(music->GetNext(pos));
}
