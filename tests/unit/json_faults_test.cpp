// Allocation failures: a call that runs out of memory fails (false, or an
// empty result) and leaves the document as it was before the call or as the
// call would have left it, never in between, and never damaged. Each call
// below runs once for every k with its k-th allocation failing (and once for
// every k with the k-th and all later ones failing), on a parsed tree and on
// one whose containers were edited; after each run the document's text is
// valid JSON and is either the text before or the text after the call.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "json_alloc_budget.h"
#include "json_test_util.h"
#include "scriptjson/json_check.h"

namespace {

using namespace jsontest;
using tovrel::JsonDocument;

// The compact text, checked to be one JSON text (an empty document has none).
std::u16string Checked(const JsonDocument& doc) {
  const std::u16string text = doc.ToTextWide();
  if (doc.HasRoot()) {
    EXPECT_TRUE(tovrel::detail::CheckJsonText(text).ok) << A(text);
  }
  return text;
}

using MakeTree = std::function<JsonDocument()>;
using Call = std::function<bool(JsonDocument&)>;

// Runs call on a fresh document from setup with the k-th allocation failing,
// for k = 1, 2, ... until the call makes fewer than k allocations.
void Sweep(const std::string& label, const MakeTree& setup, const Call& call) {
  const std::u16string before = Checked(setup());
  JsonDocument reference = setup();
  call(reference);
  const std::u16string after = Checked(reference);
  for (const bool fromThenOn : {false, true}) {
    for (long k = 1;; ++k) {
      JsonDocument doc = setup();
      ArmAllocationFailure(k, fromThenOn);
      const bool ok = call(doc);
      const bool failed = DisarmAllocationFailure();
      const std::u16string text = Checked(doc);
      const std::string where = label + ", allocation " + std::to_string(k) + (fromThenOn ? " and on" : " alone");
      ASSERT_TRUE(text == before || text == after) << where << ": " << A(text);
      if (ok) {
        ASSERT_EQ(A(text), A(after)) << where;
      }
      if (!failed) break;
      ASSERT_LT(k, 100000) << where;
    }
  }
}

// The trees the calls start from: as parsed, and with every container made
// editable (an edit changes a parsed container into lists of its own).
const char* const kTree = "{'a':[1,{'b':'x'},2.5],'o':{'k':'v','n':null},'s':'text'}";
const MakeTree kSetups[] = {
    [] { return Doc(kTree); },
    [] {
      JsonDocument doc = Doc(kTree);
      doc.SetInteger("w", 1);
      doc.SetInteger("a[0]", 1);
      doc.SetString("o.k", "v");
      doc.SetString("a[1].b", "x");
      return doc;
    },
};

struct Case {
  const char* label;
  Call call;
};

// The arguments of the calls, made once, when the unarmed reference run
// first asks for them: the budget counts the calls' own allocations only.
const JsonDocument& Source(std::string_view ascii) {
  static std::map<std::string_view, JsonDocument> made;
  auto it = made.find(ascii);
  if (it == made.end()) it = made.emplace(ascii, Doc(ascii)).first;
  return it->second;
}
const std::u16string& Wide(std::string_view ascii) {
  static std::map<std::string_view, std::u16string> made;
  auto it = made.find(ascii);
  if (it == made.end()) it = made.emplace(ascii, U(ascii, true)).first;
  return it->second;
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Parsing, by both scans, GBK and UTF-16, fresh and in place.
      {"Parse plain GBK", [](JsonDocument& d) { return d.Parse("{\"p\":[1,2,{\"q\":\"中文\"}],\"t\":1.5}"); }},
      {"ParseWide lenient", [](JsonDocument& d) { return d.ParseWide(Wide("{'p':[1,,2],q:'r','s':{'t':[]}}")); }},
      {"Parse of bytes GBK splits otherwise", [](JsonDocument& d) { return d.Parse("{\"a\":\"\xFF\",\"b\":[1]}"); }},
      {"Load plain", [](JsonDocument& d) { return d.Load("[1,{\"x\":[2,3]},\"y\"]"); }},
      {"LoadWide lenient", [](JsonDocument& d) { return d.LoadWide(Wide("{x:[1,{'y':2}]}")); }},
      {"Load of a scalar", [](JsonDocument& d) { return d.Load("\"quoted\""); }},
      // Setters, on existing nodes and on paths to make.
      {"SetString on a new path", [](JsonDocument& d) { return d.SetString("a[1].b.c", "new"); }},
      {"SetString replacing an array", [](JsonDocument& d) { return d.SetString("a", "s"); }},
      {"SetInteger existing", [](JsonDocument& d) { return d.SetInteger("o.k", 5); }},
      {"SetDouble padding a new array", [](JsonDocument& d) { return d.SetDouble("n.m[2]", 1.5); }},
      {"SetBoolean padding an array", [](JsonDocument& d) { return d.SetBoolean("a[5]", true); }},
      {"SetNull on an object", [](JsonDocument& d) { return d.SetNull("o"); }},
      {"SetString on a negative index", [](JsonDocument& d) { return d.SetString("s.t[-1]", "v"); }},
      {"Empty",
       [](JsonDocument& d) {
         d.Empty("a");
         return false;
       }},
      {"Empty on a new path",
       [](JsonDocument& d) {
         d.Empty("q.r");
         return false;
       }},
      {"GetOrCreate", [](JsonDocument& d) { return d.GetOrCreate("x.y[1]").HasRoot(); }},
      // Removals and detaching.
      {"RemoveMember", [](JsonDocument& d) { return d.RemoveMember("o", "k"); }},
      {"RemoveItem", [](JsonDocument& d) { return d.RemoveItem("a", 1); }},
      {"Detach",
       [](JsonDocument& d) {
         JsonDocument member = d.GetMember("", "o");
         member.Detach();
         return !member.Parent("").HasRoot();
       }},
      // Copies in.
      {"PutMember", [](JsonDocument& d) { return d.PutMember("o", "new", Source("{'x':[1,2]}")); }},
      {"PutMember converting", [](JsonDocument& d) { return d.PutMember("s", "m", Source("{'x':[1,2]}")); }},
      {"PutMember replacing", [](JsonDocument& d) { return d.PutMember("", "a", Source("[3,4]")); }},
      {"Append", [](JsonDocument& d) { return d.Append("a", Source("{'x':[1,2]}")); }},
      {"Append converting", [](JsonDocument& d) { return d.Append("s", Source("[1]")); }},
      {"Insert", [](JsonDocument& d) { return d.Insert("a", 1, Source("{'x':1}")); }},
      {"Insert converting", [](JsonDocument& d) { return d.Insert("s", 0, Source("[1]")); }},
      {"SetItem replacing", [](JsonDocument& d) { return d.SetItem("a", 1, Source("{'x':1}")); }},
      {"SetItem padding", [](JsonDocument& d) { return d.SetItem("a", 6, Source("[1]")); }},
      {"SetItem converting", [](JsonDocument& d) { return d.SetItem("s", 2, Source("7")); }},
      {"AssignMembers", [](JsonDocument& d) { return d.AssignMembers("o", Source("{'k':1,'new':[2],'n2':{}}")); }},
      {"AssignMembers converting", [](JsonDocument& d) { return d.AssignMembers("s", Source("{'k':1,'m':[2]}")); }},
      {"AppendItems", [](JsonDocument& d) { return d.AppendItems("a", Source("[7,8,{'z':1}]")); }},
      {"AppendItems of itself", [](JsonDocument& d) { return d.AppendItems("a", d.GetMember("", "a")); }},
      // Copies out.
      {"Copy", [](JsonDocument& d) { return d.Copy("a").HasRoot(); }},
      {"Copy of a new path", [](JsonDocument& d) { return d.Copy("new.path").HasRoot(); }},
      // Merging.
      {"MergeText adding",
       [](JsonDocument& d) {
         return d.MergeText("", "{\"o\":{\"k\":2,\"add\":[1]},\"s\":{\"t\":1},\"new\":3}", false, true);
       }},
      {"MergeText member by member",
       [](JsonDocument& d) { return d.MergeText("", "{\"o\":{\"k\":[1,2],\"n\":\"m\"},\"s\":4}", false, false); }},
      {"MergeText replacing a member", [](JsonDocument& d) { return d.MergeText("o", "[1,{\"z\":2}]"); }},
      {"MergeText on a new path", [](JsonDocument& d) { return d.MergeText("m.n", "{\"z\":2}", false, true); }},
  };
  return cases;
}

TEST(JsonAllocationFailure, EveryCallFailsWholeOrNotAtAll) {
  for (const MakeTree& setup : kSetups) {
    for (const Case& c : Cases()) Sweep(c.label, setup, c.call);
  }
}

// Sorting and writing text change nothing but member order (or nothing at
// all): swept on a tree that is large enough to have a hashed index.
TEST(JsonAllocationFailure, SortAndTextWriting) {
  const MakeTree big = [] {
    JsonDocument doc = Doc("{'q':1,'h':[2],'c':{'d':3},'x':'4','e':5,'m':6,'b':7,'t':8,'j':9,'f':10}");
    return doc;
  };
  const MakeTree bigEdited = [&big] {
    JsonDocument doc = big();
    doc.SetInteger("z", 11);
    return doc;
  };
  for (const MakeTree& setup : {big, bigEdited}) {
    Sweep("SortMembers", setup, [](JsonDocument& d) { return d.SortMembers(""); });
    Sweep("SortMembers descending", setup, [](JsonDocument& d) { return d.SortMembers("", true); });
    const std::u16string wide = setup().ToTextWide();
    const std::string gbk = setup().ToText();
    const std::u16string indented = setup().ToTextWide(u"", true);
    Sweep("ToTextWide", setup, [&](JsonDocument& d) {
      const std::u16string text = d.ToTextWide();
      EXPECT_TRUE(text.empty() || text == wide);
      return !text.empty();
    });
    Sweep("ToText", setup, [&](JsonDocument& d) {
      const std::string text = d.ToText();
      EXPECT_TRUE(text.empty() || text == gbk);
      return !text.empty();
    });
    Sweep("ToTextWide indented", setup, [&](JsonDocument& d) {
      const std::u16string text = d.ToTextWide(u"", true);
      EXPECT_TRUE(text.empty() || text == indented);
      return !text.empty();
    });
  }
}

// A release that runs out of memory half-way must not leave freed children
// in the container: the array's items go while the string replaces it.
TEST(JsonAllocationFailure, ReplacingAContainerLeavesNoFreedChildren) {
  for (long k = 1; k <= 4; ++k) {
    JsonDocument doc;
    doc.Parse("{}");
    ASSERT_TRUE(doc.SetInteger("a[0]", 1));
    ASSERT_TRUE(doc.SetInteger("a[1]", 2));
    ASSERT_TRUE(doc.SetInteger("a[2].x", 3));
    ArmAllocationFailure(k, false);
    doc.SetString("a", "s");
    DisarmAllocationFailure();
    const std::string text = Text(doc);
    EXPECT_TRUE(text == "{'a':[1,2,{'x':3}]}" || text == "{'a':'s'}") << k << ": " << text;
  }
}

// A parse that runs out of memory unwinds through the scan's destructor,
// which must not need memory itself; the document stays as it was.
TEST(JsonAllocationFailure, ParseThatRunsOutOfMemoryFailsAndKeepsTheDocument) {
  std::string text = "[";
  for (int i = 0; i < 200000; ++i) text += i ? ",[1]" : "[1]";
  text += "]";
  const std::u16string wide = tovrel::GbkToWide(text);
  for (long k = 9; k <= 13; ++k) {
    for (const bool asWide : {false, true}) {
      JsonDocument doc = Doc("{'kept':1}");
      JsonDocument empty;
      ArmAllocationFailure(k, true);
      const bool ok = asWide ? doc.ParseWide(wide) : doc.Parse(text);
      const bool emptyOk = asWide ? empty.ParseWide(wide) : empty.Parse(text);
      DisarmAllocationFailure();
      EXPECT_FALSE(ok);
      EXPECT_FALSE(emptyOk);
      EXPECT_EQ(doc.LastParseError().status, tovrel::JsonParseStatus::OutOfMemory);
      EXPECT_EQ(Text(doc), "{'kept':1}") << k;
      EXPECT_FALSE(empty.HasRoot());
    }
  }
}

}  // namespace
