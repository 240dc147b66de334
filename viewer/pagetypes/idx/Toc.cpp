/*
 * Draws one line or heading of a generated page and answers the pointer hovering over it. Screen
 * and print drawing both go through DrawText, which picks one of three forms from m_Content and
 * m_Kind; printing scales the frame and font first. A hover sets up the tooltip once, then keeps
 * showing it at the place and side held in the two statics.
 */
#include "viewer/pagetypes/idx/Toc.h"

#include <algorithm>
#include <string>

#include "platform/Port.h"
#include "viewer/core/Font.h"
#include "viewer/core/Paths.h"
#include "viewer/core/ToolTip.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pagetypes/idx/IdxLayout.h"
#include "viewer/pagetypes/idx/IdxWidget.h"

Point CToc::ClientOrigin{};
int CToc::curSide = 1;

namespace {

int Width(std::u16string_view text) {
  return CFont::TextWidth(PPx::CFString(std::u16string(text)));
}

// Measures with the font set at the time, so it has to run between SetFont and ResetFont.
PPx::CFString Cut(const PPx::CFString& text, int width) {
  return PPx::CFString(lt::idx::CutToWidth(text.View(), width, Width));
}

// The leader: 216 dots, three times.
const PPx::CFString& Dots() {
  static const PPx::CFString dots(std::u16string(648, u'.'));
  return dots;
}

}  // namespace

CToc::CToc(PPx::CFString title, int kind)
    : CIdxObject(nullptr), m_Title(std::move(title)), m_Kind(kind) {}

CToc::CToc(IContent* content, int kind) : CIdxObject(content), m_Kind(kind) { IsContentUrl(m_Url); }

void CToc::DrawText(int x, int y, int w, int h, CCanvas* canvas, short size, int reserve) {
  CanvasPortScope scope(canvas);
  CFont font;
  font.setSize(size);
  if (!m_Content) {
    if (m_Title.IsEmpty()) return;
    font.setBold(true);
    CFont::SetFont(&font);
    const PPx::CFString t = Cut(m_Title, w - 3);
    CFont::DrawText(t, CGRectMake(x, y, CFont::TextWidth(t), h), true);
    CFont::ResetFont();
    return;
  }
  CFont::SetFont(&font);
  const PPx::CFString label = GetFileName(m_Url, true);
  const PPx::CFString number = PPx::CFString(std::to_string(m_Content->getAuxData()).c_str());
  const int numberWidth = CFont::TextWidth(number);
  const int labelWidth = CFont::TextWidth(label);
  if (m_Kind == 1) {
    CFont::DrawText(number, CGRectMake(x + w - numberWidth - 1, y, numberWidth, h), true);
    PPx::CFString text = label;
    // The leader is added only when label and number fit in w together; Cut then trims the dots to
    // the room left of the number. With w 300 and numberWidth 20 the number starts at x + 279 and
    // the text gets 279.
    if (w >= numberWidth + labelWidth) text.AppendString(Dots());
    const int room = w - numberWidth - 1;
    CFont::DrawText(Cut(text, room), CGRectMake(x, y, room, h), true);
  } else {
    const PPx::CFString separator(", ");
    const int reserved = numberWidth + CFont::TextWidth(separator);
    // Only the label is cut, so separator and number stay whole: w 200, reserved 24 and reserve 4
    // leave the label 172.
    PPx::CFString text = Cut(label, w - reserved - reserve);
    text.AppendString(separator);
    text.AppendString(number);
    CFont::DrawText(text, CGRectMake(x, y, w, h), false);
  }
  CFont::ResetFont();
}

void CToc::DrawToCanvas(int x, int y, CCanvas* canvas) {
  // A heading without a title draws nothing, not even the frame.
  if (!m_Content && m_Title.IsEmpty()) return;
  DrawText(x, y, int(m_Frame.size.width), int(m_Frame.size.height), canvas, 12, 4);
  CIdxObject::DrawToCanvas(x, y, canvas);
}

void CToc::PrintToCanvas(int x, int y, CCanvas* canvas, double scale) {
  // Scale 0.5 gives size 6; above scale 1 the size stays 12 while the frame still grows.
  const short size = short(std::clamp(12.0 * scale, 0.0, 12.0));
  DrawText(x, y, int(m_Frame.size.width * scale), int(m_Frame.size.height * scale), canvas, size,
           6);
}

void CToc::MouseMove(CGPoint& point) {
  SetIdxCursor(kIdxLineCursor);
  if (m_ToolTipShown) {
    m_ToolTip->Show(ClientOrigin, curSide);
    return;
  }
  ClientOrigin = GlobalMousePoint();
  PPx::CFString base;
  if (auto* u = dynamic_cast<CContentUrl*>(m_Content)) base = u->getDocBase();
  m_ToolTip->setContent(FormFullPath(base, m_Url));
  // 1 when the pointer is in the left half of the line, -1 in the right half.
  curSide = point.x - m_Frame.origin.x < m_Frame.size.width / 2 ? 1 : -1;
  m_ToolTip->Show(ClientOrigin, curSide);
  m_ToolTipShown = true;
}
