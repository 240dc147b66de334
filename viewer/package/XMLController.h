// Reader of a book's OPF package document: GetAllDic checks the document's
// structure and tables its extended metadata, manifest and spine, from which
// the book and page settings readers (XMLControllerSettings.cpp) answer.
#pragma once
#include <memory>

#include "platform/CFString.h"
#include "viewer/core/ObList.h"
#include "viewer/core/ObjMap.h"
#include "viewer/package/XML.h"

class CAudioController;
class CRemoteFileFetch;
class CBackground;
class CBookAttributes;
class CContentAttributes;
class CTextType;

// One extended-metadata setting: name, value as written, and the "href" of
// each of its child elements ("" for a child without one).
struct xmetadata {
  PPx::CFString name;
  PPx::CFString content;
  CStringList hrefs;
};

// One manifest item; href has every backslash turned into a slash.
struct manifest {
  PPx::CFString id;
  PPx::CFString href;
  PPx::CFString mediaType;
};

// One spine item: its idref and a copy of all its attributes in order.
struct spine {
  spine() : attributes(10) {}
  ~spine();
  spine(const spine&) = delete;
  spine& operator=(const spine&) = delete;

  PPx::CFString idref;
  CObList attributes;  // of CAttribute, owned
};

// Bounds of the fetch of a book's audio description from a web address.
constexpr long kAudioFileConnectMs = 10'000;
constexpr long kAudioFileTotalMs = 30'000;
constexpr long long kMaxAudioFileBytes = 4LL << 20;

class XMLController {
 public:
  XMLController();
  virtual ~XMLController();
  XMLController(const XMLController&) = delete;
  XMLController& operator=(const XMLController&) = delete;

  // Reads the parsed package document into the three tables; true only when
  // the root's first three children are "metadata" (ending in "x-metadata"),
  // "manifest" and "spine".
  bool GetAllDic(CXML& xml);
  bool Getxmetadata(XTree* node, CXML& xml);
  bool Getmanifest(XTree* node, CXML& xml);
  bool Getspine(XTree* node, CXML& xml);

  // The spine key of the item with this idref at this reading position. The
  // separator keeps keys unique: the index after the last '#' is all digits.
  static PPx::CFString SpineKey(const PPx::CFString& idref, int index);

  const CObjMap<xmetadata*>& GetXMetadataMap() const { return m_XMetadata; }
  const CObjMap<manifest*>& GetManifestMap() const { return m_Manifest; }
  const CObjMap<spine*>& GetSpineMap() const { return m_Spine; }

  // --- Book settings reader and page settings reader (XMLControllerSettings.cpp)
  // Fills the book settings from the extended metadata, one reader per
  // setting in this order; bookFolder (the book's folder or address)
  // completes a relative "audio_file" or texture and bounds what they may
  // name (BookScope::MayName). An
  // "audio_file" at a web address is fetched while the book opens (within
  // kAudioFileConnectMs, kAudioFileTotalMs and kMaxAudioFileBytes); its page
  // ranges join the book's as it arrives, its page music serves the pages
  // read from then on.
  void GetBookAttributes(CBookAttributes& book, PPx::CFString bookFolder);
  void SetBookAttributes(CBookAttributes& book);  // does nothing
  void GetOpfCenterfold(CBookAttributes& book);
  void GetOpenbook(CBookAttributes& book);
  void GetPageinset(CBookAttributes& book);
  void GetBookBackground(CBookAttributes& book);
  void GetPageBackground(CBookAttributes& book);
  void GetRightPageBackground(CBookAttributes& book);
  void GetCenterfoldPageBackground(CBookAttributes& book);
  void GetBackgroundMusic(CBookAttributes& book);
  void GetFlippingSound(CBookAttributes& book);
  void GetBookBinder(CBookAttributes& book);
  void GetFlippingSpeed(CBookAttributes& book);
  void GetWindowFrame(CBookAttributes& book);
  void GetAutoFlip(CBookAttributes& book);
  void GetBookmark(CBookAttributes& book);
  void GetFileName(CBookAttributes& book);
  void GetPageNumber(CBookAttributes& book);
  void GetWindow(CBookAttributes& book);
  void GetResize(CBookAttributes& book);
  void GetPageContentSize(CBookAttributes& book);
  void GetStandardDirection(CBookAttributes& book);
  void GetAudioFile(CBookAttributes& book, PPx::CFString bookFolder);
  void GetLeafmeter(CBookAttributes& book);
  // Reads one text item ("file_name", "page_number"); hidden unless "yes".
  void ReadTextType(CTextType* item, PPx::CFString entryName);

  // The attribute text of a text item in the form ReadTextType reads ("no"
  // for a hidden one), also stored as the setting entryName.
  PPx::CFString WriteTextType(CTextType* item, PPx::CFString entryName);
  // A manifest item "item<index>" with href and mediaType, and the spine
  // item at reading position index naming it with the content's page
  // settings as attributes, in the forms GetContent reads. Returns the spine
  // key; "" (nothing made) for a negative index.
  PPx::CFString SetContent(int index, CContentAttributes& attr, PPx::CFString href,
                           PPx::CFString mediaType);

  // The index-th spine item in reading order: its key and its manifest
  // item's href and media type. False (out-arguments unchanged) when the
  // index is out of range or the manifest lacks the item.
  bool GetContent(int index, PPx::CFString& key, PPx::CFString& href, PPx::CFString& mediaType);
  // Fills one content's page settings from the spine item under key, over
  // the book-wide centerfold; false, with nothing changed, when the spine
  // item or its manifest item is missing.
  bool GetContent(PPx::CFString key, CContentAttributes& attr, PPx::CFString& href,
                  PPx::CFString& mediaType, CBookAttributes* book);

 private:
  xmetadata* FindSetting(const char* name);
  // The book's "page_content_size" as x 0, y 0, width, height; false when
  // the book gives none in the two-number form.
  bool ReadPageContentSize(CGRect& size);
  void ReadBackground(CBookAttributes& book, CBackground* target, const char* name);
  void ReadPageSideBackground(CBookAttributes& book, CBackground* target, const char* name);
  // Whether the book may name what a setting names (a texture), relative
  // to its folder: BookScope::MayName.
  bool MayName(const PPx::CFString& named) const;
  // The href of the manifest item with this id, else the text itself.
  PPx::CFString ManifestHrefOr(const PPx::CFString& id);

 protected:
  CObjMap<xmetadata*> m_XMetadata;                // by setting name
  CObjMap<manifest*> m_Manifest;                  // by item id
  CObjMap<spine*> m_Spine;                        // by SpineKey, in reading order
  CAudioController* m_AudioController = nullptr;  // owned; made by the "audio_file" reader
  // The book's folder or address as GetBookAttributes was given it.
  PPx::CFString m_BookFolder;
  // The fetch of an "audio_file" at a web address; deleting it stops it.
  std::unique_ptr<CRemoteFileFetch> m_AudioFetch;
};
