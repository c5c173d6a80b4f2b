#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bookspider/channel/json_value.h"

namespace bookspider {

// Paths into a JSON answer, for a search that answers in JSON: names joined
// by dots, "[n]" for an array's item n (from 0) and "[*]" for each of its
// items, as in "data.books[*].name". What a path reaches is one entry each:
// a string as it is, a number or true/false as written; objects, arrays and
// nulls give nothing.

// Throws Error saying what is wrong with `path` when it is no such path.
void check_json_path(std::string_view path);

// The entries `path` reaches in `value`, in the answer's order.
std::vector<std::string> json_values(const JsonValue& value, std::string_view path);

}  // namespace bookspider
