#include "platform/app/ProgramIcon.h"

#include <gtk/gtk.h>

#include "platform/app/ProgramPaths.h"

namespace lt::app {

bool UseProgramIcon(const std::string& name) {
  // The theme's icon of that name stands in where the pictures are missing;
  // the pictures themselves come first, so that a program that is not
  // installed shows its icon too.
  gtk_window_set_default_icon_name(name.c_str());
  const std::string root = ResourceRoot();
  if (root.empty()) return false;
  GList* pictures = nullptr;
  for (int size : kProgramIconSizes) {
    const std::string side = std::to_string(size);
    const std::string path =
        root + "/icons/hicolor/" + side + "x" + side + "/apps/" + name + ".png";
    if (GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), nullptr))
      pictures = g_list_append(pictures, picture);
  }
  if (!pictures) return false;
  gtk_window_set_default_icon_list(pictures);
  g_list_free_full(pictures, g_object_unref);
  return true;
}

}  // namespace lt::app
