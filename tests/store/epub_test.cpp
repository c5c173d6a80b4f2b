// The EPUB a download writes: a container readers and epubcheck take
// (mimetype first and stored, well-formed documents), the chapters' text as
// the text book has it, contents that name exactly the chapters held, and
// nothing left behind when it cannot be written.
#include "bookspider/store/epub_file.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "bookspider/error.h"
#include "bookspider/store/chinese_script.h"
#include "bookspider/store/epub_markup.h"
#include "bookspider/store/files.h"
#include "epub_entries.h"
#include "temp_work_dir.h"

namespace {

using bookspider::EpubDetails;

// The text of each node `xpath` selects in the XML document `xml`, which
// must be well-formed; namespaces "x" (XHTML), "opf", "dc" and "ncx" are known.
std::vector<std::string> xml_values(const std::string& xml, const std::string& xpath) {
  // The size goes in with the pointer, so no terminating zero is needed. libxml2's own messages
  // are silenced because the failure below reports the text itself, and XML_PARSE_NONET keeps an
  // external DTD from being fetched.
  const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "entry.xml", "UTF-8",
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      &xmlFreeDoc);
  // A parse failure fails the test without stopping it. A caller that expects an empty list
  // therefore still fails on malformed XML, although its own comparison holds.
  if (!document) {
    ADD_FAILURE() << "not well-formed XML:\n" << xml.substr(0, 400);
    return {};
  }
  // The context borrows the document and the result below points at the document's nodes. Locals
  // are destroyed in reverse order, so the document must stay declared first to be freed last.
  const std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(
      xmlXPathNewContext(document.get()), &xmlXPathFreeContext);
  // XPath 1.0 has no default namespace: an element name without a prefix matches only elements in
  // no namespace. The prefixes here belong to the queries and need not be those the document uses.
  // Plain attributes such as @href are in no namespace and take no prefix.
  const std::pair<const char*, const char*> namespaces[] = {
      {"x", "http://www.w3.org/1999/xhtml"},
      {"opf", "http://www.idpf.org/2007/opf"},
      {"dc", "http://purl.org/dc/elements/1.1/"},
      {"ncx", "http://www.daisy.org/z3986/2005/ncx/"}};
  for (const auto& [prefix, uri] : namespaces) {
    xmlXPathRegisterNs(context.get(), reinterpret_cast<const xmlChar*>(prefix),
                       reinterpret_cast<const xmlChar*>(uri));
  }
  const std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> found(
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), context.get()),
      &xmlXPathFreeObject);
  std::vector<std::string> values;
  // An expression that cannot be evaluated, for example one with an unregistered prefix, gives an
  // empty list, as does one that selects nothing.
  if (!found || !found->nodesetval) return values;
  for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
    // For an element this is the text of all its descendants joined, with entities resolved; for
    // an attribute it is the value. The string is a new allocation the caller owns, so it is
    // copied before being freed.
    xmlChar* text = xmlNodeGetContent(found->nodesetval->nodeTab[i]);
    values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    xmlFree(text);
  }
  return values;
}

// Each test gets a fixture object, and so a folder, of its own. The EPUB is written beside the
// cache folder, not in it, so whatever a failed writing leaves shows up at the top level. Tests
// may change `details` before they write.
class Epub : public testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(cache()); }
  std::filesystem::path cache() const { return folder_.path() / "cache"; }
  std::filesystem::path epub() const { return folder_.path() / bookspider::utf8_path("书.epub"); }
  void chapter(const std::string& name, const std::string& text) {
    write_text(cache() / name, text);
  }
  std::vector<ZipEntry> written() const { return zip_entries(epub()); }
  // Reads the archive anew at each call. `entries` has to be a named local, since `found` points
  // into it, and the content is returned as a copy.
  std::string entry(const std::string& name) const {
    const auto entries = written();
    const ZipEntry* found = entry_named(entries, name);
    if (!found) {
      ADD_FAILURE() << "no entry " << name;
      return {};
    }
    return found->content;
  }
  // Nothing but the cache folder: no book, no temporary file.
  void expect_nothing_written() const {
    // Looks at the top level only; what lies inside the cache folder is not compared.
    for (const auto& item : std::filesystem::directory_iterator(folder_.path())) {
      EXPECT_EQ(item.path(), cache()) << "left behind: " << item.path();
    }
  }

  // The title and author hold characters that markup must escape, so tests that read them back
  // from the package check the escaping too.
  EpubDetails details{.title = "书 & <名>", .author = "作者\"甲\"",
                      .source = "https://www.example.test/book/1/", .made = "2026-12-17T06:00:00Z"};

 private:
  TempFolder folder_;
};

TEST_F(Epub, MimetypeComesFirstStoredWithoutExtraFieldsAndEveryDocumentIsWellFormed) {
  chapter("0000.txt", "第一章\n\n正文。\n");
  chapter("0001.txt", "第二章\n\n更多。\n");
  // The result lists the numbers of the chapters written, taken from the file names: 0001.txt
  // gives 1. The extra parentheses keep the macro from splitting the braces at the comma.
  ASSERT_EQ(bookspider::write_epub(cache(), epub(), details).value(), (std::vector<int>{0, 1}));
  const auto entries = written();
  ASSERT_FALSE(entries.empty());
  // A zip entry's local header takes 30 bytes and the name "mimetype" 8. Stored first and without
  // extra fields, the type then starts at byte 38, where a program can find it without unpacking
  // anything.
  EXPECT_EQ(entries.front().name, "mimetype");
  EXPECT_EQ(entries.front().content, "application/epub+zip");
  EXPECT_TRUE(entries.front().stored);
  EXPECT_EQ(entries.front().local_extra_fields, 0);
  for (const ZipEntry& item : entries) {
    if (item.name.ends_with(".xhtml") || item.name.ends_with(".opf") ||
        item.name.ends_with(".ncx") || item.name.ends_with(".xml")) {
      SCOPED_TRACE(item.name);
      EXPECT_FALSE(xml_values(item.content, "/*").empty());
    }
  }
  EXPECT_EQ(xml_values(entry("META-INF/container.xml"), "//@full-path"),
            (std::vector<std::string>{"OEBPS/content.opf"}));
}

TEST_F(Epub, TheBooksDetailsAreInItsPackage) {
  chapter("0000.txt", "第一章\n\n正文。\n");
  ASSERT_TRUE(bookspider::write_epub(cache(), epub(), details));
  const std::string package = entry("OEBPS/content.opf");
  // Comparing with a list of one value also requires that the element occurs exactly once.
  EXPECT_EQ(xml_values(package, "//dc:title"), std::vector<std::string>{details.title});
  EXPECT_EQ(xml_values(package, "//dc:creator"), std::vector<std::string>{details.author});
  EXPECT_EQ(xml_values(package, "//dc:language"), std::vector<std::string>{"zh"});
  EXPECT_EQ(xml_values(package, "//dc:source"), std::vector<std::string>{details.source});
  EXPECT_EQ(xml_values(package, "//dc:identifier"), std::vector<std::string>{details.source});
  EXPECT_EQ(xml_values(package, "//opf:meta[@property='dcterms:modified']"),
            std::vector<std::string>{details.made});
  // No cover was found: none is named.
  EXPECT_TRUE(xml_values(package, "//opf:item[@properties='cover-image']").empty());
}

TEST_F(Epub, WithoutAuthorOrDateTheBookIsStillComplete) {
  chapter("0000.txt", "第一章\n\n正文。\n");
  details.author.clear();
  details.made.clear();
  ASSERT_TRUE(bookspider::write_epub(cache(), epub(), details));
  const std::string package = entry("OEBPS/content.opf");
  EXPECT_TRUE(xml_values(package, "//dc:creator").empty());
  // With no date given the writer supplies one. Its value cannot be known beforehand, so only the
  // form is checked, and the size is asserted first because front() needs an element.
  const auto modified = xml_values(package, "//opf:meta[@property='dcterms:modified']");
  ASSERT_EQ(modified.size(), 1u);
  EXPECT_TRUE(std::regex_match(modified.front(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
      << modified.front();
}

// Text that XML must escape or cannot hold comes out as the text book has it.
TEST_F(Epub, ChapterTextRoundTripsThroughEscapingAndControlCharactersAreLeftOut) {
  const std::string title = "第1章 <Tom & \"Jerry\"> 'x' 😀𠀀";
  // The literal is split after \x85 because a hex escape takes every hex digit that follows, and
  // the "e" of "end" is one. U+0001, U+001F and U+0085 drop out, leaving "𠀀 end". The spaces
  // around the first paragraph go too, and the last line, holding only U+FFFE, yields no
  // paragraph: two are expected, not three.
  chapter("0000.txt", title + "\n\n  a < b && c > d  \n\n\"引号\" 'apos' 😀 𠀀 \x01\x1f\xc2\x85" "end\n\xef\xbf\xbe\n");
  ASSERT_TRUE(bookspider::write_epub(cache(), epub(), details));
  const std::string page = entry("OEBPS/text/0000.xhtml");
  EXPECT_EQ(xml_values(page, "//x:h1"), std::vector<std::string>{title});
  EXPECT_EQ(xml_values(page, "//x:title"), std::vector<std::string>{title});
  EXPECT_EQ(xml_values(page, "//x:p"),
            (std::vector<std::string>{"a < b && c > d", "\"引号\" 'apos' 😀 𠀀 end"}));
  EXPECT_EQ(xml_values(entry("OEBPS/nav.xhtml"), "//x:nav//x:a"), std::vector<std::string>{title});
  EXPECT_EQ(xml_values(entry("OEBPS/toc.ncx"), "//ncx:navLabel/ncx:text"),
            std::vector<std::string>{title});
}

// Escaping copies most characters in runs; the edges of what is copied
// unseen: the last characters before the surrogates and the two XML
// cannot hold, the punctuation of Chinese text, and broken sequences.
TEST(EpubEscaping, KeepsEveryCharacterXmlHoldsAndLeavesOutTheRest) {
  const struct {
    std::string text, escaped;
  } rows[] = {
      {"，。「」—…", "，。「」—…"},                   // fullwidth and CJK punctuation
      {"\xe0\xa0\x80\xed\x9f\xbf", "\xe0\xa0\x80\xed\x9f\xbf"},  // U+0800, U+D7FF
      {"\xef\xbf\xbd|\xef\xbf\xbe|\xef\xbf\xbf|", "\xef\xbf\xbd|||"},  // U+FFFD kept
      {"\xed\xa0\x80x", "x"},                        // a surrogate is no character
      {"\xe0\x80\xafx", "x"},                        // nor an overlong '/'
      {"甲\xe4\xb8", "甲"},                           // cut short at the end
      {"甲\xe4<", "甲&lt;"},                           // cut short before markup
      {"a&b<c>d\"e'f\x7f\x1b\tg", "a&amp;b&lt;c&gt;d&quot;e&apos;f\tg"},
  };
  // A broken sequence must not take its neighbour along: \xe4 announces three bytes, but the "<"
  // after it continues nothing, so \xe4 alone is dropped and "<" is still escaped. In the last row
  // DEL and ESC go while the tab stays.
  for (const auto& row : rows) {
    EXPECT_EQ(bookspider::xml_escaped(row.text), row.escaped) << row.text;
  }
}

// A chapter the book lacks is in no list of the EPUB: not its files, its
// reading order, nor either table of contents.
TEST_F(Epub, ContentsNameExactlyTheChaptersHeldInOrder) {
  chapter("0000.txt", "一\n\n甲\n");
  chapter("0002.txt", "三\n\n丙\n");
  chapter("0010.txt", "十一\n\n癸\n");
  chapter("0001.txt.part", "half\n");
  ASSERT_EQ(bookspider::write_epub(cache(), epub(), details).value(),
            (std::vector<int>{0, 2, 10}));
  // The links are relative to OEBPS, where both tables of contents lie, so they lack that folder's
  // name.
  const std::vector<std::string> files = {"text/0000.xhtml", "text/0002.xhtml", "text/0010.xhtml"};
  EXPECT_EQ(xml_values(entry("OEBPS/nav.xhtml"), "//x:nav//x:a/@href"), files);
  EXPECT_EQ(xml_values(entry("OEBPS/nav.xhtml"), "//x:nav//x:a"),
            (std::vector<std::string>{"一", "三", "十一"}));
  EXPECT_EQ(xml_values(entry("OEBPS/toc.ncx"), "//ncx:content/@src"), files);
  // playOrder counts positions without gaps, while file names and ids keep the chapter numbers.
  EXPECT_EQ(xml_values(entry("OEBPS/toc.ncx"), "//ncx:navPoint/@playOrder"),
            (std::vector<std::string>{"1", "2", "3"}));
  const std::string package = entry("OEBPS/content.opf");
  // The ids drop the leading zeros, so 0010.txt becomes c10. The order is that of the numbers;
  // sorted as text, c10 would come before c2.
  EXPECT_EQ(xml_values(package, "//opf:itemref/@idref"),
            (std::vector<std::string>{"c0", "c2", "c10"}));
  EXPECT_EQ(xml_values(package, "//opf:spine/@toc"), std::vector<std::string>{"ncx"});
  EXPECT_EQ(entry_named(written(), "OEBPS/text/0001.xhtml"), nullptr);
}

TEST_F(Epub, ACoverIsStoredAndNamedWhenThereIsOne) {
  chapter("0000.txt", "一\n\n甲\n");
  details.cover_media_type = "image/png";
  // The length is 8 signature bytes plus 17 for the text, 25 in all, which leaves out the
  // literal's terminating zero.
  const std::string image("\x89PNG\r\n\x1a\n fake image bytes", 25);
  ASSERT_TRUE(bookspider::write_epub(cache(), epub(), details, image));
  const auto entries = written();
  const ZipEntry* cover = entry_named(entries, "OEBPS/cover.png");
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(cover->content, image);
  const std::string package = entry("OEBPS/content.opf");
  EXPECT_EQ(xml_values(package, "//opf:item[@properties='cover-image']/@href"),
            std::vector<std::string>{"cover.png"});
  // The cover comes before the first chapter in the reading order.
  EXPECT_EQ(xml_values(package, "//opf:itemref/@idref").front(), "cover");
}

TEST_F(Epub, ConversionChangesTitlesTextAndDetailsButNotTheChapterFiles) {
  chapter("0000.txt", "头发\n\n头发很长。\n");
  const std::string before = bookspider::read_file(cache() / "0000.txt");
  details.title = "头发之书";
  // 发 stands for both 發 and 髮, so the expected 頭髮 depends on converting by word, not by single
  // character.
  const auto convert = bookspider::chinese_script_conversion("s2t");
  ASSERT_TRUE(bookspider::write_epub(cache(), epub(), details, {}, {}, convert));
  const std::string page = entry("OEBPS/text/0000.xhtml");
  EXPECT_EQ(xml_values(page, "//x:h1"), std::vector<std::string>{"頭髮"});
  EXPECT_EQ(xml_values(page, "//x:p"), std::vector<std::string>{"頭髮很長。"});
  EXPECT_EQ(xml_values(entry("OEBPS/content.opf"), "//dc:title"),
            std::vector<std::string>{"頭髮之書"});
  // The contents' own heading is the book's text too.
  EXPECT_EQ(xml_values(entry("OEBPS/nav.xhtml"), "//x:nav/x:h1"), std::vector<std::string>{"目錄"});
  EXPECT_EQ(bookspider::read_file(cache() / "0000.txt"), before);
}

TEST_F(Epub, AStoppedWritingLeavesNoFileAndAnEarlierEpubAsItWas) {
  for (int i = 0; i < 20; ++i) chapter(std::to_string(1000 + i) + ".txt", "章\n\n文\n");
  write_text(epub(), "earlier book");
  int asked = 0;
  // The callback says yes 29 times and no from the 30th call on. That is more calls than there are
  // chapters, so the writer has to ask more often than once for each of the 20. Stopping gives an
  // empty result, not an exception.
  EXPECT_FALSE(bookspider::write_epub(cache(), epub(), details, {}, [&] { return ++asked < 30; }));
  EXPECT_EQ(bookspider::read_file(epub()), "earlier book");
  // expect_nothing_written accepts the cache folder alone, so the earlier book has to go before it
  // can look for a leftover temporary file.
  std::filesystem::remove(epub());
  expect_nothing_written();
}

TEST_F(Epub, AChapterThatIsNotUtf8IsAnErrorNamingItAndLeavesNothing) {
  chapter("0000.txt", "一\n\n甲\n");
  // The bytes FF and FE occur nowhere in UTF-8. The bad chapter follows a good one, so the error
  // also has to hold when only a later chapter is at fault.
  chapter("0001.txt", "二\n\n\xff\xfe\n");
  try {
    bookspider::write_epub(cache(), epub(), details);
    ADD_FAILURE() << "written without error";
  } catch (const bookspider::Error& error) {
    EXPECT_NE(std::string(error.what()).find("0001.txt"), std::string::npos) << error.what();
  }
  expect_nothing_written();
}

// The conversions a reader can choose, with OpenCC's phrase tables.
TEST(ChineseScript, EachChoiceConvertsWithItsPhrasesAndAnUnknownOneIsRefused) {
  struct Case {
    const char* choice;
    const char* from;
    const char* to;
  };
  // Each one's own forms and words: 爲 against 為 and 説, 裏 against 裡, 鼠標 against 滑鼠.
  for (const Case& c :
       {Case{"s2t", "因为头发在线里面", "因爲頭髮在線裏面"},
        Case{"s2twp", "因为鼠标在里面", "因為滑鼠在裡面"},
        Case{"s2hk", "因为温度说", "因為温度説"}, Case{"t2s", "頭髮與軟體", "头发与软体"}}) {
    SCOPED_TRACE(c.choice);
    EXPECT_EQ(bookspider::chinese_script_conversion(c.choice)(c.from), c.to);
  }
  // An empty choice is no error: it gives an empty function, meaning no conversion, while an
  // unknown name throws.
  EXPECT_FALSE(bookspider::chinese_script_conversion(""));
  EXPECT_THROW(bookspider::chinese_script_conversion("s2x"), bookspider::Error);
}

}  // namespace
