// Shared resources: the manager's list hold, holders moved between resources,
// drop on the last holder, and resources that outlive their manager.
#include "viewer/pages/SharedResource.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A resource named by the key's first string.
class Named : public CSharedResource {
 public:
  Named(CSharedResourceMgr* mgr, unsigned char drop, std::string name, int* deaths)
      : CSharedResource(mgr, drop), name(std::move(name)), m_Deaths(deaths) {}
  ~Named() override { ++*m_Deaths; }
  std::string name;

 private:
  int* m_Deaths;
};

class NamedMgr : public CSharedResourceMgr {
 public:
  bool Matches(CSharedResource* r, CStringList& key) override {
    return static_cast<Named*>(r)->name == key.GetHead().GetUtf8();
  }
  CSharedResource* CreateResource(unsigned char drop, CStringList& key) override {
    return new Named(this, drop, key.GetHead().GetUtf8(), &s_Deaths);
  }
  static inline int s_Deaths = 0;
};

struct Key : CStringList {
  explicit Key(const char* name) { AddTail(name); }
};

TEST(SharedResource, AddListsOnceAndSetValueMovesOneHolder) {
  NamedMgr mgr;
  NamedMgr::s_Deaths = 0;
  Key a("a"), b("b");
  CSharedResource* ra = mgr.Add(1, a);
  EXPECT_EQ(ra->getRefCount(), 1) << "the list's hold only";
  EXPECT_EQ(mgr.Add(1, a), ra);
  EXPECT_EQ(mgr.SetValue(nullptr, ra), ra);
  EXPECT_EQ(ra->getRefCount(), 2);
  EXPECT_EQ(mgr.SetValue(ra, ra), ra);
  EXPECT_EQ(ra->getRefCount(), 2);
  // Moving the holder from a to b drops a, whose drop flag is set.
  CSharedResource* rb = mgr.SetValue(ra, 1, b);
  EXPECT_EQ(rb->getRefCount(), 2);
  EXPECT_EQ(NamedMgr::s_Deaths, 1);
  EXPECT_EQ(mgr.GetCount(), 1);
  rb->SafeRelease();
  EXPECT_EQ(NamedMgr::s_Deaths, 2);
  EXPECT_EQ(mgr.GetCount(), 0);
}

TEST(SharedResource, KeptResourceStaysAndOutlivesItsManager) {
  auto* mgr = new NamedMgr;
  Key k("kept"), d("dropped");
  CSharedResource* kept = mgr->SetValue(nullptr, 0, k);
  kept->SafeRelease();
  EXPECT_EQ(mgr->GetCount(), 1) << "drop flag clear: stays listed";
  CSharedResource* held = mgr->SetValue(nullptr, 1, d);
  mgr->Remove(held);
  EXPECT_EQ(held->getMgr(), nullptr) << "its holder keeps it";
  mgr->Remove(held);    // not listed: nothing
  delete mgr;           // lets go of "kept"
  held->SafeRelease();  // the last holder deletes it (ASan checks)
}

}  // namespace
