// The escaping module: each place a value can land, with the characters that would let a value
// change that place's meaning.
#include "core/escape.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

TEST(Escape, EachPlaceEscapesWhatEndsIt) {
    struct Case {
        const char* place;
        std::function<std::string(std::string_view)> escape;
        std::string text;
        std::string expected;
    };
    const std::string hostile = "<svg onload=\"a('b')\">&amp;</script>\\";
    const std::vector<Case> cases = {
        {"html text", [](std::string_view t) { return html_text(t); }, hostile,
         "&lt;svg onload=&quot;a('b')&quot;&gt;&amp;amp;&lt;/script&gt;\\"},
        {"html text, plain", [](std::string_view t) { return html_text(t); }, "Sales 2003 - North", "Sales 2003 - North"},
        {"html attribute", [](std::string_view t) { return html_attribute(t); }, hostile,
         "&lt;svg onload=&quot;a(&#39;b&#39;)&quot;&gt;&amp;amp;&lt;/script&gt;\\"},
        {"url component", [](std::string_view t) { return url_component(t); }, "a b&c=d/\xe9~-._",
         "a%20b%26c%3Dd%2F%E9~-._"},
        {"xml text", [](std::string_view t) { return xml_text(t); }, "AT&T <b>\"q\"'\r\n\t\x01", "AT&amp;T &lt;b&gt;\"q\"'&#13;\n\t"},
        {"xml attribute", [](std::string_view t) { return xml_attribute(t); }, "a\"b'c\nd\te<",
         "a&quot;b&apos;c&#10;d&#9;e&lt;"},
        {"script string", [](std::string_view t) { return js_string(t); }, "it's \\ a\r\n</script><b>",
         "it\\'s \\\\ a\\r\\n\\x3C/script><b>"},
        // A comment opener followed by a script tag would keep the script element open past
        // its end tag; every "<" that could start either is written as a character escape.
        {"script string, comment and script openers", [](std::string_view t) { return js_string(t); },
         "<!--<script><SCRIPT x><Scripts<param name=a><p<", "\\x3C!--\\x3Cscript>\\x3CSCRIPT x>\\x3CScripts<param name=a><p\\x3C"},
        // Each entity ends with ";", so a value ending in "<" ">" "\"" or "&" can't take the ";"
        // after it into an entity; the value's own "&" and ";" reach the page's reader as
        // "&amp" and "&semi", which no browser decodes.
        {"applet parameter", [](std::string_view t) { return htmlEscSpecChar(t); }, "a<b>\"c\"&d;e",
         "a&lt;b&gt;&quot;c&quot;&amp;ampd&amp;semie"},
        {"applet parameter, escapes as data", [](std::string_view t) { return htmlEscSpecChar(t); }, "&semi;&amp<",
         "&amp;ampsemi&amp;semi&amp;ampamp&lt;"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.escape(c.text), c.expected) << c.place;
}

TEST(Escape, ScratchFormsKeepPlainTextAndReuseTheirRoom) {
    std::string scratch;
    const std::string plain = "KING";
    // Nothing to escape: the text itself comes back, the scratch is not touched.
    EXPECT_EQ(html_text(plain, scratch).data(), plain.data());
    EXPECT_TRUE(scratch.empty());

    EXPECT_EQ(html_text("a<b", scratch), "a&lt;b");
    EXPECT_EQ(html_attribute("'", scratch), "&#39;");
    scratch.reserve(64);
    const char* room = scratch.data();
    EXPECT_EQ(html_text("x&y", scratch), "x&amp;y");
    EXPECT_EQ(scratch.data(), room) << "a value that fits the scratch takes no new room";

    std::string in_place = "<i>";
    std::string lend;
    EXPECT_EQ(html_text_in_place(in_place, lend), "&lt;i&gt;");
    std::string unchanged = "plain";
    EXPECT_EQ(html_text_in_place(unchanged, lend), "plain");

    std::string appended = "x=";
    EXPECT_EQ(append_html_text(appended, "<"), "x=&lt;");
    EXPECT_EQ(append_html_attribute(appended, "'"), "x=&lt;&#39;");
}
