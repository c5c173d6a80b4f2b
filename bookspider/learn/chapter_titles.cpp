/*
 * Reads chapter headings as UTF-8 bytes, to number them and to find or cut the page marker at
 * their end. Each public function first cuts its input to a fixed length and passes it through
 * squeezed, then works from the front for a number or from the back for a marker. The two numeral
 * readers return a value together with the bytes it took, so that chapter_number can step over the
 * number and test what follows. No state is kept between calls.
 */
#include "bookspider/learn/chapter_titles.h"

#include <array>
#include <cstddef>

#include "bookspider/learn/page_nodes.h"

namespace bookspider {
namespace {

constexpr std::size_t read_bytes = 80;

struct Numeral {
  std::string_view text;
  int value;  // a digit 0-9, or a unit 10, 100, 1000, 10000
};
constexpr std::array<Numeral, 18> numerals = {{
    {"零", 0}, {"〇", 0}, {"一", 1}, {"二", 2}, {"两", 2}, {"三", 3}, {"四", 4}, {"五", 5},
    {"六", 6}, {"七", 7}, {"八", 8}, {"九", 9}, {"十", 10}, {"百", 100}, {"千", 1000},
    {"万", 10000}, {"壹", 1}, {"贰", 2},
}};
constexpr std::array<std::string_view, 8> units = {"章", "节", "回", "卷", "集", "部", "篇", "话"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Arabic digits at the front of `text` (at most 9): their value and length.
std::optional<std::pair<long, std::size_t>> arabic(std::string_view text) {
  // A tenth digit refuses the whole run instead of cutting it, which keeps the value at 999999999
  // or less, within a 32-bit long.
  std::size_t length = 0;
  long value = 0;
  while (length < text.size() && is_digit(text[length])) {
    if (length == 9) return std::nullopt;
    value = value * 10 + (text[length] - '0');
    ++length;
  }
  if (length == 0) return std::nullopt;
  return std::pair{value, length};
}

// Chinese numerals at the front of `text` ("一百零三"): value and length.
std::optional<std::pair<long, std::size_t>> chinese(std::string_view text) {
  // "一百零三" runs: 一 sets digit 1, 百 makes section 100 and clears digit, 零 leaves digit 0, 三 sets it
  // to 3, and the sum is 103.
  long total = 0, section = 0, digit = 0;
  std::size_t at = 0, count = 0;
  while (at < text.size() && count < 12) {
    const Numeral* found = nullptr;
    // No numeral here is the beginning of another, so at most one entry matches and the order of
    // the table does not matter.
    for (const Numeral& numeral : numerals) {
      if (text.substr(at).starts_with(numeral.text)) found = &numeral;
    }
    if (!found) break;
    if (found->value < 10) {
      digit = found->value;
    } else if (found->value == 10000) {
      // 万 multiplies all that was read before it: "一万二千" has total 10000 after 万, then section
      // 2000, which gives 12000.
      total = (total + section + digit) * 10000;
      section = digit = 0;
    } else {
      // A unit with no digit before it counts once, so "十二" is 10 + 2.
      section += (digit == 0 ? 1 : digit) * found->value;
      digit = 0;
    }
    at += found->text.size();
    ++count;
  }
  if (at == 0) return std::nullopt;
  return std::pair{total + section + digit, at};
}

}  // namespace

std::optional<long> chapter_number(std::string_view title) {
  const std::string text = squeezed(title.substr(0, read_bytes));
  std::string_view rest = text;
  if (rest.starts_with("第")) {
    rest.remove_prefix(std::string_view("第").size());
    while (rest.starts_with(' ')) rest.remove_prefix(1);
    auto number = arabic(rest);
    if (!number) number = chinese(rest);
    if (!number) return std::nullopt;
    rest.remove_prefix(number->second);
    while (rest.starts_with(' ')) rest.remove_prefix(1);
    // The unit is what tells a chapter from an ordinary ordinal: "第一次相见" yields a number but is
    // refused, since 次 is no unit.
    for (std::string_view unit : units) {
      if (rest.starts_with(unit)) return number->first;
    }
    return std::nullopt;
  }
  // "012 …", "12、…", "12. …", "12：…": a number, then a break before the words.
  const auto number = arabic(rest);
  if (!number) return std::nullopt;
  rest.remove_prefix(number->second);
  for (std::string_view separator : {" ", "、", ".", "：", ":", "．"}) {
    // Words must follow the separator, so a bare "12." is no title, nor is "12" alone.
    if (rest.starts_with(separator) && rest.size() > separator.size()) return number->first;
  }
  return std::nullopt;
}

std::optional<std::string> first_page_marker(std::string_view heading) {
  const std::string text = squeezed(heading.substr(0, 400));
  for (std::string_view open : {"（第1/", "(第1/", "（1/", "(1/"}) {
    const std::size_t at = text.rfind(open);
    // A marker at the very start leaves no heading before it, so it does not count.
    if (at == std::string::npos || at == 0) continue;
    const std::string_view tail = std::string_view(text).substr(at + open.size());
    std::size_t digits = 0;
    while (digits < tail.size() && is_digit(tail[digits])) ++digits;
    if (digits == 0) continue;
    std::string_view close = tail.substr(digits);
    if (close.starts_with("页")) close.remove_prefix(std::string_view("页").size());
    // Only the closing bracket may remain: "（1/2）" passes, "（1/2）夜行" does not. Either bracket
    // width closes either opening.
    if (close == "）" || close == ")") return std::string(open);
  }
  return std::nullopt;
}

std::string without_page_marker(std::string_view heading) {
  std::string text = squeezed(heading.substr(0, 400));
  // A bracketed "k/n" or "第k/n页" at the end.
  for (std::string_view open : {"（", "("}) {
    const std::size_t at = text.rfind(open);
    if (at == std::string::npos || at == 0) continue;
    std::string_view tail = std::string_view(text).substr(at + open.size());
    if (tail.starts_with("第")) tail.remove_prefix(std::string_view("第").size());
    std::size_t i = 0;
    while (i < tail.size() && is_digit(tail[i])) ++i;
    // Digits are needed on both sides of the slash, so a bracketed remark such as "（上）" stays in
    // the heading.
    if (i == 0 || i >= tail.size() || tail[i] != '/') continue;
    std::size_t j = i + 1;
    while (j < tail.size() && is_digit(tail[j])) ++j;
    if (j == i + 1) continue;
    std::string_view close = tail.substr(j);
    if (close.starts_with("页")) close.remove_prefix(std::string_view("页").size());
    if (close == "）" || close == ")") {
      text.resize(at);
      return squeezed(text);
    }
  }
  // "_2" or "-2" at the end.
  std::size_t end = text.size();
  while (end > 0 && is_digit(text[end - 1])) --end;
  // At most three digits count as a page number, and something must stand before the separator:
  // "夜行_2" becomes "夜行", while "夜行-2024" is kept whole.
  if (end < text.size() && end > 1 && text.size() - end <= 3 &&
      (text[end - 1] == '_' || text[end - 1] == '-')) {
    text.resize(end - 1);
  }
  return squeezed(text);
}

}  // namespace bookspider
