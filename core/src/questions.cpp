/*
 * Builds confirmation questions. A delete question lists at most kQuestionNames names, then a line
 * with the full count. A wipe question adds a line for its scope.
 */
#include "korvane/questions.h"

#include "korvane/catalogue.h"

namespace korvane {

std::string DeleteQuestion(const std::vector<std::string>& names) {
  // The singular wording is used for exactly one name; an empty list gets the plural heading and
  // no names.
  std::string text = Say(names.size() == 1 ? TextId::QuestionDeleteOne : TextId::QuestionDelete);
  for (std::size_t i = 0; i < names.size() && i < kQuestionNames; ++i) text += "\n" + names[i];
  if (names.size() > kQuestionNames) text += "\n" + Say(TextId::QuestionDeleteMore, names.size());
  return text;
}

std::string WipeQuestion(WipeScope scope) {
  std::string text = Say(TextId::QuestionWipe) + "\n";
  switch (scope) {
    case WipeScope::Everything:
      return text + Say(TextId::WipeEverything);
    case WipeScope::Applications:
      return text + Say(TextId::WipeApplications);
    case WipeScope::FileSystem:
      return text + Say(TextId::WipeFileSystem);
  }
  // Reached only for a scope outside the three handled, giving the question alone.
  return text;
}

}  // namespace korvane
