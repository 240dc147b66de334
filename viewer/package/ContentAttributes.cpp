/*
 * Creates, owns and frees the background, bookmark and two song lists behind one content's page
 * settings. Changing the background alters the existing object rather than replacing it, so
 * pointers from getBackground stay valid until destruction.
 */
#include "viewer/package/ContentAttributes.h"

#include "viewer/package/Background.h"
#include "viewer/package/PageBookmark.h"

CContentAttributes::CContentAttributes()
    : m_Background(
          new CBackground(eNo, RGBColor{65535, 65535, 65535}, PPx::CFString(), false, false)),
      m_PrimaryList(new CStringList()),
      m_SecondaryList(new CStringList()) {}

CContentAttributes::~CContentAttributes() {
  delete m_Background;
  delete m_Bookmark;
  if (m_PrimaryList) {
    m_PrimaryList->RemoveAll();
    delete m_PrimaryList;
  }
  if (m_SecondaryList) {
    m_SecondaryList->RemoveAll();
    delete m_SecondaryList;
  }
}

void CContentAttributes::setBackground(PPx::CFString texture, bool tiled) {
  m_Background->setUrl(texture);
  m_Background->setThisisColor(false);
  m_Background->setTiled(tiled ? 1 : 0);
}

void CContentAttributes::setBackground(RGBColor colour) {
  m_Background->setBg(colour);
  m_Background->setThisisColor(true);
}

void CContentAttributes::setBookmark(CPageBookmark* bookmark) {
  // Setting the bookmark already held must do nothing, or the delete below would leave a dangling
  // pointer.
  if (bookmark == m_Bookmark) return;
  delete m_Bookmark;
  m_Bookmark = bookmark;
}

// True once a non-empty preview path is set.
bool CContentAttributes::canPreview() { return !CFAString(m_Preview).IsEmpty(); }
