// The rule forms of shared book sources as XPath: each translated rule is
// evaluated on one small page and must find what the app's reading finds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bookspider/channel/source_rules.h"
#include "bookspider/pages/html_tree.h"

namespace {

using bookspider::RuleUse;
using Found = std::vector<std::string>;

// The five dd elements count from 0 in page order as 九, 八, 一, 二, 三, and most index rows below rest
// on that order. Both dt groups sit in one dl, so an index runs straight across them. Adding or
// moving a dd shifts the expected lists of many rows at once.
constexpr std::string_view page = R"html(<html><body>
<div class="list main" id="box">
  <dl><dt>最新</dt><dd><a href="/9.html">九</a></dd><dd><a href="/8.html">八</a></dd>
  <dt>正文</dt><dd><a href="/1.html">一</a></dd><dd><a href="/2.html">二</a></dd><dd><a href="/3.html">三</a></dd></dl>
</div>
<ul class="pager"><li><a href="/p1">上一页</a></li><li><a href="/p3">下一页</a></li></ul>
<div id="content">　　第一段<br>　　第二段<p>第三段</p><script>ad()</script></div>
<table class="grid"><tr><th>书名</th></tr><tr><td>甲</td></tr><tr><td>乙</td></tr><tr><td>丙</td></tr></table>
</body></html>)html";

// Parses the page afresh on each call and returns the matches in the order the tree gives them.
// The compiled expression stays in a local because the query gets only a raw pointer to it.
Found found(const std::string& xpath) {
  const bookspider::HtmlTree tree(page, "page.html");
  const auto compiled = bookspider::compile_xpath(xpath);
  Found strings = tree.query(compiled.get());
  // Only line feeds and plain spaces at the end are cut. The wide spaces that open the paragraphs
  // of the content div stay, and the textNodes and html rows expect them. The empty() test comes
  // first because back() may not be called on an empty string.
  for (std::string& s : strings) {  // the element texts hold the page's line breaks
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  }
  return strings;
}

// One rule, the use it is translated for, and the exact matches in order; a missing, extra or
// swapped match fails the row.
struct RuleRow {
  const char* rule;
  RuleUse use;
  Found expected;
};

TEST(SourceRules, EachFormFindsWhatTheAppFinds) {
  // Indexes of the chained form count from 0, and negative ones from the end. After a dot or '!' a
  // colon lists single indexes: dd.0:-1 gives 九 and 三. In brackets it spans a range with both ends
  // included: [2:3] gives 一 and 二, and [0:4:2] steps through 0, 2 and 4. XPath's dd[2] and CSS's
  // nth-of-type count from 1, so dd[2] is 八 and n+4 starts at 二.
  const std::vector<RuleRow> rows = {
      // The chained form: types, index filters in both notations.
      {"class.list@tag.dd@tag.a@text", RuleUse::text, {"九", "八", "一", "二", "三"}},
      {"class.list@tag.dd!0:1@tag.a@href", RuleUse::address, {"/1.html", "/2.html", "/3.html"}},
      {"id.box@tag.dd.0@tag.a@text", RuleUse::text, {"九"}},
      {"id.box@tag.dd.-1@tag.a@text", RuleUse::text, {"三"}},
      {"id.box@tag.dd.0:-1@tag.a@text", RuleUse::text, {"九", "三"}},
      {"id.box@tag.dd[2:3]@tag.a@text", RuleUse::text, {"一", "二"}},
      {"id.box@tag.dd[!0,1]@tag.a@text", RuleUse::text, {"一", "二", "三"}},
      {"id.box@tag.dd[-2:-1]@tag.a@text", RuleUse::text, {"二", "三"}},
      {"id.box@tag.dd[0:4:2]@tag.a@text", RuleUse::text, {"九", "一", "三"}},
      {"tag.dd.!0@a@text", RuleUse::text, {"八", "一", "二", "三"}},
      {"text.下一页@href", RuleUse::address, {"/p3"}},
      {"class.pager@children@children@text", RuleUse::text, {"上一页", "下一页"}},
      {".pager li.1@a@href", RuleUse::address, {"/p3"}},
      {"id.content@textNodes", RuleUse::paragraphs, {"　　第一段", "　　第二段"}},
      {"id.content@html", RuleUse::paragraphs, {"　　第一段", "　　第二段", "第三段"}},
      {"class.grid@tag.tr!0@tag.td@text", RuleUse::text, {"甲", "乙", "丙"}},
      // A rule of the chained form whose steps are CSS selectors.
      {"table.grid tr:gt(0)@td@text", RuleUse::text, {"甲", "乙", "丙"}},
      {"#box dd:nth-of-type(n+4)@a@text", RuleUse::text, {"二", "三"}},
      // CSS.
      {"@css:div.list.main dd > a@text", RuleUse::text, {"九", "八", "一", "二", "三"}},
      {"@css:ul.pager li:last-child a@href", RuleUse::address, {"/p3"}},
      {"@css:a[href^=/p]@text", RuleUse::text, {"上一页", "下一页"}},
      {"@css:li:not(:first-child) a@href", RuleUse::address, {"/p3"}},
      {"@css:tr:has(td)@text", RuleUse::text, {"甲", "乙", "丙"}},
      // XPath, and the app's functions XPath 1.0 lacks.
      {"//div[@id='box']//dd[2]/a/text()", RuleUse::text, {"八"}},
      {"@XPath://ul[@class='pager']/li[2]/a/@href", RuleUse::address, {"/p3"}},
      {"//table//td/allText()", RuleUse::text, {"甲", "乙", "丙"}},
      // "||": the first; "&&": both.
      {"id.content@textNodes||class.none@text", RuleUse::paragraphs, {"　　第一段", "　　第二段"}},
      {"text.上一页@href&&text.下一页@href", RuleUse::address, {"/p1", "/p3"}},
  };
  for (const RuleRow& row : rows) {
    SCOPED_TRACE(row.rule);
    // The empty last argument stands for no enclosing list, so the rule is read against the whole
    // page; the next test passes a list's XPath there.
    const bookspider::TranslatedRule translated = bookspider::translate_rule(row.rule, row.use, "");
    EXPECT_EQ(found(translated.xpath), row.expected) << translated.xpath;
  }
}

TEST(SourceRules, ARuleWithinAListIsReadAgainstEachOfItsElements) {
  // The leading '-' comes back only as the reverse flag. The XPath itself still finds 一, 二, 三 in
  // page order, as the names below show, so turning the list around is left to whoever uses the
  // flag.
  const auto list = bookspider::translate_rule("-class.list@tag.dd!0:1", RuleUse::elements, "");
  EXPECT_TRUE(list.reverse);
  // What follows "##" is handed back in patterns and takes no part in the XPath: 一 and 二 match the
  // pattern and are still found.
  const auto names = bookspider::translate_rule("tag.a@text##^[一二]$", RuleUse::text, list.xpath);
  EXPECT_EQ(found(names.xpath), (Found{"一", "二", "三"}));
  EXPECT_EQ(names.patterns, (std::vector<std::string>{"^[一二]$"}));
  // The first of each element, not the first of the page.
  const auto first = bookspider::translate_rule("tag.a.0@text", RuleUse::text,
                                                bookspider::translate_rule("tag.dd", RuleUse::elements, "").xpath);
  // Each of the five dd elements holds one link, so index 0 within each gives five matches; an
  // index applied to the whole page would give one.
  EXPECT_EQ(found(first.xpath).size(), 5u);
  // An options suffix on an address is the same address.
  EXPECT_EQ(bookspider::translate_rule("tag.a@href##$##,{\"webView\":true}", RuleUse::address, "").patterns,
            std::vector<std::string>{});
}

TEST(SourceRules, WhatAChannelCannotSayIsRefusedWithTheReason) {
  struct Refused {
    const char* rule;
    const char* reason;
  };
  for (const Refused& row : {Refused{"<js>result</js>", "JavaScript"},
                             Refused{"@js:baseUrl", "JavaScript"},
                             Refused{"{{$.id}}", "JavaScript"},
                             Refused{"$.data[*]", "JSONPath"},
                             Refused{"@json:$.name", "JSONPath"},
                             Refused{":href=\"([^\"]*)\"", "regular-expression"},
                             Refused{"a@text%%b@text", "(%%)"},
                             Refused{"@put:{id:a@href}", "stored variables"},
                             Refused{"tag.a@href##(\\d+)##book/$1", "replaced by other text"},
                             Refused{"tag.dd[3:1]@text", "turns the list around"},
                             Refused{"@css:div:hover@text", ":hover"}}) {
    SCOPED_TRACE(row.rule);
    try {
      bookspider::translate_rule(row.rule, RuleUse::text, "");
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the remaining rules are still tried.
      ADD_FAILURE() << "translated";
    } catch (const bookspider::RuleError& error) {
      // Looks for the reason anywhere in the message, so the wording around it may change freely.
      EXPECT_NE(std::string(error.what()).find(row.reason), std::string::npos) << error.what();
    }
  }
  // One character over the limit, built from a letter that would otherwise raise no syntax
  // question, so the length is what is tested.
  EXPECT_THROW(bookspider::translate_rule(std::string(bookspider::longest_rule + 1, 'a'), RuleUse::text, ""),
               bookspider::RuleError);
}

}  // namespace
