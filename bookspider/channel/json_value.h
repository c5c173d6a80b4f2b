#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bookspider/error.h"

namespace bookspider {

struct JsonMember;

// A JSON value as read from a file a stranger wrote: numbers are kept as
// the text they were written as, members in the order written.
struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  std::string text;  // a string's value, or a number as written
  std::vector<JsonValue> items;
  std::vector<JsonMember> members;  // a vector may hold a type not yet complete; a pair may not

  // The member named `key` of an object, or nullptr (also for a non-object).
  const JsonValue* find(std::string_view key) const;
  // The member's string, or "" when it is missing, null or not a string.
  std::string string_at(std::string_view key) const;
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

// Reads `text` as one JSON value. With `single_quotes`, strings may also be
// written in single quotes, and hold line breaks and tabs as written, as
// some hand-written options do. Nesting is
// bounded (64 levels), as is what a caller passes in. Throws Error naming
// `source`, the line and the column of the first mistake.
JsonValue parse_json(std::string_view text, std::string_view source, bool single_quotes = false);

}  // namespace bookspider
