#define TOML_ENABLE_FORMATTERS 0
#include "bookspider/store/toml_file.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "bookspider/store/files.h"

namespace bookspider {
namespace {

std::string place(std::string_view source, std::uint64_t line, std::uint64_t column) {
  return std::string(source) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

// The number of quotes `quote` that start at `at`.
std::size_t quotes_at(std::string_view text, std::size_t at, char quote) {
  std::size_t count = 0;
  while (at + count < text.size() && text[at + count] == quote) ++count;
  return count;
}

// Throws TomlError where keys and values nest deeper than deepest_toml_nesting.
// Outside strings and comments a key path is a run of dots (a value's number
// or time holds one at most), and each open [ or { is a level; a key's
// segments count until the next key of its level, a table header's until
// the next header. The scan follows TOML's strings closely enough that no
// key can hide in one.
void check_nesting(std::string_view text, std::string_view source) {
  enum class In { code, comment, basic, literal, multiline_basic, multiline_literal };
  In in = In::code;
  std::vector<int> levels;  // each open [ or {: the dots of its key being given a value
  int header = 0;           // the segments of the table header in force
  int top_key = 0;          // the dots of the top-level key being given a value
  int dots = 0;             // dots since the last key or value began
  bool in_header = false;
  bool after_equals = false;  // at the top level: the rest of the line is a value
  std::uint64_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      line_start = i + 1;
    }
    switch (in) {
      case In::code:
        if (c == '#') {
          in = In::comment;
        } else if (c == '"' || c == '\'') {
          const std::size_t run = quotes_at(text, i, c);
          if (run >= 3) {
            in = c == '"' ? In::multiline_basic : In::multiline_literal;
            i += 2;
          } else if (run == 2) {
            ++i;  // an empty string
          } else {
            in = c == '"' ? In::basic : In::literal;
          }
        } else if (c == '[' || c == '{') {
          if (levels.empty() && c == '[' && !after_equals) {
            in_header = true;
            header = 0;
            top_key = 0;
          }
          levels.push_back(0);
          dots = 0;
        } else if (c == ']' || c == '}') {
          if (in_header) header = std::max(header, dots + 1);
          if (!levels.empty()) levels.pop_back();
          if (levels.empty()) in_header = false;
          dots = 0;
        } else if (c == '=') {
          (levels.empty() ? top_key : levels.back()) = dots;
          if (levels.empty()) after_equals = true;
          dots = 0;
        } else if (c == ',') {
          if (!levels.empty()) levels.back() = 0;
          dots = 0;
        } else if (c == '\n') {
          if (levels.empty()) {
            top_key = 0;
            after_equals = false;
          }
          dots = 0;
        } else if (c == '.') {
          ++dots;
        }
        {
          int depth = header + top_key + dots + 1;
          for (const int key : levels) depth += key + 1;
          if (depth > deepest_toml_nesting) {
            throw TomlError(place(source, line, i - line_start + 1) +
                            "keys or values nested more than " +
                            std::to_string(deepest_toml_nesting) + " levels deep");
          }
        }
        break;
      case In::comment:
        if (c == '\n') in = In::code;
        break;
      case In::basic:
        if (c == '\\') {
          ++i;
        } else if (c == '"' || c == '\n') {
          in = In::code;  // a line break ends it for toml++ too, with an error
        }
        break;
      case In::literal:
        if (c == '\'' || c == '\n') in = In::code;
        break;
      case In::multiline_basic:
      case In::multiline_literal: {
        const char quote = in == In::multiline_basic ? '"' : '\'';
        if (c == '\\' && in == In::multiline_basic) {
          ++i;
        } else if (c == quote) {
          // Up to two quotes before the closing three belong to the string.
          const std::size_t run = quotes_at(text, i, quote);
          if (run >= 3) in = In::code;
          i += run - 1;
        }
        break;
      }
    }
  }
}

}  // namespace

toml::table parse_toml(std::string_view text, std::string_view source) {
  if (text.size() > largest_toml_text) {
    throw TomlError(std::string(source) + ": " + std::to_string(text.size()) +
                    " bytes is more than this program reads of a TOML file (at most 1 MiB)");
  }
  check_nesting(text, source);
  try {
    return toml::parse(text, source);
  } catch (const toml::parse_error& error) {
    const auto& where = error.source().begin;
    throw TomlError(place(source, where.line, where.column) + std::string(error.description()));
  } catch (const std::bad_alloc&) {
    throw TomlError(std::string(source) + ": too little memory to read it");
  }
}

toml::table read_toml_file(const std::filesystem::path& file) {
  const std::string source = path_text(file);
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error) throw TomlError(source + ": cannot be read: " + error.message());
  if (size > largest_toml_text) {
    throw TomlError(source + ": " + std::to_string(size) +
                    " bytes is more than this program reads of a TOML file (at most 1 MiB)");
  }
  std::string text;
  try {
    text = read_file(file);
  } catch (const std::exception& failure) {
    throw TomlError(source + ": cannot be read: " + failure.what());
  }
  return parse_toml(text, source);
}

}  // namespace bookspider
