/*
 * Fills in the one channel that is written in code and not read from a file: a form POST for the
 * search, with XPath columns picked from the answer's table cells.
 */
#include "bookspider/channel/channel.h"

namespace bookspider {

Channel built_in_channel(std::string root) {
  Channel channel;
  channel.name = "笔趣阁";
  channel.built_in = true;
  channel.root = std::move(root);
  channel.charset = "UTF-8";
  SearchDescription& search = channel.search;
  search.method = SearchMethod::post;
  search.address = "modules/article/waps.php";
  search.field = "searchkey";
  search.links = R"(//td[@class="even"]/a/@href)";
  search.names = R"(//td[@class="even"]/a/text())";
  search.latest_chapters = R"(//td[@class="odd"]/a/text())";
  // Authors share the "even" class with the book names; the missing /a step alone tells them
  // apart, taking the cell's own text.
  search.authors = R"(//td[@class="even"]/text())";
  search.updates = R"(//tr/td[4]/text())";
  channel.list.links = "//dd/a/@href";
  channel.list.names = "//dd/a/text()";
  channel.list.join = LinkJoin::append;
  channel.chapter.title = "//h1/text()";
  channel.chapter.paragraphs = R"(//div[@id="content"]/text())";
  return channel;
}

}  // namespace bookspider
