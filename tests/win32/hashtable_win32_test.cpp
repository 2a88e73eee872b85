// HashTable in the 32-bit Windows build: the ForEach routine's stdcall
// contract, text equality through lstrcmpA, handles that are not addresses,
// and memory refused without harm.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "hashtable/hash_table.h"

namespace {

using tovrel::HashTable;
using tovrel::ItemView;
using tovrel::kItemBytes;
using tovrel::kItemInteger;
using tovrel::kItemText;

static_assert(
    std::is_same_v<tovrel::ForEachRoutine, std::int32_t(__stdcall*)(std::uint32_t, std::uint32_t, std::uint32_t)>,
    "ForEach routines take three 32-bit arguments, stdcall");

struct Seen {
  std::vector<std::string> keys;
  std::vector<std::int32_t> lengths;
};

std::int32_t __stdcall Record(std::uint32_t key, std::uint32_t value, std::uint32_t user) {
  auto* seen = reinterpret_cast<Seen*>(static_cast<std::uintptr_t>(user));
  seen->keys.emplace_back(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(key)));
  std::int32_t record[2];
  std::memcpy(record, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(value)), sizeof record);
  EXPECT_EQ(record[0], 1);
  seen->lengths.push_back(record[1]);
  return seen->keys.size() == 2 ? 1 : 0;
}

TEST(HashTableWin32Test, ForEachCallsAStdcallRoutineWithTheStoredCopies) {
  HashTable t;
  ASSERT_TRUE(t.Create(kItemText, kItemBytes));
  t.Put("a", ItemView::Bytes("xyz"));    // bucket 9
  t.Put("c", ItemView::Bytes("12345"));  // bucket 0
  t.Put("b", ItemView::Bytes(""));       // bucket 10
  Seen seen;
  t.ForEach(Record, reinterpret_cast<std::uintptr_t>(&seen));
  // The walk stops after the second call; the stack stays balanced across calls.
  EXPECT_EQ(seen.keys, (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(seen.lengths, (std::vector<std::int32_t>{5, 3}));
}

TEST(HashTableWin32Test, TextKeysCompareWithTheAnsiComparison) {
  HashTable t;
  ASSERT_TRUE(t.Create(kItemText, kItemInteger));
  EXPECT_EQ(t.Put("发送模式.发送模式", 1), 0);
  EXPECT_EQ(t.Put("发送模式.发送模式", 2), 1);
  EXPECT_EQ(t.Get("发送模式.发送模式").Integer(), 2);
  // Same hash, different texts: one chain, two keys; case counts.
  EXPECT_EQ(t.Put("aA", 3), 0);
  EXPECT_EQ(t.Put("BB", 4), 0);
  EXPECT_EQ(t.Put("Aa", 5), 0);
  EXPECT_EQ(t.Get("aA").Integer(), 3);
  EXPECT_EQ(t.Get("BB").Integer(), 4);
  EXPECT_EQ(t.Count(), 4);
  EXPECT_EQ(lstrcmpA("aA", "BB") != 0, true);
}

// A key given as a view that no zero byte follows is compared as the same
// text, by the same comparison, as a zero-terminated one.
TEST(HashTableWin32Test, KeysGivenAsViewsCompareAsTheirText) {
  HashTable t;
  ASSERT_TRUE(t.Create(kItemText, kItemInteger));
  ASSERT_EQ(t.Put("发送模式", 1), 0);
  ASSERT_EQ(t.Put("发送模式.发送模式", 2), 0);
  const std::string text = "发送模式.发送模式.后面还有";
  const std::string_view shorter(text.data(), std::strlen("发送模式"));
  const std::string_view longer(text.data(), std::strlen("发送模式.发送模式"));
  EXPECT_EQ(t.Get(shorter).Integer(), 1);
  EXPECT_EQ(t.Get(longer).Integer(), 2);
  EXPECT_FALSE(t.ContainsKey(std::string_view(text.data(), std::strlen("发送"))));
  EXPECT_EQ(t.Put(longer, 3), 1);
  EXPECT_EQ(t.Count(), 2);
  EXPECT_EQ(t.Get("发送模式.发送模式").Integer(), 3);
}

TEST(HashTableWin32Test, HandlesAreSmallNumbersAndAddressesAreRefused) {
  HashTable a;
  ASSERT_TRUE(a.Create(kItemText, kItemText));
  a.Put("k", "v");
  const std::int32_t handle = a.GetHandle();
  EXPECT_GT(handle, 0);
  HashTable b;
  b.SetHandle(handle);
  EXPECT_EQ(b.Get("k").Data(), "v");

  // A number that happens to be the address of real memory is not a table.
  std::vector<char> memory(64, 'x');
  b.SetHandle(static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(memory.data())));
  EXPECT_FALSE(b.IsCreated());
  EXPECT_EQ(b.Put("k", "v"), -1);
}

TEST(HashTableWin32Test, ACapacityBeyondTheAddressSpaceFailsCleanly) {
  HashTable t;
  ASSERT_TRUE(t.Create(kItemText, kItemText));
  EXPECT_FALSE(t.Create(kItemText, kItemText, std::numeric_limits<std::int32_t>::max()));
  EXPECT_FALSE(t.IsCreated());
  EXPECT_TRUE(t.Create(kItemText, kItemText, 1000000));
  EXPECT_EQ(t.Put("k", "v"), 0);
}

}  // namespace
