/*
 * Builds the XML documents of a book as strings: the chapter and cover pages, the package, both
 * tables of contents and the container file. Text from outside goes through append_escaped, while
 * fixed markup and generated names are appended as they are. The documents refer to one another,
 * so what must agree comes from one place: paths from epub_chapter_name, chapter titles from
 * shown_title, the identifier from details.source. A chapter's page hands back its title, which
 * the listings need later.
 */
#include "bookspider/store/epub_markup.h"

#include <cstdio>

#include "bookspider/pages/text.h"
#include "bookspider/pages/utf8.h"

namespace bookspider {
namespace {

// Characters XML 1.0 cannot hold, and the control characters no book means.
bool left_out(char32_t c) {
  if (c == U'\t' || c == U'\n' || c == U'\r') return false;
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF;
}

// Whether the byte is copied as it is when it stands alone (printable ASCII
// but the five XML escapes); bytes from 0x80 are looked at as characters.
constexpr bool plain_ascii(unsigned char byte) {
  return byte >= 0x20 && byte < 0x7F && byte != '&' && byte != '<' && byte != '>' &&
         byte != '"' && byte != '\'';
}

constexpr bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed three-byte character at `pos` that XML holds
// as it is (most of Chinese text and its punctuation), or 0 to look closer.
std::size_t plain_three_bytes(std::string_view text, std::size_t pos) {
  // A character cut off by the end of the text is refused; one whose third byte is the last still
  // passes, as pos + 2 is then size - 1.
  if (pos + 2 >= text.size()) return 0;
  const auto lead = static_cast<unsigned char>(text[pos]);
  const auto second = static_cast<unsigned char>(text[pos + 1]);
  const auto third = static_cast<unsigned char>(text[pos + 2]);
  if (!continuation(second) || !continuation(third)) return 0;
  // 中 is E4 B8 AD and passes here; after these leads any two continuation bytes make a valid
  // character, so no further test is needed.
  if (lead >= 0xE1 && lead <= 0xEC) return 3;
  if (lead == 0xEE) return 3;
  if (lead == 0xEF) return second == 0xBF && third >= 0xBE ? 0 : 3;  // not U+FFFE, U+FFFF
  return 0;  // E0 and ED: overlong forms and surrogates are decoded below
}

// Works in runs: bytes that may stay only move `pos`, and a run is copied at once when something
// needs replacing or the text ends. For a&b, the a is copied at the ampersand, the entity is
// added, `copied` becomes 2, and the last copy brings the b.
void append_escaped(std::string& out, std::string_view text) {
  std::size_t pos = 0;
  std::size_t copied = 0;  // bytes before this one are in `out`
  const auto copy_up_to_here = [&] { out.append(text, copied, pos - copied); };
  while (pos < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (plain_ascii(byte)) {
      ++pos;
      continue;
    }
    if (const std::size_t length = plain_three_bytes(text, pos)) {
      pos += length;
      continue;
    }
    copy_up_to_here();
    if (byte >= 0x80) {
      // Text is UTF-8 by now; a stray byte is dropped rather than passed on.
      const auto code_point = decode_utf8_at(text, pos);
      // A length of 1 for what does not decode keeps `pos` moving, so decoding starts afresh at
      // the next byte.
      const std::size_t length = code_point ? code_point->length : 1;
      if (code_point && !left_out(code_point->value)) out.append(text.substr(pos, length));
      pos += length;
    } else {
      switch (byte) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
          // Tab, line feed and carriage return arrive here and are kept.
          if (!left_out(byte)) out += static_cast<char>(byte);
      }
      ++pos;
    }
    // Set for dropped characters too, or the next run would bring them back.
    copied = pos;
  }
  copy_up_to_here();
}

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

// A title that says nothing once trimmed is named by its place, so that the
// contents never hold an empty entry.
std::string shown_title(const EpubChapter& chapter) {
  // Tested after escaping because a title of control characters alone is empty only once they are
  // left out. The title is returned untrimmed and unescaped; callers escape it.
  if (!escaped(trim_paragraph(chapter.title)).empty()) return chapter.title;
  // The place shown is one above the number: chapter 11, in text/0011.xhtml, becomes 第 12 章.
  return "第 " + std::to_string(chapter.number + 1) + " 章";
}

// Room for a listing of every chapter, its titles included: a long book's
// listing is then written into one buffer instead of copied as it grows.
std::size_t listing_room(const std::vector<EpubChapter>& chapters, std::size_t per_chapter) {
  // An estimate, not a limit: the string still grows when escaping needs more.
  std::size_t room = 4096;
  for (const EpubChapter& chapter : chapters) room += per_chapter + chapter.title.size();
  return room;
}

constexpr std::string_view xml_declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Leaves the head element open for a stylesheet link, so each caller has to close it before the
// body.
std::string xhtml_start(std::string_view language, std::string_view title) {
  std::string out(xml_declaration);
  out += "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
         "xmlns:epub=\"http://www.idpf.org/2007/ops\" xml:lang=\"";
  append_escaped(out, language);
  out += "\" lang=\"";
  append_escaped(out, language);
  out += "\">\n<head>\n<meta charset=\"UTF-8\"/>\n<title>";
  append_escaped(out, title);
  out += "</title>\n";
  return out;
}

}  // namespace

std::string xml_escaped(std::string_view text) { return escaped(text); }

// The path counts from the archive's root and must match the name under which write_epub adds the
// package.
std::string epub_container_xml() {
  return std::string(xml_declaration) +
         "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
         "  <rootfiles>\n"
         "    <rootfile full-path=\"OEBPS/content.opf\" "
         "media-type=\"application/oebps-package+xml\"/>\n"
         "  </rootfiles>\n"
         "</container>\n";
}

// Four digits are the least, not the most: 12 gives text/0012.xhtml, 12345 gives text/12345.xhtml.
// write_epub names the entries with this and the listings link by it, so they cannot drift apart.
std::string epub_chapter_name(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "text/%04d.xhtml", number);
  return name;
}

std::string epub_chapter_xhtml(int number, std::string_view chapter_text,
                               std::string_view language, std::string* title) {
  // Without a line break the whole text is the title: substr takes npos as the rest, and `start`
  // is set to the end, so no paragraph follows.
  const std::size_t title_end = chapter_text.find('\n');
  const EpubChapter chapter{number, std::string(chapter_text.substr(0, title_end))};
  const std::string heading = shown_title(chapter);
  std::string out = xhtml_start(language, heading);
  out.reserve(out.size() + chapter_text.size() + chapter_text.size() / 8 + 200);
  out += "<link rel=\"stylesheet\" type=\"text/css\" href=\"../style.css\"/>\n"
         "</head>\n<body>\n<h1>";
  append_escaped(out, heading);
  out += "</h1>\n";
  std::size_t start = title_end == std::string_view::npos ? chapter_text.size() : title_end + 1;
  while (start < chapter_text.size()) {
    std::size_t end = chapter_text.find('\n', start);
    if (end == std::string_view::npos) end = chapter_text.size();
    // Escaped first: a line of nothing but characters left out is no paragraph.
    const std::size_t paragraph_start = out.size();
    out += "<p>";
    append_escaped(out, trim_paragraph(chapter_text.substr(start, end - start)));
    // Three bytes are the opening tag alone, so nothing of the line was left, and the tag is cut
    // off again.
    if (out.size() == paragraph_start + 3) {
      out.resize(paragraph_start);
    } else {
      out += "</p>\n";
    }
    start = end + 1;
  }
  out += "</body>\n</html>\n";
  // The title as the text gave it, not the heading: the listings call shown_title themselves and
  // reach the same fallback from the same number.
  if (title) *title = chapter.title;
  return out;
}

std::string epub_cover_image_name(const EpubDetails& details) {
  const std::string_view type = details.cover_media_type;
  if (type == "image/png") return "cover.png";
  if (type == "image/gif") return "cover.gif";
  if (type == "image/webp") return "cover.webp";
  // Any other type lands here, even an empty one, so callers check for a cover before using the
  // name.
  return "cover.jpg";
}

std::string epub_package(const EpubDetails& details, const std::vector<EpubChapter>& chapters) {
  const bool cover = !details.cover_media_type.empty();
  std::string out(xml_declaration);
  out += "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
         "unique-identifier=\"book-id\" xml:lang=\"" + escaped(details.language) + "\">\n"
         "  <metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
         "    <dc:identifier id=\"book-id\">" + escaped(details.source) + "</dc:identifier>\n"
         "    <dc:title>" + escaped(details.title) + "</dc:title>\n";
  if (!trim_paragraph(details.author).empty()) {
    out += "    <dc:creator>" + escaped(details.author) + "</dc:creator>\n";
  }
  // `made` is written as given; write_epub fills in the current time beforehand when it is empty.
  out += "    <dc:language>" + escaped(details.language) + "</dc:language>\n"
         "    <dc:source>" + escaped(details.source) + "</dc:source>\n"
         "    <dc:date>" + escaped(details.made) + "</dc:date>\n"
         "    <meta property=\"dcterms:modified\">" + escaped(details.made) + "</meta>\n";
  // Readers of EPUB 2 find the cover by this.
  if (cover) out += "    <meta name=\"cover\" content=\"cover-image\"/>\n";
  out += "  </metadata>\n  <manifest>\n"
         "    <item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
         "properties=\"nav\"/>\n"
         "    <item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
         "    <item id=\"style\" href=\"style.css\" media-type=\"text/css\"/>\n";
  // These items must match the entries write_epub adds under the same condition, or the manifest
  // would name files the archive lacks.
  if (cover) {
    out += "    <item id=\"cover-image\" href=\"" + epub_cover_image_name(details) +
           "\" media-type=\"" + escaped(details.cover_media_type) +
           "\" properties=\"cover-image\"/>\n"
           "    <item id=\"cover\" href=\"cover.xhtml\" media-type=\"application/xhtml+xml\"/>\n";
  }
  // Chapter 12, for one, takes 79 bytes in the manifest and 27 in the spine, 106 of the 136.
  out.reserve(4096 + chapters.size() * 136);  // each chapter's item and itemref
  // Gathered in the same pass as the manifest but appended after it, where the package format
  // wants the spine.
  std::string spine;
  spine.reserve(chapters.size() * 40);
  for (const EpubChapter& chapter : chapters) {
    // An XML id may not begin with a digit, hence the letter. Chapters sharing a number would
    // share id and path, so numbers must be distinct.
    const std::string id = "c" + std::to_string(chapter.number);
    out += "    <item id=\"" + id + "\" href=\"" + epub_chapter_name(chapter.number) +
           "\" media-type=\"application/xhtml+xml\"/>\n";
    spine += "    <itemref idref=\"" + id + "\"/>\n";
  }
  out += "  </manifest>\n  <spine toc=\"ncx\">\n";
  if (cover) out += "    <itemref idref=\"cover\"/>\n";
  out += spine;
  out += "  </spine>\n</package>\n";
  return out;
}

std::string epub_navigation(const EpubDetails& details, const std::vector<EpubChapter>& chapters) {
  std::string out = xhtml_start(details.language, details.title);
  out.reserve(listing_room(chapters, 64));
  out += "</head>\n<body>\n<nav epub:type=\"toc\" id=\"toc\">\n<h1>";
  append_escaped(out, details.contents_title);
  out += "</h1>\n<ol>\n";
  for (const EpubChapter& chapter : chapters) {
    out += "<li><a href=\"" + epub_chapter_name(chapter.number) + "\">";
    append_escaped(out, shown_title(chapter));
    out += "</a></li>\n";
  }
  out += "</ol>\n</nav>\n</body>\n</html>\n";
  return out;
}

std::string epub_ncx(const EpubDetails& details, const std::vector<EpubChapter>& chapters) {
  std::string out(xml_declaration);
  // dtb:uid has to equal the package's identifier, so both are written from `source`. The depth is
  // 1 because the entries are not nested.
  out += "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\" xml:lang=\"" +
         escaped(details.language) + "\">\n<head>\n"
         "  <meta name=\"dtb:uid\" content=\"" + escaped(details.source) + "\"/>\n"
         "  <meta name=\"dtb:depth\" content=\"1\"/>\n"
         "  <meta name=\"dtb:totalPageCount\" content=\"0\"/>\n"
         "  <meta name=\"dtb:maxPageNumber\" content=\"0\"/>\n"
         "</head>\n<docTitle><text>" + escaped(details.title) + "</text></docTitle>\n";
  if (!trim_paragraph(details.author).empty()) {
    out += "<docAuthor><text>" + escaped(details.author) + "</text></docAuthor>\n";
  }
  out.reserve(listing_room(chapters, 160));
  out += "<navMap>\n";
  // Counts entries rather than using chapter numbers, so gaps do not show: chapters 3 and 7 get p1
  // and p2, while their links keep 0003 and 0007.
  int order = 1;
  for (const EpubChapter& chapter : chapters) {
    const std::string place = std::to_string(order++);
    out += "  <navPoint id=\"p" + place + "\" playOrder=\"" + place + "\"><navLabel><text>";
    append_escaped(out, shown_title(chapter));
    out += "</text></navLabel><content src=\"" + epub_chapter_name(chapter.number) +
           "\"/></navPoint>\n";
  }
  out += "</navMap>\n</ncx>\n";
  return out;
}

std::string epub_cover_xhtml(const EpubDetails& details) {
  std::string out = xhtml_start(details.language, details.title);
  // This page lies beside the stylesheet in OEBPS/, so its link lacks the step up that pages in
  // text/ need.
  out += "<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n"
         "</head>\n<body>\n<div><img class=\"cover\" src=\"" + epub_cover_image_name(details) +
         "\" alt=\"" + escaped(details.title) + "\"/></div>\n</body>\n</html>\n";
  return out;
}

}  // namespace bookspider
