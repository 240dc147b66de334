/*
 * Checks the map from strings to owned pointers. Entries keep the order in which their keys were
 * first set and can be reached by key, by index or by walking a POSITION. The map deletes a value
 * when another replaces it and when the map itself is destroyed.
 */
#include "viewer/core/ObjMap.h"

#include <gtest/gtest.h>

namespace {

struct Value : CObject {
  // The destructor writes through deaths unchecked, so the counter must not be null and must
  // outlive the map.
  Value(int v, int* deaths) : value(v), deaths(deaths) {}
  ~Value() override { ++*deaths; }
  int value;
  int* deaths;
};

TEST(ObjMap, SetValueOnPresentKeyKeepsPlaceAndDeletesOldOnce) {
  int deaths = 0;
  CObjMap<Value*> map;
  map.SetValue("a", new Value(1, &deaths));
  map.SetValue("b", new Value(2, &deaths));
  map.SetValue("a", new Value(3, &deaths));
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(map.GetCount(), 2);

  PPx::CFString key;
  Value* value = nullptr;
  map.GetValue(map.GetHeadPosition(), key, value);
  EXPECT_EQ(key, "a");  // first set, still first
  EXPECT_EQ(value->value, 3);

  // Deleting the old value without comparing pointers would leave the entry dangling here.
  map.SetValue("a", value);  // the very pointer already stored: nothing deleted
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(map["a"], value);

  map.SetValue("b", nullptr);  // deletes the old value, keeps the entry
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(map.GetValue("b"), nullptr);
  EXPECT_EQ(map.GetCount(), 2);
}

TEST(ObjMap, KeysAreExactAndOrderIsInsertionOrder) {
  int deaths = 0;
  {
    CObjMap<Value*> map;
    map.SetValue("Key", new Value(1, &deaths));
    map.SetValue("key", new Value(2, &deaths));
    map.SetValue("", new Value(3, &deaths));
    map.SetValue("e\xCC\x81", new Value(4, &deaths));  // e + combining accent
    EXPECT_EQ(map.GetValue("Key")->value, 1);
    EXPECT_EQ(map.GetValue("key")->value, 2);
    EXPECT_EQ(map.GetValue("")->value, 3);
    // This is the precomposed form of the accented e stored above as two code points; the bytes
    // differ, so the key is absent.
    EXPECT_EQ(map.GetValue("\xC3\xA9"), nullptr);  // no normalisation
    EXPECT_EQ(map.GetValue("KEY"), nullptr);

    std::vector<int> order;
    for (POSITION pos = map.GetHeadPosition(); pos;) {
      PPx::CFString key;
      Value* v = nullptr;
      // GetValue takes pos without moving it; GetNext below does the step.
      map.GetValue(pos, key, v);
      order.push_back(v->value);
      map.GetNext(pos);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    for (int i = 0; i < 4; ++i) {
      POSITION at = map.FindIndex(i);
      EXPECT_EQ(map.GetNext(at)->m_value->value, i + 1);
    }
    EXPECT_EQ(map.FindIndex(-1), 0u);
    EXPECT_EQ(map.FindIndex(4), 0u);

    PPx::CFString key("untouched");
    // The pointer is a marker that is only compared, never followed. It shows that position 0
    // leaves both outputs as they were.
    Value* v = reinterpret_cast<Value*>(0x1);
    map.GetValue(0, key, v);
    EXPECT_EQ(key, "untouched");
    EXPECT_EQ(v, reinterpret_cast<Value*>(0x1));
  }
  EXPECT_EQ(deaths, 4);  // destroying the map deletes every value
}

TEST(ObjMap, HoldsStringValues) {
  CObjMap<PPx::CFString*> attrs;
  attrs.SetValue("color", new PPx::CFString("#ff0000"));
  attrs.SetValue("color", new PPx::CFString("#00ff00"));
  EXPECT_EQ(*attrs["color"], "#00ff00");
  attrs.RemoveAll();
  EXPECT_EQ(attrs.GetCount(), 0);
  EXPECT_EQ(attrs["color"], nullptr);
  // RemoveAll has to empty both the ordered entries and the lookup by key. A leftover in the
  // lookup would make the next SetValue find an entry that is gone.
  EXPECT_EQ(attrs.FindIndex(0), 0u);
  attrs.SetValue("color", new PPx::CFString("#0000ff"));  // the index was cleared too
  EXPECT_EQ(*attrs["color"], "#0000ff");
  EXPECT_EQ(attrs.GetCount(), 1);
}

}  // namespace
