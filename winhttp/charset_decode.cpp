#include "winhttp/winhttp.h"

#include "platform/automation/automation.h"
#include "platform/automation/text_stream.h"
#include "platform/window/window_services.h"

namespace kesmora {
namespace {

constexpr int kCharsetWindow = 1024;
constexpr std::int32_t kBinary = 1;
constexpr std::int32_t kText = 2;
constexpr std::int32_t kReadWrite = 3;

// The body read in `charset` by the text stream object; nullopt when the object cannot
// be made, empty when it cannot read that charset.
std::optional<Text> ReadThroughStream(const Bytes& body, const Text& charset) {
    platform::RegisterTextStreamClass();
    platform::ObjectRef stream = platform::CreateObject(platform::kTextStreamClass);
    if (!stream)
        return std::nullopt;
    platform::PutProperty(stream, "Type", platform::Variant(kBinary));
    platform::PutProperty(stream, "Mode", platform::Variant(kReadWrite));
    platform::CallMethod(stream, "Open", {}, nullptr);
    std::vector<platform::Variant> bytes(1); // built in place: the body is copied once
    bytes[0] = platform::Variant(body);
    platform::CallMethod(stream, "Write", bytes, nullptr);
    platform::PutProperty(stream, "Position", platform::Variant(std::int32_t{0}));
    platform::PutProperty(stream, "Type", platform::Variant(kText));
    platform::PutProperty(stream, "Charset", platform::Variant::FromAnsi(charset));
    platform::Variant text;
    platform::CallMethod(stream, "ReadText", {}, &text);
    platform::CallMethod(stream, "Close", {}, nullptr);
    return platform::VariantToText(text);
}

// The name the text stream reads a declared charset in, from the charsets pages are
// written in; empty for any other name (the network picks no iconv module of its own
// choice). Every spelling of GB2312, GBK and CP936 reads as code page 936, their
// superset: a page labelled GB2312 routinely holds GBK characters.
Text StreamCharset(const Text& declared) {
    const Text name = ToLower(declared);
    for (const char* gbk : {"gb2312", "gbk", "cp936"})
        if (name == Text(gbk))
            return "CP936";
    if (name == Text("utf-16")) // the platform's UTF-16 is little-endian
        return "unicode";
    static const char* const kAllowed[] = {
        "utf-8",        "gb18030",      "big5",         "iso-8859-1",   "utf-16le",
        "utf-16be",     "windows-1250", "windows-1251", "windows-1252", "windows-1253",
        "windows-1254", "windows-1255", "windows-1256", "windows-1257", "windows-1258",
    };
    for (const char* allowed : kAllowed)
        if (name == Text(allowed))
            return name;
    return Text();
}

} // namespace

Text DecodeDeclaredCharset(RegexObject& regex, const Bytes& body) {
    Text result = ToText(body);
    if (!regex.Search("<meta.+?charset=[^\\w]?([-\\w]+)", Left(result, kCharsetWindow)))
        return result;
    const Text charset = regex.SubMatchText(1, 1);
    if (!charset.empty() && charset != Text("gbk") && charset != Text("gb2312")) {
        const Text streamCharset = StreamCharset(charset);
        if (streamCharset.empty())
            result = Text(); // as the stream's own refusal of a charset it does not know
        else if (auto decoded = ReadThroughStream(body, streamCharset))
            result = *decoded;
    }
    platform::ProcessPendingMessages();
    return result;
}

} // namespace kesmora
