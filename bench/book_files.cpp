// Writes one book file from a cache folder of chapter files, as a download's
// last step does, and prints how long that took and the process's peak
// resident memory:
//   bench_book_files txt|epub CACHE_FOLDER BOOK_FILE
//   seconds 0.812
//   peak_kib 9216
//   chapters 20000
// One format a process, so that each one's peak is its own (bench/book-files.sh).
#include <chrono>
#include <iostream>
#include <string>
#include <string_view>

#include <bookspider/store/book_merge.h>
#include <bookspider/store/epub_file.h>

#include "peak_memory.h"

int main(int argc, char** argv) {
  if (argc != 4 || (std::string_view(argv[1]) != "txt" && std::string_view(argv[1]) != "epub")) {
    std::cerr << "usage: bench_book_files txt|epub CACHE_FOLDER BOOK_FILE\n";
    return 2;
  }
  try {
    const auto begin = std::chrono::steady_clock::now();
    const auto chapters =
        std::string_view(argv[1]) == "txt"
            ? bookspider::merge_chapters(argv[2], argv[3])
            : bookspider::write_epub(argv[2], argv[3],
                                     {.title = "基准测试之书",
                                      .author = "基准",
                                      .source = "http://127.0.0.1/book/index.html",
                                      .made = {},
                                      .cover_media_type = {}});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
    std::cout << "seconds " << took.count() << "\npeak_kib " << peak_resident_kib()
              << "\nchapters " << chapters->size() << '\n';
  } catch (const std::exception& error) {
    std::cerr << "bench_book_files: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
