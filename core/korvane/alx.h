#pragma once
// The ALX descriptor: the loader's XML description of one application and
// the COD module that holds it. All texts are UTF-8.

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The texts of the four ALX fields as the user typed them.
struct AlxFields {
  std::string description, version, vendor, copyright;
};

// The twelve lines of the descriptor for the application `id` (also its
// name) held in the module `file`, with the four fields stripped. No
// indentation, no declaration, no blank line. Every value is escaped for
// XML (& < > "), so that any text gives a well-formed file; a value without
// those characters is written as it is.
std::vector<std::string> AlxLines(std::string_view id, std::string_view file,
                                  const AlxFields& fields);

// The text with & < > " written as XML character entities.
std::string XmlEscape(std::string_view text);

}  // namespace korvane
