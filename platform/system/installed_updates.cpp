/*
 * Answers the one query shape "SELECT HotFixID FROM Win32_QuickFixEngineering", with or without a
 * WHERE on an exact HotFixID, by listing the installed packages of a dpkg status database. The
 * caller goes from CreateUpdateLocator (which needs CoInitializeCount to be at least 1) to
 * ConnectServer, then ExecQuery, and then calls Next repeatedly on the enumerator. Each
 * UpdateObject returned by Next gives its id through Get. ExecQuery reads the database again on
 * every call, from the path held in DatabasePath, which SetPackageDatabasePath changes for all
 * later queries.
 */
#include "platform/system/installed_updates.h"

#include "platform/automation/automation.h"
#include "platform/text/code_page.h"
#include "platform/text/text_convert.h"

#include <fstream>
#include <optional>
#include <string_view>

namespace kesmora::platform {
namespace {

const char kDefaultDatabase[] = "/var/lib/dpkg/status";

// A function-local static, so the path exists before any query runs and is shared by every query.
std::string& DatabasePath() {
    static std::string path = kDefaultDatabase;
    return path;
}

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
}

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// Reads the database whole, or nothing when it is missing or larger than the bound.
std::optional<std::string> ReadDatabase() {
    // A missing or unreadable file gives nullopt, and ExecQuery turns that into a null enumerator
    // rather than an empty one.
    std::ifstream in(DatabasePath(), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text;
    char chunk[64 * 1024];
    // The final short read sets the fail bit, but gcount still holds its bytes, so they are
    // appended before the loop ends.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
        // Checked after each append, so an oversized file is read at most one chunk past the bound
        // before being dropped.
        if (text.size() > kMaxPackageDatabaseBytes)
            return std::nullopt;
    }
    // End of file leaves only eof and fail set; bad means a read error, which discards what was
    // read.
    if (in.bad())
        return std::nullopt;
    return text;
}

// Cuts a query into words: runs of non-blanks, with a quoted literal one word quotes
// included. A literal without its closing quote fails the cut.
std::optional<std::vector<std::u16string_view>> QueryWords(std::u16string_view q) {
    std::vector<std::u16string_view> words;
    std::size_t i = 0;
    while (i < q.size()) {
        if (q[i] == u' ' || q[i] == u'\t' || q[i] == u'\r' || q[i] == u'\n') {
            ++i;
            continue;
        }
        std::size_t end = i;
        // A quoted word runs to the next quote and may contain blanks: "'a b'" is one word, quotes
        // included.
        if (q[i] == u'\'') {
            end = q.find(u'\'', i + 1);
            if (end == std::u16string_view::npos)
                return std::nullopt;
            ++end;
        } else {
            // A quote also ends an unquoted word, so "x'y'" gives the two words "x" and "'y'".
            while (end < q.size() && q[end] != u' ' && q[end] != u'\t' && q[end] != u'\r' &&
                   q[end] != u'\n' && q[end] != u'\'')
                ++end;
        }
        words.push_back(q.substr(i, end - i));
        i = end;
    }
    return words;
}

// The identifier filter of a well-formed query: nullopt for a malformed one, an empty
// optional-inside (no filter) for the plain listing.
std::optional<std::optional<std::u16string>> ParseQuery(std::u16string_view query) {
    const auto words = QueryWords(query);
    if (!words)
        return std::nullopt;
    static const std::u16string_view head[] = {u"SELECT", u"HotFixID", u"FROM",
                                               u"Win32_QuickFixEngineering"};
    static const std::u16string_view filter[] = {u"WHERE", u"HotFixID", u"="};
    const auto& w = *words;
    // Four words are the plain listing and eight the filtered one. "HotFixID='KB1'" forms a single
    // word, so "=" must stand apart from its neighbours.
    if (w.size() != 4 && w.size() != 8)
        return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i)
        if (!EqualsIgnoringCase(w[i], head[i]))
            return std::nullopt;
    if (w.size() == 4)
        return std::optional<std::u16string>();
    for (std::size_t i = 0; i < 3; ++i)
        if (!EqualsIgnoringCase(w[4 + i], filter[i]))
            return std::nullopt;
    const auto literal = w[7];
    // Keywords match regardless of case, but the literal inside the quotes is kept as written and
    // later compared exactly.
    if (literal.size() < 2 || literal.front() != u'\'' || literal.back() != u'\'')
        return std::nullopt;
    return std::optional<std::u16string>(std::u16string(literal.substr(1, literal.size() - 2)));
}

// The last blank-separated word of a field value.
std::string_view LastWord(std::string_view value) {
    // Trailing blanks and a "\r" are removed first. "install ok installed" gives "installed", and
    // "deinstall ok config-files" gives "config-files".
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
        value.remove_suffix(1);
    const auto blank = value.find_last_of(" \t");
    return blank == std::string_view::npos ? value : value.substr(blank + 1);
}

std::string_view FieldValue(std::string_view line, std::string_view name) {
    // The name must begin the line and be followed directly by ":", with the case as written.
    // Indented continuation lines and lines with an empty value both give empty, which the caller
    // reads as no match.
    if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
        line[name.size()] != ':')
        return {};
    auto value = line.substr(name.size() + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r'))
        value.remove_suffix(1);
    return value;
}

} // namespace

std::vector<std::string> InstalledPackageNames(const std::string& database) {
    std::vector<std::string> names;
    std::string_view package;
    bool installed = false;
    // Emits a name only when the paragraph had both a Package line and a final status word of
    // "installed". It then resets both for the next paragraph.
    auto endParagraph = [&] {
        if (!package.empty() && installed)
            names.emplace_back(package);
        package = {};
        installed = false;
    };
    std::string_view rest(database);
    while (!rest.empty()) {
        const auto eol = rest.find('\n');
        auto line = rest.substr(0, eol);
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
        // A blank line, or one holding only "\r", ends a paragraph. The last paragraph is closed
        // after the loop even without a trailing blank line.
        if (line.empty() || line == "\r") {
            endParagraph();
            continue;
        }
        // A later Package line in the same paragraph replaces an earlier one. Duplicate names
        // across paragraphs are all kept, in file order.
        if (const auto name = FieldValue(line, "Package"); !name.empty())
            package = name;
        else if (const auto status = FieldValue(line, "Status"); !status.empty())
            installed = LastWord(status) == "installed";
    }
    endParagraph();
    return names;
}

bool UpdateObject::Get(const char16_t* property, std::u16string* value) const {
    // Only the exact, case-sensitive name "HotFixID" is answered; any other property leaves *value
    // untouched.
    if (property == nullptr || value == nullptr || std::u16string_view(property) != u"HotFixID")
        return false;
    *value = hotFixId_;
    return true;
}

bool UpdateEnumerator::Next(long, unsigned long count, std::unique_ptr<UpdateObject>* object,
                            unsigned long* returned) {
    if (returned != nullptr)
        *returned = 0;
    // Returns at most one object per call whatever count asks for. The first argument is not read.
    if (count < 1 || object == nullptr || returned == nullptr || next_ >= ids_.size())
        return false;
    *object = std::make_unique<UpdateObject>(ids_[next_++]);
    *returned = 1;
    return true;
}

std::unique_ptr<UpdateEnumerator> UpdateServices::ExecQuery(const char16_t* language,
                                                            const char16_t* query, long) const {
    // The language is matched regardless of case. The final flags argument is not read.
    if (language == nullptr || query == nullptr || !EqualsIgnoringCase(language, u"WQL"))
        return nullptr;
    const auto filter = ParseQuery(query);
    if (!filter)
        return nullptr;
    const auto database = ReadDatabase();
    if (!database)
        return nullptr;
    std::vector<std::u16string> ids;
    for (const auto& name : InstalledPackageNames(*database)) {
        auto id = WideFromBytes(name, kCpUtf8); // package names are ASCII
        // With no filter, every installed package is listed. With one, only a name exactly equal
        // to the literal is kept.
        if (!*filter || id == **filter)
            ids.push_back(std::move(id));
    }
    return std::make_unique<UpdateEnumerator>(std::move(ids));
}

std::unique_ptr<UpdateServices> UpdateLocator::ConnectServer(const char16_t* nameSpace) const {
    if (nameSpace == nullptr || !EqualsIgnoringCase(nameSpace, u"root\\CIMV2"))
        return nullptr;
    return std::make_unique<UpdateServices>();
}

std::unique_ptr<UpdateLocator> CreateUpdateLocator() {
    // A locator is handed out only while CoInitializeCount is at least 1.
    if (CoInitializeCount() < 1)
        return nullptr;
    return std::make_unique<UpdateLocator>();
}

void SetPackageDatabasePath(const std::string& path) {
    // An empty path restores the default database location.
    DatabasePath() = path.empty() ? kDefaultDatabase : path;
}

} // namespace kesmora::platform
