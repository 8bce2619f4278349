// RegexObject: options and their defaults, the quote marker, byte positions in GBK
// subjects (the match's own bytes, whatever the case mode), groups, counts,
// replacement and copies.
#include "script/script.h"

#include "platform/text/gbk.h"

#include "tests/support/text_printer.h"

#include <gtest/gtest.h>

namespace kesmora {
namespace {

// By default the search ignores case, lets ^ and $ match at line breaks and finds every match. The
// extra arguments turn these off in order: case-sensitive, multiline, global. MatchText counts
// from 1.
TEST(RegexObjectTest, DefaultOptions) {
    RegexObject re;
    ASSERT_TRUE(re.Search("^b.$", "A\nBc\nbd"));
    EXPECT_EQ(re.MatchCount(), 2) << "case ignored, ^ and $ at line breaks, every match";
    EXPECT_EQ(re.MatchText(1), Text("Bc"));
    EXPECT_EQ(re.MatchText(2), Text("bd"));
    ASSERT_TRUE(re.Search("^b.$", "A\nBc\nbd", true, false, false));
    EXPECT_EQ(re.MatchCount(), 0);
    ASSERT_TRUE(re.Search("b.", "Bc bd", true, true, false));
    EXPECT_EQ(re.MatchCount(), 1);
    EXPECT_EQ(re.MatchText(1), Text("bd"));
}

TEST(RegexObjectTest, ValidPatternWithoutAMatch) {
    RegexObject re;
    // A valid pattern with no match still returns true. Every accessor then gives empty text or a
    // count of 0.
    EXPECT_TRUE(re.Search("z+", "abc"));
    EXPECT_EQ(re.MatchCount(), 0);
    EXPECT_EQ(re.MatchText(1), Text());
    EXPECT_EQ(re.SubMatchText(1, 1), Text());
    EXPECT_EQ(re.SubMatchCount(), 0);
}

TEST(RegexObjectTest, InvalidPattern) {
    RegexObject re;
    ASSERT_TRUE(re.Search("a", "a"));
    // A failed Search clears the matches of the previous one.
    EXPECT_FALSE(re.Search("(unclosed", "unclosed"));
    EXPECT_EQ(re.MatchCount(), 0) << "the earlier matches are gone";
    EXPECT_EQ(re.MatchText(1), Text());
}

TEST(RegexObjectTest, QuoteMarkerAndPattern) {
    RegexObject re;
    EXPECT_EQ(re.GetPattern(), Text()) << "no expression yet";
    const Text subject = R"(<meta http-equiv="Content-Type" content="text/html; charset=utf-8">)";
    // The sixth argument turns the GBK quote marker into a double quote before compiling, and
    // GetPattern returns the rewritten expression.
    ASSERT_TRUE(re.Search(Gbk("content=#引号(.+?)#引号"), subject, false, true, true, true));
    EXPECT_EQ(re.SubMatchText(1, 1), Text("text/html; charset=utf-8"));
    EXPECT_EQ(re.GetPattern(), Text(R"x(content="(.+?)")x"));
    ASSERT_TRUE(re.Search(Gbk("content=#引号(.+?)#引号"), subject));
    EXPECT_EQ(re.MatchCount(), 0) << "without the switch the marker is literal";
    EXPECT_EQ(re.GetPattern(), Gbk("content=#引号(.+?)#引号"));
}

// The position is the 0-based byte offset of the match in the GBK subject, with each double-byte
// character counting 2: in "中文字ab", "ab" is at 6. The code takes the match's character index as a
// byte start and searches forward for the match's own bytes, reporting -2 when they are not found.
// In the case-blind case with six double-byte characters, the start is byte 10. "ABC" at 12
// differs in case from the matched "abc", so 16 is reported.
TEST(RegexObjectTest, BytePositions) {
    struct Case {
        const char* name;
        Text pattern;
        Text subject;
        bool caseSensitive;
        Text expected;
        std::int32_t position;
    } const cases[] = {
        {"ascii", "abc", "x-abc", false, "abc", 2},
        {"after one double-byte character", "ab", Gbk("中ab"), false, "ab", 2},
        {"after three double-byte characters", "ab", Gbk("中文字ab"), false, "ab", 6},
        {"double-byte match", Gbk("文."), Gbk("中文字ab"), false, Gbk("文字"), 2},
        // The start (character index taken as byte position) lies before a case variant
        // of the match text; the position is that of the match's own bytes in both modes.
        {"case-sensitive expression", "abc", Gbk("中中ABCabc"), true, "abc", 7},
        {"case-blind expression", "abc(?=!)", Gbk("中中中ABC abc!"), false, "abc", 10},
        {"case-blind expression, variant after the start", "abc(?=!)", Gbk("中中中中中中ABC abc!"),
         false, "abc", 16},
        // The start is not moved to a character boundary: byte 2 is the second byte of
        // the first character, the walk pairs it with the next and steps over the "a".
        {"start on a second byte", "abc", Gbk("中中abc"), false, "abc", -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegexObject re;
        ASSERT_TRUE(re.Search(c.pattern, c.subject, c.caseSensitive));
        std::int32_t position = -99;
        EXPECT_EQ(re.MatchText(1, &position), c.expected);
        EXPECT_EQ(position, c.position);
    }
}

TEST(RegexObjectTest, GroupsAndOutOfRangeIndexes) {
    RegexObject re;
    ASSERT_TRUE(re.Search("(a)(a)", "aa"));
    std::int32_t position = -99;
    // The group's position is searched from the start of the whole match "aa", so group 2's "a" is
    // reported at 0, where group 1 also is.
    EXPECT_EQ(re.SubMatchText(1, 2, &position), Text("a"));
    EXPECT_EQ(position, 0) << "searched from the start of the whole match";
    EXPECT_EQ(re.SubMatchCount(), 2);
    ASSERT_TRUE(re.Search("(x)?(b)", "ab"));
    EXPECT_EQ(re.SubMatchText(1, 1), Text()) << "a group that took no part";
    EXPECT_EQ(re.SubMatchText(1, 2), Text("b"));

    // An index out of range, including 0 and negative values, gives empty text and sets the
    // position to 0.
    for (const std::int32_t index : {0, -1, 2, INT32_MIN}) {
        SCOPED_TRACE(index);
        position = -99;
        EXPECT_EQ(re.MatchText(index, &position), Text());
        EXPECT_EQ(position, 0);
        EXPECT_EQ(re.SubMatchText(index, 1), Text());
        EXPECT_EQ(re.SubMatchText(1, index == 2 ? 3 : index), Text());
    }
    ASSERT_TRUE(re.Search("z", ""));
    EXPECT_EQ(re.MatchText(1, &position), Text());
    EXPECT_EQ(position, -2) << "nothing to find in an empty subject";
}

TEST(RegexObjectTest, ReplaceAndCopies) {
    RegexObject re;
    EXPECT_EQ(re.Replace("x"), Text()) << "no expression yet";
    ASSERT_TRUE(re.Search("(\\w)(\\d)", "a1 b2"));
    // Replace applies the last search's expression and options to its subject. "$2$1" swaps each
    // letter and digit, and with no argument the matches are removed.
    EXPECT_EQ(re.Replace("$2$1"), Text("1a 2b"));
    EXPECT_EQ(re.Replace(), Text(" "));
    ASSERT_TRUE(re.Search("(\\w)(\\d)", "a1 b2", false, true, false));
    // With global off, only the first match is replaced.
    EXPECT_EQ(re.Replace("[$&]"), Text("[a1] b2"));
    ASSERT_TRUE(re.Search(Gbk("中(.)"), Gbk("中文")));
    EXPECT_EQ(re.Replace(Gbk("<$1>")), Gbk("<文>"));

    RegexObject same(re);
    EXPECT_EQ(same.MatchText(1), Gbk("中文"));
    // A later search on the original leaves the copy's shared matches in place.
    ASSERT_TRUE(re.Search("x", "x"));
    EXPECT_EQ(same.MatchText(1), Gbk("中文")) << "the copy keeps the matches it shared";
    same.Nop();
}

} // namespace
} // namespace kesmora
