// Event records: a four-character class, a kind, and typed parameters named
// by four-character codes. A PPx::SysCarbonEvent is a shared handle: copies
// refer to the same record, as posted events and their handlers expect.
#pragma once
#include <any>
#include <cstdint>
#include <map>
#include <memory>

#include "platform/GraphicsTypes.h"

constexpr OSStatus eventNotHandledErr = -9874;
constexpr OSStatus eventParameterNotFoundErr = -9870;
constexpr OSStatus eventInternalErr = -9868;

enum EventPriority { kEventPriorityLow = 0, kEventPriorityStandard = 1, kEventPriorityHigh = 2 };

// Parameter names and types used across the program. The kinds and
// parameters of each event class are in one header of their own:
// platform/events/<Class>Events.h for the desktop's classes,
// viewer/core/events/<Class>Events.h for the viewer's own (any layer of the
// viewer may send them).
constexpr OSType kEventParamPostTarget = FourCC("ptrg");
constexpr OSType typeEventTargetRef = FourCC("etrg");
constexpr OSType kEventParamDirectObject = FourCC("----");
constexpr OSType typeCFStringRef = FourCC("cfst");
constexpr OSType typeSInt32 = FourCC("long");
constexpr OSType typeUInt32 = FourCC("magn");
constexpr OSType typeChar = FourCC("TEXT");
constexpr OSType typeURL = FourCC("TURL");

namespace PPx {

class SysCarbonEvent {
 public:
  SysCarbonEvent(OSType eventClass, std::uint32_t kind);

  OSType GetClass() const { return m_rec->eventClass; }
  std::uint32_t GetKind() const { return m_rec->kind; }
  // Seconds on the monotonic clock when the record was made.
  double GetTime() const { return m_rec->time; }

  template <class T>
  void SetParameter(OSType name, OSType type, const T& value) {
    m_rec->params[name] = Param{type, std::any(value)};
  }
  // noErr and the value when a parameter of that name and type holds a T;
  // eventParameterNotFoundErr otherwise (out unchanged).
  template <class T>
  OSStatus GetParameter(OSType name, OSType type, T& out) const {
    auto it = m_rec->params.find(name);
    if (it == m_rec->params.end() || it->second.type != type) return eventParameterNotFoundErr;
    const T* v = std::any_cast<T>(&it->second.value);
    if (!v) return eventParameterNotFoundErr;
    out = *v;
    return noErr;
  }
  bool HasParameter(OSType name) const { return m_rec->params.count(name) != 0; }
  void RemoveParameter(OSType name) { m_rec->params.erase(name); }

  bool SameRecord(const SysCarbonEvent& other) const { return m_rec == other.m_rec; }

 private:
  struct Param {
    OSType type;
    std::any value;
  };
  struct Record {
    OSType eventClass;
    std::uint32_t kind;
    double time;
    std::map<OSType, Param> params;
  };
  std::shared_ptr<Record> m_rec;
};

}  // namespace PPx

namespace lt::event {
// Seconds on the monotonic clock (the time base of event records).
double Now();
}  // namespace lt::event
