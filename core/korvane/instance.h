#pragma once
// One korvane per application folder: the name of the lock the running one
// holds.

#include <string>
#include <string_view>

namespace korvane {

// "Local\korvane-" and 16 hexadecimal digits of a 64-bit FNV-1a hash of the
// folder's text. The caller folds the folder's case first, so that every
// spelling of one folder gives one name.
std::string InstanceLockName(std::string_view foldedFolder);

}  // namespace korvane
