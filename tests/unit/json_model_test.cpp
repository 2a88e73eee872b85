// The node model: member tables, lists, reference sharing, factories,
// literals, and the GBK conversions at the library's boundary.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "json/containers.h"
#include "json/member_table.h"
#include "json_test_util.h"
#include "platform/codepage.h"

namespace {

using namespace jsontest;
using namespace tovrel::detail;
using tovrel::JsonDocument;
using tovrel::JsonKind;
using tovrel::JsonNode;

TEST(JsonMemberTable, HashAndBucketOfTheExample) {
  EXPECT_EQ(HashName(u"a"), 97u);
  EXPECT_EQ(HashName(u""), 0u);
  EXPECT_EQ(HashName(u"a") % 11, 9u);
  // Bytes last first: "ab" is 0x61 0x00 0x62 0x00 -> 0x00, 0x62, 0x00, 0x61.
  EXPECT_EQ(HashName(u"ab"), ((0u * 31 + 0x62) * 31 + 0) * 31 + 0x61);
}

TEST(JsonMemberTable, GrowsAt9thName11To23To47AndKeepsOrder) {
  JsonNode* object = NodeCreateObject();
  MemberTable* table = object->value.table;
  EXPECT_EQ(table->bucketCount, 11);
  std::vector<std::u16string> names;
  for (int i = 0; i < 18; ++i) {
    names.push_back(u"m" + U(std::to_string(i)));
    ASSERT_TRUE(ObjectPut(object, names.back(), NodeCreateInteger(i)));
    const int expected = i < 8 ? 11 : (i < 17 ? 23 : 47);
    EXPECT_EQ(table->bucketCount, expected) << "after " << i + 1 << " names";
  }
  EXPECT_EQ(ObjectKeys(table), names);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(ObjectFind(table, names[i])->value.i, i);
  NodeRelease(object);
}

TEST(JsonMemberTable, ReplaceKeepsPlaceCaseMattersEmptyNameValid) {
  JsonDocument doc = Doc("{'a':1,'b':2,'A':3,'':4}");
  EXPECT_EQ(doc.Count(""), 4);
  JsonDocument oldB = doc.GetMember("", "b");
  ASSERT_TRUE(ObjectPut(doc.GetRoot(), u"b", NodeCreateString(u"x")));
  EXPECT_EQ(Text(doc), "{'a':1,'b':'x','A':3,'':4}");
  EXPECT_EQ(doc.Count(""), 4);
  // The replaced node lives on in the document that shares it, free.
  EXPECT_EQ(Text(oldB), "2");
  EXPECT_FALSE(oldB.Parent("").HasRoot());
  EXPECT_EQ(oldB.KeyOf(""), "");
}

TEST(JsonMemberTable, RemoveByIdentityAndByName) {
  JsonNode* object = NodeCreateObject();
  ObjectPut(object, u"a", NodeCreateInteger(1));
  ObjectPut(object, u"b", NodeCreateInteger(2));
  MemberTable* table = object->value.table;
  JsonNode* a = ObjectFind(table, u"a");
  EXPECT_TRUE(ObjectRemoveNode(table, a));
  EXPECT_FALSE(ObjectRemoveNode(table, a));
  EXPECT_EQ(table->count, 1);
  EXPECT_EQ(ObjectFind(table, u"a"), nullptr);
  NodeForgetContainer(a);
  NodeRelease(a);
  JsonNode* b = ObjectFind(table, u"b");
  EXPECT_TRUE(ObjectRemoveByName(table, u"b"));
  EXPECT_FALSE(ObjectRemoveByName(table, u"b"));
  EXPECT_EQ(table->count, 0);
  EXPECT_EQ(table->order.count, 0);
  NodeForgetContainer(b);
  NodeRelease(b);
  NodeRelease(object);
}

TEST(JsonNodeList, GrowthAndRanges) {
  NodeList* list = ListMake();
  EXPECT_EQ(list->capacity, 8);
  JsonNode* n[12] = {};
  for (int i = 0; i < 9; ++i) ListAppend(list, n[i] = NodeCreateNull());
  EXPECT_EQ(list->capacity, 17);
  EXPECT_EQ(ListInsert(list, 10, n[0]), -1);
  EXPECT_EQ(ListInsert(list, 9, n[10] = NodeCreateNull()), 9);
  EXPECT_EQ(ListInsert(list, 0, n[11] = NodeCreateNull()), 0);
  EXPECT_EQ(ListGet(list, 0), n[11]);
  EXPECT_EQ(ListGet(list, 10), n[10]);
  EXPECT_EQ(ListGet(list, 11), nullptr);
  EXPECT_EQ(ListGet(list, -1), nullptr);
  EXPECT_FALSE(ListRemoveAt(list, 11));
  EXPECT_TRUE(ListRemoveAt(list, 0));
  EXPECT_TRUE(ListRemove(list, n[10]));
  EXPECT_FALSE(ListRemove(list, n[10]));
  EXPECT_FALSE(ListSet(list, 9, n[10]));
  EXPECT_TRUE(ListSet(list, 8, n[10]));
  EXPECT_EQ(list->count, 9);
  EXPECT_EQ(ListMake(-1), nullptr);
  for (int i = 0; i < 12; ++i) NodeRelease(n[i]);
  ListFree(list);
}

TEST(JsonNode, KindChangersReleaseContent) {
  JsonDocument doc = Doc("{'o':{'a':1},'l':[1,2]}");
  JsonDocument member = doc.GetMember("o", "a");
  NodeMakeArray(doc.GetOrCreate("o").GetRoot());
  EXPECT_EQ(Text(doc), "{'o':[],'l':[1,2]}");
  EXPECT_EQ(Text(member), "1");  // the shared member survives, free
  EXPECT_FALSE(member.Parent("").HasRoot());
  NodeMakeObject(doc.GetOrCreate("l").GetRoot());
  EXPECT_EQ(Text(doc), "{'o':[],'l':{}}");
  EXPECT_TRUE(NodeMakeObject(doc.GetOrCreate("l").GetRoot()));  // already one: unchanged
  EXPECT_FALSE(NodeSetNull(nullptr));
}

TEST(JsonDocumentHandles, CopiesShareTheRoot) {
  JsonDocument a = Doc("{'x':1}");
  EXPECT_EQ(a.GetRoot()->refCount.load(), 1);
  {
    JsonDocument b = a;
    EXPECT_EQ(a.GetRoot()->refCount.load(), 2);
    b.SetInteger("y", 2);
    EXPECT_EQ(Text(a), "{'x':1,'y':2}");
    a = JsonDocument();
    EXPECT_EQ(Text(b), "{'x':1,'y':2}");  // the copy keeps the tree
    a = b;
  }
  EXPECT_EQ(a.GetRoot()->refCount.load(), 1);
  JsonNode* root = a.GetRoot();
  a.SetRoot(root);  // the current root again: count unchanged
  EXPECT_EQ(root->refCount.load(), 1);
  a.SetRoot(nullptr);  // none changes nothing
  EXPECT_EQ(a.GetRoot(), root);
  a.Clear();
  EXPECT_EQ(a.GetRoot(), nullptr);
  EXPECT_EQ(JsonDocument().GetRoot(), nullptr);
}

TEST(JsonDocumentHandles, CopiesOnManyThreadsKeepCountsRight) {
  JsonDocument doc = Doc("{'a':[1,2,3]}");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&doc] {
      for (int i = 0; i < 20000; ++i) {
        JsonDocument copy = doc;
        JsonDocument item = copy.GetItem("a", 1);
        if (item.GetInteger("") != 2) std::abort();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(doc.GetRoot()->refCount.load(), 1);
  EXPECT_EQ(doc.GetItem("a", 1).GetRoot()->refCount.load(), 2);
}

TEST(JsonDocumentHandles, SingleValueDocumentsAndLiterals) {
  JsonDocument doc;
  struct {
    JsonDocument made;
    JsonKind kind;
    const char* literal;
    const char* text;
  } const rows[] = {
      {doc.NewObject(), JsonKind::Object, "", "{}"},
      {doc.NewArray(), JsonKind::Array, "", "[]"},
      {doc.NewNull(), JsonKind::Null, "null", "null"},
      {doc.NewBoolean(false), JsonKind::Boolean, "false", "false"},
      {doc.NewString("中文"), JsonKind::String, "", "中文"},
      {doc.NewStringWide(u"a\0b"), JsonKind::String, "", "a"},
      {doc.NewDouble(0.1), JsonKind::Double, "0.1", "0.1"},
      {doc.NewDouble(1.0 / 3), JsonKind::Double, "0.3333333333333", "0.3333333333333"},
      {doc.NewDouble(1e20), JsonKind::Double, "1e+20", "1e+20"},
      {doc.NewDouble(0.0001), JsonKind::Double, "0.0001", "0.0001"},
      {doc.NewDouble(0.00001), JsonKind::Double, "1e-05", "1e-05"},
      {doc.NewDouble(1234567890123.0), JsonKind::Double, "1234567890123", "1234567890123"},
      {doc.NewDouble(12345678901234.0), JsonKind::Double, "1.234567890123e+13", "1.234567890123e+13"},
      {doc.NewInteger(INT64_MIN), JsonKind::Integer, "-9223372036854775808", "-9223372036854775808"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.made.KindOf(""), static_cast<int>(r.kind)) << r.text;
    EXPECT_EQ(r.made.GetLiteral(""), r.literal) << r.text;
    EXPECT_EQ(r.made.ToText(), r.text);
    EXPECT_EQ(r.made.GetRoot()->refCount.load(), 1);
    EXPECT_EQ(r.made.GetRoot()->parent, nullptr);
  }
  EXPECT_FALSE(doc.HasRoot());  // the factories leave their own document alone
}

// Parsed nodes live in their parse's memory: one that another document
// shares outlives its tree, its container's edits and a refill of the root.
TEST(JsonRelease, SharedParsedNodesOutliveTheirTree) {
  JsonDocument doc = Doc("{'a':{'s':'text','n':[1.50,2]},'b':'名'}");
  JsonDocument a = doc.GetMember("", "a");
  JsonDocument n = a.GetMember("", "n");
  ASSERT_TRUE(doc.SetInteger("b", 3));
  ASSERT_TRUE(doc.Load("[7]"));  // the root is refilled: a leaves it
  EXPECT_EQ(Text(doc), "[7]");
  EXPECT_FALSE(a.Parent("").HasRoot());
  EXPECT_EQ(Text(a), "{'s':'text','n':[1.50,2]}");
  doc = JsonDocument();
  a.Detach();
  EXPECT_EQ(Text(n), "[1.50,2]");
  a = JsonDocument();
  EXPECT_EQ(n.GetDouble("[0]"), 1.5);
  EXPECT_EQ(n.Parent("").HasRoot(), false);
}

// A parsed node that lives on free after its tree went keeps its parse's
// memory alive; put into another container, it hands that over to the
// container's list (or finds it there already), and goes with it.
TEST(JsonRelease, AParsedNodeLivingOnFreeJoinsAnotherContainer) {
  JsonDocument doc = Doc("{'x':{'y':[1,2]},'z':[3],'w':4}");
  JsonDocument x = doc.GetMember("", "x");
  JsonDocument z = doc.GetMember("", "z");
  JsonDocument w = doc.GetMember("", "w");
  doc = JsonDocument();
  JsonNode* array = NodeCreateArray();
  for (JsonNode* node : {x.GetRoot(), w.GetRoot()}) {
    NodeAddRef(node);  // the array's reference
    ASSERT_TRUE(ArrayAppend(array, node));
  }
  // An object keeps no arena of its own for a member: it refuses.
  JsonNode* object = NodeCreateObject();
  EXPECT_FALSE(ObjectPut(object, u"z", z.GetRoot()));
  EXPECT_EQ(A(SerializeWide(object, false, true)), "{}");
  NodeRelease(object);
  x = JsonDocument();
  w = JsonDocument();
  EXPECT_EQ(A(SerializeWide(array, false, true)), "[{\"y\":[1,2]},4]");
  EXPECT_EQ(x.GetRoot(), nullptr);
  NodeRelease(array);
  EXPECT_EQ(Text(z), "[3]");
}

// The member name of a node in an object that edits changed: read beside
// the node, whatever became of the object's order.
TEST(JsonRelease, KeyOfMembersOfAnEditedObject) {
  std::string text = "{";
  for (int k = 0; k < 300; ++k) text += (k ? ",'k" : "'k") + std::to_string(k) + "':" + std::to_string(k);
  JsonDocument doc = Doc(text + "}");
  for (int k = 0; k < 300; k += 3) ASSERT_TRUE(doc.SetInteger("k" + std::to_string(k), -k));  // replaced
  for (int k = 1; k < 300; k += 7) ASSERT_TRUE(doc.RemoveMember("", "k" + std::to_string(k)));
  ASSERT_TRUE(doc.SetInteger("added", 1));
  ASSERT_TRUE(doc.SortMembers(""));
  std::vector<JsonDocument> children;
  std::vector<std::string> names;
  ASSERT_EQ(doc.Children("", children), doc.MemberNames("", names));
  for (std::size_t k = 0; k < children.size(); ++k) EXPECT_EQ(children[k].KeyOf(""), names[k]);
  EXPECT_EQ(doc.KeyOf("k2"), "k2");
  EXPECT_EQ(doc.KeyOf("k1"), "");  // removed
}

TEST(JsonRelease, DeepTreeIsReleasedWithoutRecursion) {
  JsonNode* root = NodeCreateArray();
  JsonNode* node = root;
  for (int i = 0; i < 500000; ++i) {
    JsonNode* child = (i % 2) ? NodeCreateArray() : NodeCreateObject();
    if (node->kind == JsonKind::Array) {
      ArrayAppend(node, child);
    } else {
      ObjectPut(node, u"k", child);
    }
    node = child;
  }
  NodeRelease(root);
}

TEST(JsonCodePage, RoundTripsAndSubstitutes) {
  EXPECT_EQ(tovrel::GbkToWide("abc"), u"abc");
  EXPECT_EQ(tovrel::GbkToWide("发送群消息"), u"发送群消息");
  EXPECT_EQ(tovrel::WideToGbk(u"发送群消息，好"), "发送群消息，好");
  EXPECT_EQ(tovrel::GbkToWide(""), u"");
  EXPECT_EQ(tovrel::WideToGbk(u""), "");
#if !defined(_WIN32)
  // What GBK lacks becomes one '?' a character here; the system's conversion
  // under Wine gives one a code unit (two for this surrogate pair).
  EXPECT_EQ(tovrel::WideToGbk(u"a\U0001F600b"), "a?b");
  // A byte that starts no character becomes '?' here; the Windows conversion
  // has a character of its own for some of them (U+F8F5 for 0xFF).
  EXPECT_EQ(tovrel::GbkToWide(std::string("a\xFF"
                                          "b")),
            u"a?b");
#endif
  EXPECT_EQ(tovrel::GbkToWide(std::string("a\xD6")), u"a?");  // lead byte at the end
  // ASCII runs of every length up to a few blocks, between a Chinese
  // character, a byte that starts no character and the ends of the text.
  const std::u16string lone = tovrel::GbkToWide("\xFF");
  ASSERT_EQ(lone.size(), 1u);
  for (std::size_t len = 0; len <= 40; ++len) {
    std::string gbk;
    std::u16string want;
    for (std::size_t k = 0; k < len; ++k) {
      gbk += static_cast<char>('!' + k);
      want += static_cast<char16_t>(u'!' + k);
    }
    gbk += "中";
    want += u"中";
    gbk += std::string(len, 'x') + "\xFF";
    want += std::u16string(len, u'x') + lone;
    EXPECT_EQ(tovrel::GbkToWide(gbk), want) << len;
    EXPECT_EQ(tovrel::GbkToWide(gbk.substr(0, len)), want.substr(0, len)) << len;
    EXPECT_EQ(tovrel::WideToGbk(want), gbk.substr(0, gbk.size() - 1) + tovrel::WideToGbk(lone)) << len;
  }
  // Every two-byte code that decodes encodes back to itself.
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
      const std::u16string wide = tovrel::GbkToWide(code);
      if (wide.size() == 1 && wide != u"?") {
        const std::string back = tovrel::WideToGbk(wide);
        if (tovrel::GbkToWide(back) != wide) ADD_FAILURE() << std::hex << lead << " " << trail;
      }
    }
  }
}

}  // namespace
