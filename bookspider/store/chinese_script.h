#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "bookspider/store/chapter_files.h"

namespace bookspider {

// A way to write a book's text in other Chinese characters: simplified to
// traditional (and to Taiwan's or Hong Kong's own forms and words), or back.
struct ScriptChoice {
  std::string_view name;   // as a book's record keeps it; OpenCC's configuration
  std::string_view label;  // as the reader is offered it
};

// Every choice, the text as the site served it ("") first.
const std::vector<ScriptChoice>& script_choices();

// The choice named `name`, or nothing.
const ScriptChoice* script_choice_named(std::string_view name);

// The conversion of choice `name` (empty for "" ), with OpenCC and its phrase
// tables: from `tables_folder` when it holds the choice's configuration,
// else from where OpenCC was installed. Throws Error for a name that is no
// choice, or tables that cannot be read.
TextConversion chinese_script_conversion(std::string_view name,
                                         const std::filesystem::path& tables_folder = {});

}  // namespace bookspider
