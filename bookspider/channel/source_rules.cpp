/*
 * Translates selection rules written in a chained form, as CSS or as XPath into one XPath 1.0
 * expression. translate_rule refuses the forms it cannot express, takes off the order sign and the
 * "##" pattern, keeps the first "||" choice and hands each "&&" part to single, which picks xpath,
 * css or chained by how the part begins. Chained steps that use no keyword fall back on css_steps,
 * which builds on css_compound. The expression grows as a string from left to right, and no state
 * is shared between calls.
 */
#include "bookspider/channel/source_rules.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace bookspider {
namespace {

// Text nodes of a chapter's text: its scripts and styles are no text.
constexpr std::string_view text_nodes_below =
    "/descendant::text()[not(parent::script) and not(parent::style)]";

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Gives at least one part, even for empty text, so callers may use front() and back() without a
// test. Separators side by side give empty parts: "a@@b" split at "@" is "a", "" and "b".
std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(separator, from);
    parts.emplace_back(text.substr(from, at == std::string_view::npos ? text.npos : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + separator.size();
  }
}

// A name that passes goes into the XPath unquoted, so characters that could end it or open a
// predicate must not get through.
bool is_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_' || c == ':';
  });
}

// Reads a minus but no plus: "-12" is a number, while "+3", "-" and "1234567" give nullopt. The
// limit of six characters keeps stol from overflowing and throwing something other than a
// RuleError.
std::optional<long> integer(std::string_view text) {
  const std::string value = trimmed(text);
  if (value.empty() || value.size() > 6) return std::nullopt;
  std::size_t at = value[0] == '-' ? 1 : 0;
  if (at == value.size()) return std::nullopt;
  for (std::size_t i = at; i < value.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(value[i]))) return std::nullopt;
  }
  return std::stol(value);
}

// The position() of index `index` (from 0; -1 the last) of a list.
std::string position_of(long index) {
  if (index >= 0) return std::to_string(index + 1);
  if (index == -1) return "last()";
  return "last()-" + std::to_string(-index - 1);
}

// An index filter of the chained form as an XPath predicate ("" for none).
// `list` is what the filter holds: "0:1:2" after "." or "!", or what is
// inside "[…]".
std::string index_predicate(std::string_view list, bool bracketed, bool exclude) {
  std::vector<std::string> terms;
  // A colon has two meanings. Outside brackets it separates single indices, so ".0:2" gives
  // [position()=1 or position()=3]; inside them commas separate and a colon makes a range, so
  // "[0:2]" covers positions 1 to 3.
  for (const std::string& item : split(list, bracketed ? "," : ":")) {
    if (!bracketed || item.find(':') == std::string::npos) {
      const auto index = integer(item);
      if (!index) throw RuleError("an index filter it does not read: " + std::string(list));
      terms.push_back("position()=" + position_of(*index));
      continue;
    }
    const std::vector<std::string> range = split(item, ":");
    if (range.size() > 3) throw RuleError("an index range it does not read: " + item);
    // A bound left out stands for that end of the list: "1:" is read as 1 to -1, positions 2 to
    // last(). An empty step, as in "1:5:", is refused.
    const auto start = trimmed(range[0]).empty() ? std::optional<long>(0) : integer(range[0]);
    const auto end = trimmed(range[1]).empty() ? std::optional<long>(-1) : integer(range[1]);
    const auto step = range.size() == 3 ? integer(range[2]) : std::optional<long>(1);
    if (!start || !end || !step || *step < 1) {
      throw RuleError("an index range it does not read: " + item);
    }
    // The bounds can be compared only when both count from the same end: 5:2 and -1:-3 are
    // refused, but 3:-1 passes, since its order depends on the length of the list.
    if ((*start >= 0) == (*end >= 0) && *start > *end) {
      throw RuleError("an index range that turns the list around: " + item);
    }
    std::string term = "(position()>=" + position_of(*start) + " and position()<=" +
                       position_of(*end);
    if (*step > 1) {
      // "0:9:3" gives (position()-(1)) mod 3=0, so positions 1, 4, 7 and 10. The inner parentheses
      // are for a start such as last()-4, where the 4 would otherwise be subtracted instead of
      // added.
      term += " and (position()-(" + position_of(*start) + ")) mod " + std::to_string(*step) + "=0";
    }
    terms.push_back(term + ")");
  }
  std::string joined;
  for (const std::string& term : terms) joined += (joined.empty() ? "" : " or ") + term;
  return exclude ? "[not(" + joined + ")]" : "[" + joined + "]";
}

// A class test: every class of `names` (space-separated) on the element.
std::string class_test(std::string_view names) {
  std::string test;
  // Each name adds its own predicate, so the element must carry all of them, in whatever order.
  // The added spaces make it a whole-word match: " list " is found in " book list " but not in "
  // booklist ".
  for (const std::string& name : split(trimmed(names), " ")) {
    if (name.empty()) continue;
    test += "[contains(concat(' ',normalize-space(@class),' '),' " + name + " ')]";
  }
  // The names stand between single quotes without escaping, so quotes and brackets are refused.
  if (test.empty() || names.find_first_of("'\"[]") != std::string_view::npos) {
    throw RuleError("a class name it does not read: " + std::string(names));
  }
  return test;
}

std::string css_steps(std::string_view selector);

// ":nth-child(…)"'s argument ("3", "n+2", "-n+3", "2n+1", "odd", "even") as a
// test of `before`, the count of the siblings before the element.
std::string nth_test(std::string argument, const std::string& before) {
  std::erase(argument, ' ');
  if (argument == "odd") argument = "2n+1";
  if (argument == "even") argument = "2n";
  const std::size_t n = argument.find('n');
  if (n == std::string::npos) {
    const auto b = integer(argument);
    if (!b) throw RuleError("the selector argument (" + argument + ") it does not read");
    // The selector counts from 1 and `before` from 0: "3" becomes "=2", two siblings ahead of the
    // element.
    return before + "=" + std::to_string(*b - 1);
  }
  const std::string a_text = argument.substr(0, n);
  const auto a = a_text.empty() || a_text == "+" ? std::optional<long>(1)
                 : a_text == "-"                 ? std::optional<long>(-1)
                                                 : integer(a_text);
  const std::string b_text = argument.substr(n + 1);
  const auto b = b_text.empty() ? std::optional<long>(0)
                                : integer(b_text.front() == '+' ? b_text.substr(1) : b_text);
  if (!a || !b || *a == 0) throw RuleError("the selector argument (" + argument + ") it does not read");
  // The element is number `before`+1: some k >= 0 has a*k + b = before + 1.
  const std::string offset = "(" + before + "+1-(" + std::to_string(*b) + "))";
  // k is the offset divided by a: whole when the remainder is 0, and not negative when the offset
  // is 0 or has the sign of a. For "2n+1" the third element has offset 2+1-1 = 2 and passes; for
  // "-n+3" the offsets up to 0 pass, which are elements 1 to 3. An a of 0 was refused above, since
  // it cannot divide.
  return offset + (*a > 0 ? ">=0" : "<=0") + " and " + offset + " mod " + std::to_string(*a > 0 ? *a : -*a) + "=0";
}

// One compound CSS selector ("div.list", "a[href]", "li:eq(0)") as a node
// test with predicates, after an axis.
std::string css_compound(std::string_view compound) {
  // The tag is read first and stays "*" when there is none; then each ".", "#", "[" or ":" part
  // appends a predicate. These are plain tests of the element that do not count positions among
  // the matches, so their order does not change the result.
  std::size_t at = 0;
  std::string tag = "*";
  const auto is_ident = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  while (at < compound.size() && (is_ident(compound[at]) || compound[at] == '*')) ++at;
  if (at > 0) tag = std::string(compound.substr(0, at));
  if (tag != "*" && !is_name(tag)) throw RuleError("a tag it does not read: " + tag);
  std::string predicates;
  while (at < compound.size()) {
    const char c = compound[at];
    if (c == '.' || c == '#') {
      std::size_t end = at + 1;
      while (end < compound.size() && is_ident(compound[end])) ++end;
      const std::string name(compound.substr(at + 1, end - at - 1));
      if (name.empty()) throw RuleError("a selector it does not read: " + std::string(compound));
      predicates += c == '.' ? class_test(name) : "[@id=" + xpath_literal(name) + "]";
      at = end;
    } else if (c == '[') {
      const std::size_t end = compound.find(']', at);
      if (end == std::string_view::npos) {
        throw RuleError("a selector it does not read: " + std::string(compound));
      }
      const std::string inside = trimmed(compound.substr(at + 1, end - at - 1));
      const std::size_t equals = inside.find('=');
      if (equals == std::string::npos) {
        if (!is_name(inside)) throw RuleError("an attribute it does not read: " + inside);
        predicates += "[@" + inside + "]";
      } else {
        char op = '=';
        std::size_t name_end = equals;
        if (equals > 0 && std::string_view("^$*~|").find(inside[equals - 1]) != std::string_view::npos) {
          op = inside[equals - 1];
          name_end = equals - 1;
        }
        const std::string name = trimmed(inside.substr(0, name_end));
        std::string value = trimmed(inside.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
          value = value.substr(1, value.size() - 2);
        }
        if (!is_name(name)) throw RuleError("an attribute it does not read: " + inside);
        const std::string attribute = "@" + name, literal = xpath_literal(value);
        switch (op) {
          case '=': predicates += "[" + attribute + "=" + literal + "]"; break;
          case '^': predicates += "[starts-with(" + attribute + "," + literal + ")]"; break;
          case '*': predicates += "[contains(" + attribute + "," + literal + ")]"; break;
          case '$':
            // XPath 1.0 has no ends-with, so the tail is cut out and compared: for "html" and the
            // value "/123.html", 9-4+1 = 6, and the text from character 6 on is "html".
            predicates += "[substring(" + attribute + ",string-length(" + attribute + ")-" +
                          std::to_string(value.size()) + "+1)=" + literal + "]";
            break;
          case '~':
            predicates += "[contains(concat(' ',normalize-space(" + attribute + "),' '),' " +
                          value + " ')]";
            break;
          default:
            throw RuleError("an attribute test it does not read: " + inside);
        }
      }
      at = end + 1;
    } else if (c == ':') {
      std::size_t end = at + 1;
      while (end < compound.size() && (is_ident(compound[end]))) ++end;
      const std::string pseudo(compound.substr(at + 1, end - at - 1));
      std::string argument;
      if (end < compound.size() && compound[end] == '(') {
        std::size_t close = end;
        // Counting the depth finds the parenthesis that closes this argument: in "li:has(a:eq(0))"
        // it is "a:eq(0)", not cut at the first ")".
        for (int depth = 0; close < compound.size(); ++close) {
          if (compound[close] == '(') ++depth;
          if (compound[close] == ')' && --depth == 0) break;
        }
        if (close >= compound.size()) {
          throw RuleError("a selector it does not read: " + std::string(compound));
        }
        argument = trimmed(compound.substr(end + 1, close - end - 1));
        end = close + 1;
      }
      const auto number = integer(argument);
      const std::string siblings = "count(preceding-sibling::*)";
      // eq, lt and gt count from 0 among all sibling elements, not among the matches: "li:eq(0)"
      // is a li that is its parent's first element. Without a number none of the three applies,
      // and the last branch refuses the selector.
      if (pseudo == "eq" && number) predicates += "[" + siblings + "=" + std::to_string(*number) + "]";
      else if (pseudo == "lt" && number) predicates += "[" + siblings + "<" + std::to_string(*number) + "]";
      else if (pseudo == "gt" && number) predicates += "[" + siblings + ">" + std::to_string(*number) + "]";
      else if ((pseudo == "nth-of-type" || pseudo == "nth-child") && !argument.empty()) {
        predicates += "[" + nth_test(argument, pseudo == "nth-of-type" ? "count(preceding-sibling::" +
                                                   tag + ")" : siblings) + "]";
      } else if (pseudo == "not" && !argument.empty()) {
        const std::string inner = css_compound(argument);
        const std::size_t open = inner.find('[');
        predicates += "[not(self::" + inner.substr(0, open) +
                      (open == std::string::npos ? "" : inner.substr(open)) + ")]";
      } else if (pseudo == "has" && !argument.empty()) {
        std::string inner = css_steps(argument);
        // css_steps starts its result with exactly this axis, and the replacement relies on that.
        // Left in place, it would let an element satisfy :has by matching the argument itself
        // instead of holding something that does.
        inner.replace(0, std::string_view("descendant-or-self::").size(), "descendant::");
        predicates += "[" + inner + "]";
      }
      else if (pseudo == "first-child") predicates += "[not(preceding-sibling::*)]";
      else if (pseudo == "last-child") predicates += "[not(following-sibling::*)]";
      else if (pseudo == "contains" || pseudo == "containsOwn") {
        if (argument.size() >= 2 && (argument.front() == '"' || argument.front() == '\'')) {
          argument = argument.substr(1, argument.size() - 2);
        }
        predicates += "[contains(" + std::string(pseudo == "contains" ? "." : "text()") + "," +
                      xpath_literal(argument) + ")]";
      } else {
        throw RuleError("the selector :" + pseudo + " it does not read");
      }
      at = end;
    } else {
      throw RuleError("a selector it does not read: " + std::string(compound));
    }
  }
  return tag + predicates;
}

// A CSS selector ("div.list > dl dd a") as relative XPath steps, the first
// one taking in the context element itself as jsoup's select does.
std::string css_steps(std::string_view selector) {
  const std::string text = trimmed(selector);
  if (text.empty()) throw RuleError("an empty selector");
  if (text.find(',') != std::string::npos) throw RuleError("a selector list (a, b) it does not read");
  std::string steps;
  std::string axis = "descendant-or-self::";
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = at;
    int brackets = 0;
    // Inside brackets or parentheses a space, ">", "+" or "~" belongs to the compound; without the
    // count "a[title~=x]" would be cut at its "~".
    while (end < text.size() && (brackets > 0 || std::string_view(" >+~").find(text[end]) ==
                                                    std::string_view::npos)) {
      if (text[end] == '[' || text[end] == '(') ++brackets;
      if (text[end] == ']' || text[end] == ')') --brackets;
      ++end;
    }
    const std::string compound = css_compound(text.substr(at, end - at));
    if (axis == "+") {
      // The next element is taken first and its tag tested afterwards. For "dt + dd",
      // following-sibling::dd[1] would instead find the nearest later dd, even with other elements
      // between.
      steps += (steps.empty() ? "" : "/") + std::string("following-sibling::*[1][self::") +
               compound.substr(0, compound.find('[')) + "]" +
               (compound.find('[') == std::string::npos ? "" : compound.substr(compound.find('[')));
    } else {
      steps += (steps.empty() ? "" : "/") + (axis == "~" ? "following-sibling::" : axis) + compound;
    }
    // The combinator to the next compound.
    axis = "descendant::";
    // Reads the whole run, so the spaces around ">" do not count as a descendant step of their
    // own; spaces alone leave the default axis.
    while (end < text.size() && std::string_view(" >+~").find(text[end]) != std::string_view::npos) {
      if (text[end] == '>') axis = "child::";
      if (text[end] == '+') axis = "+";
      if (text[end] == '~') axis = "~";
      ++end;
    }
    at = end;
  }
  return steps;
}

// One step of the chained form ("class.list", "tag.dd!0", "id.content",
// "dl", ".cls", "tag.a.-1", "li[0:9]") as relative XPath steps, and its
// index filter as a predicate ("" for none).
struct ChainedStep {
  // Kept apart because chained must know whether the steps hold a "/" before it can place the
  // predicate.
  std::string steps, predicate;
};
ChainedStep chained_step(std::string_view step) {
  std::string base(trimmed(step));
  while (!base.empty() && base.back() == '.') base.pop_back();  // "tag.li.": no index after all
  std::string predicate;
  // An index filter at the end: "[…]" of numbers, or ".n:m" / "!n:m".
  if (!base.empty() && base.back() == ']') {
    const std::size_t open = base.rfind('[');
    std::string inside = base.substr(open + 1, base.size() - open - 2);
    const bool exclude = !inside.empty() && inside.front() == '!';
    if (exclude) inside.erase(0, 1);
    if (inside == "*") base.erase(open);  // "[*]": every one
    // Only digits and separators make an index filter, so "li[0:9]" loses its brackets here while
    // "a[href]" keeps them for css_steps.
    if (!inside.empty() && inside.find_first_not_of("0123456789-:, ") == std::string::npos) {
      predicate = index_predicate(inside, true, exclude);
      base.erase(open);
    }
  }
  if (predicate.empty()) {
    const std::size_t mark = base.find_last_of(".!");
    if (mark != std::string::npos && mark + 1 < base.size()) {
      const std::string list = base.substr(mark + 1);
      // "tag.a.-1" gives [position()=last()] and leaves "tag.a"; "tag.dd!0" gives
      // [not(position()=1)] and leaves "tag.dd". Asking for a digit and nothing but digits, minus
      // signs and colons keeps a class such as "div.list" whole.
      if (list.find_first_not_of("0123456789-:") == std::string::npos &&
          list.find_first_of("0123456789") != std::string::npos) {
        predicate = index_predicate(list, false, base[mark] == '!');
        base.erase(mark);
      }
    }
  }
  while (!base.empty() && base.back() == '.') base.pop_back();  // "tag.li.!0"
  std::string steps;
  // Only the first dot separates the keyword from its name. "dl", ".cls" and "div.list" begin with
  // no keyword and go to css_steps, as does a "tag" whose name is_name refuses, such as
  // "tag.a.next".
  const std::size_t dot = base.find('.');
  const std::string type = base.substr(0, dot);
  const std::string name = dot == std::string::npos ? "" : base.substr(dot + 1);
  if (type == "children" && dot == std::string::npos) {
    steps = "child::*";
  } else if (type == "class" && !name.empty()) {
    steps = "descendant-or-self::*" + class_test(name);
  } else if (type == "tag" && is_name(name)) {
    steps = "descendant-or-self::" + name;
  } else if (type == "id" && !name.empty()) {
    steps = "descendant-or-self::*[@id=" + xpath_literal(name) + "]";
  } else if (type == "text" && !name.empty()) {
    // The inner predicate tests each of the element's own text nodes; contains(text(),…) would
    // look at the first one alone.
    steps = "descendant-or-self::*[text()[contains(.," + xpath_literal(name) + ")]]";
  } else {
    steps = css_steps(base);
  }
  return {steps, predicate};
}

// What the last part of a string rule takes from each element.
std::string extraction(std::string_view what, RuleUse use) {
  // The result is appended straight to a path, so it is empty or begins with "/". For text, html
  // and all the path stays at the element, except for paragraphs, which need the single text nodes
  // below it.
  const std::string name = trimmed(what);
  if (name == "text" || name == "html" || name == "all") {
    return use == RuleUse::paragraphs ? std::string(text_nodes_below) : "";
  }
  if (name == "textNodes" || name == "ownText") return "/text()";
  if (!is_name(name)) throw RuleError("an attribute it does not read: " + name);
  return "/@" + name;
}

std::string joined_path(const std::string& context, const std::string& steps) {
  // With an empty context the "/" makes the path start at the page's root; otherwise it continues
  // from the context's elements.
  if (steps.empty()) return context;
  return context + "/" + steps;
}

// A rule of the chained form.
std::string chained(std::string_view rule, RuleUse use, const std::string& context) {
  std::vector<std::string> parts = split(rule, "@");
  std::string last;
  if (use != RuleUse::elements) {
    last = extraction(parts.back(), use);
    parts.pop_back();
  }
  std::string path = context;
  for (const std::string& part : parts) {
    if (trimmed(part).empty()) continue;
    const ChainedStep step = chained_step(part);
    if (step.predicate.empty()) {
      path = joined_path(path, step.steps);
    } else if (step.steps.find('/') == std::string::npos) {
      // A filter counts the step's elements of each context element.
      path = joined_path(path, step.steps + step.predicate);
    } else if (path.empty()) {
      // On the page, a selector of several steps counts all it finds.
      path = "(/" + step.steps + ")" + step.predicate;
    } else {
      // Parentheses here would count over the finds of all context elements together instead of
      // for each one, and a bare predicate would filter the last step alone.
      throw RuleError("an index filter on a selector of several steps: " + part);
    }
  }
  if (path.empty()) throw RuleError("a rule that names no element: " + std::string(rule));
  return path + last;
}

// A CSS rule: the selector, and for a string "@attribute" or "@text" after it.
std::string css(std::string_view rule, RuleUse use, const std::string& context) {
  std::string selector(rule);
  std::string last;
  if (use != RuleUse::elements) {
    const std::size_t at = selector.rfind('@');
    if (at == std::string::npos) throw RuleError("a CSS rule without what to take (@text, @href)");
    last = extraction(selector.substr(at + 1), use);
    selector.erase(at);
  }
  return joined_path(context, css_steps(selector)) + last;
}

// An XPath rule; relative to the context when there is one. The functions
// of the apps' XPath reader that XPath 1.0 lacks are said in its terms.
std::string xpath(std::string_view rule, RuleUse use, const std::string& context) {
  std::string path = trimmed(rule);
  // "//div@html": the chained form's last part after an XPath.
  if (const std::size_t at = path.rfind('@'); at != std::string::npos && at > 0 &&
                                               path[at - 1] != '/' && path[at - 1] != '[' &&
                                               path.find_first_of("]='\"", at) == std::string::npos) {
    // An "@" right after "/" or "[", or with a "]", "=" or quote behind it, does not get here:
    // "//a/@href" and "//a[@id='x']" keep theirs as XPath.
    const std::string last = extraction(path.substr(at + 1), use);
    path = path.substr(0, at) + last;
    return context.empty() ? path : context + (path.starts_with("/") ? "" : "/") + path;
  }
  for (const auto& [from, to] :
       {std::pair<std::string_view, std::string_view>{"/allText()", ""},
        {"/html()", use == RuleUse::paragraphs ? text_nodes_below : ""},
        {"/ownText()", "/text()"}, {"/textNodes()", "/text()"}}) {
    if (path.ends_with(from)) path = path.substr(0, path.size() - from.size()) + std::string(to);
  }
  if (use == RuleUse::paragraphs && !path.ends_with("text()") &&
      path.find("/@") == std::string::npos) {
    path += text_nodes_below;
  }
  if (context.empty()) return path;
  // A leading "/" is read as below the context, not from the page's root: "//a" in the context
  // "//li" becomes "//li//a", and "./a" becomes "//li/a".
  if (path.starts_with("/")) return context + path;
  if (path.starts_with("./")) return context + path.substr(1);
  return context + "/" + path;
}

// One rule without "&&", "||" and "##".
std::string single(std::string_view rule, RuleUse use, const std::string& context) {
  std::string text = trimmed(rule);
  // The prefixes have to be recognised before chained sees the text, because it splits at "@" and
  // would take "@css:" apart. The "@@" mark is dropped first, so its empty parts do not arise.
  if (text.starts_with("@@")) text.erase(0, 2);
  if (text.starts_with("@XPath:") || text.starts_with("@xpath:")) {
    return xpath(text.substr(7), use, context);
  }
  if (text.starts_with("/") || text.starts_with("(")) return xpath(text, use, context);
  if (text.starts_with("@css:") || text.starts_with("@CSS:")) return css(text.substr(5), use, context);
  return chained(text, use, context);
}

}  // namespace

// XPath 1.0 literals have no escapes, so the quote that the value lacks is put around it. A value
// with both kinds is joined from pieces: a"b'c becomes concat("a",'"',"b'c"). "concat(" is 7
// characters long, so a greater size below means that a piece is already there and needs the quote
// between.
std::string xpath_literal(std::string_view value) {
  if (value.find('"') == std::string_view::npos) return "\"" + std::string(value) + "\"";
  if (value.find('\'') == std::string_view::npos) return "'" + std::string(value) + "'";
  std::string joined = "concat(";
  for (const std::string& part : split(value, "\"")) {
    joined += (joined.size() > 7 ? ",'\"'," : "") + ("\"" + part + "\"");
  }
  return joined + ")";
}

TranslatedRule translate_rule(std::string_view rule, RuleUse use, const std::string& context) {
  TranslatedRule translated;
  std::string text = trimmed(rule);
  if (text.empty()) return translated;
  if (text.size() > longest_rule) {
    throw RuleError("a rule of more than " + std::to_string(longest_rule) + " characters");
  }
  // Looked for in the whole rule before anything is cut off, so a marker in the "##" pattern or
  // behind "||" refuses the rule too.
  if (text.find("<js>") != std::string::npos || text.find("@js:") != std::string::npos ||
      text.find("{{") != std::string::npos || text.find("java.") != std::string::npos) {
    throw RuleError("JavaScript in the rule");
  }
  if (text.starts_with("$.") || text.starts_with("$[") || text.starts_with("@json:") ||
      text.starts_with("@Json:") || text.starts_with("@JSon:")) {
    throw RuleError("a JSONPath rule (the site answers in JSON)");
  }
  if (text.starts_with(":")) throw RuleError("a regular-expression rule (:…)");
  if (text.find("@get:") != std::string::npos || text.find("@put:") != std::string::npos) {
    throw RuleError("stored variables (@get:, @put:)");
  }
  if (text.find("%%") != std::string::npos) throw RuleError("rules taken in turn (%%)");
  // The sign must go before the rule is read, since "-" may be part of a name: "-tag.li" is
  // "tag.li" with reverse set, while "+" changes nothing.
  if (text.starts_with("-")) {
    translated.reverse = true;
    text.erase(0, 1);
  } else if (text.starts_with("+")) {
    text.erase(0, 1);
  }
  // "##pattern##replacement" ends the rule: what comes after it is the pattern's.
  if (const std::size_t hashes = text.find("##"); hashes != std::string::npos) {
    // Cut off before "||" and "&&" are split, because a pattern may hold them: "tag.a@text##x||y"
    // has the one pattern "x||y". After the split, entry 0 is the pattern and entry 1, if present,
    // its replacement.
    std::vector<std::string> replacement = split(text.substr(hashes + 2), "##");
    text.erase(hashes);
    // "##$##,{…}": the app's options put after an address (a browser to
    // show it in, say); the address is the same without them.
    if (use == RuleUse::address && replacement.size() > 1 && replacement[0] == "$" &&
        replacement[1].find(",{") != std::string::npos) {
      // One empty entry passes both tests below, so nothing is refused and no pattern is kept.
      replacement = {""};
    }
    // Only a pattern with an empty replacement can be carried over, as `patterns` has no place for
    // the text to put in.
    if (replacement.size() > 1 && !replacement[1].empty()) {
      throw RuleError("text replaced by other text (##" + replacement[0] + "##" + replacement[1] +
                      ")");
    }
    if (!replacement[0].empty()) translated.patterns.push_back(replacement[0]);
  }
  // "a||b": the app reads b only when a finds nothing; a is the rule.
  text = split(text, "||").front();
  std::vector<std::string> paths;
  for (const std::string& part : split(text, "&&")) {
    const std::string body = trimmed(part);
    if (body.empty()) continue;
    paths.push_back(single(body, use, context));
  }
  for (const std::string& path : paths) {
    // A union is a set of nodes: one that two parts find counts once, and the order of the parts
    // is not kept. When no part is left, as for "##x" alone, the expression stays empty although a
    // pattern is set.
    translated.xpath += (translated.xpath.empty() ? "" : " | ") + path;
  }
  return translated;
}

}  // namespace bookspider
