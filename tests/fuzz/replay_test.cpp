// Every seed and every input a fuzzer once failed on, replayed through the
// same checks as the fuzzers run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "harnesses.h"

namespace {

// The name is both the input folder's name and the test's suffix, so it has to match the folder
// and keep to letters, digits and underscores.
struct Target {
  const char* name;
  void (*check)(std::string_view);
};

class FuzzInputs : public testing::TestWithParam<Target> {};

TEST_P(FuzzInputs, PassTheirChecks) {
  int inputs = 0;
  for (const char* folder : {"seeds", "regressions"}) {
    const std::filesystem::path path = std::filesystem::path(FUZZ_INPUTS) / folder / GetParam().name;
    // A target may lack one of the two folders; only finding no input in either fails, at the
    // count below.
    if (!std::filesystem::exists(path)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      // Binary mode keeps line ends untouched on Windows, so the check sees the very bytes on
      // disk.
      std::ifstream file(entry.path(), std::ios::binary);
      const std::string input{std::istreambuf_iterator<char>(file), {}};
      ++inputs;
      try {
        GetParam().check(input);
      } catch (const std::logic_error& fault) {
        // Records the failure and goes on, so one run names each input that breaks a property.
        // Exceptions of other types are not caught here and end the target's test.
        ADD_FAILURE() << entry.path() << ": " << fault.what();
      }
    }
  }
  EXPECT_GT(inputs, 0) << "no seeds for " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs,
                         testing::Values(Target{"chapter_page", &fuzzing::chapter_page},
                                         Target{"list_pages", &fuzzing::list_pages},
                                         Target{"folder_name", &fuzzing::folder_name},
                                         Target{"form_field", &fuzzing::form_field},
                                         Target{"channel_file", &fuzzing::channel_file},
                                         Target{"charset", &fuzzing::charset},
                                         Target{"channel_learning", &fuzzing::channel_learning},
                                         Target{"search_learning", &fuzzing::search_learning}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
