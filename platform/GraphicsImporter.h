// A picture held in memory, decoded by gdk-pixbuf: the stand-in for a
// graphics importer. It tells the picture's natural bounds and draws it into
// a port at the port's top-left corner.
#pragma once
#include <string>

#include "platform/GraphicsTypes.h"
#include "platform/Port.h"

typedef struct _GdkPixbuf GdkPixbuf;

// No importer or movie importer reads the data.
constexpr OSStatus cantFindHandler = -2003;

class GraphicsImporter {
 public:
  // Decodes size bytes (the format found from their contents; the name's
  // extension is only a hint). Null when they are no picture, or the
  // picture is larger than the pictures read from files may be.
  static GraphicsImporter* FromBytes(const void* data, long size, const std::string& name);
  ~GraphicsImporter();
  GraphicsImporter(const GraphicsImporter&) = delete;
  GraphicsImporter& operator=(const GraphicsImporter&) = delete;

  // (0, 0, height, width).
  Rect GetNaturalBounds() const;
  void SetGWorld(GrafPtr port) { m_port = port; }
  // Draws into the port set; paramErr without one.
  OSStatus Draw();

 private:
  explicit GraphicsImporter(GdkPixbuf* picture) : m_picture(picture) {}
  GdkPixbuf* m_picture;
  GrafPtr m_port = nullptr;
};

using GraphicsImportComponent = GraphicsImporter*;

// Closes an importer; null is ignored.
inline void CloseComponent(GraphicsImportComponent importer) { delete importer; }
