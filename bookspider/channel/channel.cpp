#include "bookspider/channel/channel.h"

namespace bookspider {

Channel built_in_channel(std::string root) {
  Channel channel;
  channel.name = "笔趣阁";
  channel.built_in = true;
  channel.root = std::move(root);
  channel.charset = "UTF-8";
  channel.search = {SearchMethod::post,
                    "modules/article/waps.php",
                    "searchkey",
                    "",
                    R"(//td[@class="even"]/a/@href)",
                    R"(//td[@class="even"]/a/text())",
                    R"(//td[@class="odd"]/a/text())",
                    R"(//td[@class="even"]/text())",
                    R"(//tr/td[4]/text())"};
  channel.list = {"//dd/a/@href", "//dd/a/text()", "", "", LinkJoin::append};
  channel.chapter = {"//h1/text()", R"(//div[@id="content"]/text())", ""};
  return channel;
}

}  // namespace bookspider
