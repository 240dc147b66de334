// Where the running program is, and what the programs find from there: the
// other programs of the suite (next to this one, else where they are
// installed) and the folder of resources.
#pragma once
#include <string>
#include <vector>

namespace lt::app {

// The running program's file and its folder; empty when unknown.
std::string ExecutablePath();
std::string ExecutableFolder();

// The program `name` next to the running one, else in the install's bin
// folder; empty when neither is an executable file.
std::string FindSuiteProgram(const std::string& name);

// The folders that may hold the resources, most specific first:
// $LT_RESOURCE_DIR, next to the executable, under the install prefix, and
// the source tree of a build; without trailing slashes.
std::vector<std::string> ResourceRoots();
// The first of them that is a folder; empty when none is.
std::string ResourceRoot();

}  // namespace lt::app
