// The book-audio description: reads the XML file a book names in its
// "audio_file" setting into page-audio records (kept here, by id) and
// background-music page ranges (handed to the caller's list).
#pragma once

#include "viewer/core/ObjMap.h"
#include "viewer/package/SettingTypes.h"

class CXML;
class XTree;
class CElement;

// One page range of book music.
class bgaudio : public CObject {
 public:
  ~bgaudio() override = default;

  int start = -1;  // first content index (inclusive)
  int end = -1;    // last content index (inclusive)
  bool loop = true;
  CStringList songs;
};

// One page-audio resource: a primary and a secondary song list.
struct audiorsrc {
  PPx::CFString id;
  bool primaryLoop = true;
  CStringList primarySongs;
  bool secondaryLoop = true;
  CStringList secondarySongs;
};

class CAudioController : public CObjMap<audiorsrc*> {
 public:
  CAudioController() = default;
  ~CAudioController() override = default;

  // Reads the description at a local path or URL; on success fills the
  // page-audio table and appends new range records to ranges. False when
  // the file cannot be read or parsed; the table then stays empty.
  bool CreateDicsFromFile(PPx::CFString path, CObList& ranges);
  bool GetAllAudioDics(CXML& xml, CObList& ranges);
  bool Getbgaudio(XTree& section, CXML& xml, CObList& ranges);
  bool Getaudiorsrc(XTree& section, CXML& xml);
  PPx::CFString GetMusicURL(CElement* song, CXML& xml);

  // The record stored under exactly this id, or null; still owned here.
  audiorsrc* GetPageMusic(PPx::CFString id);
};
