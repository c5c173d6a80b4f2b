/*
 * Builds test pages as strings, and prose to fill them. The page builders escape the text they are
 * given, so callers pass it raw. book_text_of lays out the same title and paragraphs as
 * chapter_page, but as plain text to compare a download with.
 */
#include "site_pages.h"

#include <random>

namespace testsite {

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Going byte by byte suits UTF-8: the bytes of a multi-byte character are all 0x80 or above and
  // match no case. In a single pass the & of an added entity is not escaped again.
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string search_page(const std::vector<SearchHit>& hits) {
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>搜索结果</title></head>\n"
      "<body><div id=\"main\"><table class=\"grid\" width=\"100%\" align=\"center\">\n"
      "<tr><th>文章名称</th><th>最新章节</th><th>作者</th><th>更新</th></tr>\n";
  for (const SearchHit& hit : hits) {
    // Name and author cells share the class "even", but only the name cell holds a link, so
    // //td[@class="even"]/a finds names alone.
    page += "<tr><td class=\"even\"><a href=\"" + escape_html(hit.book_url) +
            "\" target=\"_blank\">" + escape_html(hit.book_name) +
            "</a></td><td class=\"odd\"><a href=\"" + escape_html(hit.book_url) +
            "\" target=\"_blank\">" + escape_html(hit.latest_chapter) +
            "</a></td><td class=\"even\">" + escape_html(hit.author) +
            "</td><td class=\"odd\" align=\"center\">" + escape_html(hit.update) + "</td></tr>\n";
  }
  return page + "</table></div></body></html>\n";
}

std::string chapter_list_page(std::string_view book_name, const std::vector<ChapterEntry>& chapters) {
  std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                     escape_html(book_name) + "</title></head>\n<body><div id=\"info\"><h1>" +
                     escape_html(book_name) + "</h1></div>\n<div id=\"list\"><dl>\n<dt>" +
                     escape_html(book_name) + "正文</dt>\n";
  for (const ChapterEntry& chapter : chapters) {
    page += "<dd><a href=\"" + escape_html(chapter.href) + "\">" + escape_html(chapter.name) +
            "</a></dd>\n";
  }
  return page + "</dl></div></body></html>\n";
}

std::string chapter_page(std::string_view title, const std::vector<std::string>& paragraphs) {
  std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                     escape_html(title) +
                     "</title></head>\n<body><div class=\"box_con\"><div class=\"bookname\"><h1>" +
                     escape_html(title) + "</h1></div>\n<div id=\"content\">";
  for (const std::string& paragraph : paragraphs) {
    page += "&nbsp;&nbsp;&nbsp;&nbsp;" + escape_html(paragraph) + "<br />\n<br />";
  }
  return page + "</div></div></body></html>\n";
}

std::vector<std::string> chinese_paragraphs(unsigned seed, std::size_t characters) {
  // Common characters, so the text looks like prose and takes 3 bytes each in UTF-8.
  static constexpr std::string_view common =
      "的一是了我不人在他有这个上们来到时大地为子中你说生国年着就那和要她出也得里后自以会家可下而过"
      "天去能对小多然于心学么之都好看起发当没成只如事把还用第样道想作种开美总从无情己面最女但现前些所"
      "同日手又行意动方期它头经长儿回位分爱老因很给名法间斯知世什两次使身者被高已亲其进此话常与活正感";
  // The standard fixes this generator's sequence, and plain % keeps the text equal across
  // libraries; an added or moved draw changes the text after it.
  std::mt19937 random(seed);
  const std::size_t count = common.size() / 3;
  std::vector<std::string> paragraphs;
  std::size_t written = 0;
  while (written < characters) {
    const std::size_t length = 40 + random() % 161;
    std::string paragraph;
    for (std::size_t i = 0; i < length; ++i) {
      // No mark opens a paragraph or stands just before its closing 。.
      if (i > 0 && i + 1 < length && random() % 12 == 0) {
        paragraph += random() % 3 == 0 ? "。" : "，";
      } else {
        paragraph += common.substr(3 * (random() % count), 3);
      }
    }
    paragraphs.push_back(paragraph + "。");
    // Counts characters, not bytes, with 1 for the closing 。. Paragraphs are never cut: for 100
    // characters, a first length of 60 gives 61, so another follows. Zero characters give no
    // paragraphs.
    written += length + 1;
  }
  return paragraphs;
}

std::string book_text_of(std::string_view title, const std::vector<std::string>& paragraphs) {
  std::string text = std::string(title) + "\n";
  // The LF before each paragraph also makes the empty line under the title: T with A and B gives
  // "T\n\nA\nB\n".
  for (const std::string& paragraph : paragraphs) text += "\n" + paragraph;
  return text + "\n";
}

}  // namespace testsite
