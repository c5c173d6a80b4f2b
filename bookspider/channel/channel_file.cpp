// Turns channel files written in TOML into Channel values and gathers them behind the built-in
// one. The text is parsed first, then read_table goes through the result with a Reader for each
// described table, checking values as it copies them out; the first mistake throws
// ChannelFileError, so a half-read Channel never comes back. XPath expressions, JSON paths and
// patterns are tried here just to find mistakes early, and the Channel keeps their text.
// find_channels does this for whole folders and turns each ChannelFileError into an entry of its
// refused list, so one bad file does not stop the others.
#define TOML_ENABLE_FORMATTERS 0
#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <set>

#include "bookspider/channel/channel_file.h"
#include "bookspider/channel/json_path.h"
#include "bookspider/pages/charset.h"
#include "bookspider/pages/html_tree.h"
#include "bookspider/pages/line_patterns.h"
#include "bookspider/store/files.h"
#include "bookspider/store/toml_file.h"

namespace bookspider {
namespace {

// Counted in bytes, not characters: 章 takes three in UTF-8, so about 1365 such characters fit.
constexpr std::size_t largest_pattern = 4096;

// Reads one table of the file, naming the place of each mistake.
class Reader {
 public:
  // Keeps a view of the source's name and a reference to the table, not copies, so both must
  // outlive the Reader. The section is empty for the top of the file.
  Reader(std::string_view source, const toml::table& table, std::string section)
      : source_(source), table_(table), section_(std::move(section)) {}

  // The message has the form source:line:column: what, for example "my.toml:12:1: [list] links is
  // missing".
  [[noreturn]] void fail(const toml::source_region& where, const std::string& what) const {
    throw ChannelFileError(std::string(source_) + ":" + std::to_string(where.begin.line) + ":" +
                           std::to_string(where.begin.column) + ": " + what);
  }
  // Points at the key's own value when there is one. An absent key has no position, so the table's
  // is given instead.
  [[noreturn]] void fail_key(std::string_view key, const std::string& what) const {
    const toml::node* node = table_.get(key);
    fail(node ? node->source() : table_.source(), name(key) + ": " + what);
  }
  std::string name(std::string_view key) const {
    return section_.empty() ? std::string(key) : "[" + section_ + "] " + std::string(key);
  }

  // Every key of the table is one of `known`: a misspelt key is a mistake,
  // not a setting silently left at its default.
  void only(std::initializer_list<std::string_view> known) const {
    // The read functions call this first, so a misspelt "link" is reported as an unknown key
    // before "links" is reported as missing.
    for (const auto& [key, node] : table_) {
      if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
        fail(node.source(), "unknown key \"" + name(key.str()) + "\"");
      }
    }
  }

  // Gives nullopt only for an absent key that is not required. With required true it returns a
  // non-empty string or throws, which is why callers dereference that result without a test. An
  // optional key written as "" comes back as an empty string, not as nullopt.
  std::optional<std::string> text(std::string_view key, bool required) const {
    const toml::node* node = table_.get(key);
    if (!node) {
      if (required) fail(table_.source(), name(key) + " is missing");
      return std::nullopt;
    }
    const auto value = node->value<std::string>();
    if (!node->is_string() || !value) fail(node->source(), name(key) + " must be a string");
    if (required && value->empty()) fail(node->source(), name(key) + " must not be empty");
    return value;
  }
  // The fallback stands in for an absent key only; a key written as "" stays empty.
  std::string text_or(std::string_view key, std::string fallback) const {
    return text(key, false).value_or(std::move(fallback));
  }

  // An absent key and an empty list both give no values. Empty entries are refused because an
  // empty phrase is found in every page and an empty pattern matches every line.
  std::vector<std::string> texts(std::string_view key) const {
    std::vector<std::string> values;
    const toml::node* node = table_.get(key);
    if (!node) return values;
    const toml::array* array = node->as_array();
    if (!array) fail(node->source(), name(key) + " must be a list of strings");
    for (const toml::node& entry : *array) {
      const auto value = entry.value<std::string>();
      if (!entry.is_string() || !value || value->empty()) {
        fail(entry.source(), name(key) + " must hold non-empty strings only");
      }
      values.push_back(*value);
    }
    return values;
  }

  // The compiled form is dropped and the text returned. An absent optional key is compiled as ""
  // too, so compile_xpath has to go on accepting an empty expression, or channels without a
  // next_page would be refused.
  std::string xpath(std::string_view key, bool required) const {
    std::string expression = text(key, required).value_or("");
    try {
      compile_xpath(expression);
    } catch (const Error& error) {
      fail_key(key, error.what());
    }
    return expression;
  }

  // A PCRE2 pattern to take out of what an expression found; empty: none.
  std::string pattern(std::string_view key, std::string fallback = "") const {
    std::string value = text_or(key, std::move(fallback));
    // The length is tested before the pattern is compiled, so an overlong one never reaches PCRE2.
    // The fallback goes through the same checks as a written value.
    if (value.size() > largest_pattern) {
      fail_key(key, "a pattern of at most " + std::to_string(largest_pattern) + " bytes");
    }
    try {
      // Built for its constructor's error alone and gone at the end of the statement.
      if (!value.empty()) LinePatterns patterns({value});
    } catch (const Error& error) {
      fail_key(key, error.what());
    }
    return value;
  }

  // The reference points into the table this Reader was given, so it lasts as long as that table
  // does.
  const toml::table& subtable(std::string_view key) const {
    const toml::node* node = table_.get(key);
    if (!node) fail(table_.source(), "the table [" + std::string(key) + "] is missing");
    const toml::table* table = node->as_table();
    if (!table) fail(node->source(), std::string(key) + " must be a table ([" +
                                         std::string(key) + "])");
    return *table;
  }

  std::string_view source() const { return source_; }
  const toml::table& table() const { return table_; }

 private:
  std::string_view source_;
  const toml::table& table_;
  std::string section_;
};

bool is_root_address(std::string_view address) {
  const bool scheme = address.starts_with("http://") || address.starts_with("https://");
  // Without "//" the sum wraps round to 1, but scheme is false then and the && below stops before
  // host is used.
  const std::size_t host = address.find("//") + 2;
  return scheme && address.size() > host + 1 && address.back() == '/' &&
         address.find_first_of(" \t\r\n\"<>\\^`{|}") == std::string_view::npos &&
         address[host] != '/';
}

std::string root_address(const Reader& reader, std::string_view key, std::string address) {
  if (!is_root_address(address)) {
    // For mirrors the position is that of the whole list, so the quoted address is what tells the
    // reader which entry is wrong.
    reader.fail_key(key, "\"" + address +
                             "\" is not a site's root address (http:// or https://, the host, "
                             "and a closing /)");
  }
  return address;
}

// Header names are HTTP tokens and values hold no line break: a channel
// file must not be able to add a request line or a header of its own making.
bool is_header_name(std::string_view name) {
  // The parameter is unsigned char because std::isalnum is undefined for negative values, which
  // bytes of non-ASCII text can be in a plain char.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) !=
                                  std::string_view::npos;
  });
}
bool is_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](unsigned char c) {
    return c == '\r' || c == '\n' || c == '\0';
  });
}

std::string charset(const Reader& reader, std::string_view key) {
  std::string value = reader.text_or(key, "");
  // An absent charset and an empty one both pass as "", leaving the choice to whoever uses the
  // channel.
  if (!value.empty() && !is_known_charset(value)) {
    reader.fail_key(key, "\"" + value + "\" is not a charset this program reads "
                                         "(UTF-8, GBK, GB2312, GB18030)");
  }
  return value;
}

SearchDescription read_search(const Reader& reader) {
  reader.only({"method", "format", "address", "field", "body", "charset", "links", "names",
               "latest_chapters", "authors", "updates", "names_drop", "latest_chapters_drop",
               "authors_drop", "updates_drop"});
  SearchDescription search;
  const std::string method = reader.text_or("method", "POST");
  if (method == "GET") {
    search.method = SearchMethod::get;
  } else if (method == "POST") {
    search.method = SearchMethod::post;
  } else {
    reader.fail_key("method", "must be \"GET\" or \"POST\", not \"" + method + "\"");
  }
  search.address = *reader.text("address", true);
  // With GET the address is the only place for the keyword, so one without the placeholder would
  // ask the same thing for every search.
  if (search.method == SearchMethod::get &&
      search.address.find("{keyword}") == std::string::npos) {
    reader.fail_key("address", "a GET search's address must hold {keyword}");
  }
  if (search.method == SearchMethod::post) {
    search.body = reader.text_or("body", "");
    // An empty body counts as no body, and field is then required. With a body such as
    // "searchkey={keyword}&type=articlename", a field beside it is refused, since only one of them
    // can form the request.
    if (search.body.empty()) {
      search.field = *reader.text("field", true);
    } else if (search.body.find("{keyword}") == std::string::npos) {
      reader.fail_key("body", "a POST search's body must hold {keyword}");
    } else if (reader.table().get("field")) {
      reader.fail_key("field", "give either field or body, not both");
    }
  }
  search.charset = charset(reader, "charset");
  // The format has to be settled before the columns below are read, because it decides whether
  // their text is checked as XPath or as a JSON path.
  const std::string format = reader.text_or("format", "html");
  if (format == "json") {
    search.format = SearchFormat::json;
  } else if (format != "html") {
    reader.fail_key("format", "must be \"html\" or \"json\", not \"" + format + "\"");
  }
  // The columns: XPath, or paths into a JSON answer.
  const auto column = [&](std::string_view key, bool required) {
    if (search.format == SearchFormat::html) return reader.xpath(key, required);
    std::string path = reader.text(key, required).value_or("");
    try {
      // Unlike the XPath branch, an empty path skips its check; it can only be an optional column
      // here, as a required one has already failed in text().
      if (!path.empty()) check_json_path(path);
    } catch (const Error& error) {
      reader.fail_key(key, error.what());
    }
    return path;
  };
  search.links = column("links", true);
  search.names = column("names", true);
  search.latest_chapters = column("latest_chapters", false);
  search.authors = column("authors", false);
  search.updates = column("updates", false);
  search.names_drop = reader.pattern("names_drop");
  search.latest_chapters_drop = reader.pattern("latest_chapters_drop");
  search.authors_drop = reader.pattern("authors_drop");
  search.updates_drop = reader.pattern("updates_drop");
  return search;
}

ListDescription read_list(const Reader& reader) {
  reader.only({"links", "names", "next_page", "cover", "address", "names_drop", "book_name",
               "author", "join", "reverse"});
  ListDescription list;
  list.links = reader.xpath("links", true);
  list.names = reader.xpath("names", true);
  list.next_page = reader.xpath("next_page", false);
  list.cover = reader.xpath("cover", false);
  list.address = reader.xpath("address", false);
  list.names_drop = reader.pattern("names_drop");
  list.book_name = reader.xpath("book_name", false);
  list.author = reader.xpath("author", false);
  if (const toml::node* reverse = reader.table().get("reverse")) {
    if (!reverse->is_boolean()) reader.fail_key("reverse", "must be true or false");
    list.reverse = *reverse->value<bool>();
  }
  // Any spelling but these two is an error, so "Append" is refused and does not fall back to
  // resolve.
  const std::string join = reader.text_or("join", "resolve");
  if (join == "append") {
    list.join = LinkJoin::append;
  } else if (join != "resolve") {
    reader.fail_key("join", "must be \"resolve\" or \"append\", not \"" + join + "\"");
  }
  if (const toml::node* reverse = reader.table().get("reverse")) {
    if (!reverse->is_boolean()) reader.fail_key("reverse", "must be true or false");
    list.reverse = *reverse->value<bool>();
  }
  return list;
}

ChapterDescription read_chapter(const Reader& reader) {
  reader.only({"title", "paragraphs", "next_page", "title_drop", "paragraphs_drop"});
  ChapterDescription chapter;
  chapter.title = reader.xpath("title", true);
  chapter.paragraphs = reader.xpath("paragraphs", true);
  chapter.next_page = reader.xpath("next_page", false);
  // An absent title_drop takes the default pattern, while title_drop = "" turns the removal off.
  chapter.title_drop = reader.pattern("title_drop", default_title_drop);
  chapter.paragraphs_drop = reader.pattern("paragraphs_drop");
  return chapter;
}

// Copies everything it keeps, so the Channel does not depend on the table or the source's name
// after the return.
Channel read_table(const toml::table& table, std::string_view source) {
  const Reader top(source, table, "");
  top.only({"name", "root", "mirrors", "charset", "requests_per_second", "refusal_phrases",
            "drop_lines", "headers", "search", "list", "chapter"});
  Channel channel;
  channel.file = std::string(source);
  channel.name = *top.text("name", true);
  channel.root = root_address(top, "root", *top.text("root", true));
  for (std::string& mirror : top.texts("mirrors")) {
    channel.mirrors.push_back(root_address(top, "mirrors", std::move(mirror)));
  }
  channel.charset = charset(top, "charset");
  if (const toml::node* rate = table.get("requests_per_second")) {
    const auto value = rate->value<double>();
    // An integer such as 2 is taken as well as 2.5. TOML also allows nan, for which both range
    // comparisons are false, so isfinite is what turns it away.
    if (!(rate->is_integer() || rate->is_floating_point()) || !value || !std::isfinite(*value) ||
        *value < 0 || *value > 100000) {
      top.fail(rate->source(), "requests_per_second must be a number from 0 to 100000");
    }
    channel.requests_per_second = *value;
  }
  channel.refusal_phrases = top.texts("refusal_phrases");
  channel.drop_lines = top.texts("drop_lines");
  try {
    // Compiles the whole list at once to find mistakes; the error is placed at the drop_lines key,
    // not at the single pattern.
    LinePatterns patterns(channel.drop_lines);
  } catch (const Error& error) {
    top.fail_key("drop_lines", error.what());
  }
  if (const toml::node* node = table.get("headers")) {
    const toml::table* headers = node->as_table();
    if (!headers) top.fail(node->source(), "headers must be a table ([headers])");
    // Kept in the order the file gives them: the table keeps its keys sorted.
    std::vector<std::pair<toml::source_position, std::pair<std::string, std::string>>> placed;
    for (const auto& [key, value] : *headers) {
      const auto text = value.value<std::string>();
      if (!is_header_name(key.str())) {
        top.fail(value.source(), "\"" + std::string(key.str()) + "\" is not a header name");
      }
      if (!value.is_string() || !text || !is_header_value(*text)) {
        top.fail(value.source(), "[headers] " + std::string(key.str()) +
                                     " must be a string on one line");
      }
      placed.push_back({value.source().begin, {std::string(key.str()), *text}});
    }
    // The column matters for an inline table: in headers = { B = "1", A = "2" } both values share
    // a line, the table yields A first, and the column puts B back in front.
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
      return std::pair(a.first.line, a.first.column) < std::pair(b.first.line, b.first.column);
    });
    for (auto& [where, header] : placed) channel.headers.push_back(std::move(header));
  }
  // A channel without [search] reads books by their address only (one
  // learned from a book's pages has none).
  if (table.get("search")) {
    channel.search = read_search(Reader(source, top.subtable("search"), "search"));
  }
  channel.list = read_list(Reader(source, top.subtable("list"), "list"));
  channel.chapter = read_chapter(Reader(source, top.subtable("chapter"), "chapter"));
  return channel;
}

}  // namespace

// Parse errors are rethrown as ChannelFileError, so a caller has one type to catch for bad TOML
// and bad settings alike.
Channel read_channel(std::string_view text, std::string_view source) {
  toml::table table;
  try {
    table = parse_toml(text, source);
  } catch (const TomlError& error) {
    throw ChannelFileError(error.what());
  }
  return read_table(table, source);
}

Channel read_channel_file(const std::filesystem::path& file) {
  toml::table table;
  try {
    table = read_toml_file(file);
  } catch (const TomlError& error) {
    throw ChannelFileError(error.what());
  }
  return read_table(table, path_text(file));
}

// The built-in channel is put in first and stays at the front, which the name test below relies
// on. Folders are read in the order given, so on a shared name the earlier folder wins.
FoundChannels find_channels(const std::string& built_in_root,
                            const std::vector<std::filesystem::path>& folders) {
  FoundChannels found;
  found.channels.push_back(built_in_channel(built_in_root));
  for (const std::filesystem::path& folder : folders) {
    std::error_code error;
    // A folder that does not exist is passed over without an entry in refused.
    if (!std::filesystem::is_directory(folder, error)) continue;
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
      if (entry->path().extension() == ".toml" && entry->is_regular_file(error)) {
        files.push_back(entry->path());
      }
    }
    // The files listed before the failure are still read below.
    if (error) {
      found.refused.push_back(path_text(folder) + ": cannot be read: " + error.message());
    }
    // Directory order is unspecified; sorting makes the same file win each time when two in one
    // folder share a name.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
      try {
        Channel channel = read_channel_file(file);
        // The built-in channel's own file describes it: the compiled site stands.
        if (channel.name == found.channels.front().name) continue;
        if (channel_named(found.channels, channel.name)) {
          found.refused.push_back(path_text(file) + ": a channel named \"" + channel.name +
                                  "\" was found before; this one is left out");
          continue;
        }
        found.channels.push_back(std::move(channel));
      } catch (const ChannelFileError& refused) {
        // Catches ChannelFileError alone; any other exception leaves find_channels and loses what
        // was gathered.
        found.refused.push_back(refused.what());
      }
    }
  }
  return found;
}

// Names are compared exactly, case included. The pointer refers to an element of the caller's
// vector, so adding to or destroying that vector can leave it dangling; null means no channel has
// the name.
const Channel* channel_named(const std::vector<Channel>& channels, std::string_view name) {
  const auto found = std::find_if(channels.begin(), channels.end(),
                                  [&](const Channel& channel) { return channel.name == name; });
  return found == channels.end() ? nullptr : &*found;
}

}  // namespace bookspider
