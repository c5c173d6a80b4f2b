// One libFuzzer target; FUZZ_HARNESS names the check it runs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "harnesses.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    FUZZ_HARNESS({reinterpret_cast<const char*>(data), size});
  } catch (const std::logic_error& fault) {
    std::fprintf(stderr, "%s\n", fault.what());
    std::abort();  // libFuzzer keeps the input
  }
  return 0;
}
