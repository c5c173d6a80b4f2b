#include "bookspider/net/utf8_stream.h"

#include "bookspider/error.h"

namespace bookspider {

// The well-formed sequences of the Unicode standard (chapter 3, table 3-7),
// as decode_utf8_at reads them: the lead byte fixes the length and the range
// of the second byte, which excludes overlong forms, surrogates and values
// past U+10FFFF.
namespace {

// Skips from `i` what is plainly well formed, ASCII and the three-byte
// sequences of Chinese text (E0 and ED, with narrower second bytes, are left
// to the careful path); stops at anything else or at a sequence cut off by
// the end of the piece.
std::size_t skip_plain(const unsigned char* data, std::size_t i, std::size_t size) {
  while (i < size) {
    if (i + 8 <= size) {
      std::uint64_t word;
      __builtin_memcpy(&word, data + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char lead = data[i];
    if (lead < 0x80) {
      ++i;
    } else if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && i + 3 <= size &&
               (data[i + 1] & 0xC0) == 0x80 && (data[i + 2] & 0xC0) == 0x80) {
      i += 3;
    } else {
      break;
    }
  }
  return i;
}

}  // namespace

void Utf8Stream::check(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    if (needed_ == 0) {
      i = skip_plain(data, i, size);
      if (i == size) break;
      const unsigned char lead = data[i];
      low_ = 0x80, high_ = 0xBF;
      if (lead >= 0xC2 && lead <= 0xDF) {
        needed_ = 1;
      } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed_ = 2;
        if (lead == 0xE0) low_ = 0xA0;
        if (lead == 0xED) high_ = 0x9F;
      } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed_ = 3;
        if (lead == 0xF0) low_ = 0x90;
        if (lead == 0xF4) high_ = 0x8F;
      } else {
        fail(offset_ + i);
      }
      unfinished_ = 1;
      ++i;
      continue;
    }
    const unsigned char next = data[i];
    if (next < low_ || next > high_) fail(offset_ + i - unfinished_);
    low_ = 0x80, high_ = 0xBF;
    ++unfinished_;
    ++i;
    if (--needed_ == 0) unfinished_ = 0;
  }
  offset_ += size;
}

void Utf8Stream::finish() const {
  if (!ends_whole()) fail(offset_ - unfinished_);
}

void Utf8Stream::fail(std::uint64_t at) const {
  throw Error(what_ + ": invalid UTF-8 at byte " + std::to_string(at));
}

}  // namespace bookspider
