// Base of the setting groups: a small class per group of related settings that
// can copy all it holds from another group of its own class (setAttribute).
// Also the no/yes flag every group carries as its from-context value.
#pragma once

#include <cstdint>

#include "viewer/core/ObList.h"

enum _EYesNo : int32_t { eNo = 0, eYes = 1 };

class CAttributeItem : public CObject {
 public:
  explicit CAttributeItem(_EYesNo fromContext = eNo) : m_FromContext(fromContext) {}
  ~CAttributeItem() override = default;

  // Copies the other group's values; the base copies the from-context flag.
  virtual void setAttribute(CAttributeItem* other) {
    if (other) m_FromContext = other->m_FromContext;
  }

  _EYesNo getFromContext() const { return m_FromContext; }
  void setFromContext(_EYesNo value) { m_FromContext = value; }

 private:
  _EYesNo m_FromContext;
};
