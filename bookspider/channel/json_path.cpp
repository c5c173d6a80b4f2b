/*
 * Turns a path into steps and walks a parsed JSON value along them, gathering the text of what it
 * reaches. steps_of does the parsing, and a malformed path is an Error there; collect does the
 * walk and simply gives nothing where the answer lacks a step. json_values runs both,
 * check_json_path only the parsing.
 */
#include "bookspider/channel/json_path.h"

#include <cctype>

namespace bookspider {
namespace {

constexpr std::size_t longest_path = 512;

struct Step {
  std::string name;       // a member's name; empty for an index step
  bool every = false;     // "[*]"
  long index = -1;        // "[n]"
};

// "list[2].id" becomes a step named list, a step of index 2 and a step named id. The length limit
// also bounds the recursion of collect, which goes one call deeper for each step.
std::vector<Step> steps_of(std::string_view path) {
  if (path.empty() || path.size() > longest_path) {
    throw Error("a JSON path of 1 to " + std::to_string(longest_path) + " characters");
  }
  std::vector<Step> steps;
  std::size_t at = 0;
  while (at < path.size()) {
    if (path[at] == '.') {
      if (at == 0 || at + 1 == path.size() || path[at + 1] == '.' || path[at + 1] == '[') {
        throw Error("\"" + std::string(path) + "\" has an empty name at " + std::to_string(at));
      }
      ++at;
      continue;
    }
    if (path[at] == '[') {
      const std::size_t close = path.find(']', at);
      if (close == std::string_view::npos) throw Error("\"" + std::string(path) + "\" has an unclosed [");
      const std::string_view inside = path.substr(at + 1, close - at - 1);
      Step step;
      if (inside == "*") {
        step.every = true;
      } else if (!inside.empty() && inside.size() <= 6 &&
                 inside.find_first_not_of("0123456789") == std::string_view::npos) {
        // At most six digits get here, so stol cannot overflow.
        step.index = std::stol(std::string(inside));
      } else {
        throw Error("\"" + std::string(path) + "\": [" + std::string(inside) +
                    "] is neither [*] nor an index");
      }
      steps.push_back(step);
      at = close + 1;
      continue;
    }
    const std::size_t end = path.find_first_of(".[", at);
    steps.push_back({std::string(path.substr(at, end == std::string_view::npos ? path.npos : end - at))});
    at = end == std::string_view::npos ? path.size() : end;
  }
  return steps;
}

void collect(const JsonValue& value, const std::vector<Step>& steps, std::size_t at,
             std::vector<std::string>& out) {
  if (at == steps.size()) {
    switch (value.kind) {
      case JsonValue::Kind::string:
      case JsonValue::Kind::number:
        out.push_back(value.text);
        break;
      case JsonValue::Kind::boolean:
        out.emplace_back(value.boolean ? "true" : "false");
        break;
      default:
        break;
    }
    return;
  }
  const Step& step = steps[at];
  // A named step has at least one character, so an empty name marks an index step.
  if (!step.name.empty()) {
    if (const JsonValue* member = value.find(step.name)) collect(*member, steps, at + 1, out);
    return;
  }
  // An index on anything but an array reaches nothing, as does one past the array's end.
  if (value.kind != JsonValue::Kind::array) return;
  if (step.every) {
    for (const JsonValue& item : value.items) collect(item, steps, at + 1, out);
  } else if (static_cast<std::size_t>(step.index) < value.items.size()) {
    collect(value.items[static_cast<std::size_t>(step.index)], steps, at + 1, out);
  }
}

}  // namespace

void check_json_path(std::string_view path) { steps_of(path); }

std::vector<std::string> json_values(const JsonValue& value, std::string_view path) {
  std::vector<std::string> out;
  // An empty path means nothing to read here, while steps_of would throw for it.
  if (path.empty()) return out;
  collect(value, steps_of(path), 0, out);
  return out;
}

}  // namespace bookspider
