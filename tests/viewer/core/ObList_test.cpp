/*
 * Exercises the linked lists for objects, untyped pointers and strings, together with their
 * lockable variants. A walk is driven by a POSITION that GetNext and GetPrev read and move, with 0
 * standing for no place. The tests fix who owns an element: the object list deletes only what
 * SetAt replaces, while the string list keeps copies. Nodes come from blocks counted by
 * CPlex::LiveBlocks, which lets the tests see when a list gives its memory back.
 */
#include "viewer/core/ObList.h"

#include <gtest/gtest.h>

#include <vector>

#include "viewer/core/ThreadObList.h"

namespace {

// Counts its own destructions so tests can see what a list deletes.
struct Counted : CObject {
  // A null deaths turns the counting off, which suits the elements that live on the stack.
  explicit Counted(int v, int* deaths = nullptr) : value(v), deaths(deaths) {}
  ~Counted() override {
    if (deaths) ++*deaths;
  }
  int value;
  int* deaths;
};

// GetNext returns the element at pos and then moves pos on; it becomes 0 behind the tail, which
// ends the loop. The cast requires that the list holds nothing but Counted objects.
std::vector<int> Values(const CObList& list) {
  std::vector<int> out;
  for (POSITION pos = list.GetHeadPosition(); pos;)
    out.push_back(static_cast<Counted*>(list.GetNext(pos))->value);
  return out;
}

// From 0, GetNext returns the head but sets pos to the head rather than behind it, so the head
// comes twice: a, a, b, and then pos is 0 again. GetPrev does the same from the tail. On an empty
// list the result is null and pos stays 0. Loops therefore have to test pos before each call.
TEST(ObList, GetNextFromZeroGivesHeadWithoutMoving) {
  Counted a(1), b(2);
  CObList list(10);
  POSITION pos = 0;
  EXPECT_EQ(list.GetNext(pos), nullptr);
  EXPECT_EQ(pos, 0u);
  list.AddTail(&a);
  list.AddTail(&b);
  pos = 0;
  EXPECT_EQ(list.GetNext(pos), &a);
  EXPECT_EQ(pos, list.GetHeadPosition());
  EXPECT_EQ(list.GetNext(pos), &a);
  EXPECT_EQ(list.GetNext(pos), &b);
  EXPECT_EQ(pos, 0u);
  pos = 0;
  EXPECT_EQ(list.GetPrev(pos), &b);
  EXPECT_EQ(pos, list.GetTailPosition());
  list.RemoveAll();
}

}  // namespace

namespace {

TEST(ObList, SetAtDeletesReplacedOnceRemovalsDeleteNothing) {
  int deaths = 0;
  auto* a = new Counted(1, &deaths);
  auto* b = new Counted(2, &deaths);
  auto* c = new Counted(3, &deaths);
  {
    CObList list(10);
    POSITION pa = list.AddTail(a);
    list.AddTail(b);
    // The list deletes a here, so the test must not touch a again. The node stays in place and now
    // holds c, which gives 3, 2.
    list.SetAt(pa, c);
    EXPECT_EQ(deaths, 1);  // a, once
    EXPECT_EQ(Values(list), (std::vector<int>{3, 2}));
    list.SetAt(0, nullptr);  // position 0: nothing
    EXPECT_EQ(deaths, 1);
    list.RemoveAt(list.Find(b));
    EXPECT_EQ(list.RemoveHead(), c);
    list.AddTail(b);
    list.AddTail(c);
    list.RemoveAll();
    // The b added here is still in the list when the scope ends, so the destructor is tested on a
    // list that is not empty.
    list.AddTail(b);
  }  // the destructor deletes no element either
  EXPECT_EQ(deaths, 1);
  // Ownership of b and c stayed with the test, so it deletes them: one death from SetAt plus these
  // two makes three.
  delete b;
  delete c;
  EXPECT_EQ(deaths, 3);
}

TEST(ObList, EmptiedListHoldsNoBlock) {
  // The block count covers all lists, so the checks compare with this starting value instead of
  // with zero.
  const long before = CPlex::LiveBlocks();
  // Twenty-five elements at ten nodes a block fill two blocks and half of a third.
  Counted items[25] = {Counted(0),  Counted(1),  Counted(2),  Counted(3),  Counted(4),
                       Counted(5),  Counted(6),  Counted(7),  Counted(8),  Counted(9),
                       Counted(10), Counted(11), Counted(12), Counted(13), Counted(14),
                       Counted(15), Counted(16), Counted(17), Counted(18), Counted(19),
                       Counted(20), Counted(21), Counted(22), Counted(23), Counted(24)};
  CObList list(10);
  EXPECT_EQ(CPlex::LiveBlocks(), before);  // nothing allocated until first insertion
  for (auto& item : items) list.AddTail(&item);
  EXPECT_EQ(CPlex::LiveBlocks(), before + 3);  // blocks of ten
  while (list.GetCount() > 0) list.RemoveTail();
  // Taking out the last element frees all three blocks at once, without RemoveAll or the
  // destructor.
  EXPECT_EQ(CPlex::LiveBlocks(), before);
  list.AddTail(&items[0]);  // a fresh block works normally
  EXPECT_EQ(CPlex::LiveBlocks(), before + 1);
  EXPECT_EQ(Values(list), (std::vector<int>{0}));
  list.RemoveAt(list.GetHeadPosition());
  EXPECT_EQ(CPlex::LiveBlocks(), before);
}

TEST(ThreadObList, LockIsRecursiveAndReturnsTheList) {
  CThreadObList list;
  CObList* inner = list.Lock();
  EXPECT_EQ(inner, &list);
  // This second Lock comes from the thread that already holds the lock and would hang if locks did
  // not nest. Each Lock needs its own Unlock.
  EXPECT_EQ(list.Lock(), inner);
  list.Unlock();
  list.Unlock();
  CThreadPtrList ptrs;
  int x = 0;
  ptrs.Lock()->AddTail(&x);
  EXPECT_EQ(ptrs.GetHead(), &x);
  ptrs.Unlock();
}

}  // namespace

namespace {

class ObListWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 5; ++i) list.AddTail(&items[i]);
  }
  void TearDown() override { list.RemoveAll(); }
  // Only the first five go into the list; items[5] serves as the absent element or as the one to
  // insert. They are fixture members, not heap objects, so a test on this fixture must not call
  // SetAt, which would delete one.
  Counted items[6] = {Counted(0), Counted(1), Counted(2), Counted(3), Counted(4), Counted(5)};
  CObList list{10};
};

TEST_F(ObListWalk, IndexesFindAndTake) {
  // The valid indexes run from 0 to count - 1, so the count itself, 5, is already outside and
  // gives position 0.
  EXPECT_EQ(list.FindIndex(list.GetCount()), 0u);
  EXPECT_EQ(list.FindIndex(-1), 0u);
  EXPECT_EQ(list[5], nullptr);
  EXPECT_EQ(list[-1], nullptr);
  EXPECT_EQ(list[2], &items[2]);
  EXPECT_EQ(list.GetIndex(list.FindIndex(3)), 3);
  EXPECT_EQ(list.GetIndex(0), -1);

  // The start position itself is not searched. Nothing follows the tail, so items[0] is not found
  // although it is in the list.
  EXPECT_EQ(list.Find(&items[0], list.GetTailPosition()), 0u);  // searches after start
  EXPECT_EQ(list.Find(&items[3], list.FindIndex(1)), list.FindIndex(3));
  EXPECT_EQ(list.Find(&items[5]), 0u);

  EXPECT_EQ(list.Take(&items[5]), nullptr);  // absent: nothing changes
  EXPECT_EQ(list.GetCount(), 5);
  // From 0 1 2 3 4, taking out items[2] leaves 0 1 3 4, taking the tail leaves 0 1 3, and
  // RemoveTail then returns items[3] and leaves 0 1.
  EXPECT_EQ(list.Take(&items[2]), &items[2]);
  EXPECT_EQ(list.Take(list.GetTailPosition()), &items[4]);
  EXPECT_EQ(list.RemoveTail(), &items[3]);
  EXPECT_EQ(Values(list), (std::vector<int>{0, 1}));
  EXPECT_EQ(list.GetTail(), &items[1]);
}

TEST_F(ObListWalk, InsertionsKeepLinksConsistent) {
  list.InsertBefore(list.GetHeadPosition(), &items[5]);
  list.InsertAfter(list.GetTailPosition(), &items[5]);
  // The list reads 5 0 1 2 3 4 5 by now, so index 2 is the value 1 and the new 5 lands between 1
  // and 2. The same pointer may be in the list several times.
  list.InsertAfter(list.FindIndex(2), &items[5]);
  list.InsertBefore(0, &items[5]);  // 0: at the head
  list.InsertAfter(0, &items[5]);   // 0: at the tail
  EXPECT_EQ(Values(list), (std::vector<int>{5, 5, 0, 1, 5, 2, 3, 4, 5, 5}));
  // Walking backwards sees the same nodes in reverse.
  std::vector<int> back;
  for (POSITION pos = list.GetTailPosition(); pos;)
    back.push_back(static_cast<Counted*>(list.GetPrev(pos))->value);
  EXPECT_EQ(back, (std::vector<int>{5, 5, 4, 3, 2, 5, 1, 0, 5, 5}));
  // Removing the outermost nodes uncovers the 5s inserted first, so both ends still hold items[5].
  list.RemoveAt(list.GetHeadPosition());
  list.RemoveAt(list.GetTailPosition());
  EXPECT_EQ(list.GetHead(), &items[5]);
  EXPECT_EQ(list.GetTail(), &items[5]);
}

TEST_F(ObListWalk, AddingAnotherList) {
  CObList other(3);
  other.AddTail(&items[5]);
  other.AddTail(&items[4]);
  // The pointers are copied in their order, giving 5 4 in front and not 4 5; other keeps its own
  // two nodes.
  list.AddHead(&other);
  list.AddTail(&other);
  list.AddTail(&list);  // never itself
  EXPECT_EQ(Values(list), (std::vector<int>{5, 4, 0, 1, 2, 3, 4, 5, 4}));
  EXPECT_EQ(other.GetCount(), 2);
  other.RemoveAll();
}

TEST(ObList, EmptyListEndsAreNull) {
  CObList list(10);
  EXPECT_EQ(list.GetHead(), nullptr);
  EXPECT_EQ(list.RemoveHead(), nullptr);
  EXPECT_EQ(list.RemoveTail(), nullptr);
  EXPECT_EQ(list.GetHeadPosition(), 0u);
  EXPECT_TRUE(list.IsEmpty());
  int visited = 0;
  for (POSITION pos = list.GetHeadPosition(); pos; list.GetNext(pos)) ++visited;
  EXPECT_EQ(visited, 0);
}

TEST(PtrList, SameRulesWithUntypedPointers) {
  int a = 1, b = 2;
  CPtrList list(11);
  list.AddTail(&a);
  POSITION pb = list.AddTail(&b);
  EXPECT_EQ(list.Find(&b), pb);
  EXPECT_EQ(list.GetIndex(pb), 1);
  EXPECT_EQ(list.Take(&a), &a);
  POSITION pos = 0;
  // With a taken out, b has become the head, which is what position 0 yields.
  EXPECT_EQ(list.GetNext(pos), &b);
  list.RemoveAll();
  // SetAt gives back the memory of what it replaces (run under ASan to see).
  POSITION ph = list.AddTail(new int(7));
  list.SetAt(ph, new int(8));
  EXPECT_EQ(*static_cast<int*>(list.GetAt(ph)), 8);
  ::operator delete(list.RemoveHead());
  EXPECT_TRUE(list.IsEmpty());
}

TEST(StringList, OwnsCopiesOfItsStrings) {
  const long before = CPlex::LiveBlocks();
  {
    CStringList list;
    PPx::CFString s("one");
    POSITION p1 = list.AddTail(s);
    s = "changed";
    EXPECT_EQ(list.GetAt(p1), "one");
    list.AddTail("two");
    list.AddHead("zero");
    // The list is now zero, one, one-and-a-half, two, which puts "two" at index 3 below.
    list.InsertAfter(p1, "one-and-a-half");
    list.SetAt(0, "ignored");
    list.SetAt(p1, "ONE");
    EXPECT_EQ(list.Find("ONE"), p1);
    // The search starts behind p1, so the match at p1 itself does not count.
    EXPECT_EQ(list.Find("ONE", p1), 0u);
    EXPECT_EQ(list.Find("one"), 0u);  // exact comparison
    EXPECT_EQ(list[3], "two");
    POSITION pos = 0;
    EXPECT_EQ(list.GetNext(pos), "zero");
    EXPECT_EQ(list.RemoveTail(), "two");
    EXPECT_EQ(list.RemoveHead(), "zero");
    // This drops "ONE", the head since "zero" was removed.
    list.RemoveAt(list.GetHeadPosition());
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetHead(), "one-and-a-half");

    CStringList other;
    other.AddTail("a");
    other.AddTail("b");
    list.AddHead(&other);
    list.AddTail(&other);
    std::vector<std::string> all;
    for (POSITION p = list.GetHeadPosition(); p;) all.push_back(list.GetNext(p).GetUtf8());
    EXPECT_EQ(all, (std::vector<std::string>{"a", "b", "one-and-a-half", "a", "b"}));
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetHead(), "");  // a place that does not exist: empty, no crash
    // Adding after RemoveAll shows that the list is still usable and leaves the destructor a node
    // to release before the block count is compared.
    list.AddTail("again");
  }
  EXPECT_EQ(CPlex::LiveBlocks(), before);
}

}  // namespace
