#include "nesting_limit.h"

#include <gtest/gtest.h>

#include <string>

namespace inkvane::formats {
namespace {

std::string repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(NestingLimitTest, PagesWithinTheLimitComeBackUnchanged) {
  const char* pages[] = {
      "",
      "plain text < 3 and a > b",
      "<!DOCTYPE html><html><head><title>t</title></head><body><div><p>a</p></div></body></html>",
      // Ends the parser implies close the open element, so these stay shallow.
      "<ul><li>a<li>b<li>c<li>d</ul>",
      "<p>a<p>b<p>c<p>d<div>e</div>",
      "<dl><dt>a<dd>b<dt>c<dd>d</dl>",
      "<table><tr><td>a<td>b<tr><th>c<td>d</table>",
      "<select><option>a<option>b<option>c</select>",
      "<h1>a<h2>b<h3>c",
      // Void elements, HTML's and foreign self-closing ones, open nothing.
      "<div><br><img src=x><hr><br/><input></div><div>x</div>",
      "<svg><path/><path/><path/><circle/></svg>",
      // Tags inside comments, raw text and quoted attributes are no tags.
      "<!-- <div><div><div> --><div>x</div>",
      "<script>'<div><div><div>'</script><STYLE>a<b>{}</style ><div>x</div>",
      "<div title=\"a><div><div>\" data-x='<div>'>x</div>",
      // Stray end tags and a tag cut off by the end.
      "</span></b><div>x</div></div></p><div class=\"cut",
  };
  for (const char* page : pages) {
    EXPECT_EQ(limitHtmlNesting(page, 3), page) << page;
  }
}

TEST(NestingLimitTest, TagsPastTheLimitAreLeftOutWithTheirTextKept) {
  struct Case {
    std::string page;
    std::string limited;
  } cases[] = {
      {"<div><div><div><div>deep</div></div></div></div>after",
       "<div><div><div>deep</div></div></div>after"},
      {"<DIV><Div><div id=a><dIV>x</div></div></DIV></div>y", "<DIV><Div><div id=a>x</div></DIV></div>y"},
      // Unclosed, as in the pages that made the parser's time grow with the square.
      {"<div><div><div><div><div>deepest", "<div><div><div>deepest"},
      // HTML elements do not close themselves with "/>".
      {"<div/><div/><div/><div/>x", "<div/><div/><div/>x"},
      // Void and raw-text elements below the limit go too, text and all.
      {"<b><i><u><br><img src=y>t<script>s()</script><style>p{}</style></u></i></b>",
       "<b><i><u>t</u></i></b>"},
      // Stray end tags below the limit go with the tags around them.
      {"<b><i><u><s></span>x</s></u></i></b>", "<b><i><u>x</u></i></b>"},
      // A misnested formatting end tag leaves the ones inside it open (the
      // parser reopens them), so each round nests deeper.
      {"<i><b>x</i><i><b>y</i><i><b>z</i>", "<i><b>x</i><i><b>y</i><i>z</i>"},
      {"<a><div>x</a><a><div>y</a>", "<a><div>x</a><a>y</a>"},
      {"<b><span><i>x</b><b>y", "<b><span><i>x</b><b>y"},
      // Formatting elements inside a block close with it.
      {"<div><b>x</div><div><b>y</div><div><b>z</div>", "<div><b>x</div><div><b>y</div><div><b>z</div>"},
      // The list closes where its end tag stands: a later one starts at the top.
      {"<ol><li><ol><li><ol><li>a</ol></ol></ol><ol><li>b</ol>",
       "<ol><li><ol>a</ol></ol><ol><li>b</ol>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(limitHtmlNesting(c.page, 3), c.limited) << c.page;
  }
}

TEST(NestingLimitTest, DeepPageKeepsTheLimitAndEveryWord) {
  const std::size_t levels = 200000;
  std::string page = "<html><body>" + repeated("<div>", levels) + "deepest" +
                     repeated("</div>", levels) + "<p>after</p></body></html>";
  std::string limited = limitHtmlNesting(page);
  EXPECT_EQ(occurrences(limited, "<div>"), kMaxHtmlNesting);
  EXPECT_EQ(occurrences(limited, "</div>"), kMaxHtmlNesting);
  EXPECT_EQ(limited, "<html><body>" + repeated("<div>", kMaxHtmlNesting) + "deepest" +
                         repeated("</div>", kMaxHtmlNesting) + "<p>after</p></body></html>");

  // A page exactly at the limit is not touched.
  std::string atLimit = repeated("<span>", kMaxHtmlNesting) + "x";
  EXPECT_EQ(limitHtmlNesting(atLimit), atLimit);
}

}  // namespace
}  // namespace inkvane::formats
