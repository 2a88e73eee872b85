// Typed access by path: kinds, counts, getters, setters, shared nodes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "json_test_util.h"

namespace {

using namespace jsontest;
using tovrel::JsonDocument;
using tovrel::JsonKind;

TEST(JsonAccess, KindsAndCounts) {
  JsonDocument doc = Doc("{'o':{'a':1},'l':[1,2,3],'s':'x','i':1,'d':1.5,'b':true,'z':null,'r':abc}");
  struct {
    const char* path;
    int kind;
    int count;
  } const rows[] = {
      {"o", 6, 1}, {"l", 5, 3}, {"s", 4, 0}, {"i", 2, 0}, {"d", 1, 0},
      {"b", 3, 0}, {"z", 0, 0}, {"r", -1, 0}, {"missing", -1, 0}, {"", 6, 8},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(doc.KindOf(r.path), r.kind) << r.path;
    EXPECT_EQ(doc.Count(r.path), r.count) << r.path;
  }
  EXPECT_EQ(JsonDocument().KindOf(""), -1);
  EXPECT_EQ(JsonDocument().Count(""), 0);
}

TEST(JsonAccess, NumberConversions) {
  JsonDocument doc = Doc("{'a':1.9,'b':-1.9,'s':'12','i':3,'big':1e300,'t':true,'n':1,'r':0x10,'lit':1.50}");
  EXPECT_EQ(doc.GetInteger("a"), 1);
  EXPECT_EQ(doc.GetInteger("b"), -1);
  EXPECT_EQ(doc.GetInteger("s"), 0);
  EXPECT_EQ(doc.GetInteger("big"), INT64_MIN);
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
  ASSERT_TRUE(doc.SetString("a.b[2]", "中"));
  EXPECT_EQ(doc.ToText(), "{\"a\":{\"b\":[null,null,\"中\"]}}");
  ASSERT_TRUE(doc.SetInteger("a.b[0]", -5));
  ASSERT_TRUE(doc.SetBoolean("a.b[1]", false));
  ASSERT_TRUE(doc.SetNull("a.c"));
  ASSERT_TRUE(doc.SetDoubleWide(u"a.d", 0.1));
  EXPECT_EQ(doc.ToText(), "{\"a\":{\"b\":[-5,false,\"中\"],\"c\":null,\"d\":0.1}}");
  ASSERT_TRUE(doc.SetString("a", "whole subtree replaced"));
  EXPECT_EQ(doc.ToText(), "{\"a\":\"whole subtree replaced\"}");
  ASSERT_TRUE(doc.SetInteger("", 7));  // the root itself
  EXPECT_EQ(doc.ToText(), "7");
  EXPECT_EQ(doc.KindOf(""), static_cast<int>(JsonKind::Integer));
}

TEST(JsonAccess, SharedNodesSeeEachOther) {
  JsonDocument doc = Doc("{'a':1,'b':2,'l':[10,20]}");
  EXPECT_FALSE(doc.Exists(""));
  EXPECT_TRUE(doc.Exists("l[1]"));
  EXPECT_FALSE(doc.GetMember("l", "x").HasRoot());  // an array has no members
  EXPECT_EQ(doc.GetItem("", 1).GetInteger(""), 2);  // second member of an object
  EXPECT_EQ(doc.GetItem("l", 1).GetInteger(""), 20);
  EXPECT_FALSE(doc.GetItem("l", 2).HasRoot());
  EXPECT_FALSE(doc.GetItem("a", 0).HasRoot());

  JsonDocument made = doc.GetOrCreate("x.y");
  EXPECT_EQ(made.KindOf(""), static_cast<int>(JsonKind::Null));
  ASSERT_TRUE(made.SetString("", "via the shared node"));
  EXPECT_EQ(doc.GetString("x.y"), "via the shared node");
  EXPECT_EQ(made.KeyOf(""), "y");
  EXPECT_EQ(made.Parent("").KeyOf(""), "x");
  EXPECT_FALSE(doc.Parent("").HasRoot());
  EXPECT_FALSE(doc.Parent("missing").HasRoot());
  EXPECT_EQ(doc.KeyOf("l[0]"), "");  // an array item has no name
  EXPECT_EQ(doc.KeyOfWide(u"a"), u"a");
}

TEST(JsonAccess, MemberNamesAndChildren) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse("{\"名\":1,\"b\":[1,2],\"e\":{}}"));
  std::vector<std::string> names{"keep"};
  EXPECT_EQ(doc.MemberNames("b", names), 0);  // an array: unchanged
  EXPECT_EQ(names, std::vector<std::string>{"keep"});
  EXPECT_EQ(doc.MemberNames("e", names), 0);  // an empty object: emptied
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(doc.MemberNames("", names), 3);
  EXPECT_EQ(names, (std::vector<std::string>{"名", "b", "e"}));
  std::vector<std::u16string> wide;
  EXPECT_EQ(doc.MemberNamesWide(u"", wide), 3);
  EXPECT_EQ(wide[0], u"名");

  std::vector<JsonDocument> children(1, doc.NewInteger(5));
  EXPECT_EQ(doc.Children("e", children), 0);  // empty: unchanged
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(doc.Children("名", children), 0);
  EXPECT_EQ(doc.Children("b", children), 2);
  ASSERT_TRUE(children[1].SetInteger("", 9));
  EXPECT_EQ(doc.ToText("b"), "[1,9]");
  EXPECT_EQ(doc.ChildrenWide(u"", children), 3);
  EXPECT_EQ(children[0].KeyOf(""), "名");
}

TEST(JsonAccess, ManyReadersOfOneDocument) {
  JsonDocument doc;
  std::string table = "{";
  for (int i = 0; i < 25; ++i) table += (i ? ",\"" : "\"") + std::string("函数") + std::to_string(i) + "\":" + std::to_string(1000 + i);
  table += "}";
  ASSERT_TRUE(doc.Load(table));
  std::vector<std::thread> readers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int k = 0; k < 5000; ++k) {
        const int i = k % 25;
        if (doc.GetInteger("函数" + std::to_string(i)) != 1000 + i) ++wrong;
      }
    });
  }
  for (auto& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
