#include "bookspider/pages/search_interval.h"

namespace bookspider {
namespace {

// The sentence's number comes within this many bytes of its start: room
// for spaces and the markup a site puts round the number.
constexpr std::size_t sentence_reach = 96;
// More digits than this name no wait a reader would sit through.
constexpr std::size_t max_digits = 6;

constexpr std::string_view seconds_sign = "秒";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::chrono::seconds> search_interval_asked(std::string_view text) {
  const std::size_t found = text.find(search_interval_phrase);
  if (found == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(found + search_interval_phrase.size(), sentence_reach);
  // The last digits before the first 秒: "不得少于 <b>30</b> 秒".
  const std::string_view before = rest.substr(0, rest.find(seconds_sign));
  if (before.size() == rest.size()) return std::chrono::seconds(0);
  std::size_t end = before.size();
  while (end > 0 && !is_digit(before[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && is_digit(before[start - 1])) --start;
  const std::string_view digits = before.substr(start, end - start);
  if (digits.empty() || digits.size() > max_digits) return std::chrono::seconds(0);
  long long seconds = 0;
  for (const char digit : digits) seconds = seconds * 10 + (digit - '0');
  return std::chrono::seconds(seconds);
}

}  // namespace bookspider
