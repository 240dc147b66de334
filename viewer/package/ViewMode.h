// The book view's widget-view mode, compared with 1 when the view is resized.
#pragma once

#include <cstdint>

#include "viewer/package/AttributeItem.h"

// The fixed 32-bit base type gives the enum the same size everywhere and lets it hold values other
// than the two named ones.
enum _EWidgetView : int32_t { eWidgetView0 = 0, eWidgetView1 = 1 };

class CViewMode : public CAttributeItem {
 public:
  explicit CViewMode(_EYesNo fromContext) : CAttributeItem(fromContext) {}
  ~CViewMode() override = default;

  void setAttribute(CAttributeItem* other) override {
    auto* item = dynamic_cast<CViewMode*>(other);
    // Null or a setting of another type changes nothing, not even the base part.
    if (!item) return;
    CAttributeItem::setAttribute(other);
    m_WidgetView = item->m_WidgetView;
  }

  _EWidgetView getWidgetView() const { return m_WidgetView; }
  void setWidgetView(_EWidgetView value) { m_WidgetView = value; }

 private:
  _EWidgetView m_WidgetView = eWidgetView0;
};
