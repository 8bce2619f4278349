// Strings between Qt and the rest of the program: the Qt side of
// platform/text/text_convert.h, for the Qt-backed stand-ins and the application.
// Captions written in the source go from their UTF-8 literal straight to a QString
// (QString::fromUtf8); only texts that are GBK at run time come through here.
#pragma once

#include "common/text.h"

#include <QString>

#include <string>
#include <string_view>

namespace kesmora {

// UTF-16 units to a QString and back: both hold UTF-16, so nothing is converted.
inline QString ToQString(std::u16string_view units) {
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}
inline std::u16string ToWide(const QString& text) {
    return text.toStdU16String();
}

// A GBK text to a QString and back, through the code-page routines. Invalid or cut
// double-byte text becomes U+FFFD; a character that GBK lacks becomes "?". Empty gives
// empty.
QString ToQString(const Text& gbk);
Text ToGbk(const QString& text);

} // namespace kesmora
