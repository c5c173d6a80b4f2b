// The sentence by which a site turns away a search that came too soon: the
// seconds it names, however the page marks them up, and nothing made up
// where it names none.
#include "bookspider/pages/search_interval.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

using std::chrono::seconds;

struct IntervalRow {
  const char* name;
  std::string text;
  std::optional<seconds> asked;
};
void PrintTo(const IntervalRow& row, std::ostream* out) { *out << row.name; }

class SearchInterval : public testing::TestWithParam<IntervalRow> {};

TEST_P(SearchInterval, NamesTheSecondsOfItsSentence) {
  EXPECT_EQ(bookspider::search_interval_asked(GetParam().text), GetParam().asked);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SearchInterval,
    testing::Values(
        IntervalRow{"Plain", "对不起，两次搜索的间隔时间不得少于 30 秒", seconds(30)},
        IntervalRow{"NoSpaces", "<p>两次搜索的间隔时间不得少于5秒。</p>", seconds(5)},
        IntervalRow{"MarkedUp", "两次搜索的间隔时间不得少于 <font color=\"#FF0000\">10</font> 秒",
                    seconds(10)},
        // Numbers after the sentence's 秒 are another sentence's.
        IntervalRow{"LaterNumbers", "两次搜索的间隔时间不得少于 3 秒。还剩 27 秒。", seconds(3)},
        IntervalRow{"NoNumber", "两次搜索的间隔时间不得少于规定秒数", seconds(0)},
        IntervalRow{"NoSecondsSign", "两次搜索的间隔时间不得少于 30", seconds(0)},
        // A 秒 far past the sentence is not its.
        IntervalRow{"SecondsSignOutOfReach",
                    "两次搜索的间隔时间不得少于" + std::string(200, ' ') + "30 秒", seconds(0)},
        IntervalRow{"TooManyDigits", "两次搜索的间隔时间不得少于 99999999999999999999 秒",
                    seconds(0)},
        IntervalRow{"NoSentence", "<html><body>没有找到 30 秒内的结果</body></html>", std::nullopt},
        IntervalRow{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
