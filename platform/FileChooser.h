// The modal save-file and open-file choosers (GtkFileChooserDialog). Tests put their own
// chooser in its place to answer without a person.
#pragma once
#include <functional>
#include <string>
#include <vector>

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

// The modal choose-a-file dialog: every file type listed, one file or more
// chosen. 0 with the chosen paths, userCanceledErr when the user cancelled,
// another status when the chooser could not run.
using OpenChooser = std::function<OSStatus(WindowRef parent, std::vector<std::string>* chosen)>;

OSStatus RunOpenChooser(WindowRef parent, std::vector<std::string>* chosen);
// Replaces the chooser; an empty function restores the GTK one.
void SetOpenChooser(OpenChooser chooser);

}  // namespace lt::gfx
