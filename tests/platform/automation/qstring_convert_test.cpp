// GBK texts and UTF-16 strings to QString and back.
#include "platform/automation/qstring_convert.h"

#include "platform/text/gbk.h"

#include <gtest/gtest.h>

#include <string>

namespace kesmora {
namespace {

TEST(QStringConvert, GbkRoundTrips) {
    // Each text must survive ToQString followed by ToGbk unchanged, including the empty text and a
    // one-byte text outside ASCII.
    const Text cases[] = {"", "abc", Gbk("你是否确定关闭"), Gbk("信息："), "\x80"};
    for (const Text& t : cases)
        EXPECT_EQ(ToGbk(ToQString(t)), t) << t.str();
    // The GBK input must equal the QString built from the UTF-8 form of the same characters.
    EXPECT_EQ(ToQString(Gbk("订制版无广告")), QString::fromUtf8("订制版无广告"));
}

TEST(QStringConvert, WhatGbkCannotCarry) {
    struct Case {
        const char* name;
        Text gbk;
        QString expected;
    } const cases[] = {
        {"cut pair", "a\xD6", QString::fromUtf8("a\xEF\xBF\xBD")},
        {"lead byte 0xFF",
         "\xFF"
         "b",
         QString::fromUtf8("\xEF\xBF\xBD"
                           "b")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToQString(c.gbk), c.expected) << c.name;
    // A character outside the BMP is two UTF-16 units. GBK lacks it and each unit becomes "?", so
    // "a" is followed by two of them.
    EXPECT_EQ(ToGbk(QString::fromUtf8("a\xF0\x9F\x98\x80")), Text("a??")) << "a pair GBK lacks";
    EXPECT_EQ(ToGbk(QString()), Text());
}

TEST(QStringConvert, UnitsAreCopied) {
    const std::u16string units = u"a\u4E2D\U0001F600";
    EXPECT_EQ(ToWide(ToQString(units)), units);
    // substr counts UTF-16 units: two units are "a" and 中, and the emoji's pair is left out.
    EXPECT_EQ(ToQString(std::u16string_view(units).substr(0, 2)), QString::fromUtf8("a中"));
}

} // namespace
} // namespace kesmora
