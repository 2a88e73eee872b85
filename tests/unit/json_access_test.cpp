// Typed access by path: kinds, counts, getters, setters, shared nodes.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "json_test_util.h"

namespace {

using namespace jsontest;
using tovrel::JsonDocument;
using tovrel::JsonKind;

// Each row gives the number KindOf answers for a path and the count beside it. Only the object and
// the array have a count above 0; scalars, the bare word and a missing path all count 0.
TEST(JsonAccess, KindsAndCounts) {
  // The bare word abc stays in the tree: the row for the root counts eight members, r among them.
  // Its kind is nevertheless -1, the same answer as for a missing path, so a caller cannot take -1
  // as proof that nothing is there.
  JsonDocument doc = Doc("{'o':{'a':1},'l':[1,2,3],'s':'x','i':1,'d':1.5,'b':true,'z':null,'r':abc}");
  struct {
    const char* path;
    int kind;
    int count;
  } const rows[] = {
      {"o", 6, 1}, {"l", 5, 3}, {"s", 4, 0},  {"i", 2, 0},        {"d", 1, 0},
      {"b", 3, 0}, {"z", 0, 0}, {"r", -1, 0}, {"missing", -1, 0}, {"", 6, 8},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(doc.KindOf(r.path), r.kind) << r.path;
    EXPECT_EQ(doc.Count(r.path), r.count) << r.path;
  }
  // A document that was never parsed has no root, so even the empty path finds no node. It must
  // answer as for a missing path, not as for an empty object, whose kind would be 6.
  EXPECT_EQ(JsonDocument().KindOf(""), -1);
  EXPECT_EQ(JsonDocument().Count(""), 0);
}

TEST(JsonAccess, NumberConversions) {
  JsonDocument doc =
      Doc("{'a':1.9,'b':-1.9,'s':'12','i':3,'big':1e300,'-big':-1e300,'t':true,'n':1,'r':0x10,'lit':1.50}");
  EXPECT_EQ(doc.GetInteger("a"), 1);
  EXPECT_EQ(doc.GetInteger("b"), -1);
  EXPECT_EQ(doc.GetInteger("s"), 0);
  EXPECT_EQ(doc.GetInteger("big"), INT64_MAX);  // beyond the range: its end on the value's side
  EXPECT_EQ(doc.GetInteger("-big"), INT64_MIN);
  EXPECT_EQ(doc.GetInteger("r"), 0);
  EXPECT_EQ(doc.GetInteger("missing"), 0);
  EXPECT_DOUBLE_EQ(doc.GetDouble("i"), 3.0);
  EXPECT_DOUBLE_EQ(doc.GetDouble("s"), 0);
  EXPECT_DOUBLE_EQ(doc.GetDouble("t"), 0);
  EXPECT_FALSE(doc.GetBoolean("n"));
  EXPECT_TRUE(doc.GetBoolean("t"));
  EXPECT_EQ(doc.GetLiteral("lit"), "1.50");
  EXPECT_EQ(doc.GetLiteral("s"), "");
  EXPECT_EQ(doc.GetLiteral("t"), "true");
  EXPECT_EQ(doc.GetLiteral("r"), "0x10");
  ASSERT_TRUE(doc.SetDouble("lit", 1.5));
  EXPECT_EQ(doc.GetLiteral("lit"), "1.5");
  EXPECT_EQ(doc.GetString("i"), "");
  EXPECT_EQ(doc.GetStringWide(u"s"), u"12");
}

TEST(JsonAccess, SettersCreateTheirPath) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse());
  // One call builds the whole path: a becomes an object, b an array, and index 2 forces two null
  // items in front so that the new item really lands in third place.
  ASSERT_TRUE(doc.SetString("a.b[2]", "中"));
  EXPECT_EQ(doc.ToText(), "{\"a\":{\"b\":[null,null,\"中\"]}}");
  // The padding items are ordinary nodes: writing to 0 and 1 changes them in place and leaves item
  // 2 where it is.
  ASSERT_TRUE(doc.SetInteger("a.b[0]", -5));
  ASSERT_TRUE(doc.SetBoolean("a.b[1]", false));
  ASSERT_TRUE(doc.SetNull("a.c"));
  ASSERT_TRUE(doc.SetDoubleWide(u"a.d", 0.1));
  EXPECT_EQ(doc.ToText(), "{\"a\":{\"b\":[-5,false,\"中\"],\"c\":null,\"d\":0.1}}");
  // A setter replaces whatever the node held. Everything below a, both b and its items, is gone
  // afterwards and is not merged with the new value.
  ASSERT_TRUE(doc.SetString("a", "whole subtree replaced"));
  EXPECT_EQ(doc.ToText(), "{\"a\":\"whole subtree replaced\"}");
  ASSERT_TRUE(doc.SetInteger("", 7));  // the root itself
  EXPECT_EQ(doc.ToText(), "7");
  EXPECT_EQ(doc.KindOf(""), static_cast<int>(JsonKind::Integer));
}

// An index beyond the 32-bit range names no item, on either side: it must
// not come back into the range modulo 2^32 (4294967296 as 0, 4294967297 as
// 1, -4294967295 as 1). Reads find nothing, and writes are refused without a
// change, as any index past the padding limit is.
TEST(JsonAccess, IndexesBeyondTheRangeNameNoItem) {
  const char* const before = "{'a':['p','q'],'o':{'m':'first','n':'second'}}";
  JsonDocument doc = Doc(before);
  for (const char* path : {"a[4294967296]", "a[4294967297]", "a[-4294967295]", "o[4294967297]", "a[2147483648]",
                           "a[-2147483649]", "a[18446744073709551617]", "a[99999999999999999999999]"}) {
    EXPECT_FALSE(doc.Exists(path)) << path;
    EXPECT_EQ(doc.GetString(path), "") << path;
    EXPECT_FALSE(doc.SetString(path, "x")) << path;
    EXPECT_FALSE(doc.GetOrCreate(path).HasRoot()) << path;
  }
  EXPECT_EQ(Text(doc), before);
  // The ends of the range are indexes as any other.
  EXPECT_FALSE(doc.Exists("a[2147483647]"));
  EXPECT_FALSE(doc.Exists("a[-2147483648]"));
  EXPECT_EQ(doc.GetString("a[+1]"), "q");
}

// GetMember, GetItem, GetOrCreate and Parent hand out documents whose root is a node of the same
// tree, not a copy. In such a document the empty path means that node, and a write through either
// document is seen by the other.
TEST(JsonAccess, SharedNodesSeeEachOther) {
  JsonDocument doc = Doc("{'a':1,'b':2,'l':[10,20]}");
  // The empty path does not count as existing, even though the document has a root; HasRoot is the
  // question to ask for that.
  EXPECT_FALSE(doc.Exists(""));
  EXPECT_TRUE(doc.Exists("l[1]"));
  EXPECT_FALSE(doc.GetMember("l", "x").HasRoot());  // an array has no members
  // On an object GetItem goes by position: index 1 is b, whose value is 2.
  EXPECT_EQ(doc.GetItem("", 1).GetInteger(""), 2);  // second member of an object
  EXPECT_EQ(doc.GetItem("l", 1).GetInteger(""), 20);
  // The list has two items, so index 2 is one past the end. The read gives a document without a
  // root and does not pad the list, unlike a setter with the same index.
  EXPECT_FALSE(doc.GetItem("l", 2).HasRoot());
  EXPECT_FALSE(doc.GetItem("a", 0).HasRoot());

  // Neither x nor y exists yet: x is created as an object and y as null, and made shares that
  // null. The string set through made is therefore found under x.y in doc.
  JsonDocument made = doc.GetOrCreate("x.y");
  EXPECT_EQ(made.KindOf(""), static_cast<int>(JsonKind::Null));
  ASSERT_TRUE(made.SetString("", "via the shared node"));
  EXPECT_EQ(doc.GetString("x.y"), "via the shared node");
  // Although y is the root of made, it keeps its place in the larger tree, so its name and its
  // parent can still be asked for.
  EXPECT_EQ(made.KeyOf(""), "y");
  EXPECT_EQ(made.Parent("").KeyOf(""), "x");
  // The root has no parent and a missing node has none either. Both give a document without a
  // root, so the two cases cannot be told apart by the result.
  EXPECT_FALSE(doc.Parent("").HasRoot());
  EXPECT_FALSE(doc.Parent("missing").HasRoot());
  EXPECT_EQ(doc.KeyOf("l[0]"), "");  // an array item has no name
  EXPECT_EQ(doc.KeyOfWide(u"a"), u"a");
}

TEST(JsonAccess, MemberNamesAndChildren) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse("{\"名\":1,\"b\":[1,2],\"e\":{}}"));
  std::vector<std::string> names{"keep"};
  // The return value 0 has two meanings for the vector: a node that is no object leaves it alone,
  // while an empty object clears it.
  EXPECT_EQ(doc.MemberNames("b", names), 0);  // an array: unchanged
  EXPECT_EQ(names, std::vector<std::string>{"keep"});
  EXPECT_EQ(doc.MemberNames("e", names), 0);  // an empty object: emptied
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(doc.MemberNames("", names), 3);
  EXPECT_EQ(names, (std::vector<std::string>{"名", "b", "e"}));
  std::vector<std::u16string> wide;
  EXPECT_EQ(doc.MemberNamesWide(u"", wide), 3);
  EXPECT_EQ(wide[0], u"名");

  // Children starts with one filler document, so that a call which leaves the vector alone can be
  // told from one that clears it. Unlike MemberNames, Children leaves it alone for an empty
  // object, so callers must go by the returned count and not by the size of the vector.
  std::vector<JsonDocument> children(1, doc.NewInteger(5));
  EXPECT_EQ(doc.Children("e", children), 0);  // empty: unchanged
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(doc.Children("名", children), 0);
  // The two items replace the filler. Were they added behind it, children[1] would be the first
  // item and the write below would give [9,2] instead of [1,9].
  EXPECT_EQ(doc.Children("b", children), 2);
  ASSERT_TRUE(children[1].SetInteger("", 9));
  EXPECT_EQ(doc.ToText("b"), "[1,9]");
  // For an object the children are the member values in member order, and each still knows its own
  // name.
  EXPECT_EQ(doc.ChildrenWide(u"", children), 3);
  EXPECT_EQ(children[0].KeyOf(""), "名");
}

// Reading one document from several threads needs no lock as long as nobody writes, so a lookup by
// path must not change shared state in a way that disturbs another lookup.
TEST(JsonAccess, ManyReadersOfOneDocument) {
  JsonDocument doc;
  std::string table = "{";
  for (int i = 0; i < 25; ++i)
    table += (i ? ",\"" : "\"") + std::string("函数") + std::to_string(i) + "\":" + std::to_string(1000 + i);
  table += "}";
  // The table is loaded completely before the first thread starts; nothing writes to it after
  // that.
  ASSERT_TRUE(doc.Load(table));
  std::vector<std::thread> readers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int k = 0; k < 5000; ++k) {
        // The 5000 rounds go through the 25 names 200 times in each thread. Name i must always
        // give 1000 + i, so a lookup that lands on a neighbour is counted as wrong.
        const int i = k % 25;
        if (doc.GetInteger("函数" + std::to_string(i)) != 1000 + i) ++wrong;
      }
    });
  }
  // The threads use doc and wrong by reference, so they must have ended before the total is read
  // and before these locals are destroyed.
  for (auto& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

// Every document operation reaches its node by the walk its table row names:
// read (never changes the tree), write (creates what is missing and converts
// what is in the way) or none. Each runs on {'a':5} with the path a.b, which
// the reading walk cannot follow (a is a number) and the writing walk turns
// into a member b of an object a.
TEST(JsonAccess, EveryOperationTakesItsWalk) {
  enum Walk { kRead, kWrite, kNone };
  // These sources and the vectors below are captured by reference in the rows, so they must
  // outlive the loop that runs them. They are shared by all rows, which works because an operation
  // puts a copy of its source into the tree.
  const JsonDocument one = JsonDocument().NewInteger(1);
  const JsonDocument object = Doc("{'m':1}");
  const JsonDocument array = Doc("[1]");
  std::vector<std::string> names;
  std::vector<std::u16string> wideNames;
  std::vector<JsonDocument> docs;
  struct Row {
    const char* operation;
    Walk walk;
    std::function<void(JsonDocument&)> run;
    const char* after;  // the text after a writing walk and the operation
  };
  // What the writing walk alone leaves behind: the number 5 under a gives way to an object, and b
  // is created as null. Rows with this text are operations that add nothing to b, such as removing
  // a member it does not have.
  const char* const kCreated = "{'a':{'b':null}}";
  const Row rows[] = {
      {"KindOf", kRead, [](JsonDocument& d) { d.KindOf("a.b"); }, ""},
      {"KindOfWide", kRead, [](JsonDocument& d) { d.KindOfWide(u"a.b"); }, ""},
      {"Parent", kRead, [](JsonDocument& d) { d.Parent("a.b"); }, ""},
      {"ParentWide", kRead, [](JsonDocument& d) { d.ParentWide(u"a.b"); }, ""},
      {"Count", kRead, [](JsonDocument& d) { d.Count("a.b"); }, ""},
      {"CountWide", kRead, [](JsonDocument& d) { d.CountWide(u"a.b"); }, ""},
      {"Detach", kNone, [](JsonDocument& d) { d.Detach(); }, ""},
      {"RemoveMemberWide", kWrite, [](JsonDocument& d) { d.RemoveMemberWide(u"a.b", u"x"); }, kCreated},
      {"RemoveMember", kWrite, [](JsonDocument& d) { d.RemoveMember("a.b", "x"); }, kCreated},
      {"RemoveItem", kWrite, [](JsonDocument& d) { d.RemoveItem("a.b", 0); }, kCreated},
      {"RemoveItemWide", kWrite, [](JsonDocument& d) { d.RemoveItemWide(u"a.b", 0); }, kCreated},
      {"Empty", kWrite, [](JsonDocument& d) { d.Empty("a.b"); }, kCreated},
      {"EmptyWide", kWrite, [](JsonDocument& d) { d.EmptyWide(u"a.b"); }, kCreated},
      {"PutMember", kWrite, [&](JsonDocument& d) { d.PutMember("a.b", "m", one); }, "{'a':{'b':{'m':1}}}"},
      {"PutMemberWide", kWrite, [&](JsonDocument& d) { d.PutMemberWide(u"a.b", u"m", one); }, "{'a':{'b':{'m':1}}}"},
      {"GetMember", kRead, [](JsonDocument& d) { d.GetMember("a.b", "m"); }, ""},
      {"GetMemberWide", kRead, [](JsonDocument& d) { d.GetMemberWide(u"a.b", u"m"); }, ""},
      {"KeyOfWide", kRead, [](JsonDocument& d) { d.KeyOfWide(u"a.b"); }, ""},
      {"KeyOf", kRead, [](JsonDocument& d) { d.KeyOf("a.b"); }, ""},
      {"Append", kWrite, [&](JsonDocument& d) { d.Append("a.b", one); }, "{'a':{'b':[1]}}"},
      {"AppendWide", kWrite, [&](JsonDocument& d) { d.AppendWide(u"a.b", one); }, "{'a':{'b':[1]}}"},
      {"Insert", kWrite, [&](JsonDocument& d) { d.Insert("a.b", 0, one); }, "{'a':{'b':[1]}}"},
      {"InsertWide", kWrite, [&](JsonDocument& d) { d.InsertWide(u"a.b", 0, one); }, "{'a':{'b':[1]}}"},
      {"GetItem", kRead, [](JsonDocument& d) { d.GetItem("a.b", 0); }, ""},
      {"GetItemWide", kRead, [](JsonDocument& d) { d.GetItemWide(u"a.b", 0); }, ""},
      {"SetItem", kWrite, [&](JsonDocument& d) { d.SetItem("a.b", 1, one); }, "{'a':{'b':[null,1]}}"},
      {"SetItemWide", kWrite, [&](JsonDocument& d) { d.SetItemWide(u"a.b", 1, one); }, "{'a':{'b':[null,1]}}"},
      {"ExistsWide", kNone, [](JsonDocument& d) { d.ExistsWide(u"a.b"); }, ""},
      {"Exists", kNone, [](JsonDocument& d) { d.Exists("a.b"); }, ""},
      {"GetOrCreate", kWrite, [](JsonDocument& d) { d.GetOrCreate("a.b"); }, kCreated},
      {"GetOrCreateWide", kWrite, [](JsonDocument& d) { d.GetOrCreateWide(u"a.b"); }, kCreated},
      {"SetString", kWrite, [](JsonDocument& d) { d.SetString("a.b", "x"); }, "{'a':{'b':'x'}}"},
      {"SetStringWide", kWrite, [](JsonDocument& d) { d.SetStringWide(u"a.b", u"x"); }, "{'a':{'b':'x'}}"},
      {"SetNullWide", kWrite, [](JsonDocument& d) { d.SetNullWide(u"a.b"); }, kCreated},
      {"SetNull", kWrite, [](JsonDocument& d) { d.SetNull("a.b"); }, kCreated},
      {"SetBooleanWide", kWrite, [](JsonDocument& d) { d.SetBooleanWide(u"a.b", true); }, "{'a':{'b':true}}"},
      {"SetBoolean", kWrite, [](JsonDocument& d) { d.SetBoolean("a.b", true); }, "{'a':{'b':true}}"},
      {"SetDoubleWide", kWrite, [](JsonDocument& d) { d.SetDoubleWide(u"a.b", 1.5); }, "{'a':{'b':1.5}}"},
      {"SetDouble", kWrite, [](JsonDocument& d) { d.SetDouble("a.b", 1.5); }, "{'a':{'b':1.5}}"},
      {"SetIntegerWide", kWrite, [](JsonDocument& d) { d.SetIntegerWide(u"a.b", 2); }, "{'a':{'b':2}}"},
      {"SetInteger", kWrite, [](JsonDocument& d) { d.SetInteger("a.b", 2); }, "{'a':{'b':2}}"},
      {"GetLiteral", kRead, [](JsonDocument& d) { d.GetLiteral("a.b"); }, ""},
      {"GetLiteralWide", kRead, [](JsonDocument& d) { d.GetLiteralWide(u"a.b"); }, ""},
      {"GetString", kRead, [](JsonDocument& d) { d.GetString("a.b"); }, ""},
      {"GetStringWide", kRead, [](JsonDocument& d) { d.GetStringWide(u"a.b"); }, ""},
      {"GetBooleanWide", kRead, [](JsonDocument& d) { d.GetBooleanWide(u"a.b"); }, ""},
      {"GetBoolean", kRead, [](JsonDocument& d) { d.GetBoolean("a.b"); }, ""},
      {"GetDoubleWide", kRead, [](JsonDocument& d) { d.GetDoubleWide(u"a.b"); }, ""},
      {"GetDouble", kRead, [](JsonDocument& d) { d.GetDouble("a.b"); }, ""},
      {"GetIntegerWide", kRead, [](JsonDocument& d) { d.GetIntegerWide(u"a.b"); }, ""},
      {"GetInteger", kRead, [](JsonDocument& d) { d.GetInteger("a.b"); }, ""},
      {"MemberNamesWide", kRead, [&](JsonDocument& d) { d.MemberNamesWide(u"a.b", wideNames); }, ""},
      {"MemberNames", kRead, [&](JsonDocument& d) { d.MemberNames("a.b", names); }, ""},
      {"ChildrenWide", kRead, [&](JsonDocument& d) { d.ChildrenWide(u"a.b", docs); }, ""},
      {"Children", kRead, [&](JsonDocument& d) { d.Children("a.b", docs); }, ""},
      {"CopyWide", kWrite, [](JsonDocument& d) { d.CopyWide(u"a.b"); }, kCreated},
      {"Copy", kWrite, [](JsonDocument& d) { d.Copy("a.b"); }, kCreated},
      {"SortMembersWide", kRead, [](JsonDocument& d) { d.SortMembersWide(u"a.b"); }, ""},
      {"SortMembers", kRead, [](JsonDocument& d) { d.SortMembers("a.b"); }, ""},
      {"MergeTextWide", kWrite, [](JsonDocument& d) { d.MergeTextWide(u"a.b", u"{\"m\":1}"); }, "{'a':{'b':{'m':1}}}"},
      {"MergeText", kWrite, [](JsonDocument& d) { d.MergeText("a.b", "{\"m\":1}"); }, "{'a':{'b':{'m':1}}}"},
      {"AssignMembers", kWrite, [&](JsonDocument& d) { d.AssignMembers("a.b", object); }, "{'a':{'b':{'m':1}}}"},
      {"AppendItems", kWrite, [&](JsonDocument& d) { d.AppendItems("a.b", array); }, "{'a':{'b':[1]}}"},
      // The serializer reads too.
      {"ToText", kRead, [](JsonDocument& d) { d.ToText("a.b"); }, ""},
      {"ToTextWide", kRead, [](JsonDocument& d) { d.ToTextWide(u"a.b"); }, ""},
  };
  // Every row starts from a fresh document, since a writing walk has already replaced the 5 that
  // the next row needs in its way.
  for (const Row& r : rows) {
    JsonDocument doc = Doc("{'a':5}");
    r.run(doc);
    // The rows marked read and none share one expectation, the unchanged text. A row moved to the
    // writing walk by mistake shows at once, because a would no longer be 5.
    EXPECT_EQ(Text(doc), r.walk == kWrite ? r.after : "{'a':5}") << r.operation;
  }
}
