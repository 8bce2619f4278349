// Automation variants and Qt strings, for the objects built on Qt (the script control
// and the regular-expression object). Both sides hold UTF-16, so nothing is converted,
// only copied; the string conversions themselves are platform/automation/qstring_convert.h.
#pragma once

#include "platform/automation/automation.h"
#include "platform/automation/qstring_convert.h"

#include <QString>

namespace kesmora::platform {

inline Variant StringVariant(const QString& s) {
    return Variant(ToWide(s));
}

} // namespace kesmora::platform
