/*
 * Draws a page curl into off-screen images, so the renderer can be tested without a window.
 * FlipScene ties a fake view, a one-flip animator, the renderer and the page-stack overlay
 * together and makes the printed pages. DrawStatic paints the flat book into back buffer 0;
 * DrawFrame then builds a frame in buffer 1, starting from the other buffer, so DrawStatic has to
 * come first. WritePng saves buffer 1.
 */
#include "tests/support/FlipScene.h"

#include <cairo.h>

#include <algorithm>
#include <string>

#include "viewer/package/BookInset.h"

namespace lt::test {

FakeFlipView::FakeFlipView(int width, int height)
    : m_ViewImage(short(width), short(height), 32), m_FlipImage(short(width), short(height), 32) {}

bool FakeFlipView::CopyScreen(const Rect& global, CImage* image) {
  // Recorded before the canvas is checked, so a copy that fails is listed too.
  screenCopies.push_back(global);
  // The "screen" above the view is a grey title bar.
  cairo_t* cr = image->GetMacGWorld()->Cairo();
  if (!cr) return false;
  cairo_set_source_rgb(cr, 0.85, 0.85, 0.87);
  cairo_paint(cr);
  return true;
}

PPx::CFString FakeFlipView::GetResourceString(short listId, short index) {
  // Makes a readable key instead of loading text: list 5, index 2 gives "5:2".
  return PPx::CFString((std::to_string(listId) + ":" + std::to_string(index)).c_str());
}

// With range 800 and 20 pages, position 500 gives 500, 521 and 480; position 300 gives 280, 301
// and 400. The third value never falls below the middle.
void FakeAnimator::GetThreePosition(int* out) {
  // One flip, in the right list while its tip is right of the middle.
  bool right = position >= range / 2;
  int pagesLeft = right ? 0 : pages, pagesRight = right ? pages : 0;
  int offset = position - range / 2;
  out[0] = position - pagesLeft;
  out[1] = position + pagesRight + 1;
  out[2] = range / 2 + std::max(0, offset - std::max(pagesLeft, pagesRight));
}

std::unique_ptr<CImage> MakePrintedPage(int width, int height, int tint, int pageNo) {
  auto page = std::make_unique<CImage>(short(width), short(height), 32);
  cairo_t* cr = page->GetMacGWorld()->Cairo();
  const double tints[][3] = {
      {0.99, 0.98, 0.94}, {0.94, 0.97, 1.0}, {1.0, 0.95, 0.93}, {0.95, 1.0, 0.94}};
  // The palette repeats every four tints, so tint 5 looks like tint 1; tint must not be negative.
  const double* t = tints[tint % 4];
  cairo_set_source_rgb(cr, t[0], t[1], t[2]);
  cairo_paint(cr);
  double margin = width * 0.1;
  // Heading in a strong colour.
  const double heads[][3] = {
      {0.55, 0.1, 0.1}, {0.1, 0.25, 0.6}, {0.1, 0.45, 0.2}, {0.45, 0.2, 0.5}};
  const double* h = heads[tint % 4];
  cairo_set_source_rgb(cr, h[0], h[1], h[2]);
  cairo_rectangle(cr, margin, height * 0.08, width * 0.55, height * 0.05);
  cairo_fill(cr);
  // Lines of text of varying length.
  cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
  // The minimum keeps the loop below moving: under 36 pixels of height the division gives 0.
  int lineHeight = std::max(4, height / 36);
  int line = 0;
  for (double y = height * 0.18; y < height * 0.86; y += lineHeight, ++line) {
    double len = (width - 2 * margin) * (0.6 + 0.4 * (((line * 7 + pageNo * 3) % 10) / 10.0));
    if (line % 9 == 8) continue;  // a paragraph break
    cairo_rectangle(cr, margin, y, len, std::max(2, lineHeight / 2));
    cairo_fill(cr);
  }
  // Page number block at the bottom.
  cairo_set_source_rgb(cr, h[0], h[1], h[2]);
  // Odd numbers sit at the left and even ones at the right, the outer corners when page 1 lies
  // left and page 4 right.
  double bx = (pageNo % 2) ? margin : width - margin - width * 0.08;
  cairo_rectangle(cr, bx, height * 0.92, width * 0.08, height * 0.03);
  cairo_fill(cr);
  cairo_surface_flush(page->GetMacGWorld()->surface);
  return page;
}

// A 1000 x 500 view gets pages of 410 x 400 with the spine at 500 and the bottom at 450, which
// leaves 50 pixels above the book.
FlipScene::FlipScene(int viewWidth, int viewHeight, int carried)
    : width(viewWidth),
      height(viewHeight),
      pageWidth(viewWidth * 41 / 100),
      pageHeight(viewHeight * 80 / 100),
      Xc(viewWidth / 2),
      pageBottom(viewHeight * 90 / 100),
      pagesCarried(carried),
      view(viewWidth, viewHeight),
      overlay(&view) {
  gl = std::make_unique<CFlipGL>(&view, &animator);
  view.gl = gl.get();
  view.hasFlipWindow = false;
  gl->setBackground(PPx::CFString(), RGBColor{0x6F00, 0x5A00, 0x4600});
  gl->ChangeSize(width, height, Xc, pageBottom, pageWidth, pageHeight, 0);
  // The range is read after ChangeSize has given the renderer its geometry.
  animator.range = gl->GetRange();
  animator.pages = carried;
  for (int i = 0; i < 5; ++i) pages[i] = MakePrintedPage(pageWidth, pageHeight, i, i);
  CBookInset inset(eNo, 0.05, 0.05, 0.02);
  // Rect runs top, left, bottom, right. With the spine at 500 the pages span 90 to 499 and 501 to
  // 910, on either side of the spine column.
  Rect left{short(pageBottom - pageHeight), short(Xc - pageWidth), short(pageBottom - 1),
            short(Xc - 1)};
  Rect right{short(pageBottom - pageHeight), short(Xc + 1), short(pageBottom - 1),
             short(Xc + pageWidth)};
  overlay.ChangeSize(left, right, width, &inset);
}

void FlipScene::DrawStatic() {
  gl->LockBackBuffer(0);
  gl->BeginDrawing();
  gl->Clear();
  // The shadow goes first, so the stack edges and pages are painted over it.
  overlay.DrawCoverOverhangShadow(true, 61, 62, 300, 0);
  overlay.Draw(true, 61, 62, 300, 0);
  PageParameters left, right;
  left.drawFlag = right.drawFlag = true;
  // The records only borrow the pictures; pages keeps owning them.
  left.ownImage = pages[1].get();
  right.ownImage = pages[4].get();
  gl->DrawBookPages(&left, &right);
  gl->EndDrawing();
  gl->Display();
  gl->ReleaseBackBuffer();
}

void FlipScene::DrawFrame(int position, bool display) {
  // Set before any drawing, because the animator reports its extent from this position.
  animator.position = position;
  gl->LockBackBuffer(1);
  gl->ClearFromOtherBackBuffer();
  gl->BeginDrawing();
  Point tip = gl->FlipTipPosition(position);
  int rel = tip.h - gl->GetXc();
  // A tip right of the spine shows front page 2; on the spine or left of it, back page 3. The band
  // is as wide as the tip's distance: 120 pixels left gives a band of 120.
  bool rightList = rel >= 1;
  CImage* face = rightList ? pages[2].get() : pages[3].get();
  Rect band1{0, 0, short(pageHeight), short(std::abs(rel))};
  Rect absent{0, -1, 0, 0};
  gl->DrawFlip(face, 0, pageWidth, 0, position, pagesCarried, 1, band1, absent);
  int yc = gl->GetYc();
  // The spine line follows the leaf so that it stays visible on top.
  gl->DrawLine(gl->GetXc(), yc, gl->GetXc(), yc - pageHeight, RGBColor{0x7DFF, 0x7DFF, 0x7DFF});
  gl->EndDrawing();
  if (display) gl->Display();
  gl->ReleaseBackBuffer();
}

bool FlipScene::WritePng(const std::string& path) {
  cairo_surface_t* s = gl->getBackBuffer(1)->GetMacGWorld()->surface;
  // Cairo may still hold pending drawing, which must reach the surface before it is saved.
  cairo_surface_flush(s);
  return cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace lt::test
