#include "bookspider/error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <system_error>

namespace bookspider {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

std::string report_of(const std::exception& error) {
  std::ostringstream out;
  report_error(out, error);
  return out.str();
}

// A failure of normal work (the library's Error) is told with what the
// reader can do; a stack trace is for a fault nobody expected, which the
// reader is asked to send.
TEST(ErrorReportTest, OrdinaryFailuresGiveAdviceAndFaultsAStackTrace) {
  const std::string own = report_of(Error("GET http://127.0.0.1/1.html: refused", "检查网络连接后再试"));
  EXPECT_EQ(own, "error: GET http://127.0.0.1/1.html: refused\n检查网络连接后再试\n");
  EXPECT_EQ(report_of(Error("disk full")), "error: disk full\n");
  // The system's refusals are part of normal work too.
  const std::filesystem::filesystem_error full(
      "cannot write", std::make_error_code(std::errc::no_space_on_device));
  EXPECT_EQ(report_of(full), "error: " + std::string(full.what()) + "\n");
  const std::string foreign = report_of(std::logic_error("vector index out of range"));
  EXPECT_THAT(foreign, StartsWith("error: vector index out of range\n"));
  EXPECT_THAT(foreign, HasSubstr("fault of the program itself"));
  EXPECT_THAT(foreign, HasSubstr("please send"));
#if defined(__GLIBC__)
  // The reporting place's stack, with demangled names (the test exports its symbols).
  EXPECT_THAT(foreign, HasSubstr("stack trace:\n"));
  EXPECT_THAT(foreign, HasSubstr("bookspider::report_error("));
#elif defined(_WIN32)
  // DbgHelp reads the debugging information: the test's function by its
  // qualified name, with its source line.
  EXPECT_THAT(foreign, HasSubstr("stack trace:\n"));
  EXPECT_THAT(foreign,
              HasSubstr("ErrorReportTest_OrdinaryFailuresGiveAdviceAndFaultsAStackTrace_Test::TestBody+0x"));
  EXPECT_THAT(foreign, HasSubstr("error_report_test.cpp:"));
#endif
}

// An error's message names site text: each of its lines is printable.
TEST(ErrorReportTest, SiteTextInTheMessageIsPrintable) {
  EXPECT_EQ(report_of(Error("书\u009B2J名 exists\nsecond \x1B[31mline")),
            "error: 书\uFFFD2J名 exists\nsecond \uFFFD[31mline\n");
}

}  // namespace
}  // namespace bookspider
