#pragma once
// The main window's own state as the tests read it, and the little of it
// they set to arrange a case; the program itself has no way in.

#include <string>

#include "Unit1.h"

namespace korvane {

struct TForm1Access {
  static bool RangePending(const TForm1& form) { return form.RangePending; }
  static int RangeAnchorRow(const TForm1& form) { return form.RangeAnchorRow; }
  static bool RangeState(const TForm1& form) { return form.RangeState; }
  static void SetBrowseStartFolder(TForm1& form, const std::string& folder) {
    form.BrowseStartFolder = folder;
  }
  static const std::string& InstallFolder(const TForm1& form) { return form.InstallFolder; }
  static void SetInstallFolder(TForm1& form, const std::string& folder) {
    form.InstallFolder = folder;
  }
  static const std::string& JarFileName(const TForm1& form) { return form.JarFileName; }
  static void SetJarFileName(TForm1& form, const std::string& file) { form.JarFileName = file; }
  static const std::string& CodFileName(const TForm1& form) { return form.CodFileName; }
  static void SetCodFileName(TForm1& form, const std::string& file) { form.CodFileName = file; }
};

}  // namespace korvane
