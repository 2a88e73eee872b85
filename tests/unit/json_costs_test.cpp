// Merging, removing, hashing and sorting the members of large objects: the
// results stay what they were while the costs grow linearly (the costs
// themselves are measured by bench/bench_json_costs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "json/member_table.h"
#include "json/sort.h"
#include "json/text.h"
#include "json_test_util.h"

namespace {

using namespace jsontest;
using tovrel::JsonDocument;
using tovrel::detail::TextView;

std::string Name(int i) { return "m" + std::to_string(i); }

// An object text of these members, member k holding value k's number.
std::string ObjectOf(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string text = "{";
  for (const auto& [name, value] : members) text += (text.size() > 1 ? ",'" : "'") + name + "':" + value;
  return text + "}";
}

std::vector<std::pair<std::string, std::string>> Numbered(int count) {
  std::vector<std::pair<std::string, std::string>> members;
  for (int i = 0; i < count; ++i) members.emplace_back(Name(i), std::to_string(i));
  return members;
}

TEST(JsonCosts, MergeReplacesMembersInTheirPlaces) {
  auto members = Numbered(40);
  members[7].second = "{'x':1,'y':2}";
  for (const bool parsed : {true, false}) {
    JsonDocument doc = Doc(ObjectOf(members));
    if (!parsed) {
      ASSERT_TRUE(doc.SetInteger("m0", 0));  // an edited table rather than the parse's block
    }
    ASSERT_TRUE(
        doc.MergeTextWide(u"", U("{'m39':'a','m7':{'y':3,'z':4},'m0':[1],'new':5,'m20':null}", true), false, true));
    auto expected = members;
    expected[39].second = "'a'";
    expected[7].second = "{'x':1,'y':3,'z':4}";
    expected[0].second = "[1]";
    expected[20].second = "null";
    expected.emplace_back("new", "5");
    EXPECT_EQ(Text(doc), ObjectOf(expected)) << (parsed ? "parsed" : "edited");
    EXPECT_EQ(doc.GetInteger("new"), 5);
    EXPECT_EQ(Text(doc, "m7"), "{'x':1,'y':3,'z':4}");
  }
}

// Every removal leaves each other member found by name and in its place.
TEST(JsonCosts, RemovalsKeepTheOtherMembersFoundAndInOrder) {
  const int count = 200;
  for (const bool parsed : {true, false}) {
    auto members = Numbered(count);
    JsonDocument doc;
    if (parsed) {
      doc = Doc(ObjectOf(members));
    } else {
      doc = Doc("{}");
      for (int i = 0; i < count; ++i) ASSERT_TRUE(doc.SetInteger(Name(i), i));
    }
    // First, last, middle, neighbours, and members put in after removals.
    std::vector<int> removals = {0, count - 1, 100, 101, 99, 1, 150, 198, 2, 57};
    for (int k = 3; k < count; k += 7) removals.push_back(k);
    int added = 0;
    for (const int r : removals) {
      const std::string name = Name(r);
      bool had = false;
      for (auto it = members.begin(); it != members.end(); ++it) {
        if (it->first == name) {
          members.erase(it);
          had = true;
          break;
        }
      }
      EXPECT_EQ(doc.RemoveMember("", name), had) << name;
      if (r % 3 == 0) {
        const std::string extra = "n" + std::to_string(added++);
        ASSERT_TRUE(doc.SetInteger(extra, 1000 + added));
        members.emplace_back(extra, std::to_string(1000 + added));
      }
      EXPECT_FALSE(doc.Exists(name)) << name;
      for (const auto& [other, value] : members) {
        ASSERT_EQ(doc.GetInteger(other), std::stoll(value)) << other << " after " << name;
      }
    }
    EXPECT_EQ(Text(doc), ObjectOf(members));
  }
}

// Removals leave holes in the member order that no reader may see: after
// removals spread through the object, interleaved with additions and with
// lookups by name (which leave the holes), each reader of the order gives
// what the members are now. Enough removals pass the share of holes at
// which the removal itself compacts.
TEST(JsonCosts, ReadersAfterSpreadRemovalsSeeTheMembersInOrder) {
  const int count = 120;
  for (const bool parsed : {true, false}) {
    auto members = Numbered(count);
    JsonDocument doc = Doc(ObjectOf(members));
    if (!parsed) {
      ASSERT_TRUE(doc.SetInteger("m0", 0));
    }
    unsigned seed = 7;
    for (int step = 0; step < 100; ++step) {
      seed = seed * 1103515245u + 12345u;
      const std::size_t at = (seed >> 8) % members.size();
      const std::string name = members[at].first;
      members.erase(members.begin() + static_cast<std::ptrdiff_t>(at));
      ASSERT_TRUE(doc.RemoveMember("", name)) << name;
      ASSERT_FALSE(doc.Exists(name)) << name;
      if (step % 4 == 0) {
        const std::string extra = "n" + std::to_string(step);
        ASSERT_TRUE(doc.SetInteger(extra, step));
        members.emplace_back(extra, std::to_string(step));
      }
      const std::string label = (parsed ? "parsed, step " : "edited, step ") + std::to_string(step);
      switch (step % 6) {
        case 0: ASSERT_EQ(Text(doc), ObjectOf(members)) << label; break;
        case 1: ASSERT_EQ(Text(doc.Copy("")), ObjectOf(members)) << label; break;
        case 2: {
          ASSERT_EQ(doc.Count(""), static_cast<int>(members.size())) << label;
          const std::size_t k = members.size() / 2;
          ASSERT_EQ(doc.GetInteger("[" + std::to_string(k) + "]"), std::stoll(members[k].second)) << label;
          break;
        }
        case 3: {
          // A member replaced in its place by a merge, another put last.
          const std::size_t k = members.size() / 3;
          ASSERT_TRUE(doc.MergeTextWide(
              u"", U("{'" + members[k].first + "':-1,'x" + std::to_string(step) + "':-2}", true), false, true))
              << label;
          members[k].second = "-1";
          members.emplace_back("x" + std::to_string(step), "-2");
          break;
        }
        case 4: {
          std::vector<std::string> names;
          ASSERT_EQ(doc.MemberNames("", names), static_cast<int>(members.size())) << label;
          ASSERT_EQ(names.size(), members.size()) << label;
          for (std::size_t i = 0; i < names.size(); ++i) ASSERT_EQ(names[i], members[i].first) << label;
          break;
        }
        default:  // lookups by name only: the holes stay for the next removals
          for (const auto& [other, value] : members) ASSERT_EQ(doc.GetInteger(other), std::stoll(value)) << label;
          break;
      }
    }
    EXPECT_EQ(Text(doc), ObjectOf(members));
  }
}

// 2^k names of k two-character blocks "AA" or "℃@", which the published
// hash cannot tell apart.
std::vector<std::u16string> CollidingNames(int k) {
  std::vector<std::u16string> names;
  for (int bits = 0; bits < (1 << k); ++bits) {
    std::u16string name;
    for (int b = 0; b < k; ++b) name += (bits >> b & 1) ? u"\u2103@" : u"AA";
    names.push_back(name);
  }
  return names;
}

TEST(JsonCosts, TheIndexHashSpreadsNamesThatThePublishedHashMerges) {
  using tovrel::detail::HashName;
  const auto names = CollidingNames(12);
  std::set<std::uint32_t> published, buckets;
  for (const auto& name : names) {
    published.insert(HashName(name));
    buckets.insert(TextView(name).Hash() % 4093u);
  }
  EXPECT_EQ(published.size(), 1u);       // the published figure is unchanged
  EXPECT_GT(buckets.size(), 4093u / 2);  // random spread fills ~63% of the buckets
  // The same characters hash alike, stored narrow or wide; long names too.
  for (const std::string& ascii : {std::string("abc"), std::string(), std::string(200, 'q') + "z"}) {
    const std::u16string wide = U(ascii);
    EXPECT_EQ(TextView(ascii).Hash(), TextView(wide).Hash()) << ascii.size();
  }
  EXPECT_NE(TextView(std::u16string(200, u'q')).Hash(), TextView(std::u16string(201, u'q')).Hash());

  // Such names in a document: every one is found, after a copy and a merge too.
  std::u16string text = u"{";
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i ? u",\"" : u"\"") + names[i] + u"\":" + U(std::to_string(i));
  text += u"}";
  JsonDocument doc;
  ASSERT_TRUE(doc.ParseWide(text));
  JsonDocument copy = doc.Copy("");
  JsonDocument merged = Doc("{}");
  ASSERT_TRUE(merged.MergeTextWide(u"", text, false, true));
  for (std::size_t i = 0; i < names.size(); i += 97) {
    EXPECT_EQ(copy.GetIntegerWide(names[i]), static_cast<std::int64_t>(i));
    EXPECT_EQ(merged.GetIntegerWide(names[i]), static_cast<std::int64_t>(i));
  }
  EXPECT_EQ(merged.ToTextWide(u""), doc.ToTextWide(u""));
}

// Sorts items tagged by their place with a comparison of their letters
// alone: items of one letter are equal names.
struct Tagged {
  char letter;
  int tag;
};
std::vector<int> SortTags(const std::string& letters) {
  std::vector<Tagged> items;
  for (std::size_t i = 0; i < letters.size(); ++i) items.push_back(Tagged{letters[i], static_cast<int>(i)});
  const auto compare = [](const Tagged& a, const Tagged& b) { return a.letter - b.letter; };
  tovrel::detail::MemberSorter<Tagged, decltype(compare)>(items, compare).Sort();
  std::vector<int> tags;
  for (const Tagged& t : items) tags.push_back(t.tag);
  return tags;
}

TEST(JsonCosts, EqualNamesKeepTheOrderOfTheQuicksortRule) {
  // The orders the median-of-three quicksort gave before its depth was bounded.
  const struct {
    const char* letters;
    std::vector<int> tags;
  } cases[] = {
      {"aa", {0, 1}},
      {"aaaa", {0, 1, 2, 3}},
      {"abab", {2, 0, 1, 3}},
      {"baab", {2, 1, 0, 3}},
      {"bbaa", {2, 3, 1, 0}},
      {"abcabc", {0, 3, 1, 4, 2, 5}},
      {"cbacba", {5, 2, 4, 1, 3, 0}},
      {"aabbaabb", {5, 1, 4, 0, 2, 3, 6, 7}},
      {"abcdabcdabcdabcdabcd", {16, 8, 12, 0, 4, 5, 1, 9, 13, 17, 10, 6, 18, 2, 14, 15, 11, 3, 7, 19}},
      {"dcbadcbadcbadcbadcba", {19, 7, 11, 3, 15, 2, 6, 18, 10, 14, 1, 5, 9, 17, 13, 8, 12, 16, 4, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(SortTags(c.letters), c.tags) << c.letters;
}

// An order made against the sort as it runs (an adversary that fixes the
// items' values only as the comparisons demand, always in the pivot's
// favour) costs it O(n log n) comparisons, not n^2 / 4; and the items come
// out sorted.
TEST(JsonCosts, AnOrderMadeAgainstTheSortCostsItNLogN) {
  const int n = 20000;
  std::vector<int> value(n, n);  // n: not fixed yet
  int fixed = 0, candidate = -1;
  long comparisons = 0;
  const auto compare = [&](int x, int y) {
    ++comparisons;
    if (value[x] == n && value[y] == n) value[x == candidate ? x : y] = fixed++;
    if (value[x] == n) {
      candidate = x;
    } else if (value[y] == n) {
      candidate = y;
    }
    return value[x] - value[y];
  };
  std::vector<int> items(n);
  for (int i = 0; i < n; ++i) items[i] = i;
  tovrel::detail::MemberSorter<int, decltype(compare)>(items, compare).Sort();
  EXPECT_LT(comparisons, 6L * n * 15);  // 15 > log2 n; today's worst case was n * n / 4
  for (int i = 1; i < n; ++i) ASSERT_LE(value[items[i - 1]], value[items[i]]);

  // The same order as member names: SortMembers puts them in name order.
  std::vector<std::pair<std::string, std::string>> members;
  for (int i = 0; i < n; i += 10) {
    char name[16];
    std::snprintf(name, sizeof name, "k%06d", value[i]);
    members.emplace_back(name, "0");
  }
  JsonDocument doc = Doc(ObjectOf(members));
  ASSERT_TRUE(doc.SortMembers(""));
  std::sort(members.begin(), members.end());
  EXPECT_EQ(Text(doc), ObjectOf(members));
}

}  // namespace
