// The safe name of a downloaded file and the count in a console's page title: what a
// hostile server may suggest, and what the program makes of it.
#include "app/core/download_name.h"
#include "app/core/title_count.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kesmora {
namespace {

// std::string rather than const char*, so the embedded NUL and raw invalid bytes of some cases
// survive.
struct NameCase {
    const char* name;
    std::string suggested;
    std::string expected;
};

// Besides the exact name, every result is checked against the byte limit with room for
// kWritingSuffixBytes. In these cases every cut name ends at 246 bytes or less, e.g. 300 'a' plus
// ".pdf" keeps 242 'a' and the four-byte extension.
TEST(SafeDownloadNameTest, Table) {
    // 300 bytes, longer than any result may be, so every case built on it must be cut.
    const std::string long_stem(300, 'a');
    const std::string han = "\xE6\xB1\x89"; // 汉, three bytes
    // 100 characters of three bytes, 300 bytes in all. A 246-byte cut falls exactly after
    // character 82. With ".pdf" only 242 bytes are left, and 81 characters (243 bytes) would not
    // fit, so 80 remain.
    std::string han_run;
    for (int i = 0; i < 100; ++i)
        han_run += han;
    // Taken together, the cases show that only the last path component survives, on '/' or '\\'.
    // Leading dots and blanks and trailing blanks go. Control and invisible format characters are
    // dropped. Each undecodable byte becomes '_'. An empty result becomes "download".
    const NameCase cases[] = {
        {"plain", "report.pdf", "report.pdf"},
        {"climbing out", "../../x.sh", "x.sh"},
        {"absolute path", "/etc/passwd", "passwd"},
        {"backslash path", "..\\..\\windows\\evil.exe", "evil.exe"},
        {"mixed separators", "a/b\\c/d.txt", "d.txt"},
        {"hidden file", ".bashrc", "bashrc"},
        {"many leading dots", "...profile", "profile"},
        {"leading blanks and dots", " . .x", "x"},
        {"trailing blanks", "name.txt   ", "name.txt"},
        {"dot dot", "..", "download"},
        {"only a folder", "dir/", "download"},
        {"empty", "", "download"},
        {"control characters",
         "a\x01"
         "b\tc\nd\x7f"
         "e.txt",
         "abcde.txt"},
        {"nul inside", std::string("a\0b.txt", 7), "ab.txt"},
        {"C1 control (U+0085)",
         "a\xC2\x85"
         "b",
         "ab"},
        {"invalid UTF-8 byte",
         "a\xFF"
         "b",
         "a_b"},
        {"overlong slash is no separator",
         "a\xC0\xAF"
         "b",
         "a__b"},
        {"cut sequence at the end", "ab\xE6\xB1", "ab__"},
        {"Chinese kept", "客户资料.xlsx", "客户资料.xlsx"},
        {"long name keeps its extension", long_stem + ".pdf", std::string(242, 'a') + ".pdf"},
        {"long extension is cut like the rest", "a." + long_stem, "a." + std::string(244, 'a')},
        {"cut on a character boundary", han_run, han_run.substr(0, 82 * 3)},
        {"85 Chinese characters and an extension leave room for the engine's suffix",
         han_run.substr(0, 85 * 3) + ".pdf", han_run.substr(0, 80 * 3) + ".pdf"},
        {"right-to-left override (U+202E)", "invoice\u202Efdp.sh", "invoicefdp.sh"},
        {"left-to-right and right-to-left marks", "a\u200Eb\u200Fc", "abc"},
        {"zero-width space (U+200B)", "in\u200Bvoice.pdf", "invoice.pdf"},
        {"line and paragraph separators", "a\u2028b\u2029c", "abc"},
        {"isolates and word joiner", "a\u2066b\u2069c\u2060d", "abcd"},
        {"byte order mark", "\uFEFFnotes.txt", "notes.txt"},
        {"only controls", "\u202E\u200B", "download"},
        {"neighbours of the controls kept", "\u200A\u2010\u2070", "\u200A\u2010\u2070"},
        {"separator after a long run", long_stem + "/ok.txt", "ok.txt"},
    };
    for (const NameCase& c : cases) {
        const std::string got = SafeDownloadName(c.suggested);
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_LE(got.size() + kWritingSuffixBytes, kMaxFileNameBytes) << c.name;
    }
}

// NumberedName puts " (n)" before the last extension. The 300-'b' name is first cut to 242 'b'
// plus ".tar", then four more bytes of " (1)" push the stem down to 238 so the whole stays at 246
// bytes.
TEST(SafeDownloadNameTest, NumberedNamesStayWithinTheLimit) {
    const std::string long_name = std::string(300, 'b') + ".tar";
    const NameCase cases[] = {
        {"with extension", "report.pdf", "report (1).pdf"},
        {"without extension", "notes", "notes (1)"},
        {"double extension numbers the last", "a.tar.gz", "a.tar (1).gz"},
        {"long name cut for the number", long_name, std::string(238, 'b') + " (1).tar"},
    };
    for (const NameCase& c : cases) {
        const std::string got = NumberedName(SafeDownloadName(c.suggested), 1);
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_LE(got.size() + kWritingSuffixBytes, kMaxFileNameBytes) << c.name;
    }
    // Number 0 leaves the name as it is; 12 shows that numbers of more than one digit are written
    // whole.
    EXPECT_EQ(NumberedName("x.txt", 0), "x.txt");
    EXPECT_EQ(NumberedName("x.txt", 12), "x (12).txt");
}

// Each result is added to the folder, so the next call with the same hostile name must step to the
// next free number.
TEST(SafeDownloadNameTest, NeverTheNameOfAFileThatIsThere) {
    std::set<std::string> folder;
    const auto taken = [&folder](const std::string& name) { return folder.count(name) > 0; };
    const char* expected[] = {"x.sh", "x (1).sh", "x (2).sh"};
    for (const char* want : expected) {
        const std::string got = FreeDownloadName("../../x.sh", taken);
        EXPECT_EQ(got, want);
        folder.insert(got);
    }
    // A full run of numbers gives no name at all rather than an existing one.
    const auto all_taken = [](const std::string&) { return true; };
    // The empty string is the "no name" answer the caller must check for.
    EXPECT_EQ(FreeDownloadName("x.sh", all_taken), "");
}

struct CountCase {
    const char* name;
    std::string title;
    int expected;
};

// Only a "(n)" at the start, after blanks, followed by a blank or the end, counts. Six digits are
// accepted and seven are not, "(99+)" gives 100, and every other form gives 0.
TEST(TitleCountTest, Table) {
    const CountCase cases[] = {
        {"common form", "(3) 智能客服系统", 3},
        {"count alone", "(12)", 12},
        {"leading blanks", "  (5) inbox", 5},
        {"capped form", "(99+) inbox", 100},
        {"no count", "智能客服系统", 0},
        {"zero", "(0) inbox", 0},
        {"empty parentheses", "() inbox", 0},
        {"not a number", "(abc) inbox", 0},
        {"negative", "(-3) inbox", 0},
        {"no closing parenthesis", "(3 inbox", 0},
        {"glued to the text", "(3)inbox", 0},
        {"too many digits", "(1234567) inbox", 0},
        {"six digits", "(123456) inbox", 123456},
        {"count later in the title", "inbox (3)", 0},
        {"empty", "", 0},
    };
    for (const CountCase& c : cases)
        EXPECT_EQ(TitleCount(c.title), c.expected) << c.name;
}

} // namespace
} // namespace kesmora
