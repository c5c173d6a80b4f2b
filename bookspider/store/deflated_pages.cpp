#include "bookspider/store/deflated_pages.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>

#include "bookspider/error.h"

namespace bookspider {
namespace {

// Long enough to cost nothing while pages flow, short enough that no wait
// outlives a stop by much: every wait here looks again after it.
constexpr std::chrono::milliseconds recheck{200};

}  // namespace

std::string deflate_raw(std::string_view text, int level) {
  z_stream stream{};
  // Negative window bits: no zlib header nor checksum, as a zip entry wants.
  if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw Error("zlib could not start compressing");
  }
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  const std::size_t written = out.size() - stream.avail_out;
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw Error("zlib could not compress a chapter page");
  out.resize(written);
  return out;
}

DeflatedPages::DeflatedPages(std::size_t count, Make make, unsigned threads, std::size_t ahead,
                             int level)
    : count_(count), make_(std::move(make)), ahead_(std::max<std::size_t>(ahead, 1)),
      level_(level) {
  for (unsigned i = 0; i < std::max(threads, 1u); ++i) workers_.emplace_back([this] { work(); });
}

DeflatedPages::~DeflatedPages() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  workers_.clear();  // joined
}

void DeflatedPages::work() {
  while (true) {
    std::size_t index;
    {
      std::unique_lock lock(mutex_);
      while (!stopping_ && next_ < count_ && next_ >= taken_ + ahead_) {
        changed_.wait_for(lock, recheck);
      }
      if (stopping_ || next_ >= count_) return;
      index = next_++;
    }
    Made made;
    try {
      const std::string page = make_(index, made.page.title);
      made.page.size = page.size();
      made.page.crc = static_cast<std::uint32_t>(
          crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(page.data()),
                static_cast<uInt>(page.size())));
      made.page.deflated = deflate_raw(page, level_);
    } catch (...) {
      made.failure = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex_);
      made_.emplace(index, std::move(made));
    }
    changed_.notify_all();
  }
}

DeflatedPages::Page DeflatedPages::take(std::size_t index) {
  std::unique_lock lock(mutex_);
  // Out of turn, a page might wait for workers that wait for it.
  if (index != taken_ || index >= count_) {
    throw Error("EPUB page " + std::to_string(index) + " asked for out of turn");
  }
  // Bounded by the workers: each page is made once, or fails and says so.
  while (!made_.contains(index)) changed_.wait_for(lock, recheck);
  Made made = std::move(made_.at(index));
  made_.erase(index);
  taken_ = std::max(taken_, index + 1);
  lock.unlock();
  changed_.notify_all();
  if (made.failure) std::rethrow_exception(made.failure);
  return std::move(made.page);
}

}  // namespace bookspider
