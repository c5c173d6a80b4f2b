#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>

#include "bookspider/error.h"
#include "bookspider/pages/line_patterns.h"

namespace bookspider {
namespace {

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

// How far a pattern may backtrack on one line: a line of a chapter is short,
// and a pattern that needs more (nested repeats, "(\w+\s?)*$") would take
// seconds a line. PCRE2's own defaults are a hundred times larger.
constexpr std::uint32_t match_limit = 100000;
constexpr std::uint32_t depth_limit = 10000;
constexpr std::uint32_t heap_limit_kib = 8192;

// What a pattern that went past its limits on `subject` says to the reader.
PatternGaveUp gave_up(const std::string& pattern, const char* subject, int error) {
  PCRE2_UCHAR reason[256] = {};
  pcre2_get_error_message(error, reason, sizeof reason);
  return PatternGaveUp("the pattern \"" + pattern + "\" gave up on " + subject + " (" +
                       reinterpret_cast<const char*>(reason) +
                       "); it backtracks too much: make it simpler");
}

}  // namespace

struct LinePatterns::Compiled {
  std::string pattern;
  std::unique_ptr<pcre2_code, CodeDeleter> code;
};

struct LinePatterns::Limits {
  std::unique_ptr<pcre2_match_context, MatchContextDeleter> context;
};

LinePatterns::LinePatterns(const std::vector<std::string>& patterns)
    : limits_(std::make_unique<Limits>()) {
  limits_->context.reset(pcre2_match_context_create(nullptr));
  if (!limits_->context) throw Error("pcre2_match_context_create failed: out of memory");
  pcre2_set_match_limit(limits_->context.get(), match_limit);
  pcre2_set_depth_limit(limits_->context.get(), depth_limit);
  pcre2_set_heap_limit(limits_->context.get(), heap_limit_kib);
  for (const std::string& pattern : patterns) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    std::unique_ptr<pcre2_code, CodeDeleter> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                      PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr));
    if (!code) {
      PCRE2_UCHAR reason[256] = {};
      pcre2_get_error_message(error, reason, sizeof reason);
      throw Error("the pattern \"" + pattern + "\" does not compile at offset " +
                  std::to_string(offset) + ": " + reinterpret_cast<const char*>(reason));
    }
    patterns_.push_back(std::make_unique<Compiled>(Compiled{pattern, std::move(code)}));
  }
}

LinePatterns::~LinePatterns() = default;
LinePatterns::LinePatterns(LinePatterns&&) noexcept = default;
LinePatterns& LinePatterns::operator=(LinePatterns&&) noexcept = default;

bool LinePatterns::empty() const { return patterns_.empty(); }

bool LinePatterns::matches(std::string_view line) const {
  for (const auto& pattern : patterns_) {
    // Match data is per call: the patterns are shared between threads.
    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(pattern->code.get(), nullptr));
    if (!data) throw Error("pcre2_match_data_create failed: out of memory");
    // The context is only read by the match: shared between threads.
    const int result = pcre2_match(pattern->code.get(), reinterpret_cast<PCRE2_SPTR>(line.data()),
                                   line.size(), 0, 0, data.get(), limits_->context.get());
    if (result >= 0) return true;
    // A line kept because its pattern gave up would be kept silently:
    // the reader hears of the pattern instead.
    if (result != PCRE2_ERROR_NOMATCH) throw gave_up(pattern->pattern, "a line", result);
  }
  return false;
}

std::string LinePatterns::removed(std::string_view text) const {
  std::string result(text);
  for (const auto& pattern : patterns_) {
    // Substituted into a buffer of the subject's size first: taking matches
    // out never lengthens the text, so one call is enough.
    std::string out(result.size() + 1, '\0');
    PCRE2_SIZE length = out.size();
    const int done = pcre2_substitute(
        pattern->code.get(), reinterpret_cast<PCRE2_SPTR>(result.data()), result.size(), 0,
        PCRE2_SUBSTITUTE_GLOBAL, nullptr, limits_->context.get(), reinterpret_cast<PCRE2_SPTR>(""),
        0, reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
    // As for matches(): a text kept whole because its pattern gave up
    // would be kept silently.
    if (done == PCRE2_ERROR_MATCHLIMIT || done == PCRE2_ERROR_DEPTHLIMIT ||
        done == PCRE2_ERROR_HEAPLIMIT) {
      throw gave_up(pattern->pattern, "a text", done);
    }
    if (done < 0) continue;
    out.resize(length);
    result = std::move(out);
  }
  return result;
}

}  // namespace bookspider
