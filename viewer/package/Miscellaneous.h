// A group of book flags (background music, flip sound, open book, automatic
// flip, window frame) with the document base and the background music files.
#pragma once

#include "viewer/package/AttributeItem.h"
#include "viewer/package/SettingTypes.h"

// The flags are bytes stored exactly as given, not reduced to 0 or 1, so a nonzero value other
// than 1 comes back unchanged from its getter.
class CMiscellaneous : public CAttributeItem {
 public:
  // Sets the five flags and the single music string; the document base and the music list are not
  // arguments and start with their own defaults.
  CMiscellaneous(_EYesNo fromContext, unsigned char musicOn, unsigned char flipSoundOn,
                 unsigned char openBook, unsigned char autoFlip, unsigned char windowFrame,
                 PPx::CFString music)
      : CAttributeItem(fromContext),
        m_BackgroundMusicOn(musicOn),
        m_FlipSoundOn(flipSoundOn),
        m_OpenBook(openBook),
        m_AutoFlip(autoFlip),
        m_WindowFrame(windowFrame),
        m_BackgroundMusic(music) {}
  ~CMiscellaneous() override = default;

  // Takes over the values of another CMiscellaneous; null, an item of another type or this very
  // object changes nothing, the base part included.
  void setAttribute(CAttributeItem* other) override;

  PPx::CFString getDocBase() const { return m_DocBase; }
  unsigned char getBackgroundMusicOn() const { return m_BackgroundMusicOn; }
  unsigned char getFlipSoundOn() const { return m_FlipSoundOn; }
  unsigned char getOpenBook() const { return m_OpenBook; }
  unsigned char getAutoFlip() const { return m_AutoFlip; }
  unsigned char getWindowFrame() const { return m_WindowFrame; }
  PPx::CFString getBackgroundMusic() const { return m_BackgroundMusic; }
  // Hands out the group's own list, not a copy: a change made through the pointer changes the
  // group, and the pointer must not outlive it.
  CStringList* getAllBackgroundMusic() { return &m_AllBackgroundMusic; }

  void setDocBase(PPx::CFString value) { m_DocBase = value; }
  void setBackgroundMusicOn(unsigned char value) { m_BackgroundMusicOn = value; }
  void setFlipSoundOn(unsigned char value) { m_FlipSoundOn = value; }
  void setOpenBook(unsigned char value) { m_OpenBook = value; }
  void setAutoFlip(unsigned char value) { m_AutoFlip = value; }
  void setWindowFrame(unsigned char value) { m_WindowFrame = value; }
  void setBackgroundMusic(PPx::CFString value) { m_BackgroundMusic = value; }
  // Empties the own list and appends a copy of every string of the other.
  void setAllBackgroundMusic(CStringList* music);

 private:
  PPx::CFString m_DocBase;
  // This flag and the four after it have no default here, so a further constructor would have to
  // set them too.
  unsigned char m_BackgroundMusicOn;
  unsigned char m_FlipSoundOn;
  unsigned char m_OpenBook;
  unsigned char m_AutoFlip;
  unsigned char m_WindowFrame;
  // Held apart from the list below: setting either one leaves the other as it is.
  PPx::CFString m_BackgroundMusic;
  CStringList m_AllBackgroundMusic;
};
