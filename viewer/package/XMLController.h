// Reader of a book's OPF package document: GetAllDic checks the document's
// structure and tables its extended metadata, manifest and spine, from which
// the book and page settings readers (XMLControllerSettings.cpp) answer.
#pragma once
#include "platform/CFString.h"
#include "viewer/core/ObList.h"
#include "viewer/core/ObjMap.h"
#include "viewer/package/XML.h"

class CAudioController;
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

 protected:
  CObjMap<xmetadata*> m_XMetadata;  // by setting name
  CObjMap<manifest*> m_Manifest;    // by item id
  CObjMap<spine*> m_Spine;          // by SpineKey, in reading order
  CAudioController* m_AudioController = nullptr;  // owned; made by the "audio_file" reader
};
