/*
 * Parses XML with expat into a tree of XTree nodes and looks up elements and attributes in it by
 * name. CXML gets the bytes from a file, a download or memory and runs a priParser over them.
 * Expat calls plain functions, which pass each event to the object registered as user data;
 * priParser's methods then build the nodes, attributes and texts. An expatppNesting object can
 * take over the events for one element and hand them back at its end tag. An exception or an
 * exceeded limit stops the parse, which then fails, and the nodes built so far stay in the tree.
 */
#include "viewer/package/XML.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/BookLimits.h"
#include "platform/FileRead.h"
#include "platform/memory/Handle.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/Paths.h"

namespace {

PPx::CFString Text(const XML_Char* s) { return PPx::CFString::FromUtf8(s ? s : ""); }

// Runs a callback body; an exception never unwinds through expat: it stops
// the parse, which then reports failure.
template <typename F>
void Guarded(void* userData, F&& body) {
  // The user data is whichever object holds the parser at the moment: its owner, or a nested one
  // that has taken over.
  auto* self = static_cast<expatpp*>(userData);
  try {
    body(self);
  } catch (...) {
    self->StopParser();
  }
}

// Expat accepts only plain function pointers. This callback and those down to EndNamespaceCB turn
// the user data back into the object and call its virtual method, so a subclass's override
// receives the event.
void XMLCALL StartElementCB(void* u, const XML_Char* name, const XML_Char** atts) {
  Guarded(u, [&](expatpp* p) { p->startElement(name, atts); });
}
void XMLCALL EndElementCB(void* u, const XML_Char* name) {
  Guarded(u, [&](expatpp* p) { p->endElement(name); });
}
void XMLCALL CharDataCB(void* u, const XML_Char* s, int len) {
  Guarded(u, [&](expatpp* p) { p->charData(s, len); });
}
void XMLCALL ProcessingInstructionCB(void* u, const XML_Char* target, const XML_Char* data) {
  Guarded(u, [&](expatpp* p) { p->processingInstruction(target, data); });
}
void XMLCALL DefaultCB(void* u, const XML_Char* s, int len) {
  Guarded(u, [&](expatpp* p) { p->defaultHandler(s, len); });
}
int XMLCALL NotStandaloneCB(void* u) {
  // Also the answer when the handler throws; expat takes 0 as a refusal of the document.
  int result = 0;
  Guarded(u, [&](expatpp* p) { result = p->notStandaloneHandler(); });
  return result;
}
void XMLCALL UnparsedEntityDeclCB(void* u, const XML_Char* entityName, const XML_Char* base,
                                  const XML_Char* systemId, const XML_Char* publicId,
                                  const XML_Char* notationName) {
  Guarded(u, [&](expatpp* p) {
    p->unparsedEntityDecl(entityName, base, systemId, publicId, notationName);
  });
}
void XMLCALL NotationDeclCB(void* u, const XML_Char* notationName, const XML_Char* base,
                            const XML_Char* systemId, const XML_Char* publicId) {
  Guarded(u, [&](expatpp* p) { p->notationDecl(notationName, base, systemId, publicId); });
}
void XMLCALL StartNamespaceCB(void* u, const XML_Char* prefix, const XML_Char* uri) {
  Guarded(u, [&](expatpp* p) { p->startNamespace(prefix, uri); });
}
void XMLCALL EndNamespaceCB(void* u, const XML_Char* prefix) {
  Guarded(u, [&](expatpp* p) { p->endNamespace(prefix); });
}
// Runs nothing that can throw, so it does without Guarded.
void XMLCALL RefuseEntityDeclCB(void* u, const XML_Char*, int, const XML_Char*, int,
                                const XML_Char*, const XML_Char*, const XML_Char*,
                                const XML_Char*) {
  static_cast<expatpp*>(u)->StopParser();
}

// The four characters XML counts as white space, independent of the locale, unlike std::isspace.
bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// ---------------------------------------------------------------------------
// XTree

// Small node blocks: a package holds an element per page, most with a few
// attributes and no children.
XTree::XTree() : m_attributes(4), m_subtrees(4) {}

XTree::~XTree() {
  while (!m_attributes.IsEmpty()) delete m_attributes.RemoveHead();
  // Without recursion, however deep the tree: each node is emptied of its
  // children before it is deleted.
  std::vector<XTree*> pending;
  while (!m_subtrees.IsEmpty()) pending.push_back(static_cast<XTree*>(m_subtrees.RemoveHead()));
  // The back of the vector is taken first, so both this list and each list of children go in
  // reversed to keep document order. With children A (holding a1, a2) and B, the nodes are deleted
  // as A, a1, a2, B.
  std::reverse(pending.begin(), pending.end());
  while (!pending.empty()) {
    XTree* node = pending.back();
    pending.pop_back();
    std::vector<XTree*> children;
    while (!node->m_subtrees.IsEmpty())
      children.push_back(static_cast<XTree*>(node->m_subtrees.RemoveHead()));
    pending.insert(pending.end(), children.rbegin(), children.rend());
    delete node;
  }
  m_charValues.RemoveAll();
}

// The tree takes ownership and deletes the node in its destructor. The parent link is not set
// here; the caller sets it, and priParser needs it to climb back up.
void XTree::AddSubTree(XTree* tree) { m_subtrees.AddTail(tree); }

// Takes ownership: the attribute must come from new and belong to one node only.
void XTree::AddAttribute(CAttribute* attribute) { m_attributes.AddTail(attribute); }

void XTree::AddAttribute(PPx::CFString name, PPx::CFString value) {
  m_attributes.AddTail(new CAttribute(std::move(name), std::move(value)));
}

// Searches the direct children only and returns the first of that name, or null; the node still
// belongs to the tree.
XTree* XTree::FindSubtree(PPx::CFString name) {
  unsigned long pos = m_subtrees.GetHeadPosition();
  while (pos) {
    auto* child = static_cast<XTree*>(m_subtrees.GetNext(pos));
    if (child && child->getName() == name) return child;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// expatpp

expatpp::expatpp(bool createParser) {
  // A nested object passes false, because it borrows its parent's parser instead of making one.
  if (!createParser) return;
  // Null leaves the encoding to the document. This variant does no namespace processing, so a name
  // arrives with its prefix as written, such as dc:title.
  m_parser = XML_ParserCreate(nullptr);
  if (!m_parser) return;
  XML_SetUserData(m_parser, this);
  XML_SetElementHandler(m_parser, StartElementCB, EndElementCB);
  XML_SetCharacterDataHandler(m_parser, CharDataCB);
  XML_SetProcessingInstructionHandler(m_parser, ProcessingInstructionCB);
  // The variant that leaves references to internal entities unexpanded.
  XML_SetDefaultHandler(m_parser, DefaultCB);
  XML_SetUnparsedEntityDeclHandler(m_parser, UnparsedEntityDeclCB);
  XML_SetNotationDeclHandler(m_parser, NotationDeclCB);
  XML_SetNotStandaloneHandler(m_parser, NotStandaloneCB);
  XML_SetNamespaceDeclHandler(m_parser, StartNamespaceCB, EndNamespaceCB);
}

expatpp::~expatpp() {
  // Frees whatever parser is still held, which is why a nested object must have cleared its
  // pointer before this runs.
  if (m_parser) XML_ParserFree(m_parser);
}

// The default handlers ignore their events, so a subclass overrides just those it needs.
void expatpp::startElement(const XML_Char*, const XML_Char**) {}
void expatpp::endElement(const XML_Char*) {}
void expatpp::charData(const XML_Char*, int) {}
void expatpp::processingInstruction(const XML_Char*, const XML_Char*) {}
void expatpp::defaultHandler(const XML_Char*, int) {}
// With 0 expat fails a document that refers to an external DTD subset without declaring itself
// standalone; an override returning nonzero lets it go on.
int expatpp::notStandaloneHandler() { return 0; }
void expatpp::unparsedEntityDecl(const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*,
                                 const XML_Char*) {}
void expatpp::notationDecl(const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {}
void expatpp::startNamespace(const XML_Char*, const XML_Char*) {}
void expatpp::endNamespace(const XML_Char*) {}

int expatpp::XML_Parse(const char* buffer, int length, int isFinal) {
  if (!m_parser) return 0;
  // The leading colons select expat's function; without them the name would find this method.
  // Anything but XML_STATUS_OK, a stopped parse included, gives 0.
  return ::XML_Parse(m_parser, buffer, length, isFinal) == XML_STATUS_OK;
}

void expatpp::StopParser() {
  // XML_FALSE makes the stop final, so XML_Parse returns an error. Expat may still deliver an
  // event or so after this, and handlers must cope with that.
  if (m_parser) XML_StopParser(m_parser, XML_FALSE);
}

// Returns how many blanks the string starts with, 2 for two spaces and a letter; null gives 0.
int expatpp::skipWhiteSpace(const char* s) {
  int n = 0;
  while (s && s[n] && IsXmlBlank(s[n])) ++n;
  return n;
}

// True for no text, one line end, or spaces alone. A mixture such as a line end followed by
// spaces, or a tab, counts as text.
bool expatpp::emptyCharData(const XML_Char* s, int len) {
  if (len == 0) return true;
  if (len == 1 && (s[0] == '\n' || s[0] == '\r')) return true;
  if (len == 2 && s[0] == '\r' && s[1] == '\n') return true;
  for (int i = 0; i < len; ++i)
    if (s[i] != ' ') return false;
  return true;
}

// ---------------------------------------------------------------------------
// expatppNesting

expatppNesting::expatppNesting(expatpp* parent) : expatpp(false), m_parent(parent) {
  assert(parent && parent->parser());
  m_parser = parent->parser();
  // From here on the events reach this object; the parent gets none until ReturnToParent.
  XML_SetUserData(m_parser, this);
}

expatppNesting::~expatppNesting() {
  // The parser belongs to the parent: it must have been given back.
  assert(!m_parser);
  // Where asserts are compiled out, this still keeps the base destructor from freeing the parent's
  // parser.
  m_parser = nullptr;
}

void expatppNesting::startElement(const XML_Char* name, const XML_Char** attributes) {
  // Counts the elements open inside the one this object was made for, which is not counted itself.
  ++m_depth;
  nestedStartElement(name, attributes);
}

void expatppNesting::endElement(const XML_Char* name) {
  // If the object was made at the start of a, then the tags b and /b take the depth from 0 to 1
  // and back, and /a arrives at depth 0.
  if (m_depth > 0) {
    --m_depth;
    nestedEndElement(name);
    return;
  }
  // The end tag of the element this parser was made for.
  expatpp* parent = m_parent;
  // The order matters: the parser goes back first so that the destructor does not free it, and the
  // parent was copied to a local because no member may be touched after the delete. The object
  // must therefore come from new.
  ReturnToParent();
  delete this;
  parent->endElement(name);
}

void expatppNesting::nestedStartElement(const XML_Char*, const XML_Char**) {}
void expatppNesting::nestedEndElement(const XML_Char*) {}

void expatppNesting::ReturnToParent() {
  // A second call does nothing, since the first cleared the pointer.
  if (m_parser) XML_SetUserData(m_parser, m_parent);
  m_parser = nullptr;
}

// ---------------------------------------------------------------------------
// priParser

priParser::priParser(XTree* root) : expatpp(true), m_root(root) {
  // A document that declares entities is refused before any expansion of
  // them (in text or in an attribute value) can grow: the documents read
  // here need none, and the predefined entities and character references
  // need no declaration.
  if (m_parser) XML_SetEntityDeclHandler(m_parser, RefuseEntityDeclCB);
}

void priParser::unparsedEntityDecl(const XML_Char*, const XML_Char*, const XML_Char*,
                                   const XML_Char*, const XML_Char*) {
  // Expat reports an entity with NDATA through this handler rather than the general one, so it has
  // to be refused here too.
  StopParser();
}

void priParser::startElement(const XML_Char* name, const XML_Char** attributes) {
  // Bounded depth: a document nested deeper than any book needs fails
  // rather than building a tree its users would walk without end.
  long count = 0;
  while (attributes && attributes[2 * count]) ++count;
  // The array runs name, value, name, value, null, hence the step of two: two attributes take four
  // entries and count as 2.
  m_attributes += count;
  // Checked before anything is allocated for the element. Depth falls again at each end tag, while
  // the element and attribute counts run over the whole document.
  if (++m_depth > kMaxDepth || ++m_elements > lt::limits::kMaxPackageElements ||
      m_attributes > lt::limits::kMaxPackageAttributes) {
    StopParser();
    return;
  }
  if (!m_current) {
    // The document's first element fills the root node given by the caller instead of becoming a
    // child of it.
    m_current = m_root;
  } else {
    auto* node = new XTree;
    node->setParent(m_current);
    // Linked in at once, so the tree already owns the node if a later step throws.
    m_current->AddSubTree(node);
    m_current = node;
  }
  // One entry per open element, so the last entry is the text of m_current.
  m_open.emplace_back();
  m_current->setName(Text(name));
  for (int i = 0; attributes && attributes[i]; i += 2)
    m_current->AddAttribute(Text(attributes[i]), Text(attributes[i + 1]));
}

void priParser::endElement(const XML_Char*) {
  --m_depth;
  // May be empty when the root itself was refused: expat can still report the end of an empty
  // element after startElement stopped the parse.
  if (!m_open.empty()) {
    OpenText& open = m_open.back();
    // Text made of blanks alone is dropped and leaves the value list untouched; otherwise the
    // whole text is kept, its outer blanks included.
    if (m_current && open.visible) {
      m_textBytes += static_cast<long long>(open.text.size());
      m_current->getCharValueList().AddTail(PPx::CFString::FromUtf8(open.text));
    }
    m_open.pop_back();
  }
  // Climbs one level but never above the root given by the caller.
  if (m_current && m_current != m_root) m_current = m_current->getParent();
}

void priParser::charData(const XML_Char* s, int len) {
  if (!m_current || len <= 0 || m_open.empty()) return;
  // The pieces expat reports (it ends one at each line end and reference)
  // are joined into the element's one text as they come.
  OpenText& open = m_open.back();
  // Text on both sides of a child is joined: in an element p holding a, a child b with c, then d,
  // p gets "ad" and b gets "c".
  open.text.append(s, static_cast<std::size_t>(len));
  for (int i = 0; i < len && !open.visible; ++i) open.visible = !IsXmlBlank(s[i]);
  // Only text that is kept counts: the blanks between elements never are.
  if (open.visible &&
      m_textBytes + static_cast<long long>(open.text.size()) > lt::limits::kMaxPackageTextBytes)
    StopParser();
}

// ---------------------------------------------------------------------------
// CXML

CXML::CXML() : m_root(new XTree), m_scratch(10) {}

CXML::~CXML() {
  RemoveAllObjects(m_scratch);
  delete m_root;
}

// The root is not cleared first, so a second document would be added to the nodes of the first;
// use one CXML per document.
bool CXML::Parse(const char* buffer, std::size_t length) {
  priParser parser(m_root);
  if (!parser.parser()) return false;
  // One logical parse; a document beyond the range of one call is fed in pieces.
  constexpr std::size_t kPiece = 1u << 30;
  // The body runs once even for length 0, so expat gets its final call and reports an empty
  // document as an error. For one and a half pieces, the first call passes a full piece as not
  // last, the second the remaining half as last.
  do {
    std::size_t piece = std::min(length, kPiece);
    bool last = piece == length;
    if (!parser.XML_Parse(buffer, static_cast<int>(piece), last)) return false;
    buffer += piece;
    length -= piece;
  } while (length > 0);
  return true;
}

bool CXML::Open(PPx::CFString path, PPx::CFString base, WindowRef window) {
  if (path.IsEmpty()) return false;
  // Set before the read, so the name remains even if that fails.
  m_fileName = base.IsEmpty() ? path : base;

  if (RemoteFile(path)) {
    int status = 0;
    // LoadRemoteFile returns an object its caller must delete; the unique_ptr does so on either
    // return.
    std::unique_ptr<PPx::CFData> data(
        LoadRemoteFile(GetCFUrl(path), status, window, lt::limits::kMaxPackageDocumentBytes));
    if (!data) return false;
    return Parse(data->GetBytes().data(), data->GetBytes().size());
  }

  // A document larger than a package document may be is not read at all.
  std::shared_ptr<std::string> buffer = lt::io::ReadSmallFile(
      path.GetUtf8(), static_cast<std::size_t>(lt::limits::kMaxPackageDocumentBytes));
  if (!buffer) return false;
  return Parse(buffer->data(), buffer->size());
}

// The base takes precedence over the path for the stored name; with both empty the earlier name
// stays.
bool CXML::OpenData(const PPx::CFData& data, PPx::CFString path, PPx::CFString base) {
  if (!base.IsEmpty())
    m_fileName = base;
  else if (!path.IsEmpty())
    m_fileName = path;
  const std::string& bytes = data.GetBytes();
  return Parse(bytes.data(), bytes.size());
}

// Goes one level down only. Each CElement is new and belongs to the caller, who can free the list
// with RemoveAllObjects; entries already in it stay.
void CXML::GetAllSubTrees(XTree* node, CObList& out) {
  if (!node) return;
  CObList& children = node->getSubtreeList();
  unsigned long pos = children.GetHeadPosition();
  while (pos) {
    auto* child = static_cast<XTree*>(children.GetNext(pos));
    out.AddTail(new CElement(child->getName(), child));
  }
}

// Deletes the objects as well as the entries, so it must not be given a list that merely refers to
// another owner's objects.
void CXML::RemoveAllObjects(CObList& list) {
  while (list.GetCount() > 0) delete list.RemoveTail();
}

// Gives the node's own list, not a copy; it must not be used once the node is gone.
void CXML::GetTreeAttribute(XTree* node, CObList*& out) { out = &node->getAttributeList(); }

CAttribute* CXML::GetElementAttribute(CObList* attributes, PPx::CFString name) {
  if (!attributes) return nullptr;
  unsigned long pos = attributes->GetHeadPosition();
  while (pos) {
    auto* attribute = static_cast<CAttribute*>(attributes->GetNext(pos));
    if (attribute && attribute->m_name == name) return attribute;
  }
  return nullptr;
}

// A missing attribute and one with an empty value look the same here; the overload that returns a
// pointer tells them apart.
PPx::CFString CXML::GetElementAttribute(XTree* node, PPx::CFString name) {
  if (!node) return PPx::CFString();
  CAttribute* attribute = GetElementAttribute(&node->getAttributeList(), name);
  return attribute ? attribute->m_value : PPx::CFString();
}

CElement* CXML::GetSubTree(XTree* node, PPx::CFString name) {
  // The element returned belongs to m_scratch and is deleted by the next call, so a caller must
  // take what it needs from one result before asking for another.
  RemoveAllObjects(m_scratch);
  GetAllSubTrees(node, m_scratch);
  unsigned long pos = m_scratch.GetHeadPosition();
  while (pos) {
    auto* element = static_cast<CElement*>(m_scratch.GetNext(pos));
    if (element->m_name == name) return element;
  }
  return nullptr;
}

void CXML::Save(PPx::CFString) {}
void CXML::AddAttribute(XTree&, PPx::CFString, PPx::CFString) {}
void CXML::AddAttribute(XTree&, CAttribute&) {}
void CXML::AppendTree(XTree&, XTree&) {}

void CXML::FindTree(PPx::CFString name, XTree& node, XTree** out) {
  // When nothing is found out keeps its old value, so the caller should set it to null beforehand.
  if (XTree* found = node.FindSubtree(name)) *out = found;
}

int CXML::TranversTree(XTree*, CStringList&, unsigned long&, int& count) {
  ++count;
  return 0;
}

void CXML::OutIntent(PPx::CFString& s, int n) {
  PPx::CFString indented;
  // Four spaces per level: 2 puts eight in front of the text, 0 or less none.
  for (int i = 0; i < n; ++i) indented.AppendString(PPx::CFString("    "));
  indented.AppendString(s);
  s = indented;
}

PPx::CFString CXML::ProcessIt(PPx::CFString s) { return s; }

// ---------------------------------------------------------------------------

XTree CreateTree(PPx::CFString) { return XTree(); }

bool RemoteFile(PPx::CFString path) {
  const std::u16string& units = path.GetUnits();
  // Searching backwards from position 0 tests the start of the path only, without scanning the
  // rest. Both http and https match, in lower case.
  return units.rfind(u"http", 0) == 0;
}

PPx::CFData* LoadRemoteFile(PPx::CFURL url, int& status, WindowRef window, long long maxBytes) {
  if (!url) return nullptr;
  PPx::CFString text = url.GetString();
  Handle buffer = nullptr;
  bool cancel = false;
  bool ok = CFlpUtil::DownloadRemoteFileToBuffer(text, &buffer, cancel, window, maxBytes);
  PPx::CFData* data = nullptr;
  if (ok && buffer) {
    data = new PPx::CFData(*buffer, static_cast<std::size_t>(GetHandleSize(buffer)));
    // Written only on success; otherwise status keeps the caller's value.
    status = 200;
  }
  // Done after a failed download too, in case it left a handle behind.
  if (buffer) DisposeHandle(buffer);
  return data;
}
