// Pictures held in memory: a graphics importer for the bytes, drawn into a
// small world when one is made.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/LGWorld.h"
#include "viewer/core/SystemUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Handle h = NewHandle(long(size));
  if (!h) return 0;
  if (size) std::memcpy(*h, data, size);
  const unsigned char name[] = "\x05x.png";
  GraphicsImportComponent importer = nullptr;
  if (GetGraphicsImporterForDataHandle(h, name, &importer) == 0 && importer) {
    LGWorld world(Rect{0, 0, 16, 16});
    importer->SetGWorld(world.GetMacGWorld());
    importer->Draw();
    CloseComponent(importer);
  }
  DisposeHandle(h);
  return 0;
}
