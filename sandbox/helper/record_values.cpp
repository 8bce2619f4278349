/*
 * Reads one advertisement record's picture and site texts through a single JSON object kept across
 * every call.
 */
#include "sandbox/helper/helper.h"

#include "script/script.h"

namespace kesmora::sandbox {

AdRecordValues ReadRecordValues(const Text& record) {
    static JsonObject json;
    json.Parse(record);
    AdRecordValues values;
    values.picture = json.GetText("picture");
    values.site = json.GetText("site");
    return values;
}

} // namespace kesmora::sandbox
