/*
 * Stamps new event records with monotonic time, so changes to the wall clock do not disturb
 * intervals.
 */
#include "platform/events/CarbonEvent.h"

#include <glib.h>

namespace lt::event {
// GLib counts microseconds: 2500000 becomes 2.5.
double Now() { return double(g_get_monotonic_time()) / 1e6; }
}  // namespace lt::event

namespace PPx {
SysCarbonEvent::SysCarbonEvent(OSType eventClass, std::uint32_t kind)
    : m_rec(std::make_shared<Record>(Record{eventClass, kind, lt::event::Now(), {}})) {}
}  // namespace PPx
