/*
 * Decodes a picture from memory through a gdk-pixbuf loader and keeps the pixels for measuring and
 * drawing. The header is checked first, then the size once the loader knows it, then the pixel
 * format. An importer exists only around a picture that passed all three, so its methods need no
 * null check on it.
 */
#include "platform/GraphicsImporter.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/ImageIO.h"
#include "platform/PictureDecode.h"

namespace {

struct SizeCheck {
  bool tooLarge = false;
};

// Refuses pictures beyond the file reader's limits before their pixels are
// allocated: a size of 0 x 0 makes the format's reader stop with an error.
void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767 ||
      long(width) * long(height) > lt::gfx::kMaxPicturePixels) {
    check->tooLarge = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  }
}

}  // namespace

GraphicsImporter* GraphicsImporter::FromBytes(const void* data, long size, const std::string&) {
  if (!data || size <= 0 ||
      !lt::gfx::PictureHeaderSane(static_cast<const unsigned char*>(data), std::size_t(size),
                                  (unsigned long long)size))
    return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  // Lives on the stack, which is enough because the signal fires only inside the write and close
  // calls below.
  SizeCheck check;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &check);
  bool ok = gdk_pixbuf_loader_write(loader, static_cast<const guchar*>(data), gsize(size), nullptr);
  // The loader must be closed before its last reference goes, so close comes first in the
  // expression and runs even after a failed write.
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  GdkPixbuf* picture = ok && !check.tooLarge ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (picture &&
      (gdk_pixbuf_get_colorspace(picture) != GDK_COLORSPACE_RGB ||
       gdk_pixbuf_get_bits_per_sample(picture) != 8 || gdk_pixbuf_get_n_channels(picture) < 3))
    picture = nullptr;
  // The loader owns the picture; this reference keeps it alive past the unref below and is
  // released by the destructor.
  if (picture) g_object_ref(picture);
  g_object_unref(loader);
  return picture ? new GraphicsImporter(picture) : nullptr;
}

GraphicsImporter::~GraphicsImporter() { g_object_unref(m_picture); }

Rect GraphicsImporter::GetNaturalBounds() const {
  // Height comes before width: a 640 x 480 picture gives {0, 0, 480, 640}. The 32767 limit per
  // side keeps both within a short.
  return Rect{0, 0, short(gdk_pixbuf_get_height(m_picture)),
              short(gdk_pixbuf_get_width(m_picture))};
}

OSStatus GraphicsImporter::Draw() {
  if (!m_port || !m_port->surface) return paramErr;
  lt::gfx::DrawPicture(m_port->surface, m_picture);
  return noErr;
}
