/*
 * Converts between GBK Text and QString, passing through UTF-16 with the text_convert routines in
 * both directions.
 */
#include "platform/automation/qstring_convert.h"

#include "platform/text/text_convert.h"

namespace kesmora {

QString ToQString(const Text& gbk) {
    return ToQString(TextToWide(gbk));
}

Text ToGbk(const QString& text) {
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    return WideToText(std::u16string_view(units, static_cast<std::size_t>(text.size())));
}

} // namespace kesmora
