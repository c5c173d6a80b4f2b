/*
 * Turns book sources in JSON into channel files in TOML, whose rules are XPath.
 * import_book_sources parses the document, picks an unused name for each entry and hands the entry
 * to a SourceReader, which gathers address, headers, search and page rules in its fields and then
 * writes them out; read_channel must accept the text before it is kept. A Refusal ends one entry
 * and becomes its reason, while an Error about the whole document ends the import. The last two
 * functions rename a finished channel and make a file name from a name.
 */
#include "bookspider/channel/book_source_import.h"

#include <algorithm>
#include <set>

#include "bookspider/channel/channel.h"
#include "bookspider/channel/channel_file.h"
#include "bookspider/channel/json_value.h"
#include "bookspider/channel/source_rules.h"
#include "bookspider/pages/charset.h"
#include "bookspider/pages/line_patterns.h"

namespace bookspider {
namespace {

// The longest file name taken, in bytes, before ".toml".
constexpr std::size_t longest_file_stem = 80;
// A channel's name is shown in a picker: a longer source name is cut.
constexpr std::size_t longest_name = 120;
// What the app's options or headers text may hold.
constexpr std::size_t longest_options = 16384;

// The chapter's title when the source names none: the page's first heading,
// else its title.
constexpr std::string_view default_title = "(//h1)[1] | //title[not(//h1)]";

using Kind = JsonValue::Kind;

// Strips ASCII blanks at both ends; text of nothing but blanks becomes empty, which callers use as
// their test for a missing value.
std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Looks for markers anywhere in the text. "{{" counts as code, so callers that accept the {{key}}
// and {{page}} placeholders must replace them before asking.
bool has_code(std::string_view text) {
  return text.find("<js>") != std::string_view::npos || text.find("@js:") != std::string_view::npos ||
         text.find("{{") != std::string_view::npos || text.find("java.") != std::string_view::npos;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, as it would then match at every step
// and the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A TOML string: literal when it can be, else basic with escapes.
std::string toml_string(std::string_view value) {
  // A literal string has no escapes, so a single quote or a control character rules it out, while
  // backslashes in patterns can stay as they are.
  const bool plain = std::none_of(value.begin(), value.end(), [](unsigned char c) {
    return c == '\'' || c < 0x20 || c == 0x7F;
  });
  if (plain) return "'" + std::string(value) + "'";
  std::string out = "\"";
  for (const unsigned char c : value) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      static constexpr char hex[] = "0123456789ABCDEF";
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// How much a rule matters to the channel.
enum class Need {
  always,    // missing or unreadable, the source cannot be a channel
  if_given,  // may be missing; unreadable, the source cannot be a channel
  optional,  // unreadable, it is left out and noted in the file
};

// A source that cannot be a channel, with the reason.
struct Refusal {
  // The type is unrelated to Error, so the handlers for Error around the parsers let it through.
  // import_book_sources catches it for each entry.
  std::string reason;
};

// The site's root, scheme to the host's closing "/".
std::string root_of(std::string url) {
  url = trimmed(url);
  if (const std::size_t fragment = url.find_first_of("#, \t"); fragment != std::string::npos) {
    url.erase(fragment);
  }
  // A host alone ("www.site.com"), as some write it.
  if (url.find("://") == std::string::npos && url.find('.') != std::string::npos) url = "http://" + url;
  // A note after the host ("…com-By someone"): the host ends at its last dot's word.
  if (const std::size_t dash = url.rfind('-'); dash != std::string::npos && url.find('/', url.find("//") + 2) == std::string::npos) {
    const std::size_t dot = url.rfind('.', dash);
    if (dot != std::string::npos && dash > dot + 2 &&
        std::all_of(url.begin() + static_cast<std::ptrdiff_t>(dot) + 1, url.begin() + static_cast<std::ptrdiff_t>(dash),
                    [](unsigned char c) { return std::isalpha(c); })) {
      url.erase(dash);
    }
  }
  const bool web = url.starts_with("http://") || url.starts_with("https://");
  if (!web) throw Refusal{"bookSourceUrl is no web address: \"" + url + "\""};
  const std::size_t host = url.find("//") + 2;
  const std::size_t end = url.find_first_of("/?", host);
  std::string root = url.substr(0, end) + "/";
  if (root.size() <= host + 1 || root.find_first_of(" \t\"<>\\^`{|}") != std::string::npos) {
    throw Refusal{"bookSourceUrl is no web address: \"" + url + "\""};
  }
  return root;
}

// An empty name passes through and later leaves the charset key out of the file. Otherwise the
// name is raised to capitals first, so "gbk" and "GBK" are the same, and "utf8" becomes "UTF-8".
std::string charset_named(std::string value) {
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (value.empty()) return value;
  if (value == "UTF8") value = "UTF-8";
  if (!is_known_charset(value)) throw Refusal{"a charset this program does not read: " + value};
  return value;
}

// The rules of one source, read into the keys of a channel file.
class SourceReader {
 public:
  // Keeps a reference, so the JSON entry must outlive the reader. The fields fill up while reading
  // and are not reset, so one reader serves one source.
  explicit SourceReader(const JsonValue& source) : source_(source) {}

  // The order matters: the source's headers are read before the search, so that a header of the
  // same name in the search options replaces the source's, and write comes last because it puts
  // out what the others gathered.
  std::string channel_text(const std::string& name) {
    const std::string type = source_.find("bookSourceType") ? source_.find("bookSourceType")->text : "";
    // A missing or empty type passes as text, just like "0".
    if (!type.empty() && type != "0") throw Refusal{"not a source of text (audio, comics or files)"};
    if (!trimmed(source_.string_at("loginUrl")).empty()) {
      // The app offers a login; the pages a channel reads are read without one.
      left_out_.push_back("loginUrl: the site's login");
    }
    root_ = root_of(source_.string_at("bookSourceUrl"));
    read_headers(source_.string_at("header"), "header");
    read_search();
    read_rules();
    return write(name);
  }

  const std::string& root() const { return root_; }

 private:
  const JsonValue& rules(std::string_view key) const {
    // Static because a reference to it is returned. A source without the table thus goes on to
    // rule(), which refuses it there if a needed rule is missing and names that rule.
    static const JsonValue none;
    const JsonValue* value = source_.find(key);
    if (!value || value->kind == Kind::null) return none;
    if (value->kind != Kind::object) throw Refusal{std::string(key) + " is not a table of rules"};
    return *value;
  }

  // A rule of `table`, as the `use` asks.
  TranslatedRule rule(const JsonValue& table, std::string_view table_name, std::string_view key,
                      RuleUse use, const std::string& context, Need need) {
    const JsonValue* value = table.find(key);
    const std::string text = value && value->kind == Kind::string ? value->text : "";
    const std::string where = std::string(table_name) + "." + std::string(key);
    // A value of the wrong kind refuses the source even where the rule is optional; Need::optional
    // forgives a missing rule or one that cannot be translated. Null counts as missing.
    if (value && value->kind != Kind::string && value->kind != Kind::null) {
      throw Refusal{where + " is not a string"};
    }
    if (trimmed(text).empty()) {
      if (need == Need::always) throw Refusal{"no " + where};
      return {};
    }
    try {
      return translate_rule(text, use, context);
    } catch (const RuleError& error) {
      if (need != Need::optional) throw Refusal{where + ": " + error.what()};
      left_out_.push_back(where + ": " + error.what());
      return {};
    }
  }

  // The patterns of `rule` as one, each checked; one that does not compile is left out.
  std::string pattern_of(const std::vector<std::string>& patterns, std::string_view where) {
    std::string joined;
    for (const std::string& pattern : patterns) {
      try {
        // Built just to see whether the pattern compiles; the object itself is not used.
        LinePatterns check({pattern});
      } catch (const Error& error) {
        left_out_.push_back(std::string(where) + ": " + error.what());
        continue;
      }
      // Each pattern gets a group of its own, so that an alternative inside one does not run into
      // the next: "a|b" and "c" become "(?:a|b)|(?:c)". With no usable pattern the result is
      // empty, and key() in write then leaves the entry out.
      joined += (joined.empty() ? "(?:" : "|(?:") + pattern + ")";
    }
    return joined;
  }

  // The checks that can throw come before the first add_header, so a refused text leaves no header
  // behind. read_search depends on that when it catches the Refusal and carries on without these
  // headers. Members that are not strings are passed over.
  void read_headers(const std::string& text, std::string_view where) {
    if (trimmed(text).empty()) return;
    if (has_code(text)) throw Refusal{"JavaScript in " + std::string(where)};
    if (text.size() > longest_options) throw Refusal{std::string(where) + " is too long"};
    JsonValue headers;
    try {
      headers = parse_json(text, where, true);
    } catch (const Error&) {
      throw Refusal{std::string(where) + " is not a JSON table of headers"};
    }
    if (headers.kind != Kind::object) throw Refusal{std::string(where) + " is not a table of headers"};
    for (const auto& [key, value] : headers.members) {
      if (value.kind == Kind::string) add_header(key, value.text);
    }
  }

  // A header given twice (by the source and its search) is sent once, as given last.
  void add_header(const std::string& name, const std::string& value) {
    // Header names are compared without regard to case, as HTTP does: "user-agent" replaces
    // "User-Agent".
    const auto same = [&](const auto& header) {
      return std::equal(header.first.begin(), header.first.end(), name.begin(), name.end(),
                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                    std::tolower(static_cast<unsigned char>(b)); });
    };
    std::erase_if(headers_, same);
    headers_.emplace_back(name, value);
  }

  void read_search() {
    std::string address = trimmed(source_.string_at("searchUrl"));
    if (address.empty()) throw Refusal{"no search address (searchUrl)"};
    if (address.size() > longest_rule) throw Refusal{"a search address that is too long"};
    // has_code cannot be asked yet, since the address may still hold {{key}} or {{page}}, which it
    // would take for code. The full check follows once they are replaced.
    if (address.find("<js>") != std::string::npos || address.starts_with("@js:")) {
      throw Refusal{"JavaScript in the search address"};
    }
    JsonValue options;
    // What follows the comma is a JSON table of options. It is cut off the address here but
    // evaluated after the older notation, so a method, body or charset given in it overrides what
    // that notation set.
    if (const std::size_t at = address.find(",{"); at != std::string::npos) {
      try {
        options = parse_json(address.substr(at + 1), "searchUrl", true);
      } catch (const Error&) {
        throw Refusal{"search options that are not JSON"};
      }
      address.erase(at);
      address = trimmed(address);
    }
    // The older way of writing one: "searchKey", "searchPage", "|char=gbk", "url@body".
    if (address.find("searchKey") != std::string::npos) {
      replace_all(address, "searchKey", "{{key}}");
      replace_all(address, "searchPage", "1");
      // The charset is cut off before the "@" is looked for, so it does not end up in the body.
      // "/so.php@q=searchKey|char=gbk" gives the address "/so.php", the body "q={{key}}", the
      // charset GBK and a POST.
      if (const std::size_t bar = address.find("|char="); bar != std::string::npos) {
        search_charset_ = charset_named(address.substr(bar + 6));
        address.erase(bar);
      }
      if (const std::size_t at = address.find('@'); at != std::string::npos) {
        body_ = address.substr(at + 1);
        address.erase(at);
        post_ = true;
      }
    }
    replace_all(address, "{{key}}", "{keyword}");
    replace_all(address, "{{page}}", "1");
    // "<first,later>": what the first page's address holds, then the later pages'.
    for (std::size_t open = address.find('<'); open != std::string::npos; open = address.find('<', open)) {
      const std::size_t close = address.find('>', open);
      const std::size_t comma = address.find(',', open);
      if (close == std::string::npos || comma == std::string::npos || comma > close) break;
      // Keeps the part before the comma: "/list<,_2>.html" becomes "/list.html". The search
      // resumes at the same place, so several such groups are resolved one after another; an
      // unclosed one, or one without a comma, ends the loop.
      address.replace(open, close - open + 1, address.substr(open + 1, comma - open - 1));
    }
    // The known placeholders are gone by now, so a "{{" still left is an expression that would
    // have to be run.
    if (has_code(address)) throw Refusal{"JavaScript in the search address"};
    if (options.kind == Kind::object) {
      for (const auto& [key, value] : options.members) {
        if (key == "method") {
          std::string method = value.text;
          std::transform(method.begin(), method.end(), method.begin(),
                         [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
          // Any method but POST counts as GET, and this also undoes a POST set by the "@"
          // notation.
          post_ = method == "POST";
        } else if (key == "body") {
          if (value.kind != Kind::string) throw Refusal{"a search body that is not text"};
          body_ = value.text;
        } else if (key == "charset") {
          search_charset_ = charset_named(value.text);
        } else if (key == "headers") {
          if (value.kind == Kind::object) {
            for (const auto& [name, header] : value.members) {
              if (header.kind == Kind::string) add_header(name, header.text);
            }
          } else if (value.kind == Kind::string) {
            try {
              // Unlike the source's own headers, unreadable ones given as text here do not refuse
              // the source; the reason is noted and the search goes on without them.
              read_headers(value.text, "the search's headers");
            } catch (const Refusal& refusal) {
              left_out_.push_back(refusal.reason);  // the app, too, sends none of them
            }
          }
        } else if ((key == "js" || key == "webJs") && !trimmed(value.text).empty()) {
          throw Refusal{"JavaScript in the search options"};
        } else if (key == "webView" && (value.boolean || value.text == "true")) {
          left_out_.push_back("searchUrl: the app would show the page in a browser (webView)");
        }
      }
    }
    // A body is examined for a POST alone; for a GET write() leaves it out. The keyword has to be
    // in the part that carries it: in the body for a POST, in the address otherwise.
    if (post_) {
      replace_all(body_, "{{key}}", "{keyword}");
      replace_all(body_, "{{page}}", "1");
      if (has_code(body_)) throw Refusal{"JavaScript in the search body"};
      if (trimmed(body_).starts_with("{")) throw Refusal{"a search that posts JSON"};
      if (body_.find("{keyword}") == std::string::npos) {
        throw Refusal{"the search body holds no keyword"};
      }
    } else if (address.find("{keyword}") == std::string::npos) {
      throw Refusal{"the search address holds no keyword"};
    }
    search_address_ = address;
  }

  void read_rules() {
    const JsonValue& search = rules("ruleSearch");
    const TranslatedRule list = rule(search, "ruleSearch", "bookList", RuleUse::elements, "", Need::always);
    // The XPath of the hit list is the context in which the rules for link, name, author and
    // latest chapter are translated. The chapter list does the same for its links and names below.
    const std::string& hits = list.xpath;
    links_ = rule(search, "ruleSearch", "bookUrl", RuleUse::address, hits, Need::always);
    // The channel file has drop patterns for names and texts but none for links, so a rule that
    // edits the address could not be carried over.
    if (!links_.patterns.empty()) throw Refusal{"ruleSearch.bookUrl takes text out of the address"};
    names_ = rule(search, "ruleSearch", "name", RuleUse::text, hits, Need::always);
    authors_ = rule(search, "ruleSearch", "author", RuleUse::text, hits, Need::optional);
    latest_ = rule(search, "ruleSearch", "lastChapter", RuleUse::text, hits, Need::optional);

    const JsonValue& info = rules("ruleBookInfo");
    list_address_ = rule(info, "ruleBookInfo", "tocUrl", RuleUse::address, "", Need::if_given);

    const JsonValue& toc = rules("ruleToc");
    const TranslatedRule chapters = rule(toc, "ruleToc", "chapterList", RuleUse::elements, "", Need::always);
    reverse_ = chapters.reverse;
    chapter_links_ = rule(toc, "ruleToc", "chapterUrl", RuleUse::address, chapters.xpath, Need::always);
    if (!chapter_links_.patterns.empty()) {
      throw Refusal{"ruleToc.chapterUrl takes text out of the address"};
    }
    chapter_names_ = rule(toc, "ruleToc", "chapterName", RuleUse::text, chapters.xpath, Need::always);
    next_list_ = rule(toc, "ruleToc", "nextTocUrl", RuleUse::address, "", Need::if_given);

    const JsonValue& content = rules("ruleContent");
    paragraphs_ = rule(content, "ruleContent", "content", RuleUse::paragraphs, "", Need::always);
    title_ = rule(content, "ruleContent", "title", RuleUse::text, "", Need::optional);
    next_page_ = rule(content, "ruleContent", "nextContentUrl", RuleUse::address, "", Need::if_given);
    // "##pattern##replacement##pattern…": patterns replaced by nothing are taken out.
    std::string replace = trimmed(content.string_at("replaceRegex"));
    if (has_code(replace)) {
      left_out_.push_back("ruleContent.replaceRegex: JavaScript");
      replace.clear();
    }
    // Without its leading "##" the text alternates between pattern and replacement, which is what
    // the loop below counts on.
    if (replace.starts_with("##")) replace.erase(0, 2);
    if (!replace.empty()) {
      std::vector<std::string> parts;
      for (std::size_t from = 0;;) {
        const std::size_t at = replace.find("##", from);
        parts.push_back(replace.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 2;
      }
      // Even parts are patterns, odd ones their replacements. "##ad####tip" is split into "ad", ""
      // and "tip": both patterns are taken out of the text. "##a##b" would put "b" in, which a
      // drop pattern cannot do, so it is noted instead.
      for (std::size_t i = 0; i < parts.size(); i += 2) {
        if (i + 1 < parts.size() && !parts[i + 1].empty()) {
          left_out_.push_back("ruleContent.replaceRegex: ##" + parts[i] + "##" + parts[i + 1] +
                              " puts other text in");
        } else if (!parts[i].empty()) {
          paragraphs_.patterns.push_back(parts[i]);
        }
      }
    }
  }

  std::string write(const std::string& name) {
    std::string file = "# Imported from the book source \"" + name + "\": a channel read as the\n"
                       "# source's rules say, translated to XPath.\n";
    for (const std::string& note : left_out_) file += "# Left out: " + note + "\n";
    // Both keys must stand before the first table heading, because TOML counts a key to the table
    // above it.
    file += "name = " + toml_string(name) + "\nroot = " + toml_string(root_) + "\n";
    if (!headers_.empty()) {
      file += "\n[headers]\n";
      // The header name is quoted like a value, so a character that a bare TOML key may not hold
      // does no harm.
      for (const auto& [key, value] : headers_) file += toml_string(key) + " = " + toml_string(value) + "\n";
    }
    // An empty value writes no key at all, so rules that were missing or left out do not appear in
    // the file.
    const auto key = [&](std::string_view name, const std::string& value) {
      if (!value.empty()) file += std::string(name) + " = " + toml_string(value) + "\n";
    };
    file += "\n[search]\n";
    key("method", post_ ? "POST" : "GET");
    key("address", search_address_);
    if (post_) key("body", body_);
    key("charset", search_charset_);
    key("links", links_.xpath);
    key("names", names_.xpath);
    key("names_drop", pattern_of(names_.patterns, "ruleSearch.name"));
    key("authors", authors_.xpath);
    key("authors_drop", pattern_of(authors_.patterns, "ruleSearch.author"));
    key("latest_chapters", latest_.xpath);
    key("latest_chapters_drop", pattern_of(latest_.patterns, "ruleSearch.lastChapter"));
    file += "\n[list]\n";
    key("address", list_address_.xpath);
    key("links", chapter_links_.xpath);
    key("names", chapter_names_.xpath);
    key("names_drop", pattern_of(chapter_names_.patterns, "ruleToc.chapterName"));
    key("next_page", next_list_.xpath);
    // Written by hand, since key() would put the value in quotes and make a string of the boolean.
    if (reverse_) file += "reverse = true\n";
    file += "\n[chapter]\n";
    // An optional title rule may be missing or untranslatable; the chapter still gets a title
    // through the default.
    key("title", title_.xpath.empty() ? std::string(default_title) : title_.xpath);
    if (!title_.patterns.empty()) {
      key("title_drop", std::string(default_title_drop) + "|" +
                            pattern_of(title_.patterns, "ruleContent.title"));
    }
    key("paragraphs", paragraphs_.xpath);
    key("paragraphs_drop", pattern_of(paragraphs_.patterns, "ruleContent.content"));
    key("next_page", next_page_.xpath);
    return file;
  }

  // Refers to an element of the vector that import_book_sources walks through.
  const JsonValue& source_;
  std::string root_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string search_address_, body_, search_charset_;
  bool post_ = false;
  TranslatedRule links_, names_, authors_, latest_;
  TranslatedRule list_address_, chapter_links_, chapter_names_, next_list_;
  TranslatedRule paragraphs_, title_, next_page_;
  bool reverse_ = false;
  std::vector<std::string> left_out_;
};

std::string host_of(const std::string& root) {
  const std::size_t host = root.find("//") + 2;
  return root.substr(host, root.size() - host - 1);
}

}  // namespace

// Gives one result per entry, in the order of the document. An entry that became a channel carries
// its text in channel, one that did not carries the reason.
std::vector<ImportedSource> import_book_sources(std::string_view json, std::string_view source) {
  // Checked before parsing, so that an oversized file costs no memory for its JSON tree.
  if (json.size() > largest_sources_file) {
    throw Error(std::string(source) + ": " + std::to_string(json.size()) +
                " bytes is too large for a file of book sources (at most 32 MiB)");
  }
  JsonValue document = parse_json(json, source);
  std::vector<JsonValue> one;
  const std::vector<JsonValue>* sources = &document.items;
  if (document.kind == Kind::object) {
    // A document that is a single object is one source. It is moved into a vector so that the loop
    // below handles both forms; the pointer spares the array a copy.
    one.push_back(std::move(document));
    sources = &one;
  } else if (document.kind != Kind::array) {
    throw Error(std::string(source) + ": not a file of book sources (a JSON array of them)");
  }
  if (sources->size() > most_sources) {
    throw Error(std::string(source) + ": " + std::to_string(sources->size()) +
                " book sources, more than the " + std::to_string(most_sources) + " read at once");
  }
  std::vector<ImportedSource> imported;
  // Starts with the built-in channel's name, so an imported source cannot take it.
  std::set<std::string> names{built_in_channel("").name};
  for (std::size_t i = 0; i < sources->size(); ++i) {
    const JsonValue& entry = (*sources)[i];
    ImportedSource result;
    if (entry.kind != Kind::object) {
      result.name = "#" + std::to_string(i + 1);
      result.reason = "not a book source (a JSON object)";
      imported.push_back(std::move(result));
      continue;
    }
    result.name = trimmed(entry.string_at("bookSourceName"));
    if (result.name.empty()) result.name = trimmed(entry.string_at("bookSourceUrl"));
    if (result.name.empty()) result.name = "#" + std::to_string(i + 1);
    if (result.name.size() > longest_name) {
      // Moves back from byte 120 to the start of a character, so the name stays valid UTF-8.
      std::size_t cut = longest_name;
      while (cut > 0 && (static_cast<unsigned char>(result.name[cut]) & 0xC0) == 0x80) --cut;
      result.name.erase(cut);
    }
    SourceReader reader(entry);
    try {
      // The channel's name: the source's, told apart by its host, then a number.
      std::string name = result.name;
      // A refused address is passed over here because channel_text meets it again, or refuses the
      // source earlier for another reason, and that Refusal is the one reported.
      try {
        const std::string host = host_of(root_of(entry.string_at("bookSourceUrl")));
        // Three accepted sources named "A" on one host become "A", "A (host)" and "A 2". The
        // numbers start from the plain name, not from the one with the host.
        if (names.contains(name)) name += " (" + host + ")";
      } catch (const Refusal&) {
      }
      for (int n = 2; names.contains(name); ++n) name = result.name + " " + std::to_string(n);
      std::string text = reader.channel_text(name);
      try {
        // Reads the text back as a trial and drops the result; a channel that could not be loaded
        // later is refused now.
        read_channel(text, name);
      } catch (const ChannelFileError& error) {
        throw Refusal{std::string("the channel it gives does not read: ") + error.what()};
      }
      // A name is taken up once its channel is accepted, so a refused source does not use one up.
      names.insert(name);
      result.name = name;
      result.channel = std::move(text);
    } catch (const Refusal& refusal) {
      result.reason = refusal.reason;
    }
    imported.push_back(std::move(result));
  }
  return imported;
}

std::string with_channel_name(std::string_view channel_text, std::string_view name) {
  std::string text(channel_text);
  // The line break in front ties the match to the start of a line, and "names = " does not match.
  // write() puts this key above the tables. The comment at the head of the file keeps the old
  // name.
  const std::size_t line = text.find("\nname = ");
  if (line == std::string::npos) throw Error("not an imported channel's text");
  const std::size_t end = text.find('\n', line + 1);
  // Replaces from behind the first line break up to the next one, so both stay. The old value
  // cannot run over several lines, since toml_string escapes line breaks.
  text.replace(line + 1, end - line - 1, "name = " + toml_string(name));
  return text;
}

// Different names can give the same file name: "a/b" and "a:b" both become "a_b.toml". A caller
// that must not overwrite a file has to check for that.
std::string channel_file_name(std::string_view name) {
  std::string stem;
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    stem += u < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos ? '_' : c;
  }
  if (stem.size() > longest_file_stem) {
    // With characters of 3 bytes, byte 80 is the last of the 27th; the cut moves back to 78 and
    // keeps 26 whole characters. Dots and blanks are trimmed after the cut, as it can bring one to
    // the end, where Windows does not keep it.
    std::size_t cut = longest_file_stem;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.erase(cut);
  }
  while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.pop_back();
  while (!stem.empty() && (stem.front() == '.' || stem.front() == ' ')) stem.erase(0, 1);
  // A name made of dots and blanks alone has nothing left by now.
  if (stem.empty()) stem = "source";
  // Names Windows keeps for its devices, whatever follows them.
  std::string upper = stem.substr(0, 4);
  // Windows ignores case in these names, so the comparison is made in capitals; the stem itself
  // keeps its own.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "COM", "LPT"}) {
    // Tests just the beginning, so "console" becomes "_console.toml" as well.
    if (upper.starts_with(device)) {
      stem = "_" + stem;
      break;
    }
  }
  return stem + ".toml";
}

}  // namespace bookspider
