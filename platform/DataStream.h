// The persistent state of an object as keyed values (a view's entry in a
// window description): a DataWriter collects them, a DataReader made from
// them reads them back. Reading a key that is absent, or was written as
// another kind, leaves the caller's value as it was.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/GraphicsTypes.h"

namespace PPx {

using DataValues = std::map<std::string, std::vector<double>>;

class DataWriter {
 public:
  void WriteValue(const char* key, std::uint32_t value) { m_values[key] = {double(value)}; }
  void WriteValue(const char* key, bool value) { m_values[key] = {value ? 1.0 : 0.0, -1.0}; }
  void WriteValue(const char* key, const CGRect& r) {
    m_values[key] = {r.origin.x, r.origin.y, r.size.width, r.size.height};
  }
  const DataValues& Values() const { return m_values; }

 private:
  DataValues m_values;
};

class DataReader {
 public:
  explicit DataReader(DataValues values) : m_values(std::move(values)) {}
  explicit DataReader(const DataWriter& writer) : m_values(writer.Values()) {}

  // Each returns whether the key was there in that kind.
  bool ReadOptional(const char* key, std::uint32_t& value) const {
    const std::vector<double>* v = Find(key, 1);
    if (!v || (*v)[0] < 0 || (*v)[0] > 4294967295.0) return false;
    value = std::uint32_t((*v)[0]);
    return true;
  }
  bool ReadOptional(const char* key, bool& value) const {
    const std::vector<double>* v = Find(key, 2);
    if (!v) return false;
    value = (*v)[0] != 0;
    return true;
  }
  bool ReadOptional(const char* key, CGRect& r) const {
    const std::vector<double>* v = Find(key, 4);
    if (!v) return false;
    r = CGRect{{(*v)[0], (*v)[1]}, {(*v)[2], (*v)[3]}};
    return true;
  }

 private:
  const std::vector<double>* Find(const char* key, size_t count) const {
    auto it = m_values.find(key);
    return it != m_values.end() && it->second.size() == count ? &it->second : nullptr;
  }
  DataValues m_values;
};

}  // namespace PPx
