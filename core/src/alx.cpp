/*
 * Builds the lines of an XML loader description for one application, each inserted text escaped by
 * XmlEscape so that its markup characters stay text.
 */
#include "korvane/alx.h"

#include "korvane/text.h"

namespace korvane {

// Bytes of multi-byte UTF-8 characters are all 0x80 or above, so they never match a case and pass
// through unchanged.
std::string XmlEscape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::vector<std::string> AlxLines(std::string_view id, std::string_view file,
                                  const AlxFields& fields) {
  // Each field is stripped of outer blanks and control characters before escaping: a description "
  // A&B " gives <description>A&amp;B</description>.
  auto element = [](std::string_view tag, std::string_view value) {
    return "<" + std::string(tag) + ">" + XmlEscape(Strip(value)) + "</" + std::string(tag) + ">";
  };
  return {
      "<loader version=\"1.0\">",
      "<application id=\"" + XmlEscape(id) + "\">",
      "<name>" + XmlEscape(id) + "</name>",
      element("description", fields.description),
      element("version", fields.version),
      element("vendor", fields.vendor),
      element("copyright", fields.copyright),
      "<fileset Java=\"1.0\">",
      "<directory ></directory>",
      "<files>" + XmlEscape(file) + "</files></fileset>",
      "</application>",
      "</loader>",
  };
}

}  // namespace korvane
