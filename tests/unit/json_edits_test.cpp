// Tree edits, copying, merging and sorting.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include "json/deep_copy.h"
#include "json/merge.h"

#include "json_test_util.h"
#include "platform/collate.h"

namespace {

using namespace jsontest;
using tovrel::JsonDocument;

TEST(JsonEdits, RemovalsCreateThePathFirst) {
  JsonDocument doc = Doc("{}");
  // The result tells only whether something was removed. It is false here, yet the document has
  // changed, because the walk has already created a and b.
  EXPECT_FALSE(doc.RemoveMember("a.b", "x"));
  EXPECT_EQ(Text(doc), "{'a':{'b':null}}");
  doc = Doc("{'o':{'x':1,'y':2},'l':[1,2,3]}");
  // This document shares the node x. Removing x only takes it out of its object: the node lives on
  // with its value 1 as long as keep holds it, and it no longer has a parent.
  JsonDocument keep = doc.GetMember("o", "x");
  EXPECT_TRUE(doc.RemoveMember("o", "x"));
  EXPECT_FALSE(doc.RemoveMember("o", "x"));
  EXPECT_EQ(Text(doc), "{'o':{'y':2},'l':[1,2,3]}");
  EXPECT_EQ(Text(keep), "1");
  EXPECT_FALSE(keep.Parent("").HasRoot());
  // Later items move up: [1,2,3] becomes [2,3], so index 2, valid before this call, is out of
  // range in the next one.
  EXPECT_TRUE(doc.RemoveItem("l", 0));
  EXPECT_FALSE(doc.RemoveItem("l", 2));
  EXPECT_FALSE(doc.RemoveItem("l", -1));
  EXPECT_FALSE(doc.RemoveItem("o", 0));  // not an array, and not converted
  EXPECT_EQ(Text(doc), "{'o':{'y':2},'l':[2,3]}");
}

TEST(JsonEdits, PutAppendInsertConvertTheNode) {
  JsonDocument doc = Doc("{'s':'text','n':5,'l':[1]}");
  JsonDocument one = doc.NewInteger(1);
  // The string under s is discarded and an object takes its place; Append below turns the number n
  // into an array in the same way.
  EXPECT_TRUE(doc.PutMember("s", "m", one));
  // A document without a root has nothing to put in, so the call fails, and the member m from the
  // line before stays.
  EXPECT_FALSE(doc.PutMember("s", "m", JsonDocument()));
  EXPECT_TRUE(doc.Append("n", one));
  EXPECT_TRUE(doc.Insert("l", 1, doc.NewString("end")));  // at count: appends
  EXPECT_TRUE(doc.Insert("l", 0, doc.NewNull()));
  EXPECT_EQ(Text(doc), "{'s':{'m':1},'n':[1],'l':[null,1,'end']}");
  // The list now has three items, so 3 would be the last valid index. Insert does not pad, unlike
  // SetItem.
  EXPECT_FALSE(doc.Insert("l", 4, one));
  EXPECT_FALSE(doc.Insert("l", -1, one));
  // The node is created and converted before the index is checked, so even this failing call
  // leaves x in the tree.
  EXPECT_FALSE(doc.Insert("x", 1, one));
  EXPECT_EQ(Text(doc, "x"), "[]");  // became an empty array all the same
  // What enters is a copy: changing the source later changes nothing here.
  ASSERT_TRUE(one.SetInteger("", 99));
  EXPECT_EQ(doc.GetInteger("s.m"), 1);
  // A source that is this document's own root.
  EXPECT_TRUE(doc.PutMember("", "self", doc));
  // The tree goes in as a copy. Linking the root beneath itself would make a cycle, which could
  // never be written out to its end.
  EXPECT_EQ(Text(doc, "self.l"), "[null,1,'end']");
}

TEST(JsonEdits, SetItemPadsAndReplaces) {
  JsonDocument doc = Doc("{'e':[],'l':[1,2]}");
  JsonDocument copy = doc.NewString("c");
  // Index 3 in an empty array needs three nulls in front, which gives four items.
  EXPECT_TRUE(doc.SetItem("e", 3, copy));
  EXPECT_EQ(Text(doc, "e"), "[null,null,null,'c']");
  JsonDocument shared = doc.GetItem("l", 0);
  // The new item takes the place of the old node instead of overwriting its value, so a document
  // sharing the old node keeps reading 1 and finds itself without a parent.
  EXPECT_TRUE(doc.SetItem("l", 0, copy));
  EXPECT_EQ(Text(doc, "l"), "['c',2]");
  EXPECT_EQ(Text(shared), "1");  // the sharing document keeps the old item
  EXPECT_FALSE(shared.Parent("").HasRoot());
  EXPECT_FALSE(doc.SetItem("l", -1, copy));
  EXPECT_EQ(doc.Count("l"), 2);
}

// Padding an array by more than a million nulls (a path such as
// a[99999999], or SetItem far past the end) fails and changes nothing,
// the path that led there included.
TEST(JsonEdits, WritesThatWouldPadTooMuchChangeNothing) {
  const char* const before = "{'l':[1,2],'s':'x'}";
  JsonDocument doc = Doc(before);
  const JsonDocument item = doc.NewInteger(7);
  // l has two items: l[1000002] would pad by a million, l[1000003] by one more.
  for (const char* path : {"l[1000003]", "s[1000001]", "new.x[1000001]", "l[0].m[5].n[2000000]", "a[99999999]"}) {
    EXPECT_FALSE(doc.SetInteger(path, 1)) << path;
    EXPECT_FALSE(doc.GetOrCreate(path).HasRoot()) << path;
    EXPECT_FALSE(doc.Append(path, item)) << path;
  }
  EXPECT_FALSE(doc.SetItem("l", 1000003, item));
  EXPECT_FALSE(doc.SetItem("s", 1000001, item));
  EXPECT_FALSE(doc.SetItem("new.path", 1000001, item));
  EXPECT_TRUE(Text(doc) == before);  // (not printed: it would be a million nulls)
  // Up to the limit a write pads as before.
  EXPECT_TRUE(doc.SetItem("l", 1000, item));
  EXPECT_EQ(doc.Count("l"), 1001);
  EXPECT_TRUE(doc.SetInteger("n[999]", 1));
  EXPECT_EQ(doc.Count("n"), 1000);
  // Exactly at the limit, a million nulls and then the item, for each kind
  // of step: an existing array, a node that becomes one, an array the walk
  // makes on its way.
  struct {
    const char* what;
    std::function<bool(JsonDocument&)> write;
    const char* array;
    int count;  // its items afterwards, the last one the item written
  } const edge[] = {
      {"SetItem l 1000002", [&](JsonDocument& d) { return d.SetItem("l", 1000002, item); }, "l", 1000003},
      {"s[1000000]", [](JsonDocument& d) { return d.SetInteger("s[1000000]", 7); }, "s", 1000001},
      {"new.x[1000000]", [](JsonDocument& d) { return d.SetInteger("new.x[1000000]", 7); }, "new.x", 1000001},
  };
  for (const auto& e : edge) {
    JsonDocument fresh = Doc(before);
    ASSERT_TRUE(e.write(fresh)) << e.what;
    EXPECT_EQ(fresh.Count(e.array), e.count) << e.what;
    EXPECT_EQ(fresh.GetInteger(std::string(e.array) + "[" + std::to_string(e.count - 1) + "]"), 7) << e.what;
    EXPECT_EQ(fresh.KindOf(std::string(e.array) + "[" + std::to_string(e.count - 2) + "]"), 0) << e.what;
  }
}

// A parsed tree whose only containers with storage of their own are empty:
// the first member or item written into one gives it heap storage, which
// its release must give back (ASan and valgrind watch this one).
TEST(JsonEdits, WritingIntoAnEmptyParsedContainerKeepsNothingBehind) {
  // The second path has no closing bracket. Its 5 is then taken as a member name and not as an
  // index, so b stays an object.
  for (const char* path : {"b.c", "b[5"}) {
    JsonDocument doc = Doc("{'b':{}}");
    // The merge text is empty, but the path is still created and ends in an empty object.
    EXPECT_TRUE(doc.MergeText(path, "", false, true)) << path;
    EXPECT_EQ(Text(doc), path[1] == '.' ? "{'b':{'c':{}}}" : "{'b':{'5':{}}}") << path;
  }
  JsonDocument doc = Doc("{'l':[]}");
  EXPECT_TRUE(doc.Append("l", doc.NewInteger(1)));
  EXPECT_EQ(Text(doc), "{'l':[1]}");
  doc = Doc("{'l':[]}");
  EXPECT_TRUE(doc.SetItem("l", 1, doc.NewInteger(2)));
  EXPECT_EQ(Text(doc), "{'l':[null,2]}");
}

// A parsed object gets a table of its own at its first edit, sized to its
// members; growing it later must keep every name findable.
TEST(JsonEdits, ParsedObjectsFindEveryNameAfterGrowing) {
  // The sizes vary how full the table is when the edits begin, and the 30 names added below make
  // it grow from each of these starting points. With 9 members the count ends at 39.
  for (int members : {9, 12, 17, 20, 40}) {
    std::string text = "{";
    for (int k = 0; k < members; ++k) text += (k ? ",'k" : "'k") + std::to_string(k) + "':" + std::to_string(k);
    JsonDocument doc = Doc(text + "}");
    for (int k = 0; k < 30; ++k) ASSERT_TRUE(doc.SetInteger("new" + std::to_string(k), 100 + k)) << members;
    for (int k = 0; k < members; ++k) EXPECT_EQ(doc.GetInteger("k" + std::to_string(k)), k) << members;
    for (int k = 0; k < 30; ++k) EXPECT_EQ(doc.GetInteger("new" + std::to_string(k)), 100 + k) << members;
    // The parsed names end at k followed by members - 1, so this one was never stored. A lookup
    // that fails must come to an end as well, also in a table that has grown.
    EXPECT_FALSE(doc.Exists("k" + std::to_string(members))) << members;
    EXPECT_EQ(doc.Count(""), members + 30) << members;
  }
}

// Copy writes numbers anew from their values: 1.50 becomes 1.5, 1e3 becomes 1000 and 007 becomes
// 7. A raw word has no value to format and keeps its text.
TEST(JsonEdits, CopyIsDeepAndReformatsNumbers) {
  JsonDocument doc = Doc("{'n':1.50,'e':1e3,'i':007,'o':{'a':[1,{'b':'x'}],'r':raw}}");
  EXPECT_EQ(doc.Copy("n").GetLiteral(""), "1.5");
  EXPECT_EQ(Text(doc.Copy("e")), "1000");
  EXPECT_EQ(Text(doc.Copy("i")), "7");
  JsonDocument copy = doc.Copy("o");
  EXPECT_EQ(Text(copy), "{'a':[1,{'b':'x'}],'r':raw}");
  EXPECT_FALSE(copy.Parent("").HasRoot());
  ASSERT_TRUE(copy.SetInteger("a[0]", 2));
  EXPECT_EQ(doc.GetInteger("o.a[0]"), 1);
  JsonDocument missing = doc.Copy("m");
  EXPECT_EQ(missing.KindOf(""), 0);
  EXPECT_TRUE(doc.Exists("m"));  // created as null by the writing walk
}

TEST(JsonEdits, DetachTakesASharedMemberOut) {
  JsonDocument doc = Doc("{'a':{'x':1},'b':2}");
  JsonDocument a = doc.GetMember("", "a");
  a.Detach();
  EXPECT_EQ(Text(doc), "{'b':2}");
  EXPECT_EQ(Text(a), "{'x':1}");
  EXPECT_EQ(a.KeyOf(""), "");
  // The tree has given up its reference, which leaves only the one held by a. A higher count would
  // mean that the node is never released.
  EXPECT_EQ(a.GetRoot()->refCount.load(), 1);
  a.Detach();  // free already: nothing happens
  doc.Detach();
  EXPECT_EQ(Text(doc), "{'b':2}");
  // The path creates two nulls, items 0 and 1. Detaching the second leaves one in the list.
  JsonDocument item = doc.GetOrCreate("l[1]");
  item.Detach();
  EXPECT_EQ(Text(doc), "{'b':2,'l':[null]}");
}

TEST(JsonEdits, AssignMembersAndAppendItems) {
  JsonDocument doc = Doc("{'o':{'a':1,'b':2},'l':[1],'s':'x'}");
  // The member b is overwritten in its place and c is added at the end, while a, which the source
  // lacks, is kept.
  EXPECT_TRUE(doc.AssignMembers("o", Doc("{'b':3,'c':4}")));
  EXPECT_EQ(Text(doc, "o"), "{'a':1,'b':3,'c':4}");
  // A source of the wrong kind is refused and the target keeps its members.
  EXPECT_FALSE(doc.AssignMembers("o", Doc("[1]")));
  EXPECT_EQ(Text(doc, "o"), "{'a':1,'b':3,'c':4}");
  EXPECT_TRUE(doc.AssignMembers("n", Doc("{}")));
  EXPECT_EQ(Text(doc, "n"), "{}");
  EXPECT_TRUE(doc.AppendItems("l", Doc("[3,4]")));
  EXPECT_EQ(Text(doc, "l"), "[1,3,4]");
  EXPECT_TRUE(doc.AppendItems("s", Doc("[3,4]")));
  EXPECT_EQ(Text(doc, "s"), "[3,4]");
  EXPECT_FALSE(doc.AppendItems("l", Doc("{}")));
  // Source and target are the same array here. The number of items to add must be settled before
  // the first is added, or the loop would run after its own growth; three items become six.
  EXPECT_TRUE(doc.AppendItems("l", doc.GetOrCreate("l")));  // its own items, once
  EXPECT_EQ(Text(doc, "l"), "[1,3,4,1,3,4]");
}

TEST(JsonMerge, TableOfMerges) {
  struct {
    const char* target;
    const char* path;
    const char* text;
    // Decides about names the target lacks. Merging {'c':1} into {'a':1} fails and changes nothing
    // with false, and gives {'a':1,'c':1} with true.
    bool addMissing;
    // False does not only mean unreadable text: a valid 5 merged into the root is refused too,
    // though at the path a it succeeds and leaves an empty object.
    bool result;
    const char* after;
  } const rows[] = {
      {"{'a':1,'b':{'c':3}}", "", "{'b':2}", false, true, "{'a':1,'b':2}"},
      {"{'a':1}", "", "{'c':1}", false, false, "{'a':1}"},
      {"{'a':1}", "", "{'c':1}", true, true, "{'a':1,'c':1}"},
      {"{'a':{'x':1},'b':1}", "", "{'a':{},'b':2}", false, false, "{'a':{'x':1},'b':1}"},
      {"{'a':{'x':1,'y':2}}", "", "{'a':{'y':3,'z':4}}", true, true, "{'a':{'x':1,'y':3,'z':4}}"},
      {"{'m':{'x':1}}", "m", "[1,2]", false, true, "{'m':[1,2]}"},
      {"{'m':{'x':1}}", "", "[1,2]", false, false, "{'m':{'x':1}}"},
      {"{'a':1}", "", "5", false, false, "{'a':1}"},
      {"{'a':1}", "a", "5", false, true, "{'a':{}}"},
      {"{'a':1}", "", "'x'", false, false, "{'a':1}"},
      {"{'a':1}", "", "", false, false, "{'a':1}"},
      {"{'a':1}", "", "{'a':1.50}", false, true, "{'a':1.5}"},      // nested values are copies
      {"{'a':1}", "a", "[1.50]", false, true, "{'a':[1.50]}"},      // the outermost is put as parsed
      {"{'l':[1]}", "l[0]", "{'x':1}", false, false, "{'l':[1]}"},  // an array item cannot be replaced
      {"{'a':1}", "", "{'a':[}", false, false, "{'a':1}"},
      {"{'a':{' k ':1}}", "", "{'a':{' k ':2}}", false, true, "{'a':{'k':2}}"},
      {"{}", "", "{' n ':{'x':1}}", true, true, "{' n ':{'x':1}}"},  // container names are not trimmed
      {"{}", "", "{{'x':1}}", true, true, "{'':{'x':1}}"},           // and may be empty
  };
  for (const auto& r : rows) {
    JsonDocument doc = Doc(r.target);
    EXPECT_EQ(doc.MergeTextWide(U(r.path), U(r.text, true), false, r.addMissing), r.result)
        << r.target << " + " << r.text;
    EXPECT_EQ(Text(doc), r.after) << r.target << " + " << r.text;
  }
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse("{\"名\":{\"a\":1}}"));
  EXPECT_TRUE(doc.MergeText("名", "{\"a\":\"值\"}"));
  EXPECT_EQ(doc.GetString("名.a"), "值");
}

TEST(JsonSort, LocaleOrderBothWaysAndOnlyOrderChanges) {
  JsonDocument doc = Doc("{'b':1,'a':2,'Z':3}");
  EXPECT_TRUE(doc.SortMembers(""));
  // Byte order would put Z first, as capitals come before small letters there. The locale order
  // puts it after b.
  EXPECT_EQ(Text(doc), "{'a':2,'b':1,'Z':3}");
  EXPECT_TRUE(doc.SortMembers("", true));
  EXPECT_EQ(Text(doc), "{'Z':3,'b':1,'a':2}");
  EXPECT_EQ(doc.GetInteger("a"), 2);  // lookups unaffected
  // Access by position follows the new order, so index 0 is now Z with the value 3.
  EXPECT_EQ(doc.GetItem("", 0).GetInteger(""), 3);
  EXPECT_FALSE(Doc("[3,1]").SortMembers(""));
  EXPECT_FALSE(doc.SortMembers("missing"));
  EXPECT_FALSE(doc.Exists("missing"));  // reading walk
}

TEST(JsonSort, ManyMembersMatchAReferenceOrder) {
  JsonDocument doc = Doc("{}");
  std::vector<std::string> names;
  // A fixed seed gives the same names in every run, so a failure can be repeated. The unsigned
  // arithmetic below wraps around by definition.
  unsigned seed = 7;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245 + 12345;
    // The running number keeps the names distinct even when the random part repeats. A repeated
    // name would overwrite its member, and the document would hold fewer names than the reference.
    std::string name = "k" + std::to_string(seed % 100000) + "_" + std::to_string(i);
    names.push_back(name);
    ASSERT_TRUE(doc.SetInteger(name, i));
  }
  ASSERT_TRUE(doc.SortMembers(""));
  std::vector<std::string> got;
  doc.MemberNames("", got);
  // The reference: the same comparison through the standard sort.
  std::vector<std::string> want = names;
  std::sort(want.begin(), want.end(), [](const std::string& a, const std::string& b) {
    // The wide texts are held in variables because the comparison takes bare pointers, which must
    // stay valid during the call.
    const std::u16string wa = U(a), wb = U(b);
    return tovrel::CollateCompare(wa.c_str(), wb.c_str()) < 0;
  });
  EXPECT_EQ(got, want);
  ASSERT_TRUE(doc.SortMembers("", true));
  doc.MemberNames("", got);
  std::reverse(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

// With 100000 levels, a function calling itself once per level could use up the stack. Parsing,
// copying, writing, merging and releasing all have to get through this tree.
TEST(JsonDeepTrees, CopyMergeAndReleaseWithoutExhaustingTheStack) {
  const int depth = 100000;
  std::u16string text;
  for (int i = 0; i < depth; ++i) text += u"{\"a\":";
  text += u"1";
  text.append(depth, u'}');
  JsonDocument doc;
  ASSERT_TRUE(doc.ParseWide(text));
  JsonDocument copy = doc.Copy("");
  EXPECT_EQ(copy.ToTextWide(), text);
  std::u16string merge = text;
  merge[merge.find(u'1')] = u'2';
  EXPECT_TRUE(doc.MergeTextWide(u"", merge));
  // Each level opens with five characters, so the value stands at index 500000. An equal position
  // shows that the merge reached the innermost member; had it not, no 2 would be found.
  EXPECT_EQ(doc.ToTextWide().find(u'2'), merge.find(u'2'));
  EXPECT_EQ(copy.ToTextWide(), text);
  // Both trees are released here, inside the test, since freeing a deep chain node by node is one
  // of the steps that could recurse.
  doc.Clear();
  copy.Clear();
}

}  // namespace
