#include "bookspider/net/form_encoding.h"

#include <gtest/gtest.h>

namespace bookspider {
namespace {

struct FormCase {
  const char* value;
  const char* encoded;
};

class FormEncodingTest : public testing::TestWithParam<FormCase> {};

TEST_P(FormEncodingTest, EncodesValueByUrlencodedRules) {
  EXPECT_EQ(encode_form_field("searchkey", GetParam().value),
            std::string("searchkey=") + GetParam().encoded);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FormEncodingTest,
    testing::Values(FormCase{"牧神记", "%E7%89%A7%E7%A5%9E%E8%AE%B0"},
                    FormCase{" 斗破 苍穹 ", "+%E6%96%97%E7%A0%B4+%E8%8B%8D%E7%A9%B9+"},
                    FormCase{"a+b&c=d%", "a%2Bb%26c%3Dd%25"},
                    FormCase{"Az09-._~", "Az09-._~"},
                    FormCase{"/?#", "%2F%3F%23"},
                    FormCase{"", ""}));

// An empty value cut from longer text: found by fuzzing, when curl read an
// empty view up to the next NUL.
TEST(FormEncoding, EmptyViewIntoLongerTextEncodesNothing) {
  const std::string text = "searchkey牧神记";
  EXPECT_EQ(encode_form_field(std::string_view(text).substr(0, 9), std::string_view(text).substr(9, 0)),
            "searchkey=");
}

}  // namespace
}  // namespace bookspider
