// The text stream object as the charset step drives it: bytes written in binary, read
// back as text in a named charset.
#include "platform/automation/automation.h"
#include "platform/automation/text_stream.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace kesmora::platform {
namespace {

class TextStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitialize();
        // The class must be registered before kTextStreamClass can be created. The ASSERT needs a
        // true result in every test's SetUp, so a repeat registration succeeds.
        ASSERT_TRUE(RegisterTextStreamClass());
    }
    void TearDown() override { CoUninitialize(); }

    // The charset step's sequence; nullopt when ReadText fails.
    static std::optional<std::u16string> ReadAs(const std::string& bytes, const char16_t* charset) {
        ObjectRef s = CreateObject(kTextStreamClass);
        if (!s)
            return std::nullopt;
        // Type 1 is the binary type, the only one in which Write accepts bytes. Mode 3 is the
        // value the charset step sets.
        EXPECT_TRUE(PutProperty(s, "Type", Variant(std::int32_t{1})));
        EXPECT_TRUE(PutProperty(s, "Mode", Variant(std::int32_t{3})));
        EXPECT_TRUE(CallMethod(s, "Open", {}, nullptr));
        EXPECT_TRUE(CallMethod(s, "Write", {Variant(Bytes(bytes))}, nullptr));
        // Type may change only at position 0 (see CallsOutOfOrderFail), so the stream is rewound
        // after the write.
        EXPECT_TRUE(PutProperty(s, "Position", Variant(std::int32_t{0})));
        EXPECT_TRUE(PutProperty(s, "Type", Variant(std::int32_t{2})));
        EXPECT_TRUE(PutProperty(s, "Charset", Variant(std::u16string(charset))));
        Variant text;
        const bool ok = CallMethod(s, "ReadText", {}, &text);
        // Close runs even when ReadText failed, so the stream is always closed.
        EXPECT_TRUE(CallMethod(s, "Close", {}, nullptr));
        if (!ok)
            return std::nullopt;
        EXPECT_EQ(text.kind(), VariantKind::String);
        return text.stringValue();
    }
};

TEST_F(TextStreamTest, ReadsBytesInTheDeclaredCharset) {
    struct Case {
        const char* name;
        std::string bytes;
        const char16_t* charset;
        std::optional<std::u16string> expected;
    };
    // "unicode" reads as UTF-16LE. A byte order mark is dropped. Bad and cut sequences become
    // U+FFFD, and zero bytes are kept, unlike in VariantToText. An unknown charset name, or one
    // with a suffix after "//", makes ReadText fail.
    const Case cases[] = {
        // E4 B8 AD is U+4E2D in UTF-8, D6 D0 the same character in GBK.
        {"utf-8",
         "\xE4\xB8\xAD"
         "a",
         u"utf-8", u"\u4E2Da"},
        {"upper-case name", "\xE4\xB8\xAD", u"UTF-8", u"\u4E2D"},
        {"gbk", "\xD6\xD0", u"GBK", u"\u4E2D"},
        {"unicode is UTF-16LE", std::string("\x2D\x4E\x61\x00", 4), u"unicode", u"\u4E2Da"},
        {"latin-1", "\xE9", u"iso-8859-1", u"\u00E9"},
        {"byte order mark dropped",
         "\xEF\xBB\xBF"
         "a",
         u"utf-8", u"a"},
        {"invalid byte replaced",
         "\xFF"
         "a",
         u"utf-8", u"\uFFFDa"},
        {"cut sequence replaced", "a\xE4\xB8", u"utf-8", u"a\uFFFD"},
        {"zero bytes kept", std::string("a\0b", 3), u"utf-8", std::u16string(u"a\0b", 3)},
        {"empty body", "", u"utf-8", u""},
        {"unknown charset", "abc", u"no-such-charset", std::nullopt},
        {"iconv suffix refused", "abc", u"utf-8//IGNORE", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadAs(c.bytes, c.charset), c.expected);
    }
}

TEST_F(TextStreamTest, CallsOutOfOrderFail) {
    ObjectRef s = CreateObject(kTextStreamClass);
    ASSERT_TRUE(s);
    // Write and Position are both refused until Open.
    EXPECT_FALSE(CallMethod(s, "Write", {Variant(Bytes("x", 1))}, nullptr)) << "not open";
    EXPECT_FALSE(PutProperty(s, "Position", Variant(std::int32_t{0}))) << "not open";
    ASSERT_TRUE(CallMethod(s, "Open", {}, nullptr));
    EXPECT_FALSE(CallMethod(s, "Open", {}, nullptr)) << "open twice";
    EXPECT_FALSE(CallMethod(s, "ReadText", {}, nullptr)) << "binary type";
    EXPECT_FALSE(CallMethod(s, "Write", {Variant(std::u16string(u"x"))}, nullptr))
        << "not a byte array";
    ASSERT_TRUE(CallMethod(s, "Write", {Variant(Bytes("abc", 3))}, nullptr));
    // Writing three bytes leaves the position at 3. A type change is refused there, and 4 is past
    // the three-byte end, while 1 and 0 are within it.
    EXPECT_FALSE(PutProperty(s, "Type", Variant(std::int32_t{2}))) << "position not 0";
    EXPECT_FALSE(PutProperty(s, "Position", Variant(std::int32_t{4}))) << "past the end";
    ASSERT_TRUE(PutProperty(s, "Position", Variant(std::int32_t{1})));
    ASSERT_TRUE(PutProperty(s, "Position", Variant(std::int32_t{0})));
    ASSERT_TRUE(PutProperty(s, "Type", Variant(std::int32_t{2})));
    EXPECT_FALSE(CallMethod(s, "Write", {Variant(Bytes("x", 1))}, nullptr)) << "text type";
    // Only 1 and 2 are valid types.
    EXPECT_FALSE(PutProperty(s, "Type", Variant(std::int32_t{3}))) << "no such type";
    ASSERT_TRUE(PutProperty(s, "Charset", Variant(std::u16string(u"utf-8"))));
    Variant text;
    // Reading starts from the rewound position, so all three bytes come back as text.
    ASSERT_TRUE(CallMethod(s, "ReadText", {}, &text));
    EXPECT_EQ(text.stringValue(), u"abc");
    EXPECT_TRUE(CallMethod(s, "Close", {}, nullptr));
    EXPECT_FALSE(CallMethod(s, "Close", {}, nullptr)) << "closed twice";
}

TEST_F(TextStreamTest, NotCreatedWithoutCom) {
    bool created = true;
    // SetUp initialised COM only on the test thread. The new thread has none, so creation gives
    // null.
    std::thread([&] { created = CreateObject(kTextStreamClass) != nullptr; }).join();
    EXPECT_FALSE(created);
}

} // namespace
} // namespace kesmora::platform
