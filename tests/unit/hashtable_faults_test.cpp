// HashTable when memory runs out: every allocation of a call is made to fail
// in turn (the program's allocations go through a budget: operator new
// replaced, malloc and realloc wrapped by the linker), and the table must
// either do what was asked or stay as it was, never anything else.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "hashtable/hash_table.h"
#include "json_alloc_budget.h"

namespace {

using tovrel::HashTable;
using tovrel::Item;
using tovrel::ItemView;
using tovrel::kItemText;

// A key longer than any text a string keeps without memory of its own, and
// the same key as a view that is not followed by a zero byte.
const std::string kKey = "a key long enough to need a heap block of its own";
const std::string kKeyInLongerText = kKey + "#and more text after it";
const std::string_view kKeyView(kKeyInLongerText.data(), kKey.size());

// A key given as a view (not zero-terminated) finds the entry of the equal
// text that was stored, whatever allocation fails: Put replaces its value or
// fails and changes nothing, and never adds the key a second time.
TEST(HashTableFaults, AKeyGivenAsAViewIsFoundWhenMemoryRunsOut) {
  const std::string second(100, 'v');  // a value that needs memory of its own
  bool failedAny = true;
  for (long k = 1; failedAny; ++k) {
    HashTable t;
    ASSERT_TRUE(t.Create(kItemText, kItemText));
    ASSERT_EQ(t.Put(kKey, "first"), 0);
    jsontest::ArmAllocationFailure(k, false);
    const std::int32_t put = t.Put(kKeyView, second);
    failedAny = jsontest::DisarmAllocationFailure();
    EXPECT_NE(put, 0) << "allocation " << k;
    EXPECT_EQ(t.Count(), 1) << "allocation " << k;
    EXPECT_EQ(t.Get(kKey).Data(), put == 1 ? second : "first") << "allocation " << k;
  }
  // Lookups need no memory at all.
  HashTable t;
  ASSERT_TRUE(t.Create(kItemText, kItemText));
  ASSERT_EQ(t.Put(kKey, kKey), 0);
  jsontest::ArmAllocationFailure(1, true);
  const bool hasKey = t.ContainsKey(kKeyView);
  const bool hasValue = t.ContainsValue(kKeyView);
  const bool removed = t.Remove(kKeyView);
  jsontest::DisarmAllocationFailure();
  EXPECT_TRUE(hasKey);
  EXPECT_TRUE(hasValue);
  EXPECT_TRUE(removed);
  EXPECT_EQ(t.Count(), 0);
}

}  // namespace
