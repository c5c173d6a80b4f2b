/*
 * Counts in how many chapters each short line comes, through views into the caller's strings,
 * returns copies of those that recur enough, and writes a line as a pattern that matches it
 * literally.
 */
#include "bookspider/learn/repeated_lines.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "bookspider/pages/utf8.h"

namespace bookspider {
namespace {

// Longer lines are prose, not a site's notice.
constexpr std::size_t longest_site_line = 300;
constexpr std::size_t most_site_lines = 50;

// Whether the line holds a letter, a digit or a CJK character: "……" and
// "——" may well come in every chapter of a story.
bool has_words(std::string_view line) {
  for (std::size_t at = 0; at < line.size();) {
    const auto point = decode_utf8_at(line, at);
    if (!point) return false;
    const char32_t c = point->value;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF)) {
      return true;
    }
    at += point->length;
  }
  return false;
}

}  // namespace

std::vector<std::string> repeated_lines(const std::vector<std::vector<std::string>>& chapters) {
  std::unordered_map<std::string_view, std::size_t> seen_in;
  std::vector<std::string_view> order;
  for (const auto& lines : chapters) {
    std::unordered_set<std::string_view> once;
    for (const std::string& line : lines) {
      // A line repeated within one chapter counts once, so a refrain does not pass for the site's.
      if (line.size() > longest_site_line || !once.insert(line).second) continue;
      // The map keeps no order, so `order` records each line when first counted.
      if (seen_in[line]++ == 0) order.push_back(line);
    }
  }
  std::vector<std::string> repeated;
  for (const std::string_view line : order) {
    const std::size_t count = seen_in[line];
    // Of 5 chapters a line must come in 3, as 2 * 2 < 5.
    if (count >= 2 && count * 2 >= chapters.size() && has_words(line) &&
        repeated.size() < most_site_lines) {
      repeated.emplace_back(line);
    }
  }
  return repeated;
}

std::string exact_line_pattern(std::string_view line) {
  std::string pattern = "^";
  for (const char c : line) {
    // The characters escaped are ASCII, so the bytes of a CJK character pass unchanged.
    if (std::string_view("\\^$.|?*+()[]{}/#-").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

}  // namespace bookspider
