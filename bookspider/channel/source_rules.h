#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bookspider/error.h"

namespace bookspider {

// The rules of a shared book source, said in XPath 1.0 as a channel says
// them. A rule comes in one of several forms: XPath ("//div/a/@href" or
// "@XPath:…"), a CSS selector ("@css:div.list a@href"), or the chained
// form ("class.list@tag.dd!0@tag.a@href", "id.content@textNodes"), whose
// steps take index filters (".0", ".-1", "!0:1", "[0:9]", "[!0,2]"). A
// "-" before a list's rule turns the list around; "##pattern" after a rule
// takes the pattern out of what it found. "a||b" reads as a (the
// alternative is the app's fallback), "a&&b" as both.

// What a rule is asked to find.
enum class RuleUse {
  elements,    // the elements of a list (bookList, chapterList)
  text,        // one string from each element (a name, an author)
  address,     // an address (bookUrl, chapterUrl, a next page)
  paragraphs,  // a chapter's text: each text node a paragraph
};

struct TranslatedRule {
  std::string xpath;                  // empty for an empty rule
  std::vector<std::string> patterns;  // PCRE2 patterns to take out of each string found
  bool reverse = false;               // "-" before a list
};

// A rule that cannot be said in a channel; the message says why, for a reader.
class RuleError : public Error {
 public:
  using Error::Error;
};

// A rule longer than this is refused: a stranger's file bounds nothing.
inline constexpr std::size_t longest_rule = 4096;

// `rule` in XPath, relative to the elements `context` selects ("": the
// page). Throws RuleError for JavaScript, JSONPath, a regular-expression
// rule, text replaced by other text, and forms or selectors it does not read.
TranslatedRule translate_rule(std::string_view rule, RuleUse use, const std::string& context);

// `value` as an XPath 1.0 string literal.
std::string xpath_literal(std::string_view value);

}  // namespace bookspider
