/*
 * Fixes which bytes each escaper changes and which it passes through, with UTF-8 text among the
 * input.
 */
#include "classes/common/text_escape.h"

#include <gtest/gtest.h>

namespace {

TEST(HtmlEscapeTest, TurnsMarkupIntoText) {
    EXPECT_EQ(HtmlEscape("<script>alert('x') & \"y\"</script>"),
              "&lt;script&gt;alert(&#39;x&#39;) &amp; &quot;y&quot;&lt;/script&gt;");
    EXPECT_EQ(HtmlEscape("Путь [C:/игра]"), "Путь [C:/игра]");
}

TEST(PercentEncodeTest, KeepsOnlyUnreservedBytes) {
    EXPECT_EQ(PercentEncode("a-b_c.d~e"), "a-b_c.d~e");
    EXPECT_EQ(PercentEncode("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
}

TEST(EncodeQueryTextTest, KeepsTheQueryStructureAndExistingEscapes) {
    EXPECT_EQ(EncodeQueryText("OpenGL&sub-error=2"), "OpenGL&sub-error=2");
    // "%20" stays because two hex digits follow the percent sign; in "%zz" none do, so the sign
    // itself becomes "%25".
    EXPECT_EQ(EncodeQueryText("tag=a b#c?d%20e%zz"), "tag=a%20b%23c%3Fd%20e%25zz");
}

} // namespace
