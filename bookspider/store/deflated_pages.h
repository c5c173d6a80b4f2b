#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// `text` as a raw deflate stream at `level` (1 fastest … 9 smallest).
std::string deflate_raw(std::string_view text, int level);

}  // namespace bookspider
