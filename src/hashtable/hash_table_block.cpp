// The byte-block form of a table: HashTable::ToBytes and HashTable::Load.
#include <cstring>
#include <limits>

#include "hashtable/hash_table.h"
#include "hashtable/table_registry.h"
#include "hashtable/table_store.h"

namespace tovrel {
namespace {

using detail::TableEntry;
using detail::TableHeader;

// Four magic bytes and three int32 fields: 4 + 3 x 4 = 16.
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kRecordSize = 8;
constexpr std::size_t kBlockHeader = 8;  // of a byte block's record: int32 1, int32 L
constexpr char kMagic[4] = {'h', 'a', 's', 'h'};

bool IsBlockKind(std::int32_t kind) { return kind == kItemInteger || kind == kItemText || kind == kItemBytes; }

// Shifting out single bytes fixes the order on any machine and needs no alignment of `at`: 258 is
// written as 2, 1, 0, 0.
void WriteInt32(std::uint8_t* at, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
  at[2] = static_cast<std::uint8_t>(v >> 16);
  at[3] = static_cast<std::uint8_t>(v >> 24);
}

std::int32_t ReadInt32(const std::uint8_t* at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
                                   static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24);
}

// Bytes an item adds to the data area.
std::size_t DataSize(std::int32_t kind, std::uintptr_t stored) {
  if (stored == 0) return 0;
  const ItemView view = detail::ViewOfStored(kind, stored);
  if (kind == kItemText) return view.size() + 1;
  if (kind == kItemBytes) return kBlockHeader + view.size();
  return 0;
}

// Writes an item's field and, for texts and blocks, its data at `data`;
// returns the new end of the data written.
std::size_t WriteItem(std::vector<std::uint8_t>& block, std::size_t field, std::size_t data, std::int32_t kind,
                      std::uintptr_t stored) {
  if (kind == kItemInteger) {
    WriteInt32(&block[field], static_cast<std::int32_t>(static_cast<std::uint32_t>(stored)));
    return data;
  }
  if (stored == 0 || (kind != kItemText && kind != kItemBytes)) return data;  // the field stays 0
  // Data starts at offset 16 or later, so a real offset is never 0 and that value is free to mean
  // an absent item.
  WriteInt32(&block[field], static_cast<std::int32_t>(data));
  const ItemView view = detail::ViewOfStored(kind, stored);
  if (kind == kItemText) {
    if (view.size() > 0) std::memcpy(&block[data], view.data(), view.size());
    return data + view.size() + 1;  // the zero byte is already there
  }
  WriteInt32(&block[data], 1);
  WriteInt32(&block[data + 4], static_cast<std::int32_t>(view.size()));
  if (view.size() > 0) std::memcpy(&block[data + kBlockHeader], view.data(), view.size());
  return data + kBlockHeader + view.size();
}

// The item that a field of a loaded block names, checked against the block.
bool ReadItem(std::span<const std::uint8_t> block, std::int32_t kind, std::int32_t field, ItemView& item) {
  if (kind == kItemInteger) {
    item = ItemView(field);
    return true;
  }
  if (field == 0) {
    item = ItemView();
    return true;
  }
  // The sign is tested before the cast, which would turn a negative offset into a huge one. Past
  // this line at least one byte remains after the offset, so the subtractions below cannot wrap.
  if (field < 0 || static_cast<std::size_t>(field) >= block.size()) return false;
  const std::size_t at = static_cast<std::size_t>(field);
  const char* start = reinterpret_cast<const char*>(block.data() + at);
  if (kind == kItemText) {
    const void* zero = std::memchr(start, '\0', block.size() - at);
    if (zero == nullptr) return false;  // unterminated within the block
    item = ItemView::TerminatedText(start, static_cast<std::size_t>(static_cast<const char*>(zero) - start));
    return true;
  }
  if (block.size() - at < kBlockHeader) return false;
  const std::int32_t length = ReadInt32(block.data() + at + 4);
  // The length is compared with what is left instead of being added to the offset, which avoids
  // overflow: in a 40-byte block, a record at offset 24 has 16 bytes left and may hold at most 8
  // of data.
  if (length < 0 || static_cast<std::size_t>(length) > block.size() - at - kBlockHeader) return false;
  item = ItemView::Bytes(start + kBlockHeader, static_cast<std::size_t>(length));
  return true;
}

}  // namespace

std::vector<std::uint8_t> HashTable::ToBytes() const noexcept {
  if (table_ == nullptr) return {};
  const TableHeader& table = *table_;
  // A first walk measures and a second writes. One entry with key 7 and the text "ab" takes 16 + 8
  // + 3 = 27 bytes, and its text lies at offset 24.
  std::size_t total = kHeaderSize + kRecordSize * static_cast<std::size_t>(table.count);
  detail::WalkEntries(table, [&](const TableEntry& e) {
    total += DataSize(table.keyKind, e.key) + DataSize(table.valueKind, e.value);
    return false;
  });
  // Offsets are int32: a table whose form would be longer cannot be written.
  if (total > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return {};
  try {
    // The zero fill matters: WriteItem writes neither the field of an absent item nor the zero
    // byte after a text.
    std::vector<std::uint8_t> block(total, 0);
    std::memcpy(block.data(), kMagic, sizeof kMagic);
    WriteInt32(&block[4], table.keyKind);
    WriteInt32(&block[8], table.valueKind);
    WriteInt32(&block[12], table.count);
    std::size_t record = kHeaderSize;
    std::size_t data = kHeaderSize + kRecordSize * static_cast<std::size_t>(table.count);
    // `record` moves by a fixed 8 bytes per entry while `data` moves by each item's size; both
    // start where their area begins.
    detail::WalkEntries(table, [&](const TableEntry& e) {
      data = WriteItem(block, record, data, table.keyKind, e.key);
      data = WriteItem(block, record + 4, data, table.valueKind, e.value);
      record += kRecordSize;
      return false;
    });
    return block;
  } catch (...) {
    return {};
  }
}

bool HashTable::Load(std::span<const std::uint8_t> block) noexcept {
  // Each failure also drops the table the instance had before the call.
  const auto fail = [this] {
    Detach();
    return false;
  };
  if (block.size() < kHeaderSize || std::memcmp(block.data(), kMagic, sizeof kMagic) != 0) return fail();
  const std::int32_t keyKind = ReadInt32(&block[4]);
  const std::int32_t valueKind = ReadInt32(&block[8]);
  const std::int32_t n = ReadInt32(&block[12]);
  if (!IsBlockKind(keyKind) || !IsBlockKind(valueKind)) return fail();
  // Dividing the space left avoids overflow in n x 8: a 40-byte block can hold at most (40 - 16) /
  // 8 = 3 records.
  if (n < 0 || static_cast<std::size_t>(n) > (block.size() - kHeaderSize) / kRecordSize) return fail();

  // Every record is checked before anything is stored: a bad block makes no table.
  const auto readRecord = [&](std::int32_t i, ItemView& key, ItemView& value) {
    const std::size_t at = kHeaderSize + kRecordSize * static_cast<std::size_t>(i);
    return ReadItem(block, keyKind, ReadInt32(&block[at]), key) &&
           ReadItem(block, valueKind, ReadInt32(&block[at + 4]), value);
  };
  ItemView key;
  ItemView value;
  for (std::int32_t i = 0; i < n; ++i) {
    if (!readRecord(i, key, value)) return fail();
  }

  // n <= (size - 16) / 8, so n + 11 cannot pass int32 for any block that fits in memory.
  const std::int64_t capacity = static_cast<std::int64_t>(n) + kDefaultCapacity;
  if (capacity > std::numeric_limits<std::int32_t>::max()) return fail();
  // Up to 33 records fit without growth: 33 + 11 = 44 buckets give a threshold of 33. With 34
  // different keys the threshold is still 33, so the last insertion grows the table from 45 to 91
  // buckets.
  TableHeader* table = detail::NewTable(keyKind, valueKind, static_cast<std::int32_t>(capacity), kDefaultLoadFactor);
  if (table == nullptr || !detail::RegisterTable(table)) return fail();
  for (std::int32_t i = 0; i < n; ++i) {
    // The result needs no test, as the first pass accepted the same record. The views point into
    // `block`; PutEntry makes the table's copies.
    readRecord(i, key, value);
    // A result of 1, a repeated key, is accepted. On -1 the release frees the unfinished table,
    // whose one reference came from RegisterTable and which no instance holds yet.
    if (detail::PutEntry(*table, key, value) < 0) {
      detail::ReleaseTable(table);
      return fail();
    }
  }
  // The former table is let go of only after the last read of `block`.
  Refer(table);
  return true;
}

}  // namespace tovrel
