// A book view for the flip animator without a book: a renderer over
// off-screen images, fixed geometry, and a log of what the animator asks of
// the view (lifting and landing notices, faces prepared, listened to and
// released, redraws of the book under the flips).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "tests/support/FlipScene.h"
#include "viewer/flip/Flip.h"
#include "viewer/flip/FlipGL.h"

namespace lt::test {

class FakeFlipHost : public IFlipHost {
 public:
  // A view of width x height with pages of pageWidth x pageHeight whose
  // bottom is at pageBottom; the spine is in the middle. animator is the
  // renderer's extent (the flip animator), or null.
  FakeFlipHost(int width, int height, int pageWidth, int pageHeight, int pageBottom,
               CObject* animator);
  ~FakeFlipHost() override;

  CFlipGL* GetHostFlipGL() override { return gl.get(); }
  int GetSpineX() override { return spine; }
  int GetPageBottom() override { return pageBottom; }
  int GetHostPageWidth() override { return pageWidth; }
  int GetHostPageHeight() override { return pageHeight; }
  int GetBookLeft() override { return spine - pageWidth; }
  bool IsStandardDirection() override { return standard; }
  void DrawBaseUnderFlips() override;
  void FlipLifting(CFlip* flip, ESide side) override;
  void FlipLanding(CFlip* flip, ESide side) override;
  void PrepareFlipFace(PageParameters* record, int pageNo) override;
  void ListenToFace(PageParameters* record) override;
  void StopListeningToFace(PageParameters* record) override;
  void ReleaseFlipFace(PageParameters* record) override;

  // Gives a face a page number and, with picture, a printed page picture
  // that the flip owns until it releases the face.
  void Face(PageParameters& record, int pageNo, bool picture = false);

  int width, height, pageWidth, pageHeight, pageBottom, spine;
  bool standard = true;
  FakeFlipView view;
  std::unique_ptr<CFlipGL> gl;
  // "lift L 3/4": side, then the flip's left/right face numbers; "land R ...",
  // "prepare 12", "listen 12", "unlisten 12", "release 12", "base".
  std::vector<std::string> log;
  int bases = 0;
};

}  // namespace lt::test
