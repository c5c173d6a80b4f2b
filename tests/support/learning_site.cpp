/*
 * Serves one generated book as a novel site whose list layout, search style, charset and paging
 * follow the options. The constructor generates the text, registers the handlers and starts the
 * server; the handlers then build pages on demand from text that no longer changes. channel_file()
 * describes the same markup in XPath and book_text() gives the text without the site's additions,
 * so a change to the pages' markup needs a matching change in channel_file().
 */
#include "learning_site.h"

#include <algorithm>
#include <array>

#include "bookspider/pages/charset.h"
#include "site_pages.h"

namespace testsite {
namespace {

// Reused in turn after ten chapters: chapter 11 has the subject of chapter 1, and only the number
// keeps their titles apart.
constexpr std::array<std::string_view, 10> subjects = {
    "夜泊秦淮", "青灯古卷", "雨打芭蕉", "孤舟蓑笠", "断桥残雪",
    "长河落日", "竹林听风", "月下独酌", "江湖夜雨", "千里快哉"};
// Upper bound of the block of newest chapters; a shorter book shows all its chapters there.
constexpr std::size_t newest_shown = 12;

// Takes a zero-based chapter but writes a one-based address: chapter 0 gives "1.html", and its
// second page "1_2.html". The address is relative and resolves against /book/7/.
std::string chapter_href(std::size_t chapter, int page) {
  return std::to_string(chapter + 1) + (page > 1 ? "_" + std::to_string(page) : "") + ".html";
}

// The first page has only the folder address; later ones are "/book/7/p2.html" and so on, as the
// route for list pages expects.
std::string list_href(int page) { return page == 1 ? "/book/7/" : "/book/7/p" + std::to_string(page) + ".html"; }

constexpr std::string_view navigation =
    "<div class=\"nav\"><a href=\"/\">首页</a> <a href=\"/top/\">排行榜</a> "
    "<a href=\"/full/\">完本小说</a> <a href=\"/history/\">阅读记录</a></div>\n";

constexpr std::string_view footer =
    "<div class=\"footer\"><p>本站所有小说均来自网络，如有侵权请联系删除。</p>"
    "<p>Copyright 学习书屋</p></div>\n</body>\n</html>\n";

// Other books' names, as rankings and recommendations show them.
std::string book_links(std::string_view heading, std::string_view tag) {
  static constexpr std::array<std::string_view, 8> names = {
      "剑来风云", "万古长夜", "星河彼岸", "山海行记", "凡人问道", "雪中刀客", "大唐游侠", "北境长歌"};
  std::string html = "<div class=\"side\"><h3>" + std::string(heading) + "</h3><" +
                     std::string(tag) + ">";
  for (std::size_t i = 0; i < names.size(); ++i) {
    html += "<li><a href=\"/book/" + std::to_string(100 + i) + "/\">" + std::string(names[i]) +
            "</a></li>";
  }
  return html + "</" + std::string(tag) + "></div>\n";
}

// The books a search lists, the learned one among them: name, address
// path, latest chapter, author. One's name holds the other's whole.
struct OtherBook {
  // These are views, so the strings behind them must outlive the struct.
  std::string_view name, path, latest, author;
};
// Paths have no leading slash here; search_answer() adds it.
constexpr std::array<OtherBook, 3> other_books = {{
    {"青灯照夜", "book/101/", "第99章 终章", "南山客"},
    {"青灯夜雨录", "book/102/", "第12章 夜渡", "林间"},
    {"夜雨青衫", "book/103/", "第3章 重逢", "北冥"},
}};

}  // namespace

LearningSite::LearningSite(LearningSiteOptions options)
    : options_(options), server_(options.threads) {
  for (std::size_t n = 0; n < options_.chapters; ++n) {
    titles_.push_back("第" + std::to_string(n + 1) + "章 " + std::string(subjects[n % subjects.size()]));
    // The seed depends on the chapter number alone, not on how many chapters there are.
    paragraphs_.push_back(chinese_paragraphs(5000 + static_cast<unsigned>(n), 900));
  }
  // Sized before the server starts and not resized later, so handlers can index it once the number
  // is checked.
  chapter_requests_.assign(options_.chapters, 0);
  // The line that reads like the site's own, in the second chapter only.
  if (paragraphs_.size() > 1) paragraphs_[1].insert(paragraphs_[1].begin() + 1, std::string(story_line_like_an_ad));

  httplib::Server& server = server_.server();
  // Counts and encodes a page. The handlers' 404 answers return before reaching it, so requests()
  // leaves those out.
  const auto answer = [this](httplib::Response& response, const std::string& page) {
    ++requests_;
    if (options_.gbk) {
      response.set_content(bookspider::encode_from_utf8(page, "GBK"), "text/html; charset=gbk");
    } else {
      response.set_content(page, "text/html; charset=utf-8");
    }
  };
  server.Get("/book/7/", [this, answer](const httplib::Request&, httplib::Response& response) {
    answer(response, list_page(1));
  });
  // At most four digits match, so stoi cannot overflow.
  server.Get(R"(/book/7/p(\d{1,4})\.html)", [this, answer](const httplib::Request& request,
                                                             httplib::Response& response) {
    const int page = std::stoi(request.matches[1]);
    // Page 1 is refused here as well, since it is served at /book/7/ only.
    if (page < 2 || page > options_.list_pages) {
      response.status = 404;
      return;
    }
    answer(response, list_page(page));
  });
  // For "12_2.html" the first group is 12 and the second has matched, which means page 2; for
  // "12.html" the second group is unmatched.
  server.Get(R"(/book/7/(\d{1,6})(_2)?\.html)", [this, answer](const httplib::Request& request,
                                                                 httplib::Response& response) {
    const std::size_t number = std::stoul(request.matches[1]);
    const int page = request.matches[2].matched ? 2 : 1;
    // Numbers in addresses start at 1. Refusing 0 and numbers past the end makes `number - 1` a
    // valid index below.
    if (number < 1 || number > titles_.size() || (page == 2 && !options_.two_pages)) {
      response.status = 404;
      return;
    }
    {
      const std::lock_guard lock(mutex_);
      // Pages are counted one by one, so reading both pages of a split chapter adds 2. The lock is
      // released before the page is built.
      ++chapter_requests_[number - 1];
    }
    answer(response, chapter_page(number - 1, page));
  });
  server.Get("/", [this, answer](const httplib::Request&, httplib::Response& response) {
    answer(response, home_page());
  });
  const auto search = [this, answer](const httplib::Request& request, httplib::Response& response) {
    // Counted before the keyword or the other fields are examined, so a search that finds nothing
    // counts too.
    ++searches_;
    // The field name must agree with the form that search_form() writes and the address or body in
    // channel_file().
    const char* field = options_.search == SearchLayout::get_table ? "q" : "searchkey";
    std::string keyword = request.get_param_value(field);
    if (options_.gbk) {
      try {
        // The parameter holds raw GBK bytes, while names are compared in UTF-8. Bytes that do not
        // decode become an empty keyword, which gets the page without results instead of an
        // exception.
        keyword = bookspider::decode_to_utf8(keyword, "GBK", "the keyword");
      } catch (const std::exception&) {
        keyword.clear();
      }
    }
    // The site's own fields must come with the keyword.
    if (options_.search == SearchLayout::post_list_home &&
        (request.get_param_value("searchtype") != "articlename" ||
         request.get_param_value("page") != "1")) {
      keyword.clear();
    }
    // Only the exact name redirects; a part of it gets the result table. The redirect bypasses
    // answer(), so it is counted here, and a client that follows it adds a second request.
    if (options_.search == SearchLayout::straight_to_book && keyword == book_name_) {
      ++requests_;
      response.set_redirect("/book/7/");
      return;
    }
    answer(response, search_answer(keyword));
  };
  // One method is registered, the one the form uses. With SearchLayout::none the address has no
  // handler.
  if (options_.search == SearchLayout::post_list_home) {
    server.Post("/search.php", search);
  } else if (options_.search != SearchLayout::none) {
    server.Get("/search.php", search);
  }
  // Headers and body go out in two writes: without NODELAY each answer on
  // a kept-alive connection would wait out the client's delayed ACK.
  socket_t listening = INVALID_SOCKET;
  // This callback takes the place of httplib's default, hence the call to default_socket_options
  // first. It runs while start() sets up the listening socket and keeps that handle for the
  // listen() call below.
  server.set_socket_options([&listening](socket_t socket) {
    httplib::default_socket_options(socket);
    int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    listening = socket;
  });
  server_.start();
#ifndef _WIN32
  // Debian's compiled cpp-httplib listens with a backlog of 5; a burst of
  // connects would wait for SYN resends (as in channel_site.cpp).
  ::listen(listening, SOMAXCONN);
#endif
}

// The handlers read this object's members on server threads, so the server must stop before the
// members are destroyed.
LearningSite::~LearningSite() { server_.stop(); }

std::size_t LearningSite::requests() const { return requests_.load(); }

std::size_t LearningSite::searches() const { return searches_.load(); }

// The form's action, method and field names must agree with the search handler set up in the
// constructor.
std::string LearningSite::search_form() const {
  switch (options_.search) {
    case SearchLayout::none:
      return {};
    case SearchLayout::get_table:
      // A form of another purpose first: its text field is no search box.
      return "<form action=\"/comment.php\" method=\"post\"><input type=\"text\" name=\"nickname\">"
             "<textarea name=\"body\"></textarea><input type=\"submit\" value=\"发表\"></form>\n"
             "<div class=\"search\"><form action=\"/search.php\" method=\"get\">"
             "<input type=\"text\" name=\"q\" placeholder=\"搜索书名或作者\">"
             "<button type=\"submit\">搜索</button></form></div>\n";
    // The login form comes first as a decoy with a text field of its own. The two hidden fields
    // carry the values the search handler insists on. The action is relative and reaches
    // /search.php because this form stands on the home page.
    case SearchLayout::post_list_home:
      return "<form action=\"/login.php\" method=\"post\"><input type=\"text\" name=\"username\">"
             "<input type=\"password\" name=\"password\"><input type=\"submit\" value=\"登录\"></form>\n"
             "<form name=\"articlesearch\" action=\"search.php\" method=\"post\">"
             "<input type=\"hidden\" name=\"searchtype\" value=\"articlename\">"
             "<input class=\"text\" name=\"searchkey\" placeholder=\"请输入书名\">"
             "<input type=\"hidden\" name=\"page\" value=\"1\">"
             "<input type=\"submit\" value=\"搜 索\"></form>\n";
    case SearchLayout::straight_to_book:
      // A form without a method is sent as GET, which is how the handler is registered for this
      // layout.
      return "<form action=\"/search.php\"><input type=\"search\" name=\"searchkey\">"
             "<input type=\"submit\" value=\"搜索\"></form>\n";
  }
  return {};
}

std::string LearningSite::home_page() const {
  std::string html = page_head("学习书屋");
  // Only this layout has its form on the home page; for the others list_page() shows it.
  if (options_.search == SearchLayout::post_list_home) html += search_form();
  html += book_links("本周排行", "ol") + book_links("相关推荐", "ul");
  return html + std::string(footer);
}

std::string LearningSite::search_answer(const std::string& keyword) const {
  std::string html = page_head("搜索结果_学习书屋");
  // The empty keyword needs its own test, because find() would match it at position 0. Any other
  // part of the book's name is a hit; authors are not searched.
  if (keyword.empty() || book_name_.find(keyword) == std::string::npos) {
    return html + "<div class=\"result\">没有找到相关小说</div>\n" + std::string(footer);
  }
  // The book first (check-channel reads the first hit), its address written
  // whole; the others' from the root.
  std::vector<OtherBook> rows(other_books.begin(), other_books.end());
  // Both paths are kept in locals because the rows hold only views of them.
  const std::string book_path = base_url() + "book/7/";
  const std::string latest_path = "/book/7/" + chapter_href(titles_.size() - 1, 1);
  rows.insert(rows.begin(), OtherBook{book_name_, book_path, titles_.back(), author_});
  // Whole addresses pass unchanged; "book/101/" becomes "/book/101/".
  const auto address = [](std::string_view path) {
    return path.starts_with("http") ? std::string(path) : "/" + std::string(path);
  };
  const auto latest = [&](const OtherBook& book) {
    return book.name == book_name_ ? latest_path : address(book.path) + "99.html";
  };
  // The heading row is a list item without links, which is why channel_file() takes authors only
  // from items with a link. The prefix before the author is removed there by authors_drop.
  if (options_.search == SearchLayout::post_list_home) {
    html += "<div class=\"novelslist2\"><h2>搜索结果</h2><ul>\n<li><span class=\"s1\">作品分类</span>"
            "<span class=\"s2\">作品名称</span><span class=\"s3\">最新章节</span>"
            "<span class=\"s4\">作者</span></li>\n";
    for (const OtherBook& book : rows) {
      html += "<li><span class=\"s1\">[武侠]</span><span class=\"s2\"><a href=\"" + address(book.path) +
              "\">" + std::string(book.name) + "</a></span><span class=\"s3\"><a href=\"" + latest(book) +
              "\">" + std::string(book.latest) + "</a></span><span class=\"s4\">作者：" +
              std::string(book.author) + "</span></li>\n";
    }
    html += "</ul></div>\n";
  } else {
    // The heading row uses th cells, so paths through td skip it.
    html += "<table class=\"grid\">\n<tr><th>书名</th><th>最新章节</th><th>作者</th></tr>\n";
    for (const OtherBook& book : rows) {
      html += "<tr><td class=\"odd\"><a href=\"" + address(book.path) + "\">" + std::string(book.name) +
              "</a></td><td class=\"even\"><a href=\"" + latest(book) + "\">" + std::string(book.latest) +
              "</a></td><td class=\"odd\">" + std::string(book.author) + "</td></tr>\n";
    }
    html += "</table>\n";
  }
  return html + std::string(footer);
}

// Takes the one-based number used in the addresses; 0 or a number past the last chapter makes at()
// throw std::out_of_range.
std::size_t LearningSite::chapter_requests(std::size_t chapter) const {
  const std::lock_guard lock(mutex_);
  return chapter_requests_.at(chapter - 1);
}

// The charset declared here must match the encoding that the constructor's answer() applies. Book
// name and author stand in the metadata of each page, the home page included.
std::string LearningSite::page_head(std::string_view title) const {
  return std::string("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"") +
         (options_.gbk ? "gbk" : "utf-8") + "\">\n<title>" + escape_html(title) +
         "</title>\n<meta property=\"og:novel:book_name\" content=\"" + book_name_ +
         "\">\n<meta property=\"og:novel:author\" content=\"" + author_ +
         "\">\n<script>var site = {track: function () {}};</script>\n</head>\n<body>\n" +
         std::string(navigation);
}

std::string LearningSite::list_page(int page) const {
  const std::size_t count = titles_.size();
  const auto pages = static_cast<std::size_t>(options_.list_pages);
  std::vector<std::size_t> order(count);
  // Newest first turns five chapters into the order 4, 3, 2, 1, 0; the pages are cut from this
  // order afterwards.
  for (std::size_t i = 0; i < count; ++i) order[i] = options_.newest_first ? count - 1 - i : i;
  const auto p = static_cast<std::size_t>(page);
  // Each page ends where the next begins, so no chapter is lost or repeated: 10 chapters on 3
  // pages give the ranges 0-3, 3-6 and 6-10, ends excluded. list_pages must be at least 1.
  const std::vector<std::size_t> shown(order.begin() + static_cast<std::ptrdiff_t>(count * (p - 1) / pages),
                                       order.begin() + static_cast<std::ptrdiff_t>(count * p / pages));
  const auto link = [&](std::size_t n) {
    return "<a href=\"" + chapter_href(n, 1) + "\">" + escape_html(titles_[n]) + "</a>";
  };
  std::string newest;
  for (std::size_t i = 0; i < std::min(newest_shown, count); ++i) newest += link(count - 1 - i) + "\n";

  std::string html = page_head(book_name_ + "最新章节_学习书屋") + "<div class=\"info\"><h1>" +
                     book_name_ + "</h1><p>作者：" + author_ +
                     "</p><p>简介：一盏青灯，一场夜雨，一段江湖旧事。</p></div>\n";
  if (options_.search != SearchLayout::post_list_home) html += search_form();
  switch (options_.list) {
    case ListLayout::dl_newest_inside: {
      html += "<div id=\"list\"><dl>\n";
      // The newest chapters share the dl with the full list, so their links occur twice. The
      // heading of the full list stays the last dt, which is the mark channel_file() reads from.
      if (page == 1) {
        html += "<dt>《" + book_name_ + "》最新章节</dt>\n";
        for (std::size_t i = 0; i < std::min(newest_shown, count); ++i) html += "<dd>" + link(count - 1 - i) + "</dd>\n";
      }
      html += "<dt>《" + book_name_ + "》正文</dt>\n";
      for (const std::size_t n : shown) html += "<dd>" + link(n) + "</dd>\n";
      html += "</dl></div>\n";
      break;
    }
    case ListLayout::ul_volumes: {
      if (page == 1) {
        html += "<div class=\"newest\"><h3>最新章节</h3><ul>\n";
        for (std::size_t i = 0; i < std::min(newest_shown, count); ++i) html += "<li>" + link(count - 1 - i) + "</li>\n";
        html += "</ul></div>\n";
      }
      html += "<div class=\"catalog\">\n";
      // The volumes split this page's share, not the whole book: 7 links give 3 and 4.
      const std::size_t half = shown.size() / 2;
      for (std::size_t volume = 0; volume < 2; ++volume) {
        html += "<h3>第" + std::string(volume == 0 ? "一" : "二") + "卷</h3><ul>\n";
        for (std::size_t i = volume == 0 ? 0 : half; i < (volume == 0 ? half : shown.size()); ++i) {
          html += "<li>" + link(shown[i]) + "</li>\n";
        }
        html += "</ul>\n";
      }
      html += "</div>\n";
      break;
    }
    case ListLayout::table_cells: {
      html += "<table class=\"chapters\">\n";
      // Rows have three cells, the last one filled up with empty cells: 7 links make three rows,
      // the third with one link.
      for (std::size_t i = 0; i < shown.size(); i += 3) {
        html += "<tr>";
        for (std::size_t j = i; j < i + 3; ++j) html += "<td>" + (j < shown.size() ? link(shown[j]) : "") + "</td>";
        html += "</tr>\n";
      }
      html += "</table>\n";
      break;
    }
    case ListLayout::bare_links: {
      html += "<div id=\"chapterlist\">\n";
      for (const std::size_t n : shown) html += link(n) + "<br>\n";
      html += "</div>\n";
      break;
    }
  }
  if (options_.list_pages > 1) {
    html += "<div class=\"pages\">";
    if (page > 1) html += "<a href=\"" + list_href(page - 1) + "\">上一页</a> ";
    // The selected option marks the current page. The channel file takes the option after it as
    // the next page, and on the last page there is none.
    html += "<select name=\"page\" onchange=\"location.href=this.value\">";
    for (int k = 1; k <= options_.list_pages; ++k) {
      html += "<option value=\"" + list_href(k) + "\"" + (k == page ? " selected=\"selected\"" : "") +
              ">第" + std::to_string(k) + "页</option>";
    }
    html += "</select>";
    // With picker_only the select element is the only way onward.
    if (page < options_.list_pages && !options_.picker_only) {
      html += " <a href=\"" + list_href(page + 1) + "\">下一页</a>";
    }
    html += "</div>\n";
  }
  html += book_links("本周排行", "ol") + book_links("相关推荐", "ul");
  return html + std::string(footer);
}

// Gives the lines of one page of a chapter, with the site's own lines around the story. Page 2 is
// meaningful only with two_pages, which the route ensures.
std::vector<std::string> LearningSite::lines_of(std::size_t chapter, int page) const {
  const std::vector<std::string>& all = paragraphs_[chapter];
  // With 7 paragraphs the first page gets 3 and the second 4; without a split `middle` is the end
  // and page 1 holds them all.
  const std::size_t middle = options_.two_pages ? all.size() / 2 : all.size();
  std::vector<std::string> lines(all.begin() + (page == 1 ? 0 : static_cast<std::ptrdiff_t>(middle)),
                                 page == 1 ? all.begin() + static_cast<std::ptrdiff_t>(middle) : all.end());
  // The address line opens both pages, while the closing line stands only at the chapter's real
  // end. The drop_lines in channel_file() are there for these two.
  lines.insert(lines.begin(), std::string(address_ad));
  const bool last = !options_.two_pages || page == 2;
  if (last) lines.emplace_back(end_ad);
  return lines;
}

std::string LearningSite::chapter_page(std::size_t chapter, int page) const {
  const std::string& title = titles_[chapter];
  // The page count after the title is what the channel file cuts off at the full-width bracket.
  const std::string heading =
      options_.two_pages ? title + "（" + std::to_string(page) + "/2）" : title;
  // The first and last chapters link to the chapter list where a neighbour is absent.
  const std::string previous = chapter > 0 ? chapter_href(chapter - 1, 1) : "/book/7/";
  const std::string next_chapter = chapter + 1 < titles_.size() ? chapter_href(chapter + 1, 1) : "/book/7/";
  std::string links = "<div class=\"bottem\"><a href=\"" + previous + "\">上一章</a> <a href=\"/book/7/\">目录</a> ";
  // Only the first page has this link, so a reader following it stops at the chapter's end and
  // does not run into the next chapter.
  if (options_.two_pages && page == 1) links += "<a href=\"" + chapter_href(chapter, 2) + "\">下一页</a> ";
  links += "<a href=\"" + next_chapter + "\">下一章</a></div>\n";

  // misfit_chapter is one-based, so 0 selects none. That chapter has an empty content div and its
  // text in another one, where the channel file's paragraph path finds nothing.
  std::string html = page_head(heading + "_" + book_name_ + "_学习书屋") +
                     "<div class=\"path\"><a href=\"/\">学习书屋</a> &gt; <a href=\"/book/7/\">" +
                     book_name_ + "</a></div>\n<div class=\"reader\">\n<h1>" + escape_html(heading) +
                     "</h1>\n" + links +
                     (chapter + 1 == options_.misfit_chapter ? "<div id=\"content\"></div><div id=\"text\">\n"
                                                              : "<div id=\"content\">\n");
  for (const std::string& line : lines_of(chapter, page)) {
    html += options_.paragraphs ? "<p>" + escape_html(line) + "</p>\n"
                                : "　　" + escape_html(line) + "<br /><br />\n";
  }
  // The readers' comments are p elements too, but outside the content div, so a path that took
  // each p would pick them up.
  html += "</div>\n" + links + "</div>\n<div class=\"comments\"><h3>书友评论</h3>"
          "<p>好看，追更中。</p><p>作者加油！</p><p>这一章写得真好。</p></div>\n";
  return html + std::string(footer);
}

std::string LearningSite::channel_file() const {
  std::string list_links;
  switch (options_.list) {
    case ListLayout::dl_newest_inside:
      // Starting after the last dt leaves out the newest chapters listed before it.
      list_links = "//div[@id=\"list\"]/dl/dt[last()]/following-sibling::dd/a";
      break;
    case ListLayout::ul_volumes:
      list_links = "//div[@class=\"catalog\"]/ul/li/a";
      break;
    case ListLayout::table_cells:
      list_links = "//table[@class=\"chapters\"]//td/a";
      break;
    case ListLayout::bare_links:
      list_links = "//div[@id=\"chapterlist\"]/a";
      break;
  }
  std::string file = "name = \"学习书屋\"\nroot = \"" + base_url() +
                     "\"\ndrop_lines = ['^天才一秒记住本站地址', '^本章完$']\n\n[list]\n"
                     "links = '" + list_links + "/@href'\nnames = '" + list_links + "/text()'\n";
  if (options_.list_pages > 1) {
    file += "next_page = '//select[@name=\"page\"]/option[@selected]/following-sibling::option[1]/@value'\n";
  }
  // Tells the channel that the list runs backwards, so that chapters come out in reading order.
  if (options_.newest_first) file += "reverse = true\n";
  file += "\n[chapter]\n";
  // substring-before gives an empty string when the bracket is absent, so it is used only when
  // headings carry a page count.
  file += options_.two_pages ? "title = 'substring-before(//h1, \"（\")'\n" : "title = '//h1/text()'\n";
  file += options_.paragraphs ? "paragraphs = '//div[@id=\"content\"]/p/text()'\n"
                              : "paragraphs = '//div[@id=\"content\"]/text()'\n";
  if (options_.two_pages) file += "next_page = '//a[text()=\"下一页\"]/@href'\n";
  switch (options_.search) {
    case SearchLayout::none:
      break;
    case SearchLayout::get_table:
      file += "\n[search]\nmethod = \"GET\"\naddress = \"search.php?q={keyword}\"\n"
              "links = '//table[@class=\"grid\"]/tr/td[1]/a/@href'\n"
              "names = '//table[@class=\"grid\"]/tr/td[1]/a'\n"
              "latest_chapters = '//table[@class=\"grid\"]/tr/td[2]/a'\n"
              "authors = '//table[@class=\"grid\"]/tr[td]/td[3]'\n";
      break;
    // The body repeats the hidden fields of the form, without which the handler finds nothing. The
    // charset is named only for a GBK site, where the handler decodes the keyword from GBK.
    case SearchLayout::post_list_home:
      file += "\n[search]\nmethod = \"POST\"\naddress = \"search.php\"\n"
              "body = \"searchtype=articlename&searchkey={keyword}&page=1\"\n"
              + std::string(options_.gbk ? "charset = \"GBK\"\n" : "") +
              "links = '//div[@class=\"novelslist2\"]//span[@class=\"s2\"]/a/@href'\n"
              "names = '//div[@class=\"novelslist2\"]//span[@class=\"s2\"]/a'\n"
              "latest_chapters = '//div[@class=\"novelslist2\"]//span[@class=\"s3\"]/a'\n"
              "authors = '//div[@class=\"novelslist2\"]//li[span/a]/span[@class=\"s4\"]'\n"
              "authors_drop = '^作者：'\n";
      break;
    // These paths read the table given for a partial name; the exact name leads to the book's page
    // instead.
    case SearchLayout::straight_to_book:
      file += "\n[search]\nmethod = \"GET\"\naddress = \"search.php?searchkey={keyword}\"\n"
              "links = '//table[@class=\"grid\"]/tr/td[1]/a/@href'\n"
              "names = '//table[@class=\"grid\"]/tr/td[1]/a'\n";
      break;
  }
  return file;
}

// Built from the stored paragraphs and not from lines_of(), so the site's added lines are absent,
// while the story line inserted into the second chapter remains.
std::string LearningSite::book_text() const {
  std::string text;
  for (std::size_t n = 0; n < titles_.size(); ++n) text += book_text_of(titles_[n], paragraphs_[n]);
  return text;
}

}  // namespace testsite
