#include "bookspider/store/deflated_pages.h"

#include <libdeflate.h>

#include <algorithm>
#include <chrono>

#include "bookspider/error.h"

namespace bookspider {
namespace {

// Long enough to cost nothing while pages flow, short enough that no wait
// outlives a stop by much: every wait here looks again after it.
constexpr std::chrono::milliseconds recheck{200};

}  // namespace

Deflater::Deflater(int level) : compressor_(libdeflate_alloc_compressor(level)) {
  if (!compressor_) throw Error("could not start compressing (out of memory?)");
}

void Deflater::Free::operator()(libdeflate_compressor* compressor) const {
  libdeflate_free_compressor(compressor);
}

std::string Deflater::deflate(std::string_view text) {
  std::string out(libdeflate_deflate_compress_bound(compressor_.get(), text.size()), '\0');
  const std::size_t written = libdeflate_deflate_compress(compressor_.get(), text.data(),
                                                          text.size(), out.data(), out.size());
  // The bound holds any input; nothing written means the library failed.
  if (written == 0 && !text.empty()) throw Error("could not compress a chapter page");
  out.resize(written);
  return out;
}

std::uint32_t crc32_of(std::string_view bytes) {
  return libdeflate_crc32(0, bytes.data(), bytes.size());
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
  Deflater deflater(level_);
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
      made.page.crc = crc32_of(page);
      made.page.deflated = deflater.deflate(page);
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
