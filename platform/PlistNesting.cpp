#include "platform/PlistNesting.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lt::plist {

namespace {

// Element nesting of an XML text. Double-quoted attribute values may hold
// '<' and '>', as the parser allows; single quotes are no quoting to it, so
// neither are they here: a tag it ends at a '>' ends there here too.
bool XmlNestingWithin(std::string_view xml, int maxDepth) {
  int depth = 0;
  std::size_t i = 0;
  const std::size_t n = xml.size();
  auto skipPast = [&](std::string_view end) {
    const std::size_t at = xml.find(end, i);
    i = at == std::string_view::npos ? n : at + end.size();
  };
  while (i < n) {
    const void* lt = std::memchr(xml.data() + i, '<', n - i);
    if (!lt) break;
    i = std::size_t(static_cast<const char*>(lt) - xml.data());
    const std::string_view rest = xml.substr(i);
    if (rest.starts_with("<!--")) {
      i += 4;
      skipPast("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      i += 9;
      skipPast("]]>");
    } else if (rest.starts_with("<?")) {
      i += 2;
      skipPast("?>");
    } else if (rest.starts_with("<!")) {
      i += 2;
      skipPast(">");
    } else {
      const bool closing = rest.size() > 1 && rest[1] == '/';
      std::size_t j = i + 1;
      bool quoted = false;
      for (; j < n; ++j) {
        if (xml[j] == '"')
          quoted = !quoted;
        else if (!quoted && xml[j] == '>')
          break;
      }
      const bool selfClosing = j < n && xml[j - 1] == '/';
      if (closing) {
        if (depth > 0) --depth;
      } else if (!selfClosing && ++depth > maxDepth) {
        return false;
      }
      i = j < n ? j + 1 : n;
    }
  }
  return true;
}

// A big-endian unsigned integer of size bytes (1 to 8) at data.
std::uint64_t BigEndian(const unsigned char* data, unsigned size) {
  std::uint64_t value = 0;
  for (unsigned k = 0; k < size; ++k) value = (value << 8) | data[k];
  return value;
}

// The nesting of a binary list ("bplist00"): the objects are found through
// the offset table the trailer names, and containers (arrays, sets,
// dictionaries) refer to their members by index. Each container's height is
// worked out once, depth first with a stack of our own, so that shared
// members cost nothing more and a container that holds itself is caught.
// The library copies a shared member once per reference, so a few hundred
// bytes of arrays that each hold the next several times would become
// billions of objects: a list that would hold more objects once read than
// it has bytes is refused (one that shares no container holds fewer).
bool BinaryNestingWithin(std::string_view text, int maxDepth) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const std::uint64_t size = text.size();
  constexpr std::uint64_t kHeader = 8, kTrailer = 32;
  if (size < kHeader + kTrailer || std::memcmp(data, "bplist00", 8) != 0) return false;
  const unsigned char* trailer = data + size - kTrailer;
  const unsigned offsetSize = trailer[6], refSize = trailer[7];
  const std::uint64_t count = BigEndian(trailer + 8, 8);
  const std::uint64_t root = BigEndian(trailer + 16, 8);
  const std::uint64_t table = BigEndian(trailer + 24, 8);
  const std::uint64_t objectsEnd = size - kTrailer;
  if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 ||
      root >= count || table < kHeader || table > objectsEnd ||
      count > (objectsEnd - table) / offsetSize)
    return false;

  struct Container {
    std::uint64_t refs = 0;     // where its member references begin
    std::uint64_t members = 0;  // how many references (keys and values of a dictionary)
  };
  // Reads the object at index: whether it is a container, and its members.
  auto container = [&](std::uint64_t index, bool& ok) -> Container {
    ok = false;
    const std::uint64_t at = BigEndian(data + table + index * offsetSize, offsetSize);
    if (at < kHeader || at >= table) return {};
    const unsigned type = data[at] >> 4, low = data[at] & 0x0F;
    ok = true;
    if (type != 0xA && type != 0xC && type != 0xD) return {};
    std::uint64_t members = low, next = at + 1;
    if (low == 0x0F) {
      if (next >= table || (data[next] >> 4) != 0x1) return ok = false, Container{};
      const unsigned bytes = 1u << (data[next] & 0x0F);
      if (bytes > 8 || table - (next + 1) < bytes) return ok = false, Container{};
      members = BigEndian(data + next + 1, bytes);
      next += 1 + bytes;
    }
    if (type == 0xD) {
      if (members > (std::uint64_t(1) << 62)) return ok = false, Container{};
      members *= 2;
    }
    if (next > table || members > (table - next) / refSize) return ok = false, Container{};
    return Container{next, members};
  };

  // Heights: 0 unknown, -1 being worked out, else 1 + the height of the
  // container (a leaf counts 0 levels).
  std::vector<std::int16_t> height(count, 0);
  // The objects each container becomes once read, itself included: known
  // once its height is; a leaf is one.
  std::vector<std::uint64_t> objects(count, 0);
  const std::uint64_t maxObjects = size;
  struct Frame {
    std::uint64_t index;
    Container c;
    std::uint64_t member = 0;
    int deepest = 0;            // the highest member so far
    std::uint64_t objects = 1;  // itself and its members so far
  };
  std::vector<Frame> stack;
  auto enter = [&](std::uint64_t index) -> bool {
    bool ok = false;
    const Container c = container(index, ok);
    if (!ok) return false;
    if (c.members == 0 && c.refs == 0) {
      height[index] = 1;  // a leaf
      objects[index] = 1;
      return true;
    }
    if (int(stack.size()) >= maxDepth) return false;
    height[index] = -1;
    stack.push_back(Frame{index, c});
    return true;
  };
  if (!enter(root)) return false;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.member == top.c.members) {
      const int levels = top.deepest + 1;
      if (levels > maxDepth) return false;
      height[top.index] = std::int16_t(levels + 1);
      objects[top.index] = top.objects;
      const std::uint64_t made = top.objects;
      stack.pop_back();
      if (!stack.empty()) {
        Frame& parent = stack.back();
        parent.deepest = std::max(parent.deepest, levels);
        parent.objects += made;
        if (parent.objects > maxObjects) return false;
      }
      continue;
    }
    const std::uint64_t ref = BigEndian(data + top.c.refs + top.member * refSize, refSize);
    ++top.member;
    if (ref >= count || height[ref] < 0) return false;  // outside, or holds itself
    if (height[ref] > 0) {
      top.deepest = std::max(top.deepest, height[ref] - 1);
      top.objects += objects[ref];
      if (top.objects > maxObjects) return false;
      continue;
    }
    if (!enter(ref)) return false;
    if (height[ref] > 0) {
      top.deepest = std::max(top.deepest, height[ref] - 1);
      top.objects += objects[ref];
      if (top.objects > maxObjects) return false;
    }
  }
  return true;
}

}  // namespace

bool NestingWithin(std::string_view bytes, int maxDepth) {
  maxDepth = std::clamp(maxDepth, 0, 30000);
  if (bytes.starts_with("bplist")) return BinaryNestingWithin(bytes, maxDepth);
  return XmlNestingWithin(bytes, maxDepth);
}

}  // namespace lt::plist
