// JsonObject: the member operations, each one script text (or a few) sent to the
// engine, in the order of the object's method table.
#include "script/script.h"

#include "platform/text/gbk.h"

#include <charconv>
#include <string>

namespace kesmora {
namespace {

namespace pf = platform;

// Every text read out of the engine turns the backslash marker back into backslashes.
const char* const kUnmark = ".replace(str_reg, '\\\\')";

// Gives the compact JSON of the value at `path`. kUnmark is applied, so text read through here has
// the marker turned back into backslashes.
Text Stringified(const Text& path) {
    return Concat({"JSON.stringify(", path, ")", kUnmark});
}

// Writes the bracket form: "da.list" with index 2 gives "da.list[2]". A negative index is written
// as it stands, as in "da.list[-1]".
Text Indexed(const Text& path, std::int32_t index) {
    return Concat({path, "[", Text(std::to_string(index).c_str()), "]"});
}

// An array value: quoted as a string (no escaping), or as script source with `raw`.
Text ItemValue(const Text& value, bool raw) {
    return raw ? value : Concat({"'", value, "'"});
}

// The plain-text form of SetValue: a JavaScript string literal between apostrophes.
Text EscapeForLiteral(const Text& value) {
    // Backslashes are escaped first. Escaping quotes first would double the backslash put before
    // each quote, so a' would end the literal early as a\\'.
    Text escaped = Replace(value, "\\", "\\\\");
    escaped = Replace(escaped, "'", "\\'");
    escaped = Replace(escaped, "\"", "\\\"");
    escaped = Replace(escaped, "\r", "\\r");
    return Replace(escaped, "\n", "\\n");
}

// As the C format "%.13g" writes it, whatever the process locale.
Text ThirteenDigits(double number) {
    // 64 bytes hold any 13-digit general form: sign, 13 digits, point and an exponent such as
    // e+308.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 13);
    // to_chars writes no terminator, so the length comes from result.ptr.
    return Text(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

} // namespace

bool JsonObject::Clear() {
    // The root is reassigned inside the engine, so a copy sharing this engine also sees the empty
    // document.
    return EvalBool(rootName_ + " = {}");
}

Text JsonObject::ToJson() {
    return EvalText(Stringified(rootName_));
}

bool JsonObject::SetValue(const Text& name, const Text& value, bool isJson) {
    bool found = false;
    // `found` tells whether the path already holds a value that is neither null nor undefined.
    // Below, it decides between merging and replacing.
    const Text path = PathOf(name, &found);
    if (!isJson)
        return EvalBool(
            Concat({path, " = '", EscapeForLiteral(value), "'.replace(/\\\\/g, str_Code)"}));
    const Text kind = EvalText(Concat({"Object.prototype.toString.call(", path, ")"}));
    // Only an existing object is merged through get__extend. An empty value passes {} so the call
    // still gets a value. A missing member or any other kind is replaced below.
    if (found && kind == Text("[object Object]"))
        return EvalBool(
            Concat({path, " = get__extend(", path, ", ", value.empty() ? Text("{}") : value, ")"}));
    // The value text is placed as an argument expression, so {"a":1} is built before eval gets it.
    // eval returns a non-string unchanged.
    return EvalBool(Concat({path, " = eval(", value, ")"}));
}

bool JsonObject::SetExpression(const Text& name, const Text& expression) {
    return EvalBool(Concat({PathOf(name), " = eval(", expression, ")"}));
}

bool JsonObject::Exists(const Text& name) {
    bool found = false;
    // Only the flag is used; the resolved path is dropped.
    PathOf(name, &found);
    return found;
}

std::int32_t JsonObject::TypeOf(const Text& name) {
    const Text path = PathOf(name);
    // `== null` holds for both null and undefined, so a missing member gives 0 before its kind is
    // read.
    if (EvalBool(path + " == null"))
        return 0;
    const Text kind = EvalText(Concat({"Object.prototype.toString.call(", path, ")"}));
    const std::pair<const char*, std::int32_t> codes[] = {{"[object String]", 6},
                                                          {"[object Array]", 5},
                                                          {"[object Object]", 4},
                                                          {"[object Number]", 2},
                                                          {"[object Boolean]", 1}};
    // Texts are compared exactly, so kinds not listed, such as "[object Date]", give -1.
    for (const auto& [text, code] : codes)
        if (kind == Text(text))
            return code;
    return -1;
}

Text JsonObject::GetText(const Text& name, bool asJson) {
    const Text path = PathOf(name);
    if (asJson)
        return EvalText(Stringified(path));
    // An array [1,2] reads "1,2". A missing member makes the script fail and gives empty text.
    return EvalText(Concat({path, ".toString()", kUnmark}));
}

std::int32_t JsonObject::GetKeys(TextArray* keys, const Text& name) {
    const Text path = PathOf(name);
    TextArray found = Split(EvalText(Concat({"get__name_All(", path, ")"})), "\r\n");
    const auto count = static_cast<std::int32_t>(found.size());
    // The count is taken before the move, so it is returned even when `keys` is null.
    if (keys != nullptr)
        *keys = std::move(found);
    return count;
}

std::int32_t JsonObject::GetCount(const Text& name) {
    return pf::VariantToInt32(Eval(Concat({"get__count(", PathOf(name), ")"})));
}

JsonObject JsonObject::GetObject(const Text& name) {
    JsonObject fresh;
    // The stringified member is parsed into fresh's own engine, so changes to the result never
    // reach this document.
    fresh.Parse(EvalText(Stringified(PathOf(name))));
    return JsonObject(fresh); // the copy keeps the engine; `fresh` goes
}

bool JsonObject::ArrayAdd(const Text& value, const Text& name, bool raw, bool atFront) {
    const Text path = PathOf(name);
    // Any member that is not an array, a missing one included, is replaced by a new array first.
    // Adding to a string member therefore loses the string.
    return EvalBool(Concat({"if (Object.prototype.toString.call(", path,
                            ") != '[object Array]') { ", path, " = new Array() } ", path,
                            atFront ? ".unshift(" : ".push(", ItemValue(value, raw), ")"}));
}

JsonObject JsonObject::GetItemObject(std::int32_t index, const Text& name) {
    JsonObject fresh;
    fresh.Parse(EvalText(Concat({"JSON.stringify(", Indexed(PathOf(name), index), ")", kUnmark})));
    return JsonObject(fresh);
}

Text JsonObject::GetItemText(std::int32_t index, const Text& name, bool asJson) {
    const Text item = Indexed(PathOf(name), index);
    if (asJson)
        return EvalText(Concat({"JSON.stringify(", item, ")", kUnmark}));
    return EvalText(item + kUnmark);
}

bool JsonObject::SetItem(std::int32_t index, const Text& name, const Text& value, bool raw) {
    return EvalBool(Concat({Indexed(PathOf(name), index), " = ", ItemValue(value, raw)}));
}

bool JsonObject::RemoveItem(std::int32_t index, const Text& name) {
    // splice removes one element and shifts later ones down. An index past the end removes
    // nothing; a negative index counts from the end.
    return EvalBool(
        Concat({PathOf(name), ".splice(", Text(std::to_string(index).c_str()), ", 1)"}));
}

bool JsonObject::Delete(const Text& name) {
    return EvalBool("delete " + PathOf(name));
}

bool JsonObject::SetNumber(const Text& name, double number) {
    // For example, 1.0/3 is written 0.3333333333333, so digits past thirteen are lost.
    return EvalBool(Concat({PathOf(name), " = ", ThirteenDigits(number)}));
}

double JsonObject::GetNumber(const Text& name) {
    return pf::VariantToDouble(Eval(PathOf(name)));
}

Text JsonObject::GetJson(const Text& name) {
    return EvalText(Stringified(PathOf(name)));
}

std::int32_t JsonObject::GetAllValues(TextArray* values, const Text& name, bool recursive) {
    const Text path = PathOf(name);
    // str_all is made a new empty array on each call, so the join below covers only this call's
    // values.
    Eval("var str_all = new Array()");
    Eval(Concat({"get__nodeValue(", path, recursive ? ", true)" : ", false)"}));
    const Text separator = Gbk("[2020年7月20日20时0分0秒]");
    // A value that contains the separator is split in two, which raises the count.
    TextArray found = Split(EvalText(Concat({"str_all.join('", separator, "')"})), separator);
    const auto count = static_cast<std::int32_t>(found.size());
    if (values != nullptr)
        *values = std::move(found);
    return count;
}

} // namespace kesmora
