/*
 * Builds random pages for parser tests by stringing together fragments from one of three tables.
 * Each public function passes its own table to random_page(), which draws the length, the pieces
 * and sometimes a fault from one generator seeded by the caller. No state outlives a call.
 */
#include "generated_pages.h"

#include <iterator>
#include <random>
#include <string_view>

namespace testsite {
namespace {

// Each entry is equally likely, so repeating one would raise its share. Adding or removing an
// entry changes the pick range and with it the pages that known seeds give.
constexpr std::string_view pieces[] = {
    "<h1>", "</h1>", "<H1 class=t>", "<div id=\"content\">", "<div id=content>", "<DIV ID=content>",
    "<div id=\"content\" id=\"x\">", "<div id=\"x\" id=\"content\">", "<div id>", "<div>", "</div>",
    "<p>", "</p>", "<br>", "<br />", "<br/>\n", "<img src=a>", "<b>", "</b>", "<span>", "</span>",
    "<a href='/x'>", "</a>", "<font>", "<center>", "<table><tr><td>", "</td>", "</tr></table>",
    "<ul><li>", "</li>", "<dd>", "<dl>", "<pre>", "</pre>", "<textarea>", "</textarea>",
    "<select><option>", "<noscript>", "<iframe>", "<hr>", "<input value=\"<h1>\">",
    "<!-- note -->", "<!-- <h1>x</h1> -->", "<!---->", "<!--", "-->", "<?php echo 1 ?>",
    "<![CDATA[x<h1>]]>", "<script>var a = '<h1>x</h1>';</script>", "<style>h1{}</style>",
    "<script>", "</script>", "<title>标题</title>", "<html>", "</html>", "<head>", "</head>",
    "<body>", "</body>", "<!DOCTYPE html>", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">",
    "<meta charset=\"gbk\">", "\xEF\xBB\xBF", "&amp;", "&nbsp;", "&#x4E00;", "&#12288;", "&#0;",
    "&bogus;", "&lt;h1&gt;", "&", "<", ">", "</", "<!", "< ", "<1>", "</ div>", "<h1/>",
    " ", "  ", "\n", "\r\n", "\t", " \n  ", "\xE3\x80\x80", "\xC2\xA0", "\xC2\x85",
    "第一章", "风起云涌", "ab", "x", "4", "\xF0\x9F\x93\x96", "这一段是正文。", "\xE2\x80\xA8",
};

// The last piece is a whole chapter entry, so that well-formed links turn up among the fragments
// more often than chance pairing would give.
constexpr std::string_view list_pieces[] = {
    "<dl>", "</dl>", "<dd>", "</dd>", "<DD>", "<dt>", "<a href=\"/1.html\">", "<a href=' 2.html '>",
    "<a href>", "<a>", "<A HREF=x href=y>", "<a href=\"&amp;&#x4E00;\">", "</a>", "</A>",
    "第一章", " 第二章 ", "&nbsp;", "&amp;", "<b>", "</b>", "<br>", "<!-- c -->", "<![CDATA[x]]>",
    "<script>'<dd><a href=s>s</a>'</script>", "<div class=ad>", "</div>", "<table><tr><td>",
    "<ul><li>", "<p>", "</html>", "<html>", " ", "\n", "<?x y?>", "<dd><a href=\"/3.html\">第三章</a></dd>",
};

// The last two pieces are a complete cell and a complete four-cell row, which single tags would
// seldom form by chance.
constexpr std::string_view search_pieces[] = {
    "<table>", "</table>", "<tr>", "</tr>", "<TR>", "<tr id=\"nr\">", "<td>", "</td>",
    "<td class=\"even\">", "<td class=odd>", "<TD CLASS=even>", "<td class=\"even\" class=odd>",
    "<td class>", "<td class=\"even odd\">", "<x:td class=even>", "<th>", "</th>", "<tbody>",
    "<a href=\"/book/1/\">", "<a href>", "<a>", "<A HREF=x href=y>", "</a>", "<b>", "</b>",
    "青云剑歌", "第十章", "作者", "2024-01-02", " ", "\n", "&nbsp;", "&amp;", "<br>",
    "<!-- c -->", "<![CDATA[x]]>", "<script>'<td class=even>'</script>", "<div>", "</div>",
    "<html>", "</html>", "<?x y?>", "<p>", "<td class=\"even\"><a href=\"/b/\">书</a></td>",
    "<tr><td class=\"even\"><a href=\"/c/\">名</a></td><td class=\"odd\"><a href=\"/c/1\">章</a>"
    "</td><td class=\"even\">作者</td><td class=\"odd\">12-31</td></tr>",
};

// Declared ahead of the public functions and defined below; `kinds` is deduced from the table, so
// the pick range follows its size.
template <std::size_t kinds>
std::string random_page(std::uint32_t seed, const std::string_view (&pieces)[kinds]);

}  // namespace

std::string generated_search_page(std::uint32_t seed) { return random_page(seed, search_pieces); }

std::string generated_list_page(std::uint32_t seed) { return random_page(seed, list_pieces); }

std::string generated_chapter_page(std::uint32_t seed) { return random_page(seed, pieces); }

namespace {

template <std::size_t kinds>
std::string random_page(std::uint32_t seed, const std::string_view (&pieces)[kinds]) {
  // The order of draws is part of what a seed means: an extra draw anywhere changes what follows
  // it.
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pick(0, kinds - 1);
  std::uniform_int_distribution<int> length(0, 60);
  std::string page;
  // A count of 0 is possible and gives an empty page, unless a fault is inserted below.
  const int count = length(random);
  for (int i = 0; i < count; ++i) page += pieces[pick(random)];
  // Now and then a byte the parser must never see, or a NUL, somewhere.
  constexpr std::string_view faults[] = {"\xB5\xDA", "\xE7\xAC", "\xED\xA0\x80", "\xC0\x80",
                                         "\xF4\x90\x80\x80", std::string_view("\0", 1)};
  // About one page in six gets a fault. The "+ 1" allows the position after the last byte and
  // avoids a modulo by zero on an empty page; the position counts bytes, so it may split a
  // multibyte character.
  if (random() % 6 == 0) {
    const std::string_view fault = faults[random() % std::size(faults)];
    page.insert(random() % (page.size() + 1), fault);
  }
  return page;
}

}  // namespace
}  // namespace testsite
