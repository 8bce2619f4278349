// JsonObject against the real engine: path resolution, loading, the truth values of
// the setters, conversions of what comes back, key and value lists, merging, copies and
// separate documents.
#include "script/script.h"

#include "platform/text/gbk.h"

#include "tests/support/text_printer.h"

#include <gtest/gtest.h>

namespace kesmora {
namespace {

const Text kRecord = R"({"picture":"https://ads.example/t/a.png","site":"https://www.example/"})";

// ResolvePath rewrites a name into a script path under the document variable da and reports
// whether that path is non-null in the engine. An empty name gives "da", a leading index attaches
// directly ("da[0]") and other names get "da." in front. A name that already starts with "da." is
// kept only when it resolves to non-null; otherwise it is taken as a member of the document and
// prefixed again. "data" lacks the dot, so it is prefixed like any other name.
TEST(JsonObjectTest, ResolvePathRewrites) {
    JsonObject json;
    ASSERT_TRUE(json.Parse(R"({"x": 1, "site": "s", "a": {"b": 2}, "list": [7]})"));
    struct Case {
        const char* name;
        const char* path;
        bool found;
    } const cases[] = {
        {"", "da", true},
        {"site", "da.site", true},
        {"[0]", "da[0]", false},
        {"a.b", "da.a.b", true},
        {"list[0]", "da.list[0]", true},
        {"da.x", "da.x", true},     // not null: taken as it stands
        {"da.y", "da.da.y", false}, // null: a member of the document named da
        {"da", "da", true},         // the whole document
        {"data", "da.data", false}, // 'data != null' fails in the engine
        {"missing", "da.missing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Text name = c.name;
        EXPECT_EQ(json.ResolvePath(&name), c.found);
        EXPECT_EQ(name, Text(c.path));
        // Exists must agree with ResolvePath's result for every case, so both go through the same
        // lookup.
        EXPECT_EQ(json.Exists(c.name), c.found);
    }
    EXPECT_TRUE(json.ResolvePath()) << "no name: the whole document";
}

// The generated line "var da = eval(...)" (seen in the error test below) explains these cases.
// With eval, the text "1+2" runs and da becomes 3, and "abc" names nothing. With noEval, da is the
// string itself. A null document, a truncated text or an HTML page all report not loaded.
TEST(JsonObjectTest, ParseOutcomes) {
    struct Case {
        const char* name;
        Text text;
        bool noEval;
        bool loaded;
        const char* json;
    } const cases[] = {
        {"record", kRecord, false, true, nullptr},
        {"record, no eval", kRecord, true, true, nullptr},
        {"array", "[1, \"a\"]", false, true, "[1,\"a\"]"},
        {"spaces kept out", "{ \"a\" : [ 1 , 2 ] }", false, true, "{\"a\":[1,2]}"},
        {"empty text: eval()", "", false, false, ""},
        {"HTML page", "<html><body><h1>502 Bad Gateway</h1></body></html>", false, false, "null"},
        {"string literal run as script", "\"1+2\"", false, true, "3"},
        {"string literal without eval", "\"1+2\"", true, true, "\"1+2\""},
        {"string literal naming nothing", "\"abc\"", false, false, "null"},
        {"null document", "null", false, false, "null"},
        {"truncated", "{\"a\": [1, 2", false, false, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JsonObject json;
        EXPECT_EQ(json.Parse(c.text, c.noEval), c.loaded);
        // ToJson gives compact JSON with the spaces removed. A text that fails leaves "null",
        // while empty text leaves an empty result rather than "null".
        EXPECT_EQ(json.ToJson(), Text(c.json != nullptr ? c.json : kRecord.c_str()));
    }
    JsonObject json;
    ASSERT_TRUE(json.Parse(kRecord));
    EXPECT_EQ(json.GetText("picture"), Text("https://ads.example/t/a.png"));
    EXPECT_EQ(json.GetText("site"), Text("https://www.example/"));
    // GetText with an empty name and the second argument true returns the whole document as
    // compact JSON, equal here to kRecord.
    EXPECT_EQ(json.GetText("", true), kRecord) << "compact JSON of the whole document";
}

// Each Parse starts a new engine. Members set on the old document are gone afterwards, and GetKeys
// counts only the one member of the new document.
TEST(JsonObjectTest, ParseStartsAFreshEngine) {
    JsonObject json;
    ASSERT_TRUE(json.Parse(R"({"a": 1})"));
    const platform::ObjectRef first = json.GetEngine();
    json.SetValue("extra", "kept?");
    ASSERT_EQ(json.GetText("extra"), Text("kept?"));
    ASSERT_TRUE(json.Parse(R"({"b": 2})"));
    EXPECT_NE(json.GetEngine(), first);
    EXPECT_EQ(json.GetKeys(), 1);
    EXPECT_FALSE(json.Exists("extra"));
}

TEST(JsonObjectTest, ParseReportsTheScriptError) {
    JsonObject json;
    ScriptErrorInfo info;
    EXPECT_FALSE(json.Parse("<html>\n<body>Service Unavailable</body></html>", false, &info));
    // Number 2 is the error number this HTML text produces.
    EXPECT_EQ(info.Number, 2);
    EXPECT_FALSE(info.Description.empty());
    EXPECT_EQ(info.Line, 1);
    // LineText is the generated script line up to the first line break of the text, which is why
    // Line is 1.
    EXPECT_EQ(info.LineText, Text("var da = eval(<html>"));
    // A successful Parse with the same info resets Number and Description, so the info from a
    // failure does not carry over.
    EXPECT_TRUE(json.Parse(kRecord, false, &info));
    EXPECT_EQ(info.Number, 0);
    EXPECT_EQ(info.Description, Text());
}

// Each setter returns the value it stored, converted to a truth value. "abc" gives false, "1"
// gives true, 0 gives false and a nonzero number gives true. An expression that fails to compile,
// such as "1 +", gives false.
TEST(JsonObjectTest, SetterTruthValues) {
    JsonObject json;
    // The value of the text sent, converted: not a success flag.
    EXPECT_FALSE(json.SetValue("word", "abc"));
    EXPECT_TRUE(json.SetValue("one", "1"));
    EXPECT_FALSE(json.SetNumber("zero", 0));
    EXPECT_TRUE(json.SetNumber("pi", 3.14159265358979));
    EXPECT_TRUE(json.SetExpression("flag", "true"));
    EXPECT_FALSE(json.SetExpression("broken", "1 +"));
    EXPECT_FALSE(json.Clear()) << "an object converts to no truth value";
    EXPECT_EQ(json.ToJson(), Text("{}"));
    json.SetValue("word", "abc");
    EXPECT_EQ(json.GetText("word"), Text("abc"));
    EXPECT_TRUE(json.SetNumber("pi", 3.14159265358979));
    // A number read back as text keeps 13 significant digits, so 3.14159265358979 becomes
    // "3.14159265359".
    EXPECT_EQ(json.GetText("pi"), Text("3.14159265359")) << "13 significant digits";
    EXPECT_TRUE(json.SetNumber("big", 1e21));
    // GetNumber returns the stored double itself, so 1e21 comes back exact.
    EXPECT_EQ(json.GetNumber("big"), 1e21);
}

// SetValue stores the text as a plain string. GetText must return it byte for byte, including GBK
// characters whose trail byte is 0x5C, the backslash byte.
TEST(JsonObjectTest, PlainTextRoundTrip) {
    struct Case {
        const char* name;
        Text value;
        const char* json; // GetJson: backslashes shown single, the rest escaped
    } const cases[] = {
        {"backslash", R"(C:\dir\file)", R"("C:\dir\file")"},
        {"quotes", R"(it's "quoted")", R"("it's \"quoted\"")"},
        {"line breaks", "a\r\nb", R"("a\r\nb")"},
        {"chinese", Gbk("图片框1"), nullptr},
        {"double-byte with a 0x5C trail byte", Gbk("淺水"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JsonObject json;
        json.SetValue("v", c.value);
        EXPECT_EQ(json.GetText("v"), c.value);
        // GBK text comes out of GetJson unescaped, only wrapped in double quotes.
        const Text expected = c.json != nullptr ? Text(c.json) : Concat({"\"", c.value, "\""});
        EXPECT_EQ(json.GetJson("v"), expected);
    }
    // A backslash that entered as script is a real one, escaped as usual.
    JsonObject json;
    // Here "a\\b" in script is a string with one backslash, so GetJson doubles it, unlike text
    // that entered through SetValue.
    ASSERT_TRUE(json.Parse(R"({"p": "a\\b"})"));
    EXPECT_EQ(json.GetText("p"), Text(R"(a\b)"));
    EXPECT_EQ(json.GetJson("p"), Text(R"("a\\b")"));
}

// Characters that GBK lacks and that JSON allows raw would come out of the conversion
// as "?": the serialiser writes them as \u escapes, as the reference serialiser does.
TEST(JsonObjectTest, OutputEscapesCharactersGbkCannotCarry) {
    struct Case {
        const char* name;
        const char* json; // parsed, then expected back unchanged from ToJson
    } const cases[] = {
        {"line and paragraph separators", R"({"v":"a\u2028b\u2029c"})"},
        {"invisible format characters", R"({"v":"soft\u00adhy\u200bphen\u200d"})"},
        {"byte-order mark", R"({"v":"\ufeffbom"})"},
        {"in a member name", R"({"k\u2028":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JsonObject json;
        ASSERT_TRUE(json.Parse(c.json));
        EXPECT_EQ(json.ToJson(), Text(c.json));
    }
}

// Reading conversions: true reads as the number -1, and a string that reads as a number converts
// ("12.5"), while other strings read as 0. The type codes follow the cases: 0 for null or missing,
// 1 boolean, 2 number, 4 object, 5 array, 6 string. Text of an object is "[object Object]", and an
// array is joined by commas with nested arrays flattened ("1,x,2").
TEST(JsonObjectTest, ReadingConversions) {
    JsonObject json;
    ASSERT_TRUE(json.Parse(
        R"({"t": true, "f": false, "s": "abc", "n": "12.5", "i": 7, "o": {"k": 1}, "a": [1, "x", [2]], "z": null})"));
    struct Case {
        const char* name;
        double number;
        std::int32_t type;
        const char* text;
    } const cases[] = {
        {"t", -1, 1, "true"},   {"f", 0, 1, "false"}, {"s", 0, 6, "abc"},
        {"n", 12.5, 6, "12.5"}, {"i", 7, 2, "7"},     {"o", 0, 4, "[object Object]"},
        {"a", 0, 5, "1,x,2"},   {"z", 0, 0, ""},      {"missing", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(json.GetNumber(c.name), c.number);
        EXPECT_EQ(json.TypeOf(c.name), c.type);
        EXPECT_EQ(json.GetText(c.name), Text(c.text));
    }
    // GetCount is the array length, and 0 for an object.
    EXPECT_EQ(json.GetCount("a"), 3);
    EXPECT_EQ(json.GetCount("o"), 0);
    EXPECT_EQ(json.GetItemText(1, "a"), Text("x"));
    EXPECT_EQ(json.GetItemText(0, "a"), Text()) << "only a string element gives text";
    // With the third argument true, the element comes back as JSON. An index past the end gives
    // empty text.
    EXPECT_EQ(json.GetItemText(2, "a", true), Text("[2]"));
    EXPECT_EQ(json.GetItemText(9, "a", true), Text());
}

// ArrayAdd turns a missing or non-array member into an array. The fourth argument true puts the
// value at the front, so "a" lands before "b". The third argument true evaluates the value as
// script, which adds an object.
TEST(JsonObjectTest, ArrayOperations) {
    JsonObject json;
    EXPECT_TRUE(json.ArrayAdd("b", "list"));
    EXPECT_EQ(json.GetJson("list"), Text(R"(["b"])")) << "a missing member becomes an array";
    EXPECT_TRUE(json.ArrayAdd("a", "list", false, true));
    EXPECT_TRUE(json.ArrayAdd("{\"k\": 1}", "list", true));
    // The value is written into the script unescaped, so a single quote breaks the script and the
    // call returns false.
    EXPECT_FALSE(json.ArrayAdd("it's", "list")) << "no escaping: a script error";
    EXPECT_FALSE(json.SetItem(0, "list", "it's"));
    EXPECT_EQ(json.GetJson("list"), Text(R"(["a","b",{"k":1}])"));
    // SetItem and RemoveItem also return a converted value rather than success. "B" has no truth
    // value, and the array RemoveItem returns converts to false.
    EXPECT_FALSE(json.SetItem(1, "list", "B")) << "set, but 'B' is no truth value";
    EXPECT_FALSE(json.RemoveItem(0, "list")) << "removed; the result is an array";
    EXPECT_EQ(json.GetJson("list"), Text(R"(["B",{"k":1}])"));
    json.SetValue("scalar", "x");
    EXPECT_TRUE(json.ArrayAdd("y", "scalar"));
    EXPECT_EQ(json.GetJson("scalar"), Text(R"(["y"])")) << "a non-array is replaced";
    EXPECT_TRUE(json.Delete("scalar"));
    EXPECT_FALSE(json.Exists("scalar"));
}

TEST(JsonObjectTest, KeysAndAllValues) {
    JsonObject json;
    ASSERT_TRUE(json.Parse(R"({"b": 1, "a": "x", "f": {"g": true, "h": [2, ""]}, "e": ""})"));
    TextArray keys = {"stale"};
    // GetKeys replaces the list's old content with the member names in document order and returns
    // their count. An array or a string gives 0 and an empty list.
    EXPECT_EQ(json.GetKeys(&keys), 4);
    EXPECT_EQ(keys, (TextArray{"b", "a", "f", "e"}));
    EXPECT_EQ(json.GetKeys(&keys, "f.h"), 0) << "an array has no keys";
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(json.GetKeys(&keys, "a"), 0);

    struct Case {
        const char* name;
        bool recursive;
        TextArray values;
    } const cases[] = {
        {"", false, {"1", "x"}}, // the final empty string is dropped
        {"", true, {"1", "x", "true", "2", ""}},
        {"f.h", false, {"2"}},
        {"e", false, {}},
        {"missing", true, {}},
    };
    // GetAllValues collects scalar values, going into nested objects and arrays only when
    // recursive. A trailing empty string is dropped, as with "e", but the empty element inside "h"
    // stays because "e" follows it.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.recursive ? " recursive" : ""));
        TextArray values = {"stale"};
        EXPECT_EQ(json.GetAllValues(&values, c.name, c.recursive),
                  static_cast<std::int32_t>(c.values.size()));
        EXPECT_EQ(values, c.values);
    }
    // A value holding the separator counts as two.
    JsonObject split;
    split.SetValue("v", Gbk("a[2020年7月20日20时0分0秒]b"));
    TextArray values;
    // The values are joined by a separator and split again, so a value containing the separator
    // text comes back as two values.
    EXPECT_EQ(split.GetAllValues(&values), 2);
    EXPECT_EQ(values, (TextArray{"a", "b"}));
}

TEST(JsonObjectTest, MergingWithIsJson) {
    JsonObject json;
    ASSERT_TRUE(json.Parse(R"({"o": {"s": "a", "b": true, "in": {"x": 1}}, "n": 5})"));
    // With isJson true and an object target, members merge one by one. Existing members keep their
    // place and get new values, new members are appended, and nested objects merge recursively:
    // "in" ends with both x and y.
    json.SetValue("o", R"({"s": "b", "b": false, "m": "new", "in": {"y": 2}})", true);
    EXPECT_EQ(json.GetJson("o"), Text(R"({"s":"b","b":false,"in":{"x":1,"y":2},"m":"new"})"));

    // A source member whose target is a number fails the call; earlier members stay.
    ASSERT_TRUE(json.Parse(R"({"o": {"s": "a", "n": 1, "t": "a"}})"));
    // The merge stops at "n", whose target is a number, and returns false. "s" was already
    // changed, and "t" is never reached.
    EXPECT_FALSE(json.SetValue("o", R"({"s": "b", "n": 2, "t": "b"})", true));
    EXPECT_EQ(json.GetJson("o"), Text(R"({"s":"b","n":1,"t":"a"})"));

    // An empty value merges {} into an object and leaves it alone ...
    json.SetValue("o", "", true);
    EXPECT_EQ(json.GetJson("o"), Text(R"({"s":"b","n":1,"t":"a"})"));
    // ... and makes anything else undefined.
    EXPECT_FALSE(json.SetValue("o.s", "", true));
    EXPECT_FALSE(json.Exists("o.s"));
    // Not an object: the value is evaluated and replaces the member.
    json.SetValue("list", "[1, 2]", true);
    EXPECT_EQ(json.GetJson("list"), Text("[1,2]"));
}

// A copy shares the engine, so a change through either object is seen by both. The loop destroys
// each side first in turn to check that the survivor still reads the document.
TEST(JsonObjectTest, CopiesShareTheEngineUntilTheLastGoes) {
    for (const bool originalFirst : {true, false}) {
        SCOPED_TRACE(originalFirst ? "original destroyed first" : "copy destroyed first");
        auto original = std::make_unique<JsonObject>();
        ASSERT_TRUE(original->Parse(kRecord));
        auto copy = std::make_unique<JsonObject>(*original);
        EXPECT_EQ(copy->GetEngine(), original->GetEngine());
        copy->SetValue("site", "changed");
        EXPECT_EQ(original->GetText("site"), Text("changed"));
        std::unique_ptr<JsonObject>& first = originalFirst ? original : copy;
        std::unique_ptr<JsonObject>& last = originalFirst ? copy : original;
        first.reset();
        EXPECT_EQ(last->GetText("picture"), Text("https://ads.example/t/a.png"));
        EXPECT_EQ(last->GetText("site"), Text("changed"));
    }
}

TEST(JsonObjectTest, ComIsInitialisedPerEngineAndUninitialisedOnce) {
    const int before = platform::CoInitializeCount();
    {
        JsonObject json;
        // Constructing a JsonObject initialises COM once, and each Parse initialises it again for
        // its new engine: 1 + 2 = 3.
        EXPECT_EQ(platform::CoInitializeCount(), before + 1);
        json.Parse(kRecord);
        json.Parse(kRecord);
        EXPECT_EQ(platform::CoInitializeCount(), before + 3);
    }
    // Destruction uninitialises only once, leaving +2. The loop below balances the count so later
    // tests start from the same level.
    EXPECT_EQ(platform::CoInitializeCount(), before + 2);
    while (platform::CoInitializeCount() > before)
        platform::CoUninitialize();
}

TEST(JsonObjectTest, ObjectsAreSeparateDocuments) {
    JsonObject json;
    ASSERT_TRUE(json.Parse(R"({"tile": {"site": "a", "tags": ["x"]}, "list": [{"n": 1}, 2]})"));
    // GetObject and GetItemObject load the member's JSON into a separate engine. After that,
    // changes in either document do not reach the other.
    JsonObject tile = json.GetObject("tile");
    JsonObject item = json.GetItemObject(0, "list");
    EXPECT_NE(tile.GetEngine(), json.GetEngine());
    json.SetValue("tile.site", "changed");
    json.ArrayAdd("y", "tile.tags");
    json.SetNumber("list[0].n", 5);
    EXPECT_EQ(tile.ToJson(), Text(R"({"site":"a","tags":["x"]})"));
    EXPECT_EQ(item.ToJson(), Text(R"({"n":1})"));
    tile.SetValue("site", "own");
    EXPECT_EQ(json.GetText("tile.site"), Text("changed"));
    JsonObject missing = json.GetObject("missing");
    EXPECT_FALSE(missing.Exists()) << "a missing member loads as an empty text";
}

} // namespace
} // namespace kesmora
