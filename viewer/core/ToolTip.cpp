/*
 * Keeps a single help tag, made on first use, and hands its text, a rectangle around a screen
 * point and a side to the platform's help tag calls.
 */
#include "viewer/core/ToolTip.h"

#include "platform/HelpTag.h"

namespace {
CToolTip* g_toolTip = nullptr;
long g_delayMs = 500;
}  // namespace

CToolTip* CToolTip::getToolTip() {
  if (!g_toolTip) g_toolTip = new CToolTip;
  return g_toolTip;
}

void CToolTip::ResetToolTip() {
  delete g_toolTip;
  g_toolTip = nullptr;
}

// Making a tag puts the shared delay back to 500 ms, so a SetDelay from before the first
// getToolTip or before a reset is lost.
CToolTip::CToolTip() { g_delayMs = 500; }

CToolTip::~CToolTip() { Hide(); }

void CToolTip::Show(Point globalPoint, int side) {
  switch (side) {
    case 1:
      m_side = lt::gfx::kTagBelowLeftAligned;
      break;
    case -1:
      m_side = lt::gfx::kTagBelowRightAligned;
      break;
    case 0:
      m_side = lt::gfx::kTagInsideTopCentred;
      break;
    case -2:
      m_side = lt::gfx::kTagInsideBottomCentred;
      break;
    default:
      break;
  }
  m_hotRect = Rect{short(globalPoint.v - 20), short(globalPoint.h - 20), short(globalPoint.v + 20),
                   short(globalPoint.h + 20)};
  lt::gfx::ShowHelpTag(m_content.GetUtf8(), m_hotRect, m_side);
}

void CToolTip::Hide() { lt::gfx::HideHelpTag(); }

double CToolTip::GetDelay() { return double(g_delayMs) / 1000.0; }
void CToolTip::SetDelay(double seconds) { g_delayMs = long(seconds * 1000.0); }
