// HashTable: hashing, buckets, growth, order, the entry operations, handles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "hashtable/hash_table.h"

namespace {

using tovrel::HashItem;
using tovrel::HashTable;
using tovrel::Item;
using tovrel::ItemView;
using tovrel::kItemBytes;
using tovrel::kItemInteger;
using tovrel::kItemText;

// Gives the keys in the table's own iteration order, so callers can check bucket and chain order.
std::vector<std::int32_t> IntegerKeys(const HashTable& t) {
  std::vector<Item> list;
  t.Keys(list);
  std::vector<std::int32_t> out;
  for (const Item& i : list) out.push_back(i.Integer());
  return out;
}

std::vector<std::string> TextKeys(const HashTable& t) {
  std::vector<Item> list;
  t.Keys(list);
  std::vector<std::string> out;
  // An absent key gets a visible mark, since its data alone could not be told from an empty text.
  for (const Item& i : list) out.push_back(i.IsAbsent() ? "<absent>" : i.Data());
  return out;
}

TEST(HashItemTest, HashesAndBuckets) {
  // The byte at position i weighs 31 to the power i, in wrapping 32-bit arithmetic: "abc" gives 97
  // + 98 * 31 + 99 * 961 = 98274. For the ten-byte block the hashed part is the eight header bytes
  // and just two data bytes. For "xyz" it is 01 00 00, which gives 1 for any three-byte block, so
  // equal hashes say little about equal content.
  const struct {
    std::int32_t kind;
    ItemView item;
    std::int32_t hash;
  } cases[] = {
      {kItemText, "abc", 98274},
      {kItemText, "a", 97},
      {kItemText, "", 0},
      {kItemText, ItemView(), 0},
      {kItemText, "测试", 6516998},                        // GBK bytes, taken unsigned
      {kItemText, std::string_view("abc\0zz", 6), 98274},  // a text ends at its zero byte
      {kItemInteger, -7, -7},
      // Byte blocks hash the first L bytes of their record (01 00 00 00, L, data).
      {kItemBytes, ItemView::Bytes("0123456789"), -1888460246},
      {kItemBytes, ItemView::Bytes("xyz"), 1},
      {kItemBytes, ItemView::Bytes(""), 0},
      {kItemBytes, ItemView(), 0},
      {5, "abc", 0},
  };
  for (const auto& c : cases) {
    // The message guards against the null data pointer of an absent item, from which no
    // std::string may be built.
    EXPECT_EQ(HashItem(c.kind, c.item), c.hash)
        << "kind " << c.kind << " item " << std::string(c.item.data() ? c.item.data() : "", c.item.size());
  }
  // The sign bit is cleared before the modulo, which keeps the bucket index from being negative.
  EXPECT_EQ(tovrel::BucketOf(98274, 11), 0);
  EXPECT_EQ(tovrel::BucketOf(98274, 23), 18);
  EXPECT_EQ(tovrel::BucketOf(-1, 11), 1);  // 0x7FFFFFFF mod 11
}

TEST(HashTableTest, GrowsBeforeTheInsertionThatPassesTheThreshold) {
  HashTable t;
  ASSERT_TRUE(t.Create(kItemInteger, kItemInteger));
  EXPECT_EQ(t.BucketCount(), 11);
  // The threshold is the bucket count times 0.75, rounded down: 11 gives 8. Growth goes to twice
  // the count plus one, so 11, 23, 47, 95.
  EXPECT_EQ(t.Threshold(), 8);
  // After the n-th distinct key: the bucket count and threshold.
  const struct {
    int keys, buckets, threshold;
  } steps[] = {{8, 11, 8}, {9, 23, 17}, {17, 23, 17}, {18, 47, 35}, {35, 47, 35}, {36, 95, 71}};
  int put = 0;
  for (const auto& s : steps) {
    // The counter runs on across the steps, so each step adds just the keys missing up to its
    // count.
    for (; put < s.keys; ++put) ASSERT_EQ(t.Put(put + 1, (put + 1) * 10), 0);
    EXPECT_EQ(t.BucketCount(), s.buckets) << s.keys << " keys";
    EXPECT_EQ(t.Threshold(), s.threshold) << s.keys << " keys";
    // Replacing at the threshold returns 1 and never grows.
    EXPECT_EQ(t.Put(1, -1), 1);
    EXPECT_EQ(t.BucketCount(), s.buckets);
    EXPECT_EQ(t.Count(), s.keys);
  }
  // Key 1 was replaced in each step and key 36 was added after the last growth; both must be found
  // in the 95 buckets.
  EXPECT_EQ(t.Get(1).Integer(), -1);
  EXPECT_EQ(t.Get(36).Integer(), 360);
}

TEST(HashTableTest, IterationOrderFollowsBucketsAndChainsAndGrowth) {
  HashTable t;
  ASSERT_TRUE(t.Create(kItemInteger, kItemText));
  // 0 and 253 share bucket 0 in 11 and in 23 buckets; 12 shares bucket 1 with 1.
  t.Put(0, "zero");
  t.Put(253, "b");
  t.Put(1, "one");
  t.Put(12, "twelve");
  // Buckets are walked upwards and a new entry goes to the head of its chain, so 253 comes before
  // 0 and 12 before 1.
  EXPECT_EQ(IntegerKeys(t), (std::vector<std::int32_t>{253, 0, 12, 1}));
  std::vector<Item> values;
  EXPECT_EQ(t.Values(values), 4);
  EXPECT_EQ(values[0].Data(), "b");
  EXPECT_EQ(values[3].Data(), "one");

  for (int k = 2; k <= 5; ++k) t.Put(k, "x");  // 8 entries: still 11 buckets
  EXPECT_EQ(t.BucketCount(), 11);
  t.Put(6, "x");  // the 9th grows first; moving reverses each shared chain
  EXPECT_EQ(t.BucketCount(), 23);
  // With 23 buckets 12 leaves the chain of 1 for bucket 12, while 0 and 253 stay together in
  // reversed order.
  EXPECT_EQ(IntegerKeys(t), (std::vector<std::int32_t>{0, 253, 1, 2, 3, 4, 5, 6, 12}));
}

TEST(HashTableTest, TextEntriesPutGetRemove) {
  HashTable t;
  ASSERT_TRUE(t.Create(kItemText, kItemText));
  EXPECT_EQ(t.Put("模版ID.ID", "123"), 0);
  EXPECT_EQ(t.Put("模版ID.ID", "456"), 1);
  // Put returned 0 for the new key and 1 for the replaced one; the later value must be the one
  // kept.
  EXPECT_EQ(t.Get("模版ID.ID"), Item::Data("456"));
  EXPECT_TRUE(t.Get("missing").IsAbsent());
  EXPECT_TRUE(t.ContainsKey("模版ID.ID"));
  EXPECT_FALSE(t.ContainsKey("模版ID.id"));  // case counts
  EXPECT_TRUE(t.ContainsValue("456"));
  EXPECT_FALSE(t.ContainsValue("123"));

  // The absent text and the empty text are different keys (both hash to 0).
  EXPECT_EQ(t.Put(ItemView(), "absent"), 0);
  EXPECT_EQ(t.Put("", ItemView()), 0);
  EXPECT_EQ(t.Get(ItemView()), Item::Data("absent"));
  // The key is present with an absent value. Get gives the same result as for a missing key, so it
  // takes ContainsKey to tell them apart.
  EXPECT_TRUE(t.Get("").IsAbsent());
  EXPECT_TRUE(t.ContainsKey(""));
  EXPECT_TRUE(t.ContainsValue(ItemView()));
  EXPECT_EQ(t.Count(), 3);

  // "aA" and "BB" hash alike (97 + 31*65 = 66 + 31*66): one chain, two keys.
  ASSERT_EQ(HashItem(kItemText, "aA"), HashItem(kItemText, "BB"));
  t.Put("aA", "1");
  t.Put("BB", "2");
  EXPECT_EQ(t.Get("aA").Data(), "1");
  EXPECT_EQ(t.Get("BB").Data(), "2");
  // Removing one key of the shared chain must leave the other reachable, and a second removal
  // finds nothing.
  EXPECT_TRUE(t.Remove("aA"));
  EXPECT_FALSE(t.Remove("aA"));
  EXPECT_EQ(t.Get("BB").Data(), "2");

  // A text key ends at its first zero byte.
  EXPECT_EQ(t.Put(std::string_view("k\0tail", 6), "v"), 0);
  EXPECT_EQ(t.Get("k").Data(), "v");
  EXPECT_EQ(t.Get(std::string_view("k\0other", 7)).Data(), "v");
  EXPECT_EQ(t.Get(std::string_view("kx", 1)).Data(), "v");  // a view without terminator

  // The five are the template key, the absent key, the empty key, "BB" and "k".
  EXPECT_EQ(t.Count(), 5);
  t.Clear();
  EXPECT_EQ(t.Count(), 0);
  // Clear drops the entries but keeps the table and its buckets, so the Put below works and counts
  // as new.
  EXPECT_EQ(t.BucketCount(), 11);
  EXPECT_TRUE(t.Get("BB").IsAbsent());
  EXPECT_EQ(t.Put("BB", "3"), 0);
}

// A value's copy shares its entry's memory while it fits there: replacing it
// with longer, shorter and absent values must keep every copy intact.
TEST(HashTableTest, ReplacedValuesOfEveryLengthStayIntact) {
  for (std::int32_t kind : {kItemText, kItemBytes}) {
    HashTable t;
    ASSERT_TRUE(t.Create(kItemText, kind));
    const auto view = [kind](const std::string& s) { return kind == kItemText ? ItemView(s) : ItemView::Bytes(s); };
    // The first value has six bytes; the sequence then goes through 300, 1, 0, 6, 7 and 1, so
    // lengths both pass the first one and fall below it.
    const std::string sequence[] = {"medium", std::string(300, 'L'), "s", "", "medium", std::string(7, 'x'), "t"};
    t.Put("key", view("medium"));
    for (const std::string& value : sequence) {
      EXPECT_EQ(t.Put("key", view(value)), 1);
      EXPECT_EQ(t.Get("key").Data(), value) << kind;
      // Going through the absent value checks that a value can be stored again after its entry
      // held none.
      EXPECT_EQ(t.Put("key", ItemView()), 1);
      EXPECT_TRUE(t.Get("key").IsAbsent());
      EXPECT_EQ(t.Put("key", view(value)), 1);
      EXPECT_TRUE(t.ContainsValue(view(value)));
    }
    EXPECT_TRUE(t.Remove("key"));
  }
}

TEST(HashTableTest, RemoveUnlinksHeadMiddleAndTailOfAChain) {
  HashTable t;
  ASSERT_TRUE(t.Create(kItemInteger, kItemInteger));
  // The four keys are 1 modulo 11, and four entries stay below the threshold of 8, so the chain is
  // not split by growth.
  for (int k : {1, 12, 23, 34}) t.Put(k, k);  // one chain: 34 23 12 1
  EXPECT_TRUE(t.Remove(23));
  EXPECT_EQ(IntegerKeys(t), (std::vector<std::int32_t>{34, 12, 1}));
  EXPECT_TRUE(t.Remove(34));
  EXPECT_TRUE(t.Remove(1));
  EXPECT_EQ(IntegerKeys(t), (std::vector<std::int32_t>{12}));
  // 45 belongs to bucket 1 too, so the search walks the chain that is left and must not take
  // another key of that bucket for it.
  EXPECT_FALSE(t.Remove(45));
  EXPECT_EQ(t.Count(), 1);
  // A missing integer value reads as 0, like a stored 0.
  t.Put(0, 0);
  // Integer results cannot show whether the key exists; ContainsKey answers that.
  EXPECT_EQ(t.Get(0).Integer(), 0);
  EXPECT_EQ(t.Get(99).Integer(), 0);
}

TEST(HashTableTest, ByteBlocksCompareByLengthAndBytes) {
  HashTable t;
  ASSERT_TRUE(t.Create(kItemBytes, kItemBytes));
  const std::string withZeros("a\0b\0", 4);
  EXPECT_EQ(t.Put(ItemView::Bytes(withZeros), ItemView::Bytes(std::string("\0\0\xff", 3))), 0);
  EXPECT_EQ(t.Put(ItemView::Bytes("a"), ItemView()), 0);
  EXPECT_EQ(t.Put(ItemView::Bytes(""), ItemView::Bytes("")), 0);
  EXPECT_EQ(t.Get(ItemView::Bytes(withZeros)).Data(), std::string("\0\0\xff", 3));
  EXPECT_TRUE(t.Get(ItemView::Bytes("a")).IsAbsent());
  // Differs from the stored key by the missing last zero, so the length has to take part in the
  // comparison.
  EXPECT_FALSE(t.ContainsKey(ItemView::Bytes(std::string("a\0b", 3))));
  // The absent block and the empty block both hash to 0 but are different keys; just the empty one
  // was stored.
  EXPECT_FALSE(t.ContainsKey(ItemView()));
  EXPECT_TRUE(t.ContainsKey(ItemView::Bytes("")));
  EXPECT_FALSE(t.Get(ItemView::Bytes("")).IsAbsent());
  EXPECT_TRUE(t.ContainsValue(ItemView()));
  EXPECT_FALSE(t.ContainsValue(ItemView::Bytes(std::string("\0\0\xfe", 3))));
}

TEST(HashTableTest, ListsReplaceTheCallersListWithCopies) {
  HashTable t;
  ASSERT_TRUE(t.Create(kItemText, kItemText));
  t.Put("a", "same");
  t.Put("b", "other");
  t.Put("c", "same");
  // Four old items against two results: a list that was appended to or overwritten in place would
  // show by its size.
  std::vector<Item> list{Item::Data("old1"), Item::Data("old2"), Item::Data("old3"), Item::Data("old4")};
  EXPECT_EQ(t.KeysOfValue("same", list), 2);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Data(), "c");  // bucket 0 of 11 (99 mod 11), "a" in bucket 9
  EXPECT_EQ(list[1].Data(), "a");
  // With a table but no match the list is emptied, unlike the case without a table below, which
  // leaves it alone.
  EXPECT_EQ(t.KeysOfValue("none", list), 0);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(TextKeys(t), (std::vector<std::string>{"c", "a", "b"}));

  list = {Item::Data("kept")};
  HashTable none;
  EXPECT_EQ(none.Keys(list), 0);
  EXPECT_EQ(none.Values(list), 0);
  EXPECT_EQ(none.KeysOfValue("same", list), 0);
  EXPECT_EQ(list, (std::vector<Item>{Item::Data("kept")}));
}

// Travels through ForEach as its user number, so it must outlive that call.
struct Visit {
  std::vector<std::int32_t> keys;
  // Zero means no stop: the size is compared after a key was added, so it is at least 1 by then.
  int stopAfter = 0;
};

std::int32_t TOVREL_HASHTABLE_STDCALL RecordIntegers(std::uintptr_t key, std::uintptr_t value, std::uintptr_t user) {
  auto* visit = reinterpret_cast<Visit*>(user);
  // Integer items arrive widened to pointer size; cutting back to 32 bits restores negative keys
  // such as -3.
  visit->keys.push_back(static_cast<std::int32_t>(key));
  EXPECT_EQ(static_cast<std::int32_t>(value), -static_cast<std::int32_t>(key));
  // A non-zero result ends the walk, so the entry that reaches stopAfter is the last one visited.
  return static_cast<int>(visit->keys.size()) == visit->stopAfter ? 1 : 0;
}

std::int32_t TOVREL_HASHTABLE_STDCALL CheckStoredCopies(std::uintptr_t key, std::uintptr_t value, std::uintptr_t user) {
  // A text key is the table's zero-terminated copy; a block value is its record.
  EXPECT_STREQ(reinterpret_cast<const char*>(key), "key");
  // The record has a 4-byte marker, a 4-byte length and then the data. Reading the numbers with
  // memcpy asks no alignment of the record.
  const auto* record = reinterpret_cast<const unsigned char*>(value);
  std::int32_t marker, length;
  std::memcpy(&marker, record, 4);
  std::memcpy(&length, record + 4, 4);
  EXPECT_EQ(marker, 1);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::memcmp(record + 8, "x\0y", 3), 0);
  // Counts the visits for the caller; without it the test would pass even if the callback did not
  // run.
  ++*reinterpret_cast<int*>(user);
  return 0;
}

TEST(HashTableTest, ForEachVisitsInOrderAndStopsOnNonZero) {
  HashTable t;
  ASSERT_TRUE(t.Create(kItemInteger, kItemInteger));
  // 5 and 16 share bucket 5 and -3 falls into bucket 10, so the walk covers a chain and a negative
  // key: 2, 16, 5, -3.
  for (int k : {5, -3, 16, 2}) t.Put(k, -k);
  Visit all;
  t.ForEach(RecordIntegers, reinterpret_cast<std::uintptr_t>(&all));
  EXPECT_EQ(all.keys, IntegerKeys(t));
  EXPECT_EQ(all.keys.size(), 4u);

  Visit first;
  first.stopAfter = 1;
  t.ForEach(RecordIntegers, reinterpret_cast<std::uintptr_t>(&first));
  EXPECT_EQ(first.keys.size(), 1u);

  HashTable mixed;
  ASSERT_TRUE(mixed.Create(kItemText, kItemBytes));
  mixed.Put("key", ItemView::Bytes(std::string("x\0y", 3)));
  int calls = 0;
  mixed.ForEach(CheckStoredCopies, reinterpret_cast<std::uintptr_t>(&calls));
  EXPECT_EQ(calls, 1);
  mixed.ForEach(nullptr);  // nothing
}

TEST(HashTableTest, WithoutATableEveryOperationGivesItsNeutralResult) {
  HashTable t;
  ASSERT_TRUE(t.Create(kItemText, kItemText));
  t.Put("a", "1");
  // Detach lets go of the table, so the results below come from an instance that once had one.
  t.Detach();
  EXPECT_FALSE(t.IsCreated());
  EXPECT_EQ(t.Count(), 0);
  // -1 sets the lack of a table apart from 0 for a new key and 1 for a replaced one.
  EXPECT_EQ(t.Put("a", "1"), -1);
  EXPECT_TRUE(t.Get("a").IsAbsent());
  EXPECT_FALSE(t.ContainsKey("a"));
  EXPECT_FALSE(t.ContainsValue("1"));
  EXPECT_FALSE(t.Remove("a"));
  EXPECT_EQ(t.GetHandle(), 0);
  EXPECT_TRUE(t.ToBytes().empty());
  Visit visit;
  t.ForEach(RecordIntegers, reinterpret_cast<std::uintptr_t>(&visit));
  EXPECT_TRUE(visit.keys.empty());
  t.Clear();
  EXPECT_EQ(t.BucketCount(), 0);
}

TEST(HashTableTest, CreateRefusesBadArgumentsAndDropsTheOldTable) {
  // The load factor must exceed 1e-7. NaN compares false with any bound, so a check that merely
  // asks whether the factor is too small would let it through.
  const struct {
    std::int32_t capacity;
    float loadFactor;
  } refused[] = {{-1, 0.75f}, {11, 0.0f}, {11, 9.9e-8f}, {11, -1.0f}, {11, std::nanf("")}};
  for (const auto& c : refused) {
    HashTable t;
    ASSERT_TRUE(t.Create(kItemText, kItemText));
    EXPECT_FALSE(t.Create(kItemText, kItemText, c.capacity, c.loadFactor)) << c.capacity << " " << c.loadFactor;
    EXPECT_FALSE(t.IsCreated());
  }

  // The float nearest 1e-7 lies just above it in double precision: accepted.
  HashTable tiny;
  ASSERT_TRUE(tiny.Create(kItemInteger, kItemInteger, 11, 1e-7f));
  EXPECT_EQ(tiny.Threshold(), 0);
  tiny.Put(1, 1);
  tiny.Put(2, 2);  // each insertion grows while the threshold is 0
  // 11 grows to 23 for the first key and 23 to 47 for the second.
  EXPECT_EQ(tiny.BucketCount(), 47);

  // No buckets at all: finds nothing, and the first insertion makes one bucket.
  HashTable empty;
  ASSERT_TRUE(empty.Create(kItemText, kItemText, 0));
  // With zero buckets there is nothing to take a modulo by, so lookups must end before computing a
  // bucket. Growth still works, as 2 * 0 + 1 = 1.
  EXPECT_TRUE(empty.Get("a").IsAbsent());
  EXPECT_FALSE(empty.Remove("a"));
  EXPECT_EQ(empty.Put("a", "1"), 0);
  EXPECT_EQ(empty.BucketCount(), 1);
  EXPECT_EQ(empty.Put("b", "2"), 0);
  EXPECT_EQ(empty.Put("a", "3"), 1);
  EXPECT_EQ(empty.Get("a").Data(), "3");
  EXPECT_EQ(empty.Count(), 2);

  // A threshold beyond int32 is held at its largest value: the table never grows.
  HashTable huge;
  ASSERT_TRUE(huge.Create(kItemInteger, kItemInteger, 11, 1e30f));
  EXPECT_EQ(huge.Threshold(), std::numeric_limits<std::int32_t>::max());
  // With one hundred keys in 11 buckets the chains get long, but lookups must still succeed.
  for (int k = 0; k < 100; ++k) huge.Put(k, k);
  EXPECT_EQ(huge.BucketCount(), 11);
  EXPECT_EQ(huge.Get(99).Integer(), 99);

  // Kinds are not checked: another kind stores none and finds nothing.
  HashTable other;
  ASSERT_TRUE(other.Create(5, kItemText));
  EXPECT_EQ(other.Put("a", "1"), 0);
  // Keys of an unknown kind do not compare equal, so the second Put finds nothing to replace and
  // adds another entry.
  EXPECT_EQ(other.Put("a", "1"), 0);
  EXPECT_EQ(other.Count(), 2);
  EXPECT_FALSE(other.ContainsKey("a"));
}

TEST(HashTableTest, HandlesShareTablesAndUnknownNumbersGiveNoTable) {
  HashTable a;
  ASSERT_TRUE(a.Create(kItemText, kItemInteger));
  a.Put("x", 1);
  const std::int32_t handle = a.GetHandle();
  EXPECT_NE(handle, 0);

  HashTable b;
  b.SetHandle(handle);
  EXPECT_EQ(b.GetHandle(), handle);
  b.Put("y", 2);
  // The key put through b shows up in a, because the handle names the table itself and not a copy
  // of its entries.
  EXPECT_EQ(a.Count(), 2);  // one table, two instances

  HashTable c(a);  // copies share too
  c.Remove("x");
  EXPECT_EQ(b.Count(), 1);

  // A handle once given out stays good after every instance let go.
  a.Detach();
  b.Detach();
  c = HashTable();
  HashTable d;
  // Giving out the handle keeps the table alive with no instance left, since whoever holds the
  // number may come back with it.
  d.SetHandle(handle);
  ASSERT_TRUE(d.IsCreated());
  EXPECT_EQ(d.Get("y").Integer(), 2);

  for (std::int32_t bad : {0, -1, handle + 100000, std::numeric_limits<std::int32_t>::max()}) {
    HashTable e;
    // A good handle first, so that the bad number is seen to drop a table the instance already
    // had.
    e.SetHandle(handle);
    e.SetHandle(bad);
    EXPECT_FALSE(e.IsCreated()) << bad;
    EXPECT_EQ(e.Put("z", 3), -1);
  }
  // The failed Put calls must not have reached the shared table, which still holds just "y".
  EXPECT_EQ(d.Count(), 1);
}

TEST(HashTableTest, TablesNoOneCanReachAreFreed) {
  // Other tests in the process may leave tables alive through handles they gave out, so counts are
  // compared with this start value and not with zero. No handle is asked for below, so the last
  // instance to let go frees its table.
  const std::size_t before = HashTable::LiveTableCount();
  {
    HashTable dictionary;
    for (int i = 0; i < 1000; ++i) {  // like Enable after Enable
      ASSERT_TRUE(dictionary.Create(kItemText, kItemText));
      dictionary.Put("发送模式.发送模式", "Markdown");
    }
    // Each Create lets go of the table before it, so a thousand rounds add one live table.
    EXPECT_EQ(HashTable::LiveTableCount(), before + 1);

    HashTable shared(dictionary);
    dictionary.Detach();  // the copy still refers to it
    EXPECT_EQ(HashTable::LiveTableCount(), before + 1);
    EXPECT_EQ(shared.Count(), 1);

    HashTable moved(std::move(shared));
    // A move hands the table over and leaves the source without one, where a copy would share it.
    EXPECT_FALSE(shared.IsCreated());
    EXPECT_EQ(moved.Count(), 1);
    const HashTable& alias = moved;
    // An assignment that let go of its own table before taking the other side's would free the
    // table here.
    moved = alias;  // self-assignment keeps the table
    EXPECT_EQ(moved.Count(), 1);
    // An unknown handle makes the last instance let go, which frees the table at once.
    moved.SetHandle(-5);
    EXPECT_EQ(HashTable::LiveTableCount(), before);

    HashTable loaded;
    ASSERT_TRUE(dictionary.Create(kItemText, kItemText));
    dictionary.Put("a", "b");
    ASSERT_TRUE(loaded.Load(dictionary.ToBytes()));
    // Load builds a table of its own from the bytes, so dictionary and loaded count as two until
    // the scope ends.
    EXPECT_EQ(HashTable::LiveTableCount(), before + 2);
  }
  EXPECT_EQ(HashTable::LiveTableCount(), before);
}

}  // namespace
