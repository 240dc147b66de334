/*
 * Stands in for the book view so that flips can run against a real renderer without a book.
 * Notices and face requests become text entries in one log, in call order, so a test can compare
 * whole sequences. Geometry is fixed at construction, and a face's picture lives from Face until
 * ReleaseFlipFace.
 */
#include "tests/support/FakeFlipHost.h"

#include "viewer/core/Image.h"

namespace lt::test {

namespace {
std::string Faces(CFlip* flip) {
  return std::to_string(flip->getLeftFace().pageNo) + "/" +
         std::to_string(flip->getRightFace().pageNo);
}
}  // namespace

FakeFlipHost::FakeFlipHost(int w, int h, int pw, int ph, int bottom, CObject* animator)
    : width(w),
      height(h),
      pageWidth(pw),
      pageHeight(ph),
      pageBottom(bottom),
      spine(w / 2),
      view(w, h) {
  gl = std::make_unique<CFlipGL>(&view, animator);
  // The view gets a plain pointer back to the renderer built over it; gl stays the owner.
  view.gl = gl.get();
  view.hasFlipWindow = false;
  gl->setBackground(PPx::CFString(), RGBColor{0x6F00, 0x5A00, 0x4600});
  gl->ChangeSize(width, height, spine, pageBottom, pageWidth, pageHeight, 0);
  // The pointer rests over the book.
  view.mouse = Point{short(pageBottom - pageHeight / 2), short(spine)};
}

FakeFlipHost::~FakeFlipHost() = default;

void FakeFlipHost::DrawBaseUnderFlips() {
  ++bases;
  log.push_back("base");
}

void FakeFlipHost::FlipLifting(CFlip* flip, ESide side) {
  log.push_back(std::string("lift ") + (side == eLeftSide ? "L " : "R ") + Faces(flip));
}

void FakeFlipHost::FlipLanding(CFlip* flip, ESide side) {
  log.push_back(std::string("land ") + (side == eLeftSide ? "L " : "R ") + Faces(flip));
}

void FakeFlipHost::PrepareFlipFace(PageParameters* record, int pageNo) {
  log.push_back("prepare " + std::to_string(pageNo));
  // No picture is asked for, so a prepared face carries just its number.
  Face(*record, pageNo);
}

void FakeFlipHost::ListenToFace(PageParameters* record) {
  log.push_back("listen " + std::to_string(record->pageNo));
}

void FakeFlipHost::StopListeningToFace(PageParameters* record) {
  log.push_back("unlisten " + std::to_string(record->pageNo));
}

void FakeFlipHost::ReleaseFlipFace(PageParameters* record) {
  log.push_back("release " + std::to_string(record->pageNo));
  // The number is logged and the picture deleted before the record is reset, which wipes both.
  delete record->ownImage;
  *record = PageParameters{};
}

void FakeFlipHost::Face(PageParameters& record, int pageNo, bool picture) {
  record = PageParameters{};
  record.pageNo = pageNo;
  // release() hands the picture to the record, and ReleaseFlipFace deletes it.
  if (picture) record.ownImage = MakePrintedPage(pageWidth, pageHeight, pageNo, pageNo).release();
}

}  // namespace lt::test
