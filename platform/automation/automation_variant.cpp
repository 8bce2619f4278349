// The standard automation conversions between variant kinds. Numbers are read and
// written independently of the process locale (a desktop locale with a decimal comma
// must not change what a script value reads as).
#include "platform/automation/automation.h"

#include "platform/text/text_convert.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kesmora::platform {
namespace {

// Only space and tab count as blanks, so a newline around a number stops the string from
// converting.
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

std::u16string_view TrimBlanks(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Sign, digits with at most one decimal point, an optional exponent; nothing else.
// Infinity, NaN and hexadecimal forms are not numbers here.
bool IsDecimalNumber(std::u16string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    std::size_t digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (IsDigit(s[i]))
            ++digits;
        else if (s[i] == u'.' && !point)
            point = true;
        else
            break;
    }
    // A point without digits, as in "." or "-.", fails, while "1." and ".5" pass.
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        const std::size_t expStart = i;
        while (i < s.size() && IsDigit(s[i]))
            ++i;
        // An exponent marker needs at least one digit after its optional sign, so "1e" and "1e+"
        // fail.
        if (i == expStart)
            return false;
    }
    // Any character left over fails the whole string, for example the second point in "1.2.3".
    return i == s.size();
}

std::optional<double> StringToDouble(std::u16string_view s) {
    s = TrimBlanks(s);
    if (!IsDecimalNumber(s))
        return std::nullopt;
    std::string ascii(s.begin(), s.end()); // checked above: ASCII only
    const char* first = ascii.c_str();
    // from_chars does not accept a leading plus, so it is skipped here. A minus is left in place
    // for from_chars to read.
    if (*first == '+')
        ++first;
    double value = 0;
    const auto [end, ec] = std::from_chars(first, ascii.c_str() + ascii.size(), value);
    if (end != ascii.c_str() + ascii.size())
        return std::nullopt;
    // A value beyond the range of double, such as "1e400", fails instead of becoming infinity.
    if (ec == std::errc::result_out_of_range)
        return std::nullopt;
    return value;
}

bool EqualsAsciiNoCase(std::u16string_view s, std::string_view word) {
    if (s.size() != word.size())
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        // Only s is folded to lower case, so word must already be lower case, as it is at both
        // call sites.
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != static_cast<char16_t>(word[i]))
            return false;
    }
    return true;
}

// Up to 15 significant digits, an upper-case exponent where one is needed.
std::u16string DoubleToString(double d) {
    if (d == 0)
        return u"0"; // also for -0
    if (std::isnan(d))
        return u"NaN";
    if (std::isinf(d))
        return d > 0 ? u"Infinity" : u"-Infinity";
    char buffer[64];
    // The general format with precision 15 drops trailing zeros and uses an exponent for very
    // large or very small magnitudes. For example, 0.1 gives "0.1", and 1e21 gives "1e+21", which
    // the loop below turns into "1E+21".
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::general, 15);
    std::u16string out;
    for (const char* p = buffer; p != result.ptr; ++p)
        out.push_back(static_cast<char16_t>(*p == 'e' ? 'E' : *p));
    return out;
}

std::optional<Variant> DefaultOf(const Variant& v) {
    Variant value;
    if (!v.objectValue() || !v.objectValue()->DefaultValue(&value))
        return std::nullopt;
    if (value.kind() == VariantKind::Object)
        return std::nullopt; // one level only: no cycles through default values
    return value;
}

} // namespace

Variant Variant::Null() {
    Variant v;
    v.kind_ = VariantKind::Null;
    return v;
}

Variant Variant::FromAnsi(const Text& text) {
    return Variant(TextToWide(text));
}

std::optional<bool> Variant::toBool() const {
    switch (kind_) {
    case VariantKind::Empty:
        return false;
    case VariantKind::Bool:
        return b_;
    case VariantKind::Int32:
        // Any non-zero number is true. For doubles this includes NaN, because NaN compares unequal
        // to 0.
        return i_ != 0;
    case VariantKind::Double:
        return d_ != 0;
    case VariantKind::String: {
        const std::u16string_view s = TrimBlanks(s_);
        // The text is tried as True or False first and then as a number, so " 2 " gives true and
        // "0.0" gives false.
        if (EqualsAsciiNoCase(s, "true"))
            return true;
        if (EqualsAsciiNoCase(s, "false"))
            return false;
        if (const auto d = StringToDouble(s))
            return *d != 0;
        return std::nullopt;
    }
    case VariantKind::Object:
        if (const auto value = DefaultOf(*this))
            return value->toBool();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<double> Variant::toDouble() const {
    switch (kind_) {
    case VariantKind::Empty:
        return 0.0;
    case VariantKind::Bool:
        // True becomes -1, the automation value for true, which matches the "-1" text that
        // toString gives.
        return b_ ? -1.0 : 0.0;
    case VariantKind::Int32:
        return static_cast<double>(i_);
    case VariantKind::Double:
        return d_;
    case VariantKind::String:
        // StringToDouble trims the blanks itself, so " 3 " reads as 3.
        return StringToDouble(s_);
    case VariantKind::Object:
        if (const auto value = DefaultOf(*this))
            return value->toDouble();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<std::int32_t> Variant::toInt32() const {
    // An Int32 is returned directly, without going through double.
    if (kind_ == VariantKind::Int32)
        return i_;
    const std::optional<double> d = toDouble();
    if (!d || std::isnan(*d))
        return std::nullopt;
    // The value is truncated toward zero before the range test, so 2147483647.9 becomes 2147483647
    // and converts, and -2.7 becomes -2.
    const double t = std::trunc(*d);
    if (t < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        t > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(t);
}

std::optional<std::u16string> Variant::toString() const {
    switch (kind_) {
    case VariantKind::Empty:
        return std::u16string();
    case VariantKind::Bool:
        return std::u16string(b_ ? u"-1" : u"0");
    case VariantKind::Int32: {
        // Only negative numbers get a leading minus, so -5 gives "-5" and 5 gives "5".
        const std::string digits = std::to_string(i_);
        return std::u16string(digits.begin(), digits.end());
    }
    case VariantKind::Double:
        return DoubleToString(d_);
    case VariantKind::String:
        return s_;
    case VariantKind::Object:
        if (const auto value = DefaultOf(*this))
            return value->toString();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

bool VariantToBool(const Variant& v) {
    return v.toBool().value_or(false);
}

std::int32_t VariantToInt32(const Variant& v) {
    return v.toInt32().value_or(0);
}

double VariantToDouble(const Variant& v) {
    return v.toDouble().value_or(0.0);
}

Text VariantToText(const Variant& v) {
    // A string is read where it lies; a large body decoded by the text stream is
    // otherwise copied once more only to be converted.
    if (v.kind() == VariantKind::String)
        return WideToText(v.stringValue());
    // Null, byte arrays and objects without a plain default value all give empty text, the same as
    // an empty string would.
    const std::optional<std::u16string> s = v.toString();
    return s ? WideToText(*s) : Text();
}

} // namespace kesmora::platform
