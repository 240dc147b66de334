/*
 * Holds the block allocator under the lists and the operations that replace, search for or copy in
 * elements.
 */
#include "viewer/core/ObList.h"

#include <cstdlib>
#include <new>

std::atomic<long> CPlex::s_live{0};

CPlex* CPlex::Create(CPlex*& chain, long count, long elementSize) {
  if (count <= 0 || elementSize <= 0) throw std::bad_alloc();
  void* mem =
      std::calloc(1, sizeof(CPlex) + static_cast<size_t>(count) * static_cast<size_t>(elementSize));
  if (!mem) throw std::bad_alloc();
  CPlex* p = static_cast<CPlex*>(mem);
  p->pNext = chain;
  chain = p;
  ++s_live;
  return p;
}

void CPlex::FreeDataChain() {
  CPlex* p = this;
  while (p) {
    // The link lives inside the block, so it must be read before the block is freed.
    CPlex* older = p->pNext;
    std::free(p);
    --s_live;
    p = older;
  }
}

long CPlex::LiveBlocks() { return s_live.load(); }

void CObList::SetAt(POSITION pos, CObject* element) {
  if (pos == 0) return;
  CObject* old = GetAt(pos);
  SetData(pos, element);
  // Storing the pointer already held there must not delete it, as the node still refers to it.
  if (old != element) delete old;
}

void CPtrList::SetAt(POSITION pos, void* element) {
  if (pos == 0) return;
  void* old = GetAt(pos);
  SetData(pos, element);
  if (old != element) ::operator delete(old);
}

POSITION CStringList::Find(const PPx::CFString& s, POSITION start) const {
  POSITION pos = start;
  // If start is the last node, pos becomes 0 and the search ends without a match.
  if (pos)
    m_list.GetNext(pos);  // begin after start
  else
    pos = m_list.GetHeadPosition();
  while (pos) {
    // GetNext moves pos on, so the matching node's position is kept first.
    POSITION here = pos;
    auto* d = static_cast<CStringData*>(m_list.GetNext(pos));
    if (d->m_string == s) return here;
  }
  return 0;
}

void CStringList::RemoveAll() {
  while (m_list.GetCount() >= 1) delete m_list.RemoveHead();
  m_list.RemoveAll();
}

void CStringList::AddHead(CStringList* other) {
  if (!other || other == this) return;
  POSITION before = 0;
  for (POSITION pos = other->GetHeadPosition(); pos;) {
    const PPx::CFString& s = other->GetNext(pos);
    // Inserting after the previous copy keeps the order: [a, b] put before [c] gives [a, b, c],
    // where AddHead alone would give [b, a, c].
    before = before ? InsertAfter(before, s) : AddHead(s);
  }
}

void CStringList::AddTail(CStringList* other) {
  if (!other || other == this) return;
  for (POSITION pos = other->GetHeadPosition(); pos;) AddTail(other->GetNext(pos));
}
