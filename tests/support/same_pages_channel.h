#pragma once

#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace testsite {

// A channel file for a site whose pages are another's (the demo site's are
// the built-in site's): `file`, that other's channel file, renamed `name`,
// moved to `root`, and without its mirrors, which are the other's.
inline std::string same_pages_channel(std::string_view file, std::string_view name,
                                      std::string_view root) {
  std::istringstream in{std::string(file)};
  std::string text;
  int rewritten = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("mirrors = ")) continue;
    if (line.starts_with("name = ")) {
      line = "name = \"" + std::string(name) + "\"";
      ++rewritten;
    } else if (line.starts_with("root = ")) {
      line = "root = \"" + std::string(root) + "\"";
      ++rewritten;
    }
    text += line + '\n';
  }
  if (rewritten != 2) throw std::runtime_error("the channel file has no name or no root line");
  return text;
}

}  // namespace testsite
