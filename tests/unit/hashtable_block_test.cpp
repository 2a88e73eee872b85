// The byte-block form of a HashTable: the exact layout, round trips, and the
// blocks that Load refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hashtable/hash_table.h"

namespace {

using tovrel::HashTable;
using tovrel::Item;
using tovrel::ItemView;
using tovrel::kItemBytes;
using tovrel::kItemInteger;
using tovrel::kItemText;
using Block = std::vector<std::uint8_t>;

// Appends little-endian int32 fields and raw bytes.
struct Writer {
  Block bytes;
  // Returns the writer so that fields can be chained. On a temporary Writer, bytes must be copied
  // or compared within the same full expression.
  Writer& I32(std::int32_t v) {
    // Shifting the unsigned value keeps negative numbers well defined: 26 becomes 1A 00 00 00 and
    // -1 becomes four FF bytes.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return *this;
  }
  // A plain literal is taken up to its first zero byte and without it, so data with zeros needs a
  // view with an explicit length.
  Writer& Raw(std::string_view s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
};

// Overwrites a field in place; the block must already hold at + 4 bytes, since the index is not
// checked.
void SetI32(Block& b, std::size_t at, std::int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

TEST(HashTableBlockTest, EmptyTableIsSixteenBytes) {
  HashTable t;
  ASSERT_TRUE(t.Create(kItemText, kItemBytes));
  // The header is the four letters, the key kind, the value kind and the entry count, four bytes
  // each.
  EXPECT_EQ(t.ToBytes(), Writer().Raw("hash").I32(10).I32(11).I32(0).bytes);
}

TEST(HashTableBlockTest, LayoutIsByteExact) {
  HashTable texts;
  ASSERT_TRUE(texts.Create(kItemText, kItemText));
  texts.Put("a", "bc");
  // Each entry has an 8-byte record after the header, so data starts at 16 + 8 = 24: the key takes
  // two bytes with its terminator, which puts the value at 26.
  EXPECT_EQ(texts.ToBytes(),
            Writer().Raw("hash").I32(10).I32(10).I32(1).I32(24).I32(26).Raw(std::string_view("a\0bc\0", 5)).bytes);

  // 7 and 18 share bucket 7: 18 comes first. An absent block adds no data.
  HashTable blocks;
  ASSERT_TRUE(blocks.Create(kItemInteger, kItemBytes));
  blocks.Put(7, ItemView::Bytes(std::string_view("x\0", 2)));
  blocks.Put(18, ItemView());
  // An integer stands in the record itself, other kinds by offset. Two records end at 16 + 2 * 8 =
  // 32, where the value's marker 1, length 2 and data follow.
  EXPECT_EQ(blocks.ToBytes(), Writer()
                                  .Raw("hash")
                                  .I32(3)
                                  .I32(11)
                                  .I32(2)
                                  .I32(18)
                                  .I32(0)
                                  .I32(7)
                                  .I32(32)
                                  .I32(1)
                                  .I32(2)
                                  .Raw(std::string_view("x\0", 2))
                                  .bytes);

  // Key data comes before value data, entry by entry; an absent text is 0.
  HashTable mixed;
  ASSERT_TRUE(mixed.Create(kItemBytes, kItemText));
  mixed.Put(ItemView::Bytes("k"), ItemView());
  EXPECT_EQ(mixed.ToBytes(), Writer().Raw("hash").I32(11).I32(10).I32(1).I32(24).I32(0).I32(1).I32(1).Raw("k").bytes);
}

// Entry i of a table of the given kinds; some items are absent.
ItemView KeyOf(std::int32_t kind, int i, std::string& storage) {
  // The returned view points into storage, so the caller keeps storage alive and unchanged while
  // using it. The zero inside a block key shows that blocks do not end there.
  storage = "key" + std::to_string(i) + (kind == kItemBytes ? std::string("\0z", 2) : "");
  if (kind == kItemInteger) return i * 7 - 50;
  if (i == 0) return ItemView();
  return kind == kItemText ? ItemView(storage) : ItemView::Bytes(storage);
}

ItemView ValueOf(std::int32_t kind, int i, std::string& storage) {
  // Lengths run from 0 to 8, so texts include empty ones next to the absent ones at 1, 6, 11 and
  // so on; both must survive the round trip.
  storage = std::string(static_cast<std::size_t>(i % 9), 'v') + (kind == kItemBytes ? std::string("\0", 1) : "");
  if (kind == kItemInteger) return -i;
  if (i % 5 == 1) return ItemView();
  return kind == kItemText ? ItemView(storage) : ItemView::Bytes(storage);
}

TEST(HashTableBlockTest, RoundTripForEveryKindCombination) {
  const std::int32_t kinds[] = {kItemInteger, kItemText, kItemBytes};
  for (std::int32_t keyKind : kinds) {
    for (std::int32_t valueKind : kinds) {
      SCOPED_TRACE(testing::Message() << "kinds " << keyKind << "/" << valueKind);
      HashTable original;
      ASSERT_TRUE(original.Create(keyKind, valueKind));
      std::string k, v;
      // Key and value need separate strings, as both views are in use during one Put.
      for (int i = 0; i < 40; ++i) ASSERT_EQ(original.Put(KeyOf(keyKind, i, k), ValueOf(valueKind, i, v)), 0);

      const Block block = original.ToBytes();
      HashTable loaded;
      ASSERT_TRUE(loaded.Load(block));
      EXPECT_EQ(loaded.Count(), 40);
      // Capacity N + 11 = 51 (threshold 38): the 39th entry grew it to 103.
      EXPECT_EQ(loaded.BucketCount(), 103);
      for (int i = 0; i < 40; ++i) {
        const ItemView key = KeyOf(keyKind, i, k);
        EXPECT_TRUE(loaded.ContainsKey(key)) << i;
        EXPECT_EQ(loaded.Get(key), original.Get(key)) << i;
      }
      // Sizes are compared instead of bytes: the original grew from 11 to 95 buckets while the
      // loaded table has 103, so the entries can come in another order.
      EXPECT_EQ(loaded.ToBytes().size(), block.size());
    }
  }

  HashTable small;
  ASSERT_TRUE(small.Create(kItemInteger, kItemInteger));
  for (int i = 0; i < 10; ++i) small.Put(i, i);
  HashTable loaded;
  ASSERT_TRUE(loaded.Load(small.ToBytes().data(), small.ToBytes().size()));
  // 10 + 11 = 21 buckets give a threshold of 15, so ten entries cause no growth.
  EXPECT_EQ(loaded.BucketCount(), 21);
}

TEST(HashTableBlockTest, LoadKeepsTheLaterValueOfARepeatedKeyAndIgnoresTrailingBytes) {
  const Block block = Writer()
                          .Raw("hash")
                          .I32(10)
                          .I32(3)
                          .I32(3)
                          .I32(40)
                          .I32(1)
                          .I32(42)
                          .I32(2)
                          .I32(40)
                          .I32(3)
                          .Raw(std::string_view("a\0b\0trailing", 12))
                          .bytes;
  HashTable t;
  // Three records end at 16 + 3 * 8 = 40, where "a" starts, with "b" at 42. The first and third
  // record share offset 40, so the value 3 replaces 1 and two entries remain.
  ASSERT_TRUE(t.Load(block));
  EXPECT_EQ(t.Count(), 2);
  EXPECT_EQ(t.Get("a").Integer(), 3);
  EXPECT_EQ(t.Get("b").Integer(), 2);
}

TEST(HashTableBlockTest, LoadRefusesMalformedBlocks) {
  // A valid block: text key "k" at 24, block record "xyz" at 26; 37 bytes.
  const Block valid = Writer()
                          .Raw("hash")
                          .I32(10)
                          .I32(11)
                          .I32(1)
                          .I32(24)
                          .I32(26)
                          .Raw(std::string_view("k\0", 2))
                          .I32(1)
                          .I32(3)
                          .Raw("xyz")
                          .bytes;
  ASSERT_EQ(valid.size(), 37u);
  {
    // The unspoiled block must load, or the refusals below would prove nothing about the single
    // change made in each.
    HashTable t;
    ASSERT_TRUE(t.Load(valid));
    EXPECT_EQ(t.Get("k").Data(), "xyz");
  }

  // Offsets in the valid block: kinds at 4 and 8, count at 12, key offset at 16, value offset at
  // 20, block length at 30. Several cases miss narrowly: three records need 40 of the 37 bytes,
  // where two would need 32 and fit; a length of 4 would end at 34 + 4 = 38. The huge numbers
  // would overflow 32-bit sums.
  const struct {
    const char* what;
    std::function<void(Block&)> spoil;
  } cases[] = {
      {"no bytes", [](Block& b) { b.clear(); }},
      {"shorter than the header", [](Block& b) { b.resize(15); }},
      {"foreign first bytes", [](Block& b) { b[0] = 'H'; }},
      {"unknown key kind", [](Block& b) { SetI32(b, 4, 4); }},
      {"unknown value kind", [](Block& b) { SetI32(b, 8, 12); }},
      {"negative count", [](Block& b) { SetI32(b, 12, -1); }},
      {"records beyond the end", [](Block& b) { SetI32(b, 12, 3); }},
      {"huge count", [](Block& b) { SetI32(b, 12, 0x7FFFFFFF); }},
      {"text offset at the end", [](Block& b) { SetI32(b, 16, 37); }},
      {"text offset far beyond", [](Block& b) { SetI32(b, 16, 0x7FFFFFF0); }},
      {"negative text offset", [](Block& b) { SetI32(b, 16, -4); }},
      {"text not terminated within the block", [](Block& b) { SetI32(b, 16, 36); }},
      {"block record header beyond the end", [](Block& b) { SetI32(b, 20, 33); }},
      {"block length negative", [](Block& b) { SetI32(b, 30, -1); }},
      {"block data beyond the end", [](Block& b) { SetI32(b, 30, 4); }},
      {"block length huge", [](Block& b) { SetI32(b, 30, 0x7FFFFFF8); }},
      {"block cut inside its data", [](Block& b) { b.resize(36); }},
  };
  for (const auto& c : cases) {
    Block block = valid;
    c.spoil(block);
    HashTable t;
    // Starting from an existing table shows that a refused Load also drops the old one.
    ASSERT_TRUE(t.Create(kItemText, kItemText));
    EXPECT_FALSE(t.Load(block)) << c.what;
    EXPECT_FALSE(t.IsCreated()) << c.what;
  }
  HashTable t;
  EXPECT_FALSE(t.Load(nullptr, 100));
}

}  // namespace
