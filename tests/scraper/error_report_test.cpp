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
#if defined(__GLIBC__) || defined(_WIN32)
  // The raising place's stack, with demangled names (the test exports its
  // symbols; on Windows DbgHelp reads them).
  EXPECT_THAT(own, HasSubstr("stack trace:\n"));
  EXPECT_THAT(own, HasSubstr("bookspider::Error::Error("));
  EXPECT_THAT(foreign, HasSubstr("stack trace:\n"));
#endif
}

}  // namespace
}  // namespace bookspider
