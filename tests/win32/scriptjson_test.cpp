// ScriptJson on the real script engine, grouped by operation. Narrow literals
// here are GBK, as the plug-in's texts are.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scriptjson/script_json.h"

namespace {

using tovrel::NewScriptJson;
using tovrel::ScriptJson;
using Names = std::vector<std::string>;

// Uses EXPECT because the ASSERT macros need a function that returns void. A failed load is
// reported with its text, and the test goes on with the document as it is.
std::unique_ptr<ScriptJson> Loaded(const std::string& json) {
  auto doc = NewScriptJson();
  EXPECT_TRUE(doc->Parse(json)) << json;
  return doc;
}

TEST(ScriptJsonFresh, IsAnEmptyObject) {
  auto doc = NewScriptJson();
  EXPECT_EQ(doc->variableName(), "da");
  EXPECT_EQ(doc->ToText(), "{}");
  EXPECT_EQ(doc->KindOf(""), tovrel::kScriptObject);
  // The list starts with an old entry to show that MemberNames replaces its content, even with
  // nothing to report.
  Names names{"stale"};
  EXPECT_EQ(doc->MemberNames(names, ""), 0);
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(doc->GetEngine().empty());
}

TEST(ScriptJsonParse, ReadsAReplyAsThePluginDoes) {
  auto doc = NewScriptJson();
  ASSERT_TRUE(doc->Parse(R"({"code":0,"message":"接口调用超过频率限制"})"));
  EXPECT_EQ(doc->GetText("message"), "接口调用超过频率限制");
  // The JSON form keeps the quotes, so an empty text would read as two quotes there, while a
  // missing member gives nothing at all. In the plain form the two look the same.
  EXPECT_EQ(doc->GetText("message", true), "\"接口调用超过频率限制\"");
  EXPECT_EQ(doc->GetText("missing"), "");
  EXPECT_EQ(doc->GetText("missing", true), "");
  EXPECT_EQ(doc->GetNumber("code"), 0);
}

TEST(ScriptJsonParse, FailedLoadsAndWhatTheDocumentThenHolds) {
  struct Case {
    const char* text;
    const char* toText;
  };
  // Parse returns false for all of these, but ToText tells the outcomes apart: an empty result for
  // undefined, and "null" for a null value or a refused text. None of them keeps the earlier
  // document.
  const Case cases[] = {
      {"", ""},             // eval() of nothing: undefined
      {"  ", ""},           // the same
      {"null", "null"},     // loads, but null counts as not loaded
      {"{\"a\":", "null"},  // a syntax error loads nothing
      {"{'a':1}", "null"},  // not JSON: refused before the engine sees it
  };
  for (const Case& c : cases) {
    auto doc = Loaded(R"({"old":1})");
    EXPECT_FALSE(doc->Parse(c.text)) << c.text;
    EXPECT_EQ(doc->ToText(), c.toText) << c.text;
    EXPECT_FALSE(doc->Exists("old")) << c.text;
  }
}

TEST(ScriptJsonParse, EachLoadStartsFromAFreshEngine) {
  auto doc = Loaded(R"({"a":1})");
  // The array takes the place of the object; Parse does not merge as the JSON form of SetText
  // does.
  ASSERT_TRUE(doc->Parse(R"([1,2])"));
  EXPECT_EQ(doc->ToText(), "[1,2]");
  EXPECT_EQ(doc->GetEngine().empty(), false);
}

TEST(ScriptJsonParse, AJsonStringHoldingJsonLoadsTheInnerValue) {
  auto doc = NewScriptJson();
  ASSERT_TRUE(doc->Parse(R"("[1,\"x\",{\"k\":true}]")"));
  EXPECT_EQ(doc->KindOf(""), tovrel::kScriptArray);
  EXPECT_EQ(doc->ToText(), R"([1,"x",{"k":true}])");
  ASSERT_TRUE(doc->Parse(R"("42")"));
  EXPECT_EQ(doc->GetNumber(""), 42);
  // Its content is evaluated once: a string in a string stays a string.
  ASSERT_TRUE(doc->Parse(R"("\"[1]\"")"));
  EXPECT_EQ(doc->KindOf(""), tovrel::kScriptString);
  EXPECT_EQ(doc->GetText(""), "[1]");
}

TEST(ScriptJsonParse, ExpressionFormEvaluatesScript) {
  auto doc = NewScriptJson();
  // The bare names, the single quotes and the sum would be refused without the second argument.
  ASSERT_TRUE(doc->Parse("{a: 1 + 2, b: 'x'}", true));
  EXPECT_EQ(doc->GetNumber("a"), 3);
  EXPECT_EQ(doc->ToText(), R"({"a":3,"b":"x"})");
}

TEST(ScriptJsonParse, CapturesTheEngineError) {
  auto doc = NewScriptJson();
  tovrel::ScriptErrorInfo info;
  // The old Source shows that a successful load with captureError clears the record, so an earlier
  // error cannot be taken for a new one.
  info.Source = "stale";
  ASSERT_TRUE(doc->Parse(R"({"a":1})", false, &info, true));
  EXPECT_EQ(info.Number, 0);
  EXPECT_EQ(info.Source, "");
  EXPECT_EQ(info.Description, "");
  EXPECT_EQ(info.Text, "");

  // The text ends inside an open parenthesis. In the expression form it is the engine that reports
  // the error, with lines counted from 1.
  EXPECT_FALSE(doc->Parse("{a: (1", true, &info, true));
  EXPECT_NE(info.Number, 0);
  EXPECT_NE(info.Description, "");
  EXPECT_EQ(info.Line, 1);

  // Without captureError the record is left alone.
  info = {};
  EXPECT_FALSE(doc->Parse("{a: (1", true, &info, false));
  EXPECT_EQ(info.Number, 0);
}

TEST(ScriptJsonParse, ReportsWhereAJsonCheckRefusedTheText) {
  auto doc = NewScriptJson();
  tovrel::ScriptErrorInfo info;
  EXPECT_FALSE(doc->Parse("{\"a\":1,\n \"b\":x}", false, &info, true));
  EXPECT_EQ(info.Number, static_cast<std::int32_t>(0x80070057u));
  EXPECT_EQ(info.Source, "ScriptJson");
  EXPECT_EQ(info.Line, 2);
  EXPECT_EQ(info.Column, 5);
  EXPECT_EQ(info.Text, " \"b\":x}");
}

TEST(ScriptJsonGetText, PlainTextOfEachKind) {
  // The plain form is the script's own conversion to a string: -2.5e1 reads -25, nested arrays run
  // together with commas, and an object gives only its type text. Null is the exception and reads
  // as empty, not as the word null.
  auto doc = Loaded(R"({"n":1.5,"x":-2.5e1,"i":-12,"t":true,"f":false,"o":{"x":1},"a":[1,"b",[2,3]],"z":null,"e":""})");
  const std::pair<const char*, const char*> cases[] = {
      {"n", "1.5"},     {"x", "-25"}, {"i", "-12"}, {"t", "true"}, {"f", "false"}, {"o", "[object Object]"},
      {"a", "1,b,2,3"}, {"z", ""},    {"e", ""},    {"o.x", "1"},  {"a[1]", "b"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(doc->GetText(path), expected) << path;
}

TEST(ScriptJsonGetText, JsonTextIsCompactInMemberOrder) {
  const std::string text = R"({"b":{"y":[1,{"z":null}],"x":"s"},"a":[],"c":{},"d":-0.5,"e":1e21})";
  auto doc = Loaded(text);
  EXPECT_EQ(doc->GetText("b", true), R"({"y":[1,{"z":null}],"x":"s"})");
  EXPECT_EQ(doc->GetJson("b.y"), R"([1,{"z":null}])");
  const std::string whole = doc->ToText();
  // The comparison stops before the last member because a number need not come back as it was
  // written; script writes 1e21 with a plus sign. Its value is compared as a number instead.
  EXPECT_EQ(whole.substr(0, whole.find("\"e\":")), R"({"b":{"y":[1,{"z":null}],"x":"s"},"a":[],"c":{},"d":-0.5,)");
  EXPECT_DOUBLE_EQ(doc->GetNumber("e"), 1e21);
}

TEST(ScriptJsonGetText, SerializerEscapes) {
  // The escaped ranges, first and last character of each, and neighbours that
  // stay as they are.
  auto doc = Loaded(
      R"({"s":"q\"b\\s/\b\t\n\f\r\u0000\u001f\u007f\u009f\u00ad\u0600\u0604\u070f\u17b4\u17b5\u200c\u200f\u2028\u202f\u2060\u206f\ufeff\ufff0\uffff","k":"\u4e2d\u00a0 ~"})");
  // Parse turns the escapes into characters, so finding them here means that the serializer wrote
  // them again. The slash needs no escape and stays bare.
  EXPECT_EQ(
      doc->GetJson("s"),
      R"("q\"b\\s/\b\t\n\f\r\u0000\u001f\u007f\u009f\u00ad\u0600\u0604\u070f\u17b4\u17b5\u200c\u200f\u2028\u202f\u2060\u206f\ufeff\ufff0\uffff")");
  EXPECT_EQ(doc->GetJson("k"), "\"中? ~\"");  // U+00A0 has no GBK form
}

TEST(ScriptJsonGetText, SerializerLeavesOutWhatJsonCannotHold) {
  auto doc = NewScriptJson();
  // In an object a function or undefined drops the whole member, but in an array it becomes null
  // so that later elements keep their index. Infinity and NaN become null, and String and Boolean
  // objects are written as their plain values. Script months count from 0, so 6 is July.
  doc->SetExpression("v",
                     "({f: function () {}, u: undefined, n: 1/0, d: new Date(Date.UTC(2020, 6, 20, 20, 0, 5)), "
                     "a: [function () {}, undefined, NaN, 2], s: new String('w'), b: new Boolean(false)})");
  EXPECT_EQ(doc->GetJson("v"), R"({"n":null,"d":"2020-07-20T20:00:05Z","a":[null,null,null,2],"s":"w","b":false})");
  doc->SetExpression("c", "(function () { var o = {}; o.self = o; return o })()");
  // The kind shows that the assignment worked, so the empty text below comes from the serializer
  // and not from a missing member.
  ASSERT_EQ(doc->KindOf("c"), tovrel::kScriptObject);
  EXPECT_EQ(doc->GetJson("c"), "");  // a cycle is a script error, not a hang
  EXPECT_EQ(doc->GetJson("v.d"), "\"2020-07-20T20:00:05Z\"");
}

TEST(ScriptJsonPrimer, JsonParseAndTheObjectMethods) {
  auto doc = NewScriptJson();
  auto engine = doc->GetEngine();
  std::u16string out;
  // The backslashes are read three times: by C++, by the script literal and by JSON.parse. Four in
  // this source become one in the text that JSON.parse sees, which then decodes the character and
  // the line feed.
  ASSERT_TRUE(
      engine.EvalText(u"JSON.stringify(JSON.parse(' {\"a\" : [1, -2.5e1, true, null, \"\\\\u4e2d\\\\n\"]} '))", out));
  EXPECT_EQ(out, u"{\"a\":[1,-25,true,null,\"中\\n\"]}");
  // An exception thrown by JSON.parse reaches the caller as a false EvalText.
  EXPECT_FALSE(engine.EvalText(u"JSON.parse(\"{'a':1}\")", out));
  EXPECT_FALSE(engine.EvalText(u"JSON.parse('[1,]')", out));
  // Both helpers are there in a fresh engine before any Parse: one turns an object into text, the
  // other turns text into an array of length 2.
  ASSERT_TRUE(engine.EvalText(u"({x: [1]}).toJSONString() + '|' + '[2,3]'.parseJSON().length", out));
  EXPECT_EQ(out, u"{\"x\":[1]}|2");
}

TEST(ScriptJsonQualifyPath, RewritesRelativePaths) {
  auto doc = Loaded(R"({"message":"m","data":{"x":1},"list":[7]})");
  struct Case {
    const char* path;
    const char* qualified;
    bool exists;
  };
  // A path that begins with the variable name and exists stays as it is. Otherwise the name is put
  // in front, with a dot for a member and without one for an index. So da.missing, which does not
  // exist, becomes da.da.missing. The path is rewritten whether or not the result exists.
  const Case cases[] = {
      {"", "da", true},
      {"da", "da", true},                  // the whole document
      {"da.message", "da.message", true},  // already full and present
      {"da.missing", "da.da.missing", false},
      {"message", "da.message", true},
      {"data.x", "da.data.x", true},  // begins with the letters of da
      {"list[0]", "da.list[0]", true},
      {"[0]", "da[0]", false},
      {"no.such", "da.no.such", false},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    EXPECT_EQ(doc->QualifyPath(path), c.exists) << c.path;
    EXPECT_EQ(path, c.qualified) << c.path;
    EXPECT_EQ(doc->Exists(c.path), c.exists) << c.path;
  }
  // The same index path is qualified in the same way as above but exists now, because this
  // document is an array.
  auto array = Loaded("[5]");
  std::string path = "[0]";
  EXPECT_TRUE(array->QualifyPath(path));
  EXPECT_EQ(path, "da[0]");
  EXPECT_EQ(array->GetNumber("[0]"), 5);
}

TEST(ScriptJsonQualifyPath, NewMembersNeedRelativePaths) {
  auto doc = NewScriptJson();
  // The member does not exist yet, so the path is not taken as a full one. The assignment then
  // needs a parent da.da, which is missing, and fails without changing the document.
  EXPECT_FALSE(doc->SetText("da.newName", "x"));  // becomes da.da.newName
  EXPECT_EQ(doc->ToText(), "{}");
  doc->SetText("newName", "x");
  EXPECT_EQ(doc->ToText(), R"({"newName":"x"})");
}

TEST(ScriptJsonSetText, TextFormStoresTextExactly) {
  // The values hold what a script literal has to escape: quotes, backslashes and line breaks. In
  // one of them a two-byte GBK character ends in a backslash byte just before a quote, which
  // escaping byte by byte would get wrong.
  const char* values[] = {"a\\b",       "it's",     "say \"hi\"", "line1\r\nline2\n", "\\n and \\u4e2d",
                          "trailing\\", "接口调用", "乗\"",       "'\"\\\r\n",        ""};
  for (const char* value : values) {
    auto doc = NewScriptJson();
    doc->SetText("s", value);
    EXPECT_EQ(doc->GetText("s"), value) << value;
    EXPECT_EQ(doc->KindOf("s"), tovrel::kScriptString) << value;
  }
}

TEST(ScriptJsonSetText, BackslashesReachTheJsonTextAsWritten) {
  auto doc = NewScriptJson();
  // The stored text is a, a backslash and b. GetText returns it exactly, but the JSON text writes
  // the backslash singly, so a JSON reader sees an escape there. Quotes are still escaped, as the
  // next case shows.
  doc->SetText("s", "a\\b");
  EXPECT_EQ(doc->ToText(), R"({"s":"a\b"})");
  doc->SetText("s", "x\\n\\u4e2d\"");
  EXPECT_EQ(doc->GetJson("s"), R"("x\n\u4e2d\"")");
  // A GBK character whose second byte is a backslash is no backslash.
  doc->SetText("s", "乗");
  EXPECT_EQ(doc->GetJson("s"), "\"乗\"");
}

TEST(ScriptJsonSetText, JsonFormMergesIntoObjectsAndAssignsElsewhere) {
  struct Case {
    const char* document;
    const char* path;
    const char* value;
    const char* expected;
  };
  // Merging keeps members the value does not name: b becomes 2 and a stays x. Nested objects merge
  // the same way, nested arrays are appended to, and scalars or null are replaced. A target that
  // is not an object is overwritten as a whole. The values are script, so single quotes are
  // accepted.
  const Case cases[] = {
      {R"({"o":{"a":"x","b":"y"}})", "o", "{'b':2}", R"({"o":{"a":"x","b":2}})"},
      {R"({"o":{"a":"x","b":"y"}})", "", "{'o':{'c':true}}", R"({"o":{"a":"x","b":"y","c":true}})"},
      {R"({"o":[1]})", "o", "{'b':2}", R"({"o":{"b":2}})"},              // an array is replaced
      {R"({"o":"s"})", "o", "{'b':2}", R"({"o":{"b":2}})"},              // so is a string
      {R"({"o":1})", "p", "[1,'two']", R"({"o":1,"p":[1,"two"]})"},      // a missing member is added
      {R"({"list":[1]})", "", "{'list':[2,3]}", R"({"list":[1,2,3]})"},  // arrays inside a merge append
      {R"({"n":1,"t":true})", "", "{'n':5,'t':false}", R"({"n":5,"t":false})"},
      {R"({"z":null,"k":1})", "", "{'z':{'a':1},'k':2}", R"({"z":{"a":1},"k":2})"},
      {R"({"o":{"a":1}})", "o", "", R"({"o":{"a":1}})"},  // empty merges {}
      {R"({"o":1})", "o", "", R"({})"},                   // empty assigns undefined
  };
  for (const Case& c : cases) {
    auto doc = Loaded(c.document);
    doc->SetText(c.path, c.value, true);
    EXPECT_EQ(doc->ToText(), c.expected) << c.document << " <- " << c.path << " = " << c.value;
  }
}

TEST(ScriptJsonSetText, NothingIsCreatedOnTheWay) {
  auto doc = Loaded(R"({"a":1})");
  // The parent no is missing, and neither form creates it, so both calls fail and the document
  // stays as it was.
  EXPECT_FALSE(doc->SetText("no.such", "x"));
  EXPECT_FALSE(doc->SetText("no.such", "{'b':1}", true));
  EXPECT_EQ(doc->ToText(), R"({"a":1})");
}

TEST(ScriptJsonSetExpression, AssignsTheValueOfAnExpression) {
  auto doc = NewScriptJson();
  doc->SetExpression("x", "'[1,2]'");  // eval of a string: its content as script
  EXPECT_EQ(doc->ToText(), R"({"x":[1,2]})");
  doc->SetExpression("y", "6 * 7");
  EXPECT_EQ(doc->GetNumber("y"), 42);
}

TEST(ScriptJsonKindOf, Codes) {
  auto doc = Loaded(R"({"s":"x","n":1,"b":true,"o":{},"a":[],"z":null})");
  doc->SetExpression("f", "(function () {})");
  // Null and a missing member share the code 0, so only Exists or the JSON text can tell them
  // apart. The code -1 covers a function, a path whose parent is missing and a path that is not
  // valid script.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"s", 6},       {"n", 2},        {"b", 1},  {"o", 4}, {"a", 5},    {"z", 0},
      {"missing", 0}, {"no.such", -1}, {"f", -1}, {"", 4},  {"s.(", -1},
  };
  for (const auto& [path, code] : cases) EXPECT_EQ(doc->KindOf(path), code) << path;
}

TEST(ScriptJsonArrays, AddElementAndArraySize) {
  auto doc = Loaded(R"({"s":"text","o":{"k":1},"list":[1]})");
  EXPECT_EQ(doc->ArraySize("o"), 0);
  EXPECT_EQ(doc->ArraySize("missing"), 0);
  EXPECT_EQ(doc->ArraySize("list"), 1);
  doc->AddElement("x", "s");  // a string is replaced by a new array
  EXPECT_EQ(doc->ArraySize("s"), 1);
  EXPECT_EQ(doc->GetJson("s"), R"(["x"])");
  // The list grows from [1] to [1,{"k":[2]}] here. The next call passes true as its last argument
  // and puts its text in front, which gives the order checked below.
  doc->AddElement("{'k':[2]}", "list", true);
  doc->AddElement("a\\b", "list", false, true);
  doc->AddElement("new", "fresh");  // a missing member becomes an array
  EXPECT_EQ(doc->ToText(), R"({"s":["x"],"o":{"k":1},"list":["a\b",1,{"k":[2]}],"fresh":["new"]})");
  EXPECT_EQ(doc->ArraySize("list"), 3);
}

TEST(ScriptJsonArrays, ElementTextsAndSetElement) {
  auto doc = Loaded(R"({"list":["a",2,{"k":"v"}]})");
  EXPECT_EQ(doc->GetElementText(0, "list"), "a");
  EXPECT_EQ(doc->GetElementText(1, "list"), "");  // not a string: no conversion
  EXPECT_EQ(doc->GetElementText(1, "list", true), "2");
  EXPECT_EQ(doc->GetElementText(2, "list", true), R"({"k":"v"})");
  // An index past the end gives an empty text and no error.
  EXPECT_EQ(doc->GetElementText(9, "list", true), "");
  doc->SetElement(1, "list", "c:\\dir \"q\"");
  EXPECT_EQ(doc->GetElementText(1, "list"), "c:\\dir \"q\"");
  // Index 3 is the current length, so this assignment adds an element. The JSON form stores an
  // array here, not its text.
  doc->SetElement(3, "list", "[true]", true);
  EXPECT_EQ(doc->ToText(), R"({"list":["a","c:\dir \"q\"",{"k":"v"},[true]]})");
}

TEST(ScriptJsonArrays, RemoveElement) {
  auto doc = Loaded(R"({"list":[1,2,3]})");
  // The later elements move down, so no hole is left: [1,2,3] becomes [1,3] with size 2. An index
  // past the end changes nothing.
  doc->RemoveElement(1, "list");
  EXPECT_EQ(doc->GetJson("list"), "[1,3]");
  doc->RemoveElement(5, "list");
  EXPECT_EQ(doc->GetJson("list"), "[1,3]");
  EXPECT_EQ(doc->ArraySize("list"), 2);
}

TEST(ScriptJsonMembers, RemoveMember) {
  auto doc = Loaded(R"({"a":1,"b":{"c":2}})");
  EXPECT_TRUE(doc->RemoveMember("b.c"));
  // As with the script's delete, removing a member that is not there succeeds. It fails only when
  // the parent cannot be reached, as with no.such.
  EXPECT_TRUE(doc->RemoveMember("missing"));
  EXPECT_FALSE(doc->RemoveMember("no.such"));
  EXPECT_EQ(doc->ToText(), R"({"a":1,"b":{}})");
}

TEST(ScriptJsonMembers, MemberNamesInOrder) {
  auto doc = Loaded(R"({"":0,"b":1,"a":{"x":1},"名字":[1]})");
  doc->SetExpression("fn", "(function () {})");
  Names names;
  // The document has five members by now, but the function is left out. The empty name counts like
  // any other, and the names keep the order in which they were added.
  ASSERT_EQ(doc->MemberNames(names, ""), 4);
  EXPECT_EQ(names, (Names{"", "b", "a", "名字"}));
  EXPECT_EQ(doc->MemberNames(names, "a"), 1);
  EXPECT_EQ(names, Names{"x"});
  // Only objects have member names; an array, a scalar and a missing member all give 0.
  EXPECT_EQ(doc->MemberNames(names, "名字"), 0);
  EXPECT_EQ(doc->MemberNames(names, "b"), 0);
  EXPECT_EQ(doc->MemberNames(names, "missing"), 0);
}

TEST(ScriptJsonNumbers, SetNumberReadsBackTheSameNumber) {
  // The comparison is exact, so the number has to keep enough digits on its way into the script
  // and back. The values include one just below the 32-bit range and the largest finite double.
  const double numbers[] = {0, -0.25, 1.5, 0.1, 1e21, 123456789012345.0, -2147483649.0, 1e-300, 1.7976931348623157e308};
  auto doc = NewScriptJson();
  for (double n : numbers) {
    doc->SetNumber("n", n);
    EXPECT_EQ(doc->GetNumber("n"), n) << n;
    EXPECT_EQ(doc->KindOf("n"), tovrel::kScriptNumber);
  }
  doc->SetNumber("n", std::nan(""));
  // NaN is not equal to itself, so it cannot be compared like the numbers above.
  EXPECT_TRUE(std::isnan(doc->GetNumber("n")));
  doc->SetNumber("n", -HUGE_VAL);
  EXPECT_EQ(doc->GetNumber("n"), -HUGE_VAL);
  // The document itself keeps the infinity, as the line before shows; only JSON has no form for
  // it.
  EXPECT_EQ(doc->GetJson("n"), "null");
  EXPECT_EQ(doc->GetNumber("missing"), 0);
}

TEST(ScriptJsonLeafValues, CollectsScalarsDepthFirst) {
  auto doc = Loaded(R"({"a":1,"b":{"c":"x","n":null},"d":true,"e":[2.5,["y"]]})");
  Names values{"stale"};
  // Without the third argument only direct members count: a and d are scalars, while b and e are
  // skipped as containers.
  EXPECT_EQ(doc->LeafValues(values, ""), 2);
  EXPECT_EQ(values, (Names{"1", "true"}));
  // With it, b and e are entered where they stand, so x comes before true. The null member n gives
  // no value at either setting.
  EXPECT_EQ(doc->LeafValues(values, "", true), 5);
  EXPECT_EQ(values, (Names{"1", "x", "true", "2.5", "y"}));
  // The inner array is not entered, so of the elements of e only 2.5 is collected.
  EXPECT_EQ(doc->LeafValues(values, "e"), 1);
  EXPECT_EQ(doc->LeafValues(values, "a"), 0);  // a scalar has no leaves
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(doc->LeafValues(values, "missing"), 0);
}

TEST(ScriptJsonLeafValues, SeparatorAndProtectionCharacter) {
  auto doc = NewScriptJson();
  // A date and time in brackets works as a separator inside a value, so this one text gives left
  // and right. Together with t, two members give three values, and the backslash in t comes out as
  // a question mark.
  doc->SetText("s", "left[2020年7月20日20时0分0秒]right");
  doc->SetText("t", "a\\b");
  Names values;
  EXPECT_EQ(doc->LeafValues(values, ""), 3);
  EXPECT_EQ(values, (Names{"left", "right", "a?b"}));
}

TEST(ScriptJsonDocuments, GetDocumentIsIndependent) {
  auto doc = Loaded(R"({"data":{"list":[1,{"k":"v"}],"s":"x"}})");
  auto part = doc->GetDocument("data");
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->ToText(), R"({"list":[1,{"k":"v"}],"s":"x"})");
  // The part is changed first and its source afterwards. Each keeps its own text, so neither
  // writes through to the other.
  part->SetText("s", "changed");
  EXPECT_EQ(doc->GetText("data.s"), "x");
  doc->SetText("data.s", "again");
  EXPECT_EQ(part->GetText("s"), "changed");

  auto element = doc->GetElementDocument(1, "data.list");
  EXPECT_EQ(element->ToText(), R"({"k":"v"})");
  // A path that leads nowhere still gives a document, not null. Its value is undefined, which is
  // why its text is empty.
  auto missing = doc->GetDocument("no.such");
  EXPECT_EQ(missing->ToText(), "");
}

TEST(ScriptJsonDocuments, StoredEscapesArriveDecoded) {
  auto doc = NewScriptJson();
  // The text holds a backslash and an n, not a line feed. GetDocument hands the content over as
  // JSON text, where that backslash is written singly, so loading it into the new document decodes
  // the pair into a real line feed.
  doc->SetText("s", "a\\nb");
  // The object has to exist before o.t can be set, since SetText creates no parents.
  doc->SetText("o", "{}", true);
  doc->SetText("o.t", "\\u4e2d");
  auto part = doc->GetDocument("");
  EXPECT_EQ(part->GetText("s"), "a\nb");
  EXPECT_EQ(part->GetText("o.t"), "中");
}

TEST(ScriptJsonClone, SharesTheEngineUntilOneParses) {
  auto doc = Loaded(R"({"a":1})");
  auto clone = doc->Clone();
  // Both documents use the variable da of one engine, so a member set through the clone shows up
  // in the original as well.
  clone->SetText("b", "x");
  EXPECT_EQ(doc->ToText(), R"({"a":1,"b":"x"})");
  std::u16string seen;
  ASSERT_TRUE(doc->GetEngine().EvalText(u"da.b", seen));
  EXPECT_EQ(seen, u"x");
  // Parse moves doc to a fresh engine and leaves the shared one untouched, so the clone still sees
  // both members. From here on the two are independent.
  ASSERT_TRUE(doc->Parse("[]"));
  EXPECT_EQ(clone->ToText(), R"({"a":1,"b":"x"})");
  EXPECT_EQ(doc->ToText(), "[]");
  doc.reset();
  EXPECT_EQ(clone->GetText("b"), "x");  // the clone keeps its engine alive
}

TEST(ScriptJsonReset, EmptiesTheDocument) {
  auto doc = Loaded(R"({"a":[1]})");
  // Unlike a failed Parse, Reset leaves an empty object, so members can be set at once.
  doc->Reset();
  EXPECT_EQ(doc->ToText(), "{}");
}

}  // namespace
