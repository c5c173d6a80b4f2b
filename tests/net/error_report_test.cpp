#include "bookspider/error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace bookspider {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

std::string report_of(const std::exception& error) {
  std::ostringstream out;
  report_error(out, error);
  return out.str();
}

TEST(ErrorReportTest, GivesTheDescriptionThenAStackTrace) {
  const std::string own = report_of(Error("GET http://127.0.0.1/1.html: refused"));
  EXPECT_THAT(own, StartsWith("error: GET http://127.0.0.1/1.html: refused\n"));
  const std::string foreign = report_of(std::runtime_error("disk full"));
  EXPECT_THAT(foreign, StartsWith("error: disk full\n"));
#if defined(__GLIBC__)
  // The raising place's stack, with demangled names (the test exports its symbols).
  EXPECT_THAT(own, HasSubstr("stack trace:\n"));
  EXPECT_THAT(own, HasSubstr("bookspider::Error::Error("));
  EXPECT_THAT(foreign, HasSubstr("stack trace:\n"));
#elif defined(_WIN32)
  // DbgHelp reads the debugging information: the raising function by its
  // qualified name, with its source line (constructors get a bare name there).
  EXPECT_THAT(own, HasSubstr("stack trace:\n"));
  EXPECT_THAT(own, HasSubstr("ErrorReportTest_GivesTheDescriptionThenAStackTrace_Test::TestBody+0x"));
  EXPECT_THAT(own, HasSubstr("error_report_test.cpp:"));
  EXPECT_THAT(foreign, HasSubstr("stack trace:\n"));
#endif
}

}  // namespace
}  // namespace bookspider
