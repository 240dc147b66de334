// The XML reader every XML document of the viewer goes through: expat builds a
// read-only tree of element nodes (XTree) with their attributes (CAttribute)
// and character data, which CXML loads from a file, a URL or memory.
#pragma once
#include <expat.h>

#include <string>
#include <vector>

#include "platform/CFData.h"
#include "platform/CFString.h"
#include "platform/CFURL.h"
#include "platform/GraphicsTypes.h"
#include "viewer/core/ObList.h"

// One attribute of an element, in the order written.
class CAttribute : public CObject {
 public:
  CAttribute() = default;
  CAttribute(PPx::CFString name, PPx::CFString value)
      : m_name(std::move(name)), m_value(std::move(value)) {}
  ~CAttribute() override = default;

  const PPx::CFString& getName() const { return m_name; }
  const PPx::CFString& getValue() const { return m_value; }

  PPx::CFString m_name;
  PPx::CFString m_value;
};

// One element node: name (with any namespace prefix), its text (the
// character-value list holds one entry, or none), attributes and child
// elements. A node owns its attributes
// and children.
class XTree : public CObject {
 public:
  XTree();
  ~XTree() override;
  XTree(const XTree&) = delete;
  XTree& operator=(const XTree&) = delete;

  PPx::CFString& getName() { return m_name; }
  void setName(const PPx::CFString& name) { m_name = name; }
  CObList& getAttributeList() { return m_attributes; }
  CObList& getSubtreeList() { return m_subtrees; }
  CStringList& getCharValueList() { return m_charValues; }
  XTree* getParent() const { return m_parent; }
  void setParent(XTree* parent) { m_parent = parent; }

  // Append and take ownership.
  void AddSubTree(XTree* tree);
  void AddAttribute(CAttribute* attribute);
  void AddAttribute(PPx::CFString name, PPx::CFString value);
  // First child with this exact name, or null.
  XTree* FindSubtree(PPx::CFString name);

 private:
  PPx::CFString m_name;
  CStringList m_charValues;
  CObList m_attributes;  // of CAttribute
  CObList m_subtrees;    // of XTree
  XTree* m_parent = nullptr;
};

// A child's name and the child node (not owned), as GetAllSubTrees hands them out.
class CElement : public CObject {
 public:
  CElement() = default;
  CElement(PPx::CFString name, XTree* tree) : m_name(std::move(name)), m_tree(tree) {}
  ~CElement() override = default;

  const PPx::CFString& getName() const { return m_name; }
  XTree* getTree() const { return m_tree; }

  PPx::CFString m_name;
  XTree* m_tree = nullptr;
};

// A thin object wrapper over an expat parser: each expat callback calls the
// matching virtual method.
class expatpp {
 public:
  explicit expatpp(bool createParser = true);
  virtual ~expatpp();
  expatpp(const expatpp&) = delete;
  expatpp& operator=(const expatpp&) = delete;

  virtual void startElement(const XML_Char* name, const XML_Char** attributes);
  virtual void endElement(const XML_Char* name);
  virtual void charData(const XML_Char* s, int len);
  virtual void processingInstruction(const XML_Char* target, const XML_Char* data);
  virtual void defaultHandler(const XML_Char* s, int len);
  virtual int notStandaloneHandler();
  virtual void unparsedEntityDecl(const XML_Char* entityName, const XML_Char* base,
                                  const XML_Char* systemId, const XML_Char* publicId,
                                  const XML_Char* notationName);
  virtual void notationDecl(const XML_Char* notationName, const XML_Char* base,
                            const XML_Char* systemId, const XML_Char* publicId);
  virtual void startNamespace(const XML_Char* prefix, const XML_Char* uri);
  virtual void endNamespace(const XML_Char* prefix);

  // Passes the buffer to expat; non-zero on success.
  int XML_Parse(const char* buffer, int length, int isFinal);
  XML_Parser parser() const { return m_parser; }
  // Stops the parse from inside a callback; the parse then fails.
  void StopParser();

  // Leading blanks, tabs, line feeds and carriage returns of s.
  static int skipWhiteSpace(const char* s);
  // True for an empty run, a single line end, CR LF, or all blanks.
  static bool emptyCharData(const XML_Char* s, int len);

 protected:
  XML_Parser m_parser = nullptr;
};

// Takes over the parser of a parent for one element and its content: made in
// the parent's startElement of that element, it sees the element's children
// (counting their depth) and, at the end tag that closes its own level, gives
// the parser back to the parent, deletes itself and passes the end tag on.
// Subclasses see the content through nestedStartElement and nestedEndElement.
class expatppNesting : public expatpp {
 public:
  // Requires a parent with a parser; must be made with new.
  explicit expatppNesting(expatpp* parent);
  // Requires that the parser has been given back already.
  ~expatppNesting() override;

  void startElement(const XML_Char* name, const XML_Char** attributes) final;
  void endElement(const XML_Char* name) final;

  virtual void nestedStartElement(const XML_Char* name, const XML_Char** attributes);
  virtual void nestedEndElement(const XML_Char* name);
  int depth() const { return m_depth; }

 private:
  void ReturnToParent();

  expatpp* m_parent;
  int m_depth = 0;  // open child elements
};

// Builds the XTree of one document under a given root node. Each element
// keeps its character data as one text, its pieces joined, when it has any
// character but blanks. Documents nested deeper than kMaxDepth elements, of
// more than lt::limits::kMaxPackageElements elements,
// kMaxPackageAttributes attributes or kMaxPackageTextBytes of such texts,
// or that declare entities, stop the parse, which then fails. An external
// DTD is allowed and never read.
class priParser : public expatpp {
 public:
  static constexpr int kMaxDepth = 256;

  explicit priParser(XTree* root);

  void startElement(const XML_Char* name, const XML_Char** attributes) override;
  void endElement(const XML_Char* name) override;
  void charData(const XML_Char* s, int len) override;
  // The external subset is never fetched nor read: a document that names
  // one is read as if it were standalone.
  int notStandaloneHandler() override { return 1; }
  // An unparsed entity is declared all the same: refused.
  void unparsedEntityDecl(const XML_Char* entityName, const XML_Char* base,
                          const XML_Char* systemId, const XML_Char* publicId,
                          const XML_Char* notationName) override;

 private:
  // The text of an element still open.
  struct OpenText {
    std::string text;      // UTF-8
    bool visible = false;  // holds a character other than a blank
  };

  XTree* m_root;
  XTree* m_current = nullptr;
  int m_depth = 0;
  long m_elements = 0;
  long m_attributes = 0;
  long long m_textBytes = 0;  // of the texts kept
  std::vector<OpenText> m_open;
};

// One XML document read into a tree. Each document needs a fresh reader.
class CXML : public CObject {
 public:
  CXML();
  ~CXML() override;
  CXML(const CXML&) = delete;
  CXML& operator=(const CXML&) = delete;

  // Reads a local file or an http(s) URL; false when missing, malformed, or
  // larger than lt::limits::kMaxPackageDocumentBytes.
  bool Open(PPx::CFString path, PPx::CFString base, WindowRef window);
  // Parses a document already in memory.
  bool OpenData(const PPx::CFData& data, PPx::CFString path, PPx::CFString base);

  XTree* getXMLTree() { return m_root; }
  PPx::CFString GetFileName() { return m_fileName; }

  // Appends one new CElement per child of node; the caller frees them with RemoveAllObjects.
  void GetAllSubTrees(XTree* node, CObList& out);
  // Deletes every object of the list, from the tail.
  void RemoveAllObjects(CObList& list);
  void GetTreeAttribute(XTree* node, CObList*& out);
  CAttribute* GetElementAttribute(CObList* attributes, PPx::CFString name);
  // The attribute's value, or "" when absent.
  PPx::CFString GetElementAttribute(XTree* node, PPx::CFString name);
  // First child with the name, owned by the reader until the next call.
  CElement* GetSubTree(XTree* node, PPx::CFString name);

  // The tree is read-only: these change nothing.
  void Save(PPx::CFString path);
  void AddAttribute(XTree& node, PPx::CFString name, PPx::CFString value);
  void AddAttribute(XTree& node, CAttribute& attribute);
  void AppendTree(XTree& node, XTree& child);

  void FindTree(PPx::CFString name, XTree& node, XTree** out);
  int TranversTree(XTree* node, CStringList& list, unsigned long& pos, int& count);
  void OutIntent(PPx::CFString& s, int n);
  PPx::CFString ProcessIt(PPx::CFString s);

 private:
  bool Parse(const char* buffer, std::size_t length);

  XTree* m_root;
  CObList m_scratch;  // of CElement, for GetSubTree
  PPx::CFString m_fileName;
};

// A new empty node; the argument is not used.
XTree CreateTree(PPx::CFString name);

// True when path begins with "http" (case-sensitive).
bool RemoteFile(PPx::CFString path);
// Downloads a URL of at most maxBytes into memory: a new data object the
// caller deletes, with status set to 200, or null with status unchanged.
PPx::CFData* LoadRemoteFile(PPx::CFURL url, int& status, WindowRef window, long long maxBytes);
