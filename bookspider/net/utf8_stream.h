#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bookspider {

// Strict UTF-8 checking of a byte stream that arrives in pieces, with the
// same rule and the same error as check_utf8: a sequence split between two
// pieces is judged once its bytes are in, and the error names the stream
// offset of the sequence's first byte.
class Utf8Stream {
 public:
  explicit Utf8Stream(std::string what) : what_(std::move(what)) {}

  // Checks the next piece. Throws Error("<what>: invalid UTF-8 at byte N").
  void check(std::string_view bytes);
  // Throws when the stream ends inside a sequence.
  void finish() const;
  // Whether the bytes so far end between sequences.
  bool ends_whole() const { return needed_ == 0; }


 private:
  [[noreturn]] void fail(std::uint64_t at) const;

  std::string what_;
  std::uint64_t offset_ = 0;      // bytes checked so far
  std::size_t unfinished_ = 0;    // bytes of the open sequence seen so far
  std::size_t needed_ = 0;        // continuation bytes it still needs
  unsigned char low_ = 0x80, high_ = 0xBF;  // the range allowed for its next byte
};

}  // namespace bookspider
