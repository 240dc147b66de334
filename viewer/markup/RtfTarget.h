// RtfTarget: the receiver of what the RTF reader finds: the start and end of
// the document, runs of plain text, and the state that applies from now on.
#pragma once
#include "viewer/core/FAString.h"

class RtfState;

class RtfTarget {
 public:
  virtual ~RtfTarget() = default;
  virtual void Export(RtfTarget* other) = 0;
  // Called once when the end of the text is reached.
  virtual bool PostProcess() = 0;
  // Called first; false stops the reading at once.
  virtual bool PreProcess() = 0;
  // A new state for the text from now on; the target owns it.
  virtual void setState(RtfState* state, bool changed) = 0;
  virtual void write(CFAString text) = 0;
  virtual void setBullet() = 0;
  virtual CFAString getText() = 0;
};
