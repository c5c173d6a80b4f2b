/*
 * Puts a channel's chapter links into reading order and judges from their names whether a list
 * runs newest first. Repeated addresses are dropped before the list is reversed, since which
 * occurrence survives depends on the order the list came in. The direction is judged by taking one
 * number from each name that has one, in ASCII digits or Chinese numerals, and counting the steps
 * up and down.
 */
#include "bookspider/run/chapter_order.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace bookspider {
namespace {

// Numbers past this are no chapter's; the digits read stop there.
constexpr long long largest_number = 100'000'000;

std::optional<int> chinese_digit(std::string_view character) {
  static constexpr std::string_view digits[] = {"零", "一", "二", "三", "四",
                                                "五", "六", "七", "八", "九"};
  for (int i = 0; i < 10; ++i) {
    if (character == digits[i]) return i;
  }
  if (character == "〇") return 0;
  if (character == "两") return 2;
  return std::nullopt;
}

std::optional<long long> chinese_unit(std::string_view character) {
  if (character == "十") return 10;
  if (character == "百") return 100;
  if (character == "千") return 1000;
  if (character == "万") return 10000;
  return std::nullopt;
}

// A number in Chinese numerals at the start of `text` ("一百二十三", "十二").
std::optional<long long> chinese_number(std::string_view text) {
  // section gathers the part below 万, total the finished 万 part, and digit is -1 while no numeral
  // waits for its unit. 一百二十三 brings section to 100, then 120, and the waiting 3 makes 123.
  long long total = 0, section = 0, digit = -1;
  bool any = false;
  // Each numeral known here takes three bytes in UTF-8; the first piece that is none of them ends
  // the number.
  for (std::size_t at = 0; at + 3 <= text.size(); at += 3) {
    const std::string_view character = text.substr(at, 3);
    if (const auto d = chinese_digit(character)) {
      digit = *d;
    } else if (const auto unit = chinese_unit(character)) {
      if (*unit == 10000) {
        total += (section + std::max(digit, 0LL)) * 10000;
        section = 0;
      } else {
        // A unit with no digit before it counts once, so 十二 is 10 + 2.
        section += (digit < 0 ? 1 : digit) * *unit;
      }
      digit = -1;
    } else {
      break;
    }
    any = true;
    if (total > largest_number) break;
  }
  if (!any) return std::nullopt;
  return total + section + std::max(digit, 0LL);
}

// The chapter's number: what follows "第", else the first run of digits.
std::optional<long long> number_in(std::string_view name) {
  if (const std::size_t at = name.find("第"); at != std::string_view::npos) {
    const std::string_view after = name.substr(at + 3);
    if (!after.empty() && after.front() >= '0' && after.front() <= '9') name = after;
    else if (const auto number = chinese_number(after)) return number;
  }
  const std::size_t first = name.find_first_of("0123456789");
  if (first == std::string_view::npos) return std::nullopt;
  long long number = 0;
  for (std::size_t at = first; at < name.size() && name[at] >= '0' && name[at] <= '9'; ++at) {
    number = number * 10 + (name[at] - '0');
    if (number > largest_number) break;
  }
  return number;
}

}  // namespace

void put_in_reading_order(std::vector<ChapterLink>& chapters, bool newest_first) {
  std::vector<bool> kept(chapters.size(), true);
  {
    // The keys are views into the chapters' own strings, so the map must be gone before the links
    // are moved below.
    std::unordered_map<std::string_view, std::size_t> last;
    last.reserve(chapters.size());
    for (std::size_t i = 0; i < chapters.size(); ++i) {
      const auto [at, added] = last.try_emplace(chapters[i].chapter_url, i);
      if (!added) {
        kept[at->second] = false;  // an earlier occurrence gives way
        at->second = i;
      }
    }
  }
  if (std::find(kept.begin(), kept.end(), false) != kept.end()) {
    std::vector<ChapterLink> once;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
      if (kept[i]) once.push_back(std::move(chapters[i]));
    }
    chapters = std::move(once);
  }
  if (newest_first) std::reverse(chapters.begin(), chapters.end());
}

// A block of 100, 99, 98 ahead of a full list from 1 to 100 gives 3 steps down and 99 up, so the
// answer is false. Equal neighbours count as neither.
bool numbers_descend(const std::vector<ChapterLink>& chapters) {
  std::size_t down = 0, up = 0;
  std::optional<long long> previous;
  for (const ChapterLink& chapter : chapters) {
    const std::optional<long long> number = number_in(chapter.chapter_name);
    if (!number) continue;
    if (previous && *number < *previous) ++down;
    if (previous && *number > *previous) ++up;
    previous = number;
  }
  // Two steps down at least, and most steps: a list's block of latest
  // chapters alone does not make the whole list newest first.
  return down >= 2 && down > 2 * up;
}

}  // namespace bookspider
