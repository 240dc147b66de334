#include "viewer/core/ObList.h"

#include <gtest/gtest.h>

#include <vector>

#include "viewer/core/ObjMap.h"
#include "viewer/core/ThreadObList.h"

namespace {

// Counts its own destructions so tests can see what a list deletes.
struct Counted : CObject {
  explicit Counted(int v, int* deaths = nullptr) : value(v), deaths(deaths) {}
  ~Counted() override {
    if (deaths) ++*deaths;
  }
  int value;
  int* deaths;
};

std::vector<int> Values(const CObList& list) {
  std::vector<int> out;
  for (POSITION pos = list.GetHeadPosition(); pos;)
    out.push_back(static_cast<Counted*>(list.GetNext(pos))->value);
  return out;
}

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
    list.AddTail(b);
  }  // the destructor deletes no element either
  EXPECT_EQ(deaths, 1);
  delete b;
  delete c;
  EXPECT_EQ(deaths, 3);
}

TEST(ObList, EmptiedListHoldsNoBlock) {
  const long before = CPlex::LiveBlocks();
  Counted items[25] = {Counted(0), Counted(1), Counted(2), Counted(3), Counted(4),
                       Counted(5), Counted(6), Counted(7), Counted(8), Counted(9),
                       Counted(10), Counted(11), Counted(12), Counted(13), Counted(14),
                       Counted(15), Counted(16), Counted(17), Counted(18), Counted(19),
                       Counted(20), Counted(21), Counted(22), Counted(23), Counted(24)};
  CObList list(10);
  EXPECT_EQ(CPlex::LiveBlocks(), before);  // nothing allocated until first insertion
  for (auto& item : items) list.AddTail(&item);
  EXPECT_EQ(CPlex::LiveBlocks(), before + 3);  // blocks of ten
  while (list.GetCount() > 0) list.RemoveTail();
  EXPECT_EQ(CPlex::LiveBlocks(), before);
  list.AddTail(&items[0]);  // a fresh block works normally
  EXPECT_EQ(CPlex::LiveBlocks(), before + 1);
  EXPECT_EQ(Values(list), (std::vector<int>{0}));
  list.RemoveAt(list.GetHeadPosition());
  EXPECT_EQ(CPlex::LiveBlocks(), before);
}

TEST(ObjMap, SetValueOnPresentKeyKeepsPlaceAndDeletesOldOnce) {
  int deaths = 0;
  CObjMap<Counted*> map;
  map.SetValue("a", new Counted(1, &deaths));
  map.SetValue("b", new Counted(2, &deaths));
  map.SetValue("a", new Counted(3, &deaths));
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(map.GetCount(), 2);
  POSITION pos = map.GetHeadPosition();
  PPx::CFString key;
  Counted* value = nullptr;
  map.GetValue(pos, key, value);
  EXPECT_EQ(key, "a");
  EXPECT_EQ(value->value, 3);
  map.SetValue("a", value);  // the very same pointer: nothing deleted
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(map["a"], value);
  map.RemoveAll();
  EXPECT_EQ(deaths, 3);
}

TEST(ThreadObList, LockIsRecursiveAndReturnsTheList) {
  CThreadObList list;
  CObList* inner = list.Lock();
  EXPECT_EQ(inner, &list);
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
