// Fuzz entry point of the book-audio description reader: page ranges and
// page-audio resources read from the XML tree.
#include <cstdint>
#include <string>

#include "viewer/package/AudioController.h"
#include "viewer/package/XML.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CXML xml;
  if (!xml.OpenData(PPx::CFData(std::string(reinterpret_cast<const char*>(data), size)),
                    PPx::CFString("/fuzz/book/audio.xml"), PPx::CFString()))
    return 0;
  CAudioController controller;
  CObList ranges(10);
  controller.GetAllAudioDics(xml, ranges);
  while (!ranges.IsEmpty()) delete ranges.RemoveHead();
  return 0;
}
