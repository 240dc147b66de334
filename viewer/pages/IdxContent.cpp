/*
 * Keeps one flat list of entries up to date from the notices of the contents it listens to.
 * Starting to listen appends all children of a source, while a refresh rebuilds the list from only
 * the flagged children of the given source. Entries do not record where they came from, so
 * unlistening, a discard or a refresh empties the whole list, whichever source sent it.
 */
#include "viewer/pages/IdxContent.h"

CIdxContent::CIdxContent(PPx::CFString name, PPx::CFString docBase, PPx::CFString url,
                         PPx::CFString mime, PPx::CFString extra, IPluginPageFactory* factory)
    : CMultiPageContent(std::move(name), std::move(docBase), std::move(url), std::move(mime),
                        std::move(extra), factory) {}

CIdxContent::~CIdxContent() {
  // A source must not call back into a content that is gone.
  while (m_Sources.GetCount() > 0) {
    // Taken off the list before the call, so the loop still ends if RemoveListener calls
    // CL_UnListening.
    auto* source = static_cast<IContent*>(m_Sources.RemoveHead());
    source->RemoveListener(this);
  }
  m_Entries.RemoveAll();
}

void CIdxContent::ClearAll() {
  // Pages go before the entries they are laid out from.
  FlushPages();
  m_Entries.RemoveAll();
}

void CIdxContent::CL_Listening(IContent* source) {
  if (!source) return;
  if (!m_Sources.Find(source)) m_Sources.AddTail(source);
  const int count = source->GetContentCount();
  for (int i = 0; i < count; ++i) m_Entries.AddTail(source->GetContent(i));
}

void CIdxContent::CL_UnListening(IContent* source) {
  m_Sources.Take(source);
  ClearAll();
}

void CIdxContent::CL_AddContent(IContent* /*source*/, IContent* child, int index) {
  if (!child) return;
  // Before the entry at index; at the end when there is none.
  if (POSITION pos = m_Entries.FindIndex(index))
    m_Entries.InsertBefore(pos, child);
  else
    m_Entries.AddTail(child);
}

void CIdxContent::CL_RemoveContent(IContent* /*source*/, IContent* child) { m_Entries.Take(child); }

void CIdxContent::CL_DiscardContents(IContent* /*source*/) { ClearAll(); }

void CIdxContent::CL_RefreshContents(IContent* source) {
  ClearAll();
  if (!source) return;
  const int count = source->GetContentCount();
  for (int i = 0; i < count; ++i) {
    IContent* child = source->GetContent(i);
    if (child && child->Attribute()->getIndex()) m_Entries.AddTail(child);
  }
}
