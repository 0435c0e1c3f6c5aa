#include "korvane/questions.h"

namespace korvane {

std::string DeleteQuestion(const std::vector<std::string>& names) {
  std::string text = "确定要删除吗？";
  for (std::size_t i = 0; i < names.size() && i < kQuestionNames; ++i) text += "\n" + names[i];
  if (names.size() > kQuestionNames) text += "\n…等 " + std::to_string(names.size()) + " 个模块";
  return text;
}

std::string WipeQuestion(WipeScope scope) {
  std::string text = "要WIPE(清空)吗？\n";
  switch (scope) {
    case WipeScope::Everything:
      return text + "将擦除手机上的全部内容：所有应用程序和整个文件系统。";
    case WipeScope::Applications:
      return text + "-a：将擦除手机上的所有应用程序，文件系统保留。";
    case WipeScope::FileSystem:
      return text + "-f：将擦除手机上的整个文件系统，应用程序保留。";
  }
  return text;
}

}  // namespace korvane
