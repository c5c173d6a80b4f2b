// Writes the EPUBs that epubcheck is run on (tests/store/CMakeLists.txt):
//   epub_samples FOLDER
// two-chapters.epub, twenty-thousand-chapters.epub, and
// special-characters.epub: titles, text and details with & < > " ', emoji,
// characters beyond the BMP and control characters, a chapter missing from
// the middle, a cover, and the text converted to traditional characters.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "bookspider/store/chinese_script.h"
#include "bookspider/store/epub_file.h"
#include "bookspider/store/files.h"

namespace {

// The smallest whole PNG: one pixel.
constexpr char cover_png[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
    "\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63"
    "\xf8\xdf\xc0\x00\x00\x04\x01\x01\x80\xc5\x2a\x18\x5d\x00\x00\x00\x00\x49\x45\x4e\x44\xae"
    "\x42\x60\x82";

void write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A cache folder of `count` chapters made by `text_of`.
template <typename TextOf>
std::filesystem::path cache_of(const std::filesystem::path& folder, int count, TextOf text_of) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (int number = 0; number < count; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "%04d.txt", number);
    write(folder / name, text_of(number));
  }
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: epub_samples FOLDER\n";
    return 2;
  }
  try {
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    const bookspider::EpubDetails plain{.title = "测试之书", .author = "某人",
                                        .source = "https://www.example.test/book/1/"};

    const auto two = cache_of(out / "two-cache", 2, [](int number) {
      return "第" + std::to_string(number + 1) + "章 开始\n\n第一段。\n第二段。\n";
    });
    bookspider::write_epub(two, out / "two-chapters.epub", plain);

    const auto many = cache_of(out / "many-cache", 20000, [](int number) {
      return "第" + std::to_string(number + 1) + "章\n\n" + std::string(30, 'x') +
             "这是正文的一段。\n又一段，" + std::to_string(number) + "。\n";
    });
    bookspider::write_epub(many, out / "twenty-thousand-chapters.epub", plain);

    const auto special = cache_of(out / "special-cache", 5, [](int number) {
      return "第" + std::to_string(number + 1) + "章 <Tom & \"Jerry\"> 'x' 😀𠀀\n\n"
             "a < b && c > d \"引号\" 'apos'\n头发 😀 𠀀 \x01控制\x7f字符\xc2\x85\n\n"
             "]]> <!-- --> <![CDATA[ x ]]>\n";
    });
    std::filesystem::remove(special / "0002.txt");  // a chapter the book lacks
    bookspider::EpubDetails details{.title = "书 & <名> \"引\" 😀𠀀",
                                    .author = "作者 & <某> 'x'",
                                    .source = "https://www.example.test/book/1/?a=1&b=<2>",
                                    .cover_media_type = "image/png"};
    bookspider::write_epub(special, out / "special-characters.epub", details,
                           std::string(cover_png, sizeof cover_png - 1), {},
                           bookspider::chinese_script_conversion("s2t"));
  } catch (const std::exception& error) {
    std::cerr << "epub_samples: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
