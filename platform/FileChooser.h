// The modal save-file chooser (a GtkFileChooserDialog). Tests put their own
// chooser in its place to answer without a person.
#pragma once
#include <functional>
#include <string>

#include "platform/GraphicsTypes.h"

namespace lt::gfx {

// The folder (no trailing "/") and the file name the user chose.
struct SaveChoice {
  std::string folder;
  std::string name;
};

// 0 with choice filled, userCanceledErr when the user cancelled, another
// status when the chooser could not run.
using SaveChooser =
    std::function<OSStatus(const std::string& suggestedName, WindowRef parent, SaveChoice* choice)>;

OSStatus RunSaveChooser(const std::string& suggestedName, WindowRef parent, SaveChoice* choice);
// Replaces the chooser; an empty function restores the GTK one.
void SetSaveChooser(SaveChooser chooser);

}  // namespace lt::gfx
