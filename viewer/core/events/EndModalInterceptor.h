// Ends a modal loop on the dialogs' end-modal event: while it lives it takes
// that event, `closed` tells that one came, and from then on the queue
// dispatches nothing more.
#pragma once
#include "platform/events/EventQueue.h"
#include "viewer/core/events/DialogEvents.h"

struct EndModalInterceptor : lt::event::Interceptor {
  bool closed = false;
  bool Intercept(const PPx::SysCarbonEvent& e) override {
    if (e.GetClass() == kEventClassQLDB && e.GetKind() == kEventQLDBEndModal) closed = true;
    return closed;
  }
  bool Holding() const override { return closed; }
};
