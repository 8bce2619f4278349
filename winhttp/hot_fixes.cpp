/*
 * Lists the identifiers of installed updates through a WMI query on the root\CIMV2 namespace.
 * ConnectWmiNamespace creates a locator and connects it to the named namespace. QueryHotFixes
 * builds the WQL text, runs it as a forward-only query and reads the rows one at a time,
 * converting each HotFixID from UTF-16 to GBK. Every failure returns 0 and leaves the list
 * cleared.
 */
#include "winhttp/winhttp.h"

#include "platform/text/text_convert.h"

namespace kesmora {
namespace {

// Forward-only and return-immediately: the rows can be read only once, in order.
constexpr long kForwardOnlyReturnImmediately = 0x20 | 0x10;
// Next blocks with no time limit until each row arrives.
constexpr long kWaitForever = -1;

} // namespace

std::unique_ptr<platform::UpdateServices> ConnectWmiNamespace(const Bytes& nameSpace) {
    const auto locator = platform::CreateUpdateLocator();
    if (!locator)
        return nullptr;
    return locator->ConnectServer(WideString(nameSpace).c_str());
}

int QueryHotFixes(TextArray* hotFixIds, const std::optional<Text>& hotFixId) {
    TextArray local;
    // With a null pointer the ids go into a discarded local, so only the count reaches the caller.
    TextArray& ids = hotFixIds != nullptr ? *hotFixIds : local;
    ids.clear();

    const auto services = ConnectWmiNamespace(TextToUtf16("root\\CIMV2"));
    if (!services)
        return 0;

    // The id goes in verbatim: a quote in it leaves a malformed query, which fails.
    Text query = "SELECT HotFixID FROM Win32_QuickFixEngineering";
    if (hotFixId)
        query = Concat({query, " WHERE HotFixID = '", *hotFixId, "'"});
    const auto rows =
        services->ExecQuery(u"WQL", TextToWide(query).c_str(), kForwardOnlyReturnImmediately);
    if (!rows)
        return 0;

    const std::u16string property = TextToWide("HotFixID");
    unsigned long returned = 0;
    // The loop stops when Next fails, yields no row or returns zero rows; a row without a readable
    // HotFixID is skipped and is not counted.
    do {
        std::unique_ptr<platform::UpdateObject> row;
        if (!rows->Next(kWaitForever, 1, &row, &returned) || !row)
            break;
        std::u16string value;
        if (row->Get(property.c_str(), &value))
            ids.push_back(Utf16ToGbkText(Utf16ZToBytes(value.c_str())));
    } while (returned != 0);
    return static_cast<int>(ids.size());
}

} // namespace kesmora
