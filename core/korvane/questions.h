#pragma once
// The questions korvane asks before it changes what is on the handheld, in
// the current language. All texts are UTF-8.

#include <cstddef>
#include <string>
#include <vector>

namespace korvane {

// How many module names the delete question lists at most.
inline constexpr std::size_t kQuestionNames = 20;

// The delete question, for one module or for several, and below it the
// modules to be erased, one name a line: all of them when there are at most kQuestionNames, else
// the first kQuestionNames and then a line that gives the number of all.
std::string DeleteQuestion(const std::vector<std::string>& names);

// What a wipe erases: everything, the applications only (-a) or the file
// system only (-f).
enum class WipeScope { Everything, Applications, FileSystem };

// The wipe question and a second line that says what the wipe erases.
std::string WipeQuestion(WipeScope scope);

}  // namespace korvane
