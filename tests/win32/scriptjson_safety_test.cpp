// ScriptJson against hostile input and a missing engine: host replies that try
// to run script load nothing, the JSON check refuses everything but JSON, and
// without an engine every operation gives its empty result.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "scriptjson/json_check.h"
#include "scriptjson/script_json.h"

namespace tovrel::detail {
// Test-only access: an instance whose engine comes from another ProgID.
struct ScriptJsonTestAccess {
  // Takes the ProgID as a parameter so that a test can name an engine that does not exist.
  // Initialize has to follow the constructor, and the variable name "da" is the one the tests'
  // full paths begin with.
  static std::unique_ptr<ScriptJson> New(std::u16string progId) {
    std::unique_ptr<ScriptJson> json(new ScriptJson("da", std::move(progId)));
    json->Initialize();
    return json;
  }
};
}  // namespace tovrel::detail

namespace {

using tovrel::NewScriptJson;
using tovrel::ScriptJson;
using tovrel::detail::CheckJsonText;

TEST(JsonCheck, AcceptsJsonOnly) {
  // The texts cover white space around a value, scalars at the top level, the signed, fractional
  // and exponent number forms, and several escapes. The last one holds a raw U+2028 in a member
  // name, which JSON allows although older script string literals do not.
  const char16_t* valid[] = {
      u"{}",
      u"[]",
      u" \t\r\n1\n",
      u"-0.5e+3",
      u"0",
      u"1E-2",
      u"\"\"",
      u"true",
      u"false",
      u"null",
      u"{\"a\":[1,{\"b\":null}],\"c\":\"\\u00e9\\n\\/\\\\\\\"\"}",
      u"[\"\u4e2d\", {\"\u2028\": 1}]",
  };
  for (const char16_t* text : valid)
    EXPECT_TRUE(CheckJsonText(text).ok) << testing::PrintToString(std::u16string(text));
  // Many of these are valid script but not valid JSON: single quotes, bare names, comments, NaN,
  // calls. Others break one rule of the grammar each, such as 01 with its leading zero or a raw
  // tab inside a string. The last closes a parenthesis it never opened, which would end a bracket
  // put around the text.
  const char16_t* invalid[] = {
      u"",           u" ",          u"{'a':1}",   u"{a:1}",     u"[1,]",
      u"{\"a\":1,}", u"01",         u"+1",        u".5",        u"1.",
      u"1e",         u"-",          u"{\"a\" 1}", u"\"a\x01\"", u"\"tab\there\"",
      u"\"\\q\"",    u"\"\\u12\"",  u"\"\\x41\"", u"[1] [2]",   u"nul",
      u"True",       u"/*c*/1",     u"1//",       u"[",         u"{\"a\":[}",
      u"\"open",     u"NaN",        u"Infinity",  u"undefined", u"alert(1)",
      u"\ufeff{}",   u"{\"a\":1})",
  };
  for (const char16_t* text : invalid)
    EXPECT_FALSE(CheckJsonText(text).ok) << testing::PrintToString(std::u16string(text));
}

TEST(JsonCheck, DecodesATopLevelString) {
  // After the C++ compiler the text still holds the JSON escapes for a quote, U+4E2D and a line
  // feed, so the expected value shows the check's own decoding. The blanks outside the quotes are
  // not part of it.
  auto check = CheckJsonText(u" \"a\\\"b\\u4e2d\\n\" ");
  ASSERT_TRUE(check.ok);
  EXPECT_TRUE(check.isString);
  EXPECT_EQ(check.stringValue, u"a\"b\u4e2d\n");
  // isString speaks of the outermost value only; a string inside an array does not set it.
  EXPECT_FALSE(CheckJsonText(u"[\"x\"]").isString);
}

TEST(JsonCheck, DeepNestingNeedsNoNativeStack) {
  // A million open arrays would overflow the stack if the check called itself once per level.
  const std::u16string deep = std::u16string(1000000, u'[') + std::u16string(1000000, u']');
  EXPECT_TRUE(CheckJsonText(deep).ok);
  // Without the last bracket one array stays open, so the depth has to be tracked exactly to the
  // end and not just tolerated.
  EXPECT_FALSE(CheckJsonText(deep.substr(0, deep.size() - 1)).ok);
}

TEST(ScriptJsonSafety, RepliesThatTryToRunScriptLoadNothing) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  const std::wstring marker = std::wstring(folder) + L"tovrel_scriptjson_marker.txt";
  // A marker file left by an earlier run would look like script that ran, so it goes first.
  DeleteFileW(marker.c_str());
  std::string markerPath;
  // The path ends up inside a script string literal, where a backslash starts an escape, so each
  // one is doubled.
  for (wchar_t c : marker) {
    if (c == L'\\')
      markerPath += "\\\\";
    else
      markerPath.push_back(static_cast<char>(c));
  }
  // If this ran it would leave two traces, a file on disk and a global variable, and its result 1
  // would look like a successful load.
  const std::string writeFile =
      "(function () { var f = new ActiveXObject('Scripting.FileSystemObject'); f.CreateTextFile('" + markerPath +
      "', true).Close(); marker = 1; return 1 })()";
  // The quoted entries are valid JSON strings, and Parse loads the content of such a string in
  // turn. The content therefore has to pass the JSON check too, not only the reply around it.
  const std::string replies[] = {
      "marker = 1",
      "(function () { marker = 1; return {} })()",
      "{\"a\":1}); marker = 1; (1",
      "[1, marker = 2]",
      "{\"a\": marker = 1}",
      "{\"a\": (marker = 1)}",
      "\"marker = 1\"",  // a JSON string whose content is script
      "\"(function () { marker = 1 })()\"",
      "\"\\\"x\\\"; marker = 1\"",
      "new ActiveXObject('Scripting.FileSystemObject')",
      writeFile,
      "\"" + writeFile + "\"",
  };
  for (const std::string& reply : replies) {
    auto doc = NewScriptJson();
    // A good document is loaded first so that the "null" below proves that a refused reply
    // discards the old content.
    ASSERT_TRUE(doc->Parse(R"({"a":1})"));
    EXPECT_FALSE(doc->Parse(reply)) << reply;
    EXPECT_EQ(doc->ToText(), "null") << reply;
    std::u16string kind;
    // typeof on an undeclared name gives "undefined" instead of an error, so the query itself
    // succeeds and the answer tells whether any reply assigned marker.
    ASSERT_TRUE(doc->GetEngine().EvalText(u"typeof marker", kind));
    EXPECT_EQ(kind, u"undefined") << reply;
    EXPECT_EQ(GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES) << reply;
  }

  // Script that is run on purpose still cannot reach components: the engine
  // runs with its safe subset.
  auto doc = NewScriptJson();
  // The expression form accepts script that is not JSON, so here the JSON check does not stop the
  // text and the failure has to come from creating the component.
  EXPECT_FALSE(doc->Parse(writeFile, true));
  EXPECT_FALSE(doc->SetExpression("x", writeFile));
  EXPECT_EQ(GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES);
  DeleteFileW(marker.c_str());
}

TEST(ScriptJsonSafety, TextValuesNeverRunAsScript) {
  auto doc = NewScriptJson();
  // Each value would leave a string literal in a different way: a bare quote, a backslash that
  // cancels an added escape, a closed call, a trailing backslash that swallows the closing quote,
  // and a raw line break.
  const char* values[] = {"'; marker = 1; '", "\\'; marker = 1; //", "\"); marker = 1; (\"", "\\", "\r\nmarker = 1"};
  for (const char* value : values) {
    doc->SetText("s", value);
    EXPECT_EQ(doc->GetText("s"), value);
    doc->SetElement(0, "s", value);
    // The first call creates the array and the later ones append to it, so the five values give
    // the size 5 checked below.
    doc->AddElement(value, "list");
  }
  std::u16string kind;
  ASSERT_TRUE(doc->GetEngine().EvalText(u"typeof marker", kind));
  EXPECT_EQ(kind, u"undefined");
  EXPECT_EQ(doc->ArraySize("list"), 5);
}

TEST(ScriptJsonSafety, TheDocumentOfAMemberIsCheckedToo) {
  // A stored text whose backslash, once restored, would end the string early.
  auto doc = NewScriptJson();
  // The text starts with a backslash and a quote. The JSON text keeps the backslash single and
  // escapes the quote, which gives two backslashes and then a bare quote that closes the string.
  // What follows is no JSON, so the new document stays "null".
  doc->SetText("s", "\\\", marker = 1); //");
  auto part = doc->GetDocument("s");
  EXPECT_EQ(part->ToText(), "null");
  std::u16string kind;
  ASSERT_TRUE(part->GetEngine().EvalText(u"typeof marker", kind));
  EXPECT_EQ(kind, u"undefined");
}

TEST(ScriptJsonSafety, DeeplyNestedRepliesFailCleanly) {
  auto doc = NewScriptJson();
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  doc->Parse(deep);  // the engine may or may not manage; it must not crash
  // Whatever became of the deep text, the next Parse has to work, since each load starts from a
  // fresh engine.
  ASSERT_TRUE(doc->Parse(R"({"message":"ok"})"));
  EXPECT_EQ(doc->GetText("message"), "ok");
}

TEST(ScriptJsonMissingEngine, EveryOperationGivesItsEmptyResultAndTheErrorSaysWhy) {
  std::vector<std::string> heard;
  // The lambda captures nothing so that it converts to a plain function pointer; the list reaches
  // it through the context argument.
  tovrel::SetScriptJsonDiagnostics(
      [](void* context, const std::string& line) { static_cast<std::vector<std::string>*>(context)->push_back(line); },
      &heard);
  auto doc = tovrel::detail::ScriptJsonTestAccess::New(u"Tovrel.NoSuchEngine");
  auto another = tovrel::detail::ScriptJsonTestAccess::New(u"Tovrel.NoSuchEngine");
  // The callback holds a pointer to a local vector, so it is taken off before the test can end.
  tovrel::SetScriptJsonDiagnostics(nullptr, nullptr);
  ASSERT_EQ(heard.size(), 1u);  // once, not per instance
  EXPECT_NE(heard[0].find("Tovrel.NoSuchEngine"), std::string::npos) << heard[0];
  EXPECT_NE(heard[0].find("不可用"), std::string::npos) << heard[0];
  ASSERT_TRUE(doc->GetEngine().empty());
  tovrel::ScriptErrorInfo info;
  // A number set beforehand shows that the failed Parse overwrites the record.
  info.Number = 7;
  EXPECT_FALSE(doc->Parse(R"({"a":1})", false, &info, true));
  EXPECT_EQ(info.Number, tovrel::kNoEngineErrorNumber);
  EXPECT_EQ(info.Source, "ScriptJson");
  EXPECT_EQ(info.Description, "no script engine: Tovrel.NoSuchEngine: the component could not be created");
  EXPECT_NE(info.HelpContext, 0);  // the system's code for an unknown ProgID
  EXPECT_FALSE(doc->Parse("{a: 1}", true));
  EXPECT_FALSE(doc->Reset());
  EXPECT_EQ(doc->ToText(), "");
  EXPECT_FALSE(doc->SetText("a", "x"));
  EXPECT_FALSE(doc->SetText("a", "{}", true));
  EXPECT_FALSE(doc->SetExpression("a", "1"));
  std::string path = "a";
  // The path is rewritten even though false comes back: the rewriting works on text, while whether
  // the member exists cannot be asked without an engine.
  EXPECT_FALSE(doc->QualifyPath(path));
  EXPECT_EQ(path, "da.a");
  EXPECT_FALSE(doc->Exists(""));
  EXPECT_EQ(doc->KindOf(""), tovrel::kScriptOther);
  EXPECT_EQ(doc->GetText("a"), "");
  EXPECT_EQ(doc->GetText("a", true), "");
  // The old entry shows that the output list is cleared on failure as well, so a caller never
  // reads names from an earlier call.
  std::vector<std::string> list{"stale"};
  EXPECT_EQ(doc->MemberNames(list, ""), 0);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(doc->ArraySize(""), 0);
  EXPECT_FALSE(doc->AddElement("x", "a"));
  EXPECT_EQ(doc->GetElementText(0, "a"), "");
  EXPECT_EQ(doc->GetElementText(0, "a", true), "");
  EXPECT_FALSE(doc->SetElement(0, "a", "x"));
  EXPECT_FALSE(doc->RemoveElement(0, "a"));
  EXPECT_FALSE(doc->RemoveMember("a"));
  EXPECT_FALSE(doc->SetNumber("a", 1));
  EXPECT_EQ(doc->GetNumber("a"), 0);
  EXPECT_EQ(doc->GetJson("a"), "");
  list = {"stale"};
  EXPECT_EQ(doc->LeafValues(list, "", true), 0);
  EXPECT_TRUE(list.empty());
  // Derived documents are real objects and not null. Their engines are empty too, so they do not
  // fall back to the default engine when their source has none.
  std::unique_ptr<ScriptJson> parts[] = {doc->GetDocument(""), doc->GetElementDocument(0, ""), doc->Clone()};
  for (const auto& part : parts) {
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(part->GetEngine().empty());
    EXPECT_EQ(part->ToText(), "");
    EXPECT_FALSE(part->Parse("{}"));
  }
  EXPECT_EQ(doc->GetEngine().NewDispatchReference(), nullptr);
}

}  // namespace
