// A book view for tests: records the notices the open book sends it and
// reports a fixed client rectangle.
#pragma once
#include <string>
#include <vector>

#include "viewer/core/View.h"
#include "viewer/package/CustomOpfListener.h"

namespace lt::test {

class FakeBookView : public CView, public ICustomOpfListener {
 public:
  explicit FakeBookView(int width = 760, int height = 400) {
    client = Rect{0, 0, static_cast<short>(height), static_cast<short>(width)};
  }

  void OL_ReleaseContents(CCustomOpf*) override { notices.push_back("release"); }
  void OL_NewContents(CCustomOpf*) override { notices.push_back("new"); }
  void OL_ResetContents(CCustomOpf*) override { notices.push_back("reset"); }
  void OL_ViewdocChanged(CViewdoc*) override { notices.push_back("changed"); }
  Rect GetClientRectangle() override { return client; }
  int getOpfBroadcastIDs() override { return broadcastIds; }
  void OnOpfBroadcast(CView*, unsigned char id) override { heardIds.push_back(id); }

  Rect client;
  int broadcastIds = 0;
  std::vector<std::string> notices;
  std::vector<int> heardIds;
};

}  // namespace lt::test
