// Writes a static copy of one book as the novel site serves it, for a web
// server to serve from disk:
//   <out>/www/book/index.html      the chapter list, links "book/<i>.html"
//   <out>/www/book/<i>.html        chapter i, about 3,000 Chinese characters
//   <out>/chapter_paths.txt        "book/<i>.html", one a line, in list order
//   <out>/expected.txt             the merged book the download must produce
//
// usage: bench_make_site <out folder> <chapters>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "site_pages.h"

namespace {

constexpr std::size_t characters_per_chapter = 3000;

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string chapter_title(std::size_t index) {
  return "第" + std::to_string(index + 1) + "章 风起" + std::to_string(index % 97) + "时";
}

int parse_count(const char* text) {
  int count = 0;
  const std::string_view digits(text);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  if (error != std::errc{} || end != digits.data() + digits.size() || count < 1) {
    throw std::runtime_error("chapter count must be a positive integer, not \"" +
                             std::string(digits) + "\"");
  }
  return count;
}

void make_site(const std::filesystem::path& out, int chapters) {
  const std::filesystem::path book = out / "www" / "book";
  std::filesystem::create_directories(book);

  std::ofstream expected(out / "expected.txt", std::ios::binary | std::ios::trunc);
  std::ofstream paths(out / "chapter_paths.txt", std::ios::binary | std::ios::trunc);
  std::vector<testsite::ChapterEntry> entries;
  entries.reserve(static_cast<std::size_t>(chapters));
  for (std::size_t i = 0; i < static_cast<std::size_t>(chapters); ++i) {
    const std::string title = chapter_title(i);
    const auto paragraphs =
        testsite::chinese_paragraphs(static_cast<unsigned>(i) + 1, characters_per_chapter);
    const std::string href = "book/" + std::to_string(i) + ".html";
    write_file(out / "www" / href, testsite::chapter_page(title, paragraphs));
    expected << testsite::book_text_of(title, paragraphs);
    paths << href << '\n';
    entries.push_back({href, title});
  }
  write_file(book / "index.html", testsite::chapter_list_page("基准测试之书", entries));
  expected.close();
  paths.close();
  if (!expected || !paths) throw std::runtime_error("cannot write the lists in " + out.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " <out folder> <chapters>\n";
    return 2;
  }
  try {
    make_site(argv[1], parse_count(argv[2]));
  } catch (const std::exception& error) {
    std::cerr << argv[0] << ": " << error.what() << '\n';
    return 1;
  }
  return 0;
}
