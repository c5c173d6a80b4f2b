#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct libdeflate_compressor;

namespace bookspider {

// An EPUB's chapter pages, made and compressed ahead of the zip library on
// worker threads: libzip writes one entry after the other, and compressing
// is most of the time an EPUB takes. Pages are taken in ascending order; at
// most `ahead` are held at once, so memory stays a few pages whatever the
// book's length.
class DeflatedPages {
 public:
  // Makes page `index`: its XHTML, and the chapter's title into `title`.
  // Called on the worker threads, several at once.
  using Make = std::function<std::string(std::size_t index, std::string& title)>;

  struct Page {
    std::string deflated;  // raw deflate, as a zip entry holds it
    std::uint32_t crc = 0;
    std::uint64_t size = 0;  // before compression
    std::string title;
  };

  DeflatedPages(std::size_t count, Make make, unsigned threads, std::size_t ahead, int level);
  ~DeflatedPages();  // stops the workers and waits for them
  DeflatedPages(const DeflatedPages&) = delete;
  DeflatedPages& operator=(const DeflatedPages&) = delete;

  // Page `index`, once made; throws what making it threw.
  Page take(std::size_t index);

 private:
  struct Made {
    Page page;
    std::exception_ptr failure;
  };
  void work();

  const std::size_t count_;
  const Make make_;
  const std::size_t ahead_;
  const int level_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;   // the next page a worker makes
  std::size_t taken_ = 0;  // pages before this one are taken
  bool stopping_ = false;
  std::map<std::size_t, Made> made_;
  std::vector<std::jthread> workers_;  // last: they use everything above
};

// Compresses texts into raw deflate streams, as a zip entry holds them, at
// one level (1 fastest … 12 smallest). One per thread: it keeps its tables
// from one text to the next.
class Deflater {
 public:
  explicit Deflater(int level);
  std::string deflate(std::string_view text);

 private:
  struct Free {
    void operator()(libdeflate_compressor* compressor) const;
  };
  std::unique_ptr<libdeflate_compressor, Free> compressor_;
};

// The CRC-32 a zip entry records for `bytes`.
std::uint32_t crc32_of(std::string_view bytes);

}  // namespace bookspider
