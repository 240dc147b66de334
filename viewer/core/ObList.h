// The viewer's own collections: CObject (root of its objects), the doubly
// linked lists CObList (CObject pointers, not owned), CPtrList (untyped
// pointers, not owned) and CStringList (owned strings), all walked through
// opaque positions, and CPlex, the node-block allocator behind them.
#pragma once
#include <atomic>
#include <cstddef>

#include "platform/CFString.h"

// An opaque handle on one node of one list; 0 means none.
typedef unsigned long POSITION;

class CObject {
 public:
  CObject() = default;
  virtual ~CObject() = default;
};

// One block of list nodes: a link word (the previous block) followed by the
// node slots. Blocks are freed only as a whole chain.
struct CPlex {
  CPlex* pNext;

  // Allocates a zero-filled block of count slots of elementSize bytes, puts it
  // at the head of chain and returns it. Throws std::bad_alloc on failure.
  static CPlex* Create(CPlex*& chain, long count, long elementSize);
  void* data() { return this + 1; }
  // Frees this block and every older block linked from it.
  void FreeDataChain();
  // Blocks currently allocated by every list of the process (diagnostics).
  static long LiveBlocks();

 private:
  static std::atomic<long> s_live;
};

namespace lt::detail {

// The node bookkeeping shared by CObList and CPtrList.
template <typename T>
class NodeList {
 public:
  explicit NodeList(int blockSize) : m_blockSize(blockSize > 0 ? blockSize : 10) {}
  NodeList(const NodeList&) = delete;
  NodeList& operator=(const NodeList&) = delete;
  ~NodeList() { RemoveAll(); }

  int GetCount() const { return m_count; }
  bool IsEmpty() const { return m_count == 0; }
  POSITION GetHeadPosition() const { return Pos(m_head); }
  POSITION GetTailPosition() const { return Pos(m_tail); }

  // The element at pos, moving pos to the next node (0 after the last). With
  // pos 0: pos becomes the head and the head's element is returned.
  T GetNext(POSITION& pos) const {
    if (pos == 0) {
      pos = Pos(m_head);
      return m_head ? m_head->data : nullptr;
    }
    Node* n = At(pos);
    pos = Pos(n->next);
    return n->data;
  }
  T GetPrev(POSITION& pos) const {
    if (pos == 0) {
      pos = Pos(m_tail);
      return m_tail ? m_tail->data : nullptr;
    }
    Node* n = At(pos);
    pos = Pos(n->prev);
    return n->data;
  }
  // First / last element; null on an empty list.
  T GetHead() const { return m_head ? m_head->data : nullptr; }
  T GetTail() const { return m_tail ? m_tail->data : nullptr; }
  T GetAt(POSITION pos) const { return pos ? At(pos)->data : nullptr; }

  POSITION AddHead(T element) {
    Node* n = NewNode(nullptr, m_head);
    n->data = element;
    if (m_head)
      m_head->prev = n;
    else
      m_tail = n;
    m_head = n;
    return Pos(n);
  }
  POSITION AddTail(T element) {
    Node* n = NewNode(m_tail, nullptr);
    n->data = element;
    if (m_tail)
      m_tail->next = n;
    else
      m_head = n;
    m_tail = n;
    return Pos(n);
  }
  POSITION InsertBefore(POSITION pos, T element) {
    if (pos == 0) return AddHead(element);
    Node* old = At(pos);
    Node* n = NewNode(old->prev, old);
    n->data = element;
    if (old->prev)
      old->prev->next = n;
    else
      m_head = n;
    old->prev = n;
    return Pos(n);
  }
  POSITION InsertAfter(POSITION pos, T element) {
    if (pos == 0) return AddTail(element);
    Node* old = At(pos);
    Node* n = NewNode(old, old->next);
    n->data = element;
    if (old->next)
      old->next->prev = n;
    else
      m_tail = n;
    old->next = n;
    return Pos(n);
  }

  // Unlink the end node and return its element (never deleted); null when empty.
  T RemoveHead() { return m_head ? Take(Pos(m_head)) : nullptr; }
  T RemoveTail() { return m_tail ? Take(Pos(m_tail)) : nullptr; }
  void RemoveAt(POSITION pos) { Take(pos); }
  T Take(POSITION pos) {
    if (pos == 0) return nullptr;
    Node* n = At(pos);
    T element = n->data;
    if (n == m_head)
      m_head = n->next;
    else
      n->prev->next = n->next;
    if (n == m_tail)
      m_tail = n->prev;
    else
      n->next->prev = n->prev;
    FreeNode(n);
    return element;
  }
  // Finds the first node holding exactly this pointer, unlinks it and returns
  // the pointer; null when absent.
  T TakeElement(const void* element) {
    POSITION pos = FindElement(element, 0);
    return pos ? Take(pos) : nullptr;
  }

  // Position of the first node holding exactly this pointer, searching from
  // the node after start (from the head when start is 0); 0 when absent.
  POSITION FindElement(const void* element, POSITION start) const {
    Node* n = start ? At(start)->next : m_head;
    for (; n; n = n->next)
      if (n->data == element) return Pos(n);
    return 0;
  }
  POSITION FindIndex(int index) const {
    if (index < 0 || index >= m_count) return 0;
    Node* n = m_head;
    while (index-- > 0) n = n->next;
    return Pos(n);
  }
  int GetIndex(POSITION pos) const {
    int i = 0;
    for (Node* n = m_head; n; n = n->next, ++i)
      if (Pos(n) == pos) return i;
    return -1;
  }
  T operator[](int index) const { return GetAt(FindIndex(index)); }

  // Unlinks every node and frees every block; elements are not deleted.
  void RemoveAll() {
    m_head = m_tail = m_free = nullptr;
    m_count = 0;
    if (m_blocks) m_blocks->FreeDataChain();
    m_blocks = nullptr;
  }

 protected:
  struct Node {
    Node* next;
    Node* prev;
    T data;
  };

  static POSITION Pos(const Node* n) { return reinterpret_cast<POSITION>(n); }
  static Node* At(POSITION pos) { return reinterpret_cast<Node*>(pos); }
  void SetData(POSITION pos, T element) { At(pos)->data = element; }

  template <typename List>
  void AddListHead(const List& other) {
    if (static_cast<const void*>(&other) == static_cast<const void*>(this)) return;
    for (Node* n = other.m_tail; n; n = n->prev) AddHead(n->data);
  }
  template <typename List>
  void AddListTail(const List& other) {
    if (static_cast<const void*>(&other) == static_cast<const void*>(this)) return;
    for (Node* n = other.m_head; n; n = n->next) AddTail(n->data);
  }

 private:
  Node* NewNode(Node* prev, Node* next) {
    if (!m_free) {
      CPlex* block = CPlex::Create(m_blocks, m_blockSize, sizeof(Node));
      Node* slots = static_cast<Node*>(block->data());
      for (int i = m_blockSize - 1; i >= 0; --i) {
        slots[i].next = m_free;
        m_free = &slots[i];
      }
    }
    Node* n = m_free;
    m_free = n->next;
    n->prev = prev;
    n->next = next;
    n->data = nullptr;
    ++m_count;
    return n;
  }
  void FreeNode(Node* n) {
    n->next = m_free;
    m_free = n;
    if (--m_count == 0) RemoveAll();
  }

  Node* m_head = nullptr;
  Node* m_tail = nullptr;
  int m_count = 0;
  Node* m_free = nullptr;
  CPlex* m_blocks = nullptr;
  int m_blockSize;

  template <typename>
  friend class NodeList;
};

}  // namespace lt::detail

// A list of CObject pointers. Removing never deletes an element; only SetAt
// deletes the element it replaces.
class CObList : public CObject, private lt::detail::NodeList<CObject*> {
  using Base = lt::detail::NodeList<CObject*>;

 public:
  explicit CObList(int blockSize = 10) : Base(blockSize) {}
  ~CObList() override = default;

  using Base::AddHead;
  using Base::AddTail;
  using Base::FindIndex;
  using Base::GetAt;
  using Base::GetCount;
  using Base::GetHead;
  using Base::GetHeadPosition;
  using Base::GetIndex;
  using Base::GetNext;
  using Base::GetPrev;
  using Base::GetTail;
  using Base::GetTailPosition;
  using Base::InsertAfter;
  using Base::InsertBefore;
  using Base::IsEmpty;
  using Base::RemoveAll;
  using Base::RemoveAt;
  using Base::RemoveHead;
  using Base::RemoveTail;
  using Base::operator[];

  // Deletes the element stored at pos (if any), then stores element there.
  void SetAt(POSITION pos, CObject* element);
  CObject* Take(POSITION pos) { return Base::Take(pos); }
  CObject* Take(CObject* element) { return Base::TakeElement(element); }
  POSITION Find(const CObject* element, POSITION start = 0) const {
    return Base::FindElement(element, start);
  }
  // Insert every element of another list (never this one), keeping its order.
  void AddHead(CObList* other) {
    if (other) AddListHead(static_cast<const Base&>(*other));
  }
  void AddTail(CObList* other) {
    if (other) AddListTail(static_cast<const Base&>(*other));
  }
};

// A list of untyped pointers, with CObList's rules. SetAt releases the
// replaced pointer's memory without running a destructor.
class CPtrList : private lt::detail::NodeList<void*> {
  using Base = lt::detail::NodeList<void*>;

 public:
  explicit CPtrList(int blockSize = 10) : Base(blockSize) {}

  using Base::AddHead;
  using Base::AddTail;
  using Base::FindIndex;
  using Base::GetAt;
  using Base::GetCount;
  using Base::GetHead;
  using Base::GetHeadPosition;
  using Base::GetIndex;
  using Base::GetNext;
  using Base::GetPrev;
  using Base::GetTail;
  using Base::GetTailPosition;
  using Base::InsertAfter;
  using Base::InsertBefore;
  using Base::IsEmpty;
  using Base::RemoveAll;
  using Base::RemoveAt;
  using Base::RemoveHead;
  using Base::RemoveTail;
  using Base::operator[];

  void SetAt(POSITION pos, void* element);
  void* Take(POSITION pos) { return Base::Take(pos); }
  void* Take(void* element) { return Base::TakeElement(element); }
  POSITION Find(const void* element, POSITION start = 0) const {
    return Base::FindElement(element, start);
  }
  void AddHead(CPtrList* other) {
    if (other) AddListHead(static_cast<const Base&>(*other));
  }
  void AddTail(CPtrList* other) {
    if (other) AddListTail(static_cast<const Base&>(*other));
  }
};

// One string held by a CStringList.
class CStringData : public CObject {
 public:
  explicit CStringData(const PPx::CFString& s) : m_string(s) {}
  PPx::CFString m_string;
};

// A list of strings it owns: every string going in is copied, every string
// coming out is deleted. A string returned for a position is a reference
// into the list, valid until that string is removed.
class CStringList : public CObject {
 public:
  CStringList() : m_list(10) {}
  ~CStringList() override { RemoveAll(); }
  CStringList(const CStringList&) = delete;
  CStringList& operator=(const CStringList&) = delete;

  int GetCount() const { return m_list.GetCount(); }
  bool IsEmpty() const { return m_list.IsEmpty(); }
  POSITION GetHeadPosition() const { return m_list.GetHeadPosition(); }
  POSITION GetTailPosition() const { return m_list.GetTailPosition(); }
  POSITION FindIndex(int index) const { return m_list.FindIndex(index); }
  int GetIndex(POSITION pos) const { return m_list.GetIndex(pos); }

  // A place that does not exist (an empty list, index out of range) gives
  // an empty string rather than undefined behaviour.
  PPx::CFString& GetNext(POSITION& pos) { return Ref(m_list.GetNext(pos)); }
  PPx::CFString& GetPrev(POSITION& pos) { return Ref(m_list.GetPrev(pos)); }
  PPx::CFString& GetAt(POSITION pos) { return Ref(m_list.GetAt(pos)); }
  PPx::CFString& operator[](int index) { return Ref(m_list[index]); }
  PPx::CFString& GetHead() { return Ref(m_list.GetHead()); }
  PPx::CFString& GetTail() { return Ref(m_list.GetTail()); }

  POSITION AddHead(const PPx::CFString& s) { return m_list.AddHead(new CStringData(s)); }
  POSITION AddTail(const PPx::CFString& s) { return m_list.AddTail(new CStringData(s)); }
  POSITION InsertBefore(POSITION pos, const PPx::CFString& s) {
    return m_list.InsertBefore(pos, new CStringData(s));
  }
  POSITION InsertAfter(POSITION pos, const PPx::CFString& s) {
    return m_list.InsertAfter(pos, new CStringData(s));
  }
  // Replaces the string at pos with a copy; pos 0 changes nothing.
  void SetAt(POSITION pos, const PPx::CFString& s) {
    if (pos) m_list.SetAt(pos, new CStringData(s));
  }
  void RemoveAt(POSITION pos) { delete m_list.Take(pos); }
  PPx::CFString RemoveHead() { return Out(m_list.RemoveHead()); }
  PPx::CFString RemoveTail() { return Out(m_list.RemoveTail()); }
  // Position of the first string equal (exactly) to s after start; 0 when absent.
  POSITION Find(const PPx::CFString& s, POSITION start = 0) const;
  void RemoveAll();
  void AddHead(CStringList* other);
  void AddTail(CStringList* other);

 private:
  PPx::CFString& Ref(CObject* o) {
    if (o) return static_cast<CStringData*>(o)->m_string;
    m_none = PPx::CFString();
    return m_none;
  }
  static PPx::CFString Out(CObject* o) {
    if (!o) return PPx::CFString();
    PPx::CFString s = std::move(static_cast<CStringData*>(o)->m_string);
    delete o;
    return s;
  }

  CObList m_list;
  PPx::CFString m_none;
};
