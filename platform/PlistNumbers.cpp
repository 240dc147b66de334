/*
 * Swaps the calling thread's locale for a copy with "C" numbers, then restores the old one before
 * freeing the copy.
 */
#include "platform/PlistNumbers.h"

namespace lt::plist {

PlainNumbers::PlainNumbers() {
  locale_t copy = duplocale(uselocale(nullptr));
  if (!copy) return;
  m_Own = newlocale(LC_NUMERIC_MASK, "C", copy);
  if (!m_Own) {
    freelocale(copy);
    return;
  }
  m_Previous = uselocale(m_Own);
}

PlainNumbers::~PlainNumbers() {
  if (!m_Own) return;
  uselocale(m_Previous);
  freelocale(m_Own);
}

}  // namespace lt::plist
