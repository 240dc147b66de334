// Checks on the names stored in a book archive's headers, shared by the
// viewer's unpacker and the library manager's reader: an archive is outside
// data, and its names must not reach outside the folder it unpacks into.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace lt::archive {

// The name's components split at '/' and '\', empty ones kept.
std::vector<std::string> NameComponents(std::string_view name);
// The components that name a place below the folder: without empty ones
// and ".".
std::vector<std::string> PathSteps(std::string_view name);
// True when a component of the name is "..".
bool HasParentStep(std::string_view name);
// True when the text holds a C0 or C1 control character.
bool HasControl(std::u16string_view text);
// One folder name: not empty, not "." or "..", no separator, no control
// character.
bool IsFolderName(std::u16string_view name);

}  // namespace lt::archive
