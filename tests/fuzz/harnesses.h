#pragma once

#include <string_view>

// Checks for the fuzzers and for the test that replays their inputs. Each
// feeds one input to a piece of the library and throws std::logic_error when
// a property fails; the library's own Error for a page it refuses is no fault.
namespace fuzzing {

// The callback reading of a chapter page against the tree reading: the same
// text or the same error, with the page whole and cut in pieces (the first
// byte picks their size).
void chapter_page(std::string_view input);
// The callback readings of a chapter list and of a search page against the
// tree readings: the same links or hits, or the same error.
void list_pages(std::string_view input);
// A book name made a folder name: one safe name, kept as it is when cut again.
void folder_name(std::string_view input);
// "name=value" form encoding (name and value split at the first NUL): only
// unreserved characters, '+', '%XX' and the one '=', and decoded back whole.
void form_field(std::string_view input);

// A channel file: read whole or refused with ChannelFileError naming its
// place; one that reads has expressions and patterns that all compile.
void channel_file(std::string_view input);
// A book's pages learned into a channel (the input split at NUL bytes: the
// list page, then the pages answered to each further request in turn):
// learned or undecided without fault, with a bounded number of requests; a
// channel learned whole compiles, and its channel file reads back as it.
void channel_learning(std::string_view input);
// A site's search learned from pages (the input split at NUL bytes: the
// book's page, the home page, the search's answer): learned or not, with a
// reason, in at most two requests; a search learned reads back from its
// channel file as it was, and finds a book on the answer it came from.
void search_learning(std::string_view input);
// Page bytes in a charset the first byte picks: decoded into valid UTF-8 or
// refused with an Error; the page's charset is found without fault.
void charset(std::string_view input);

}  // namespace fuzzing
