/*
 * Converts page bytes to UTF-8, and UTF-8 text back to a page's charset, through iconv. Each call
 * opens its own descriptor and runs the whole input through one loop that grows the output as
 * needed. An offset coming back from that loop means failure, and the callers turn it into an
 * Error.
 */
#include <iconv.h>

#include <cerrno>
#include <optional>
#include <string>

#include "bookspider/error.h"
#include "bookspider/pages/charset_codec.h"

namespace bookspider {
namespace {

class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {
    // Throwing here skips the destructor, so iconv_close never gets the failed handle.
    if (handle_ == reinterpret_cast<iconv_t>(-1)) {
      throw Error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
  }
  ~Converter() { iconv_close(handle_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts all of `in`; on a sequence it cannot take, returns the offset of
  // that sequence's first byte.
  std::optional<std::size_t> convert(std::string_view in, std::string& out) {
    // A first guess that E2BIG may double: 100 bytes of input start with 216. The 16 keeps the
    // size above zero for empty input, since doubling zero would gain nothing.
    out.resize(in.size() * 2 + 16);
    char* in_at = const_cast<char*>(in.data());
    std::size_t in_left = in.size();
    std::size_t written = 0;
    for (;;) {
      // Worked out anew on each pass because resize may move the buffer; iconv advances in_at and
      // in_left itself, so a pass resumes where the last one stopped.
      char* out_at = out.data() + written;
      std::size_t out_left = out.size() - written;
      const std::size_t result = iconv(handle_, &in_at, &in_left, &out_at, &out_left);
      written = out.size() - out_left;
      if (result != static_cast<std::size_t>(-1)) {
        if (in_left == 0) break;
        continue;
      }
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      // EILSEQ: an invalid sequence; EINVAL: one cut off at the end.
      out.resize(written);
      return static_cast<std::size_t>(in_at - in.data());
    }
    out.resize(written);
    return std::nullopt;
  }

 private:
  iconv_t handle_;
};

}  // namespace

std::string platform_decode(std::string_view bytes, std::string_view charset,
                            std::string_view source) {
  Converter converter("UTF-8", std::string(charset).c_str());
  std::string text;
  if (const auto bad = converter.convert(bytes, text)) {
    throw Error(std::string(source) + ": invalid " + std::string(charset) + " at byte " +
                std::to_string(*bad));
  }
  return text;
}

std::string platform_encode(std::string_view text, std::string_view charset) {
  Converter converter(std::string(charset).c_str(), "UTF-8");
  std::string bytes;
  if (const auto bad = converter.convert(text, bytes)) {
    throw Error("the text cannot be written in " + std::string(charset) + " (at byte " +
                std::to_string(*bad) + ")");
  }
  return bytes;
}

}  // namespace bookspider
