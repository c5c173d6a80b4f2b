#pragma once

#include <string>
#include <string_view>

namespace testsite {

// A channel file for the plain layout several run tests' sites serve: hits
// as links in div.hit, the list as ul/li links, the text as <p> under
// #text, asked at a GET search. Named `name`; `top_lines` (refusal phrases
// and the like) go before its tables. Its root is a placeholder: the tests
// point it at their own site.
inline std::string plain_channel(std::string_view name, std::string_view top_lines = {}) {
  std::string text = "\nname = \"" + std::string(name) + "\"\nroot = \"http://127.0.0.1/\"\n";
  text += top_lines;
  text += R"toml(
[search]
method = "GET"
address = "s?q={keyword}"
links = '//div[@class="hit"]/a/@href'
names = '//div[@class="hit"]/a/text()'

[list]
links = '//ul/li/a/@href'
names = '//ul/li/a/text()'

[chapter]
title = '//h1/text()'
paragraphs = '//div[@id="text"]/p/text()'
)toml";
  return text;
}

}  // namespace testsite
