#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bookspider {

// What an EPUB says of its book, beside the chapters.
struct EpubDetails {
  std::string title;
  std::string author;    // left out when empty
  std::string source;    // the book's address; also its identifier
  std::string made;      // when it was made, "2026-12-17T06:00:00Z"; empty for now
  std::string language = "zh";
  std::string contents_title = "目录";  // the table of contents' heading
  std::string cover_media_type;  // "image/jpeg", "image/png"...; empty for no cover
};

// One chapter in the book's contents.
struct EpubChapter {
  int number;          // the chapter file's number
  std::string title;   // as the chapter's text gives it
};

// The documents of an EPUB 3 book that carries the EPUB 2 table of contents
// (NCX) too, by their names in the container. Each returns a whole document;
// text is escaped, and characters XML cannot hold are left out.

inline constexpr std::string_view epub_mimetype = "application/epub+zip";
std::string epub_container_xml();                  // META-INF/container.xml
std::string epub_chapter_name(int number);         // "text/0012.xhtml", under OEBPS/
// A chapter's text as the book's files hold it: its title on the first line,
// then its paragraphs, a line each (empty lines are no paragraphs).
std::string epub_chapter_xhtml(int number, std::string_view chapter_text,
                               std::string_view language, std::string* title = nullptr);
std::string epub_package(const EpubDetails& details, const std::vector<EpubChapter>& chapters);
std::string epub_navigation(const EpubDetails& details, const std::vector<EpubChapter>& chapters);
std::string epub_ncx(const EpubDetails& details, const std::vector<EpubChapter>& chapters);
std::string epub_cover_xhtml(const EpubDetails& details);  // OEBPS/cover.xhtml
std::string epub_cover_image_name(const EpubDetails& details);  // "cover.jpg" ...
inline constexpr std::string_view epub_style =
    "body { margin: 0 5%; }\n"
    "h1 { font-size: 1.4em; text-align: center; margin: 1em 0; }\n"
    "p { text-indent: 2em; margin: 0.3em 0; line-height: 1.6; }\n"
    "img.cover { max-width: 100%; }\n";

// `text` fit for XML character data and attribute values.
std::string xml_escaped(std::string_view text);

}  // namespace bookspider
