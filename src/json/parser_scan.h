// The scan of the JSON text parser (parser.h): a kernel (kernels.h), built
// twice from this text, once plain and once for the vector unit. Included by
// the kernel units only, after kernel_includes.h, inside nothing.
#if !defined(TOVREL_KERNEL)
#error "a kernel header: included by the kernel units only"
#endif

namespace tovrel::detail::TOVREL_KERNEL {
namespace {

// A number token of the plain shapes, [sign] digits [. digits], as the
// scan reads it: all its digits as one integer while there are at most 19
// (the rest of the shape as PackedNumber takes it), or Raw when the
// characters at hand are not of these shapes. Its value is not needed: a
// node reads it from its literal when asked.
struct NumberToken {
  JsonKind kind = JsonKind::Raw;  // Integer, Double, or Raw
  std::size_t length = 0;         // the characters read
  char16_t sign = 0;              // '-', '+' or 0
  std::uint64_t digits = 0;
  int count = 0;      // digits in all
  int intDigits = 0;  // before the point
  int places = -1;    // after it; -1: no point
};

// The digits from p on, added to digits (digits * 10 + d each, wrapping past
// 19 digits); where they end. Bytes go up to eight at a time: in the eight
// bytes at p (four on a 32-bit processor; the first in the lowest) the first
// that is no digit is found by one addition and one subtraction (a borrow or carry runs only towards
// later bytes, which do not matter), the digits before it are shifted to the
// top of the word and read as one group (of eight or four) with leading
// zeros.
template <typename CharT>
TOVREL_KERNEL_FN [[gnu::always_inline]] inline const CharT* ReadDigits(const CharT* p, const CharT* const end,
                                                                       std::uint64_t& digits) {
  static constexpr std::uint64_t kPow10[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  if constexpr (sizeof(CharT) == 1 && std::endian::native == std::endian::little && sizeof(void*) < 8) {
    // A 32-bit processor: four bytes at a time, in its own word size (the
    // 64-bit steps below take two or three instructions each there).
    while (end - p >= 4) {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      const std::uint32_t other = ((v + 0x46464646u) | (v - 0x30303030u)) & 0x80808080u;
      const unsigned n = other ? static_cast<unsigned>(std::countr_zero(other)) / 8 : 4;
      if (n == 0) return p;
      std::uint32_t t = (v - 0x30303030u) << (8 * (4 - n));
      t = t * 10 + (t >> 8);                        // d0d1 in the lowest byte, d2d3 in the third
      t = (t & 0xFFu) * 100 + ((t >> 16) & 0xFFu);  // d0d1d2d3
      digits = digits * kPow10[n] + t;
      p += n;
      if (n < 4) return p;
    }
  } else if constexpr (sizeof(CharT) == 1 && std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      const std::uint64_t other = ((v + 0x4646464646464646ull) | (v - 0x3030303030303030ull)) & 0x8080808080808080ull;
      const unsigned n = other ? static_cast<unsigned>(std::countr_zero(other)) / 8 : 8;
      if (n == 0) return p;
      std::uint64_t t = (v - 0x3030303030303030ull) << (8 * (8 - n));
      t = t * 10 + (t >> 8);
      t = (((t & 0x000000FF000000FFull) * 0x000F424000000064ull) +
           (((t >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >>
          32;
      digits = digits * kPow10[n] + t;
      p += n;
      if (n < 8) return p;
    }
  }
  for (unsigned d; p != end && (d = static_cast<unsigned>(*p) - '0') <= 9; ++p) digits = digits * 10 + d;
  return p;
}

template <typename CharT>
TOVREL_KERNEL_FN [[gnu::always_inline]] inline NumberToken ReadNumberToken(const CharT* p, const CharT* const end) {
  NumberToken out;
  const CharT* const begin = p;
  if (p != end && (*p == '-' || *p == '+')) out.sign = static_cast<char16_t>(*p++);
  std::uint64_t digits = 0;
  const CharT* const intStart = p;
  p = ReadDigits(p, end, digits);
  out.intDigits = static_cast<int>(p - intStart);
  if (p != end && *p == '.') {
    const CharT* const fraction = ++p;
    p = ReadDigits(p, end, digits);
    out.places = static_cast<int>(p - fraction);
  }
  out.count = out.intDigits + (out.places > 0 ? out.places : 0);
  out.digits = digits;  // meaningful only for up to 19 digits
  out.length = static_cast<std::size_t>(p - begin);
  if (out.count > 0) out.kind = out.places < 0 ? JsonKind::Integer : JsonKind::Double;
  return out;
}

// Whether n bytes at a and b are the same: short names in a few word loads.
TOVREL_KERNEL_FN inline bool SameBytes(const char* a, const char* b, std::size_t n) {
  if (n <= 8) {
    if (n >= 4) {
      std::uint32_t x0, y0, x1, y1;
      std::memcpy(&x0, a, 4);
      std::memcpy(&y0, b, 4);
      std::memcpy(&x1, a + n - 4, 4);
      std::memcpy(&y1, b + n - 4, 4);
      return x0 == y0 && x1 == y1;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  if (n <= 16) {
    std::uint64_t x0, y0, x1, y1;
    std::memcpy(&x0, a, 8);
    std::memcpy(&y0, b, 8);
    std::memcpy(&x1, a + n - 8, 8);
    std::memcpy(&y1, b + n - 8, 8);
    return x0 == y0 && x1 == y1;
  }
  return std::memcmp(a, b, n) == 0;
}

// A stack that grows by doubling, for the children that wait for their
// containers and for the open containers: the parse pushes one child per
// value and one container per bracket, so this is kept plain and inline. It
// grows by reallocation, which extends a block in place or moves a large
// one's pages instead of copying them (its elements are plain data, as the
// arena blocks they are copied into are).
template <typename T>
class PlainStack {
  static_assert(std::is_trivially_destructible_v<T>, "elements are dropped without a destructor");

 public:
  TOVREL_KERNEL_FN PlainStack() : data_(static_cast<T*>(std::malloc(kFirst * sizeof(T)))), capacity_(kFirst) {
    if (!data_) throw std::bad_alloc();
  }
  TOVREL_KERNEL_FN ~PlainStack() { std::free(data_); }
  PlainStack(const PlainStack&) = delete;
  PlainStack& operator=(const PlainStack&) = delete;

  // A new element on top, value-initialized.
  TOVREL_KERNEL_FN T& Push() {
    if (size_ == capacity_) Grow();
    return *new (&data_[size_++]) T{};
  }
  TOVREL_KERNEL_FN void push_back(const T& value) { Push() = value; }
  TOVREL_KERNEL_FN void pop_back() { --size_; }
  TOVREL_KERNEL_FN bool empty() const { return size_ == 0; }
  TOVREL_KERNEL_FN std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  TOVREL_KERNEL_FN T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  void resize(std::size_t n) { size_ = n; }  // only ever shrinks

 private:
  static constexpr std::size_t kFirst = 64;
  TOVREL_KERNEL_FN [[gnu::noinline]] void Grow() {
    if (capacity_ > PTRDIFF_MAX / 2 / sizeof(T)) throw std::bad_alloc();
    void* more = std::realloc(static_cast<void*>(data_), capacity_ * 2 * sizeof(T));
    if (!more) throw std::bad_alloc();
    data_ = static_cast<T*>(more);
    capacity_ *= 2;
  }
  T* data_;
  std::size_t size_ = 0;
  std::size_t capacity_;
};

// The text of a slice up to its first zero (texts of the tree end there).
TOVREL_KERNEL_FN std::u16string_view CutAtZero(const std::u16string& text) {
  const std::size_t zero = text.find(u'\0');
  return zero == std::u16string::npos ? std::u16string_view(text) : std::u16string_view(text).substr(0, zero);
}

// The scan: one step per structural character, each in a function of its own
// (OnOpenQuote and OnCloseQuote, OnOpen, OnComma, OnColon, OnCloseBracket, OnCloseBrace, and
// OnBackslash for escapes), over the state below. A step returns kGoOn, or
// kStop with status_ holding the outcome.
//
// Children wait in entries_, in the order they were put, until their
// container closes; then they move into one block of the arena (dropping
// duplicate names: the last value at the first one's place), the container's
// own node, still waiting in its parent's part of entries_, is given that
// block, and each child that has children of its own becomes their parent
// (its address is final now). The target gets its children at the end of a
// successful scan, so that a failed one leaves only an emptied target.
//
// CharT is char for GBK text, char16_t for UTF-16. GBK's structural
// characters are ASCII bytes, and a two-byte character (a lead byte from 0x81
// to 0xFE, then any byte) hides its second byte from the scan, however much
// it looks like a bracket or backslash. Every stretch of text that holds such
// characters is converted with the platform's own conversion, both to get
// its UTF-16 form and to check that the platform splits the bytes into
// characters in the same places; when it does not (bytes that are not valid
// GBK), the scan gives up and the text is parsed in its converted form
// instead (NeedsConversion).
template <typename CharT>
class Scanner {
  using View = std::basic_string_view<CharT>;
  static constexpr bool kGbk = sizeof(CharT) == 1;

 public:
  TOVREL_KERNEL_FN Scanner(JsonNode* target, View text, bool decodeUnicode, bool merge)
      : target_(target),
        t_(text.data()),
        n_(static_cast<std::ptrdiff_t>(text.size())),
        decode_(decodeUnicode),
        merge_(merge),
        targetKind_(target->kind),
        arena_(Arena::Create(text.size() * 2)) {
    arena_->BeginFill();
  }

  TOVREL_KERNEL_FN ~Scanner() {
    DiscardEntries(0);
    arena_->EndFill();
    arena_->Release();
  }

  // Fills the target; the status, and in offset where the scan stopped when
  // it failed (the length of the text for containers left open). The
  // target keeps its content until the scan has made the new one: a scan
  // that runs out of memory leaves it as it was; one that fails otherwise
  // empties it.
  TOVREL_KERNEL_FN JsonParseStatus Run(std::size_t& offset) {
    try {
      Scan();
      if (needsConversion_) return JsonParseStatus::Ok;
      if (status_ == JsonParseStatus::Ok && !stack_.empty()) {
        status_ = JsonParseStatus::NoContainer;
        i_ = n_;
      }
      if (status_ == JsonParseStatus::Ok && targetOpened_) PlaceTargetChildren();
    } catch (const std::bad_alloc&) {
      status_ = JsonParseStatus::OutOfMemory;
    }
    if (status_ != JsonParseStatus::Ok) {
      DiscardEntries(0);
      if (status_ != JsonParseStatus::OutOfMemory) {
        NodeReset(target_);
        if (target_->kind != targetKind_ && IsContainerKind(targetKind_)) GiveEmptyBlock(target_, targetKind_);
      }
      offset = static_cast<std::size_t>(i_);
    }
    return status_;
  }

  // True when the scan gave up on a GBK text whose characters the platform
  // splits differently (see the class comment); the target is then as the
  // scan found it.
  TOVREL_KERNEL_FN bool NeedsConversion() const { return needsConversion_; }

  // The scan of plain JSON (see ScanPlain): fills the target and returns
  // true when the text is plain JSON; false otherwise, or when memory ran
  // out, leaving the target as it was (the text is then to be scanned by
  // Run, with a scanner of its own).
  TOVREL_KERNEL_FN bool RunPlain() {
    try {
      if (!ScanPlain()) return false;
      PlaceTargetChildren();
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

 private:
  enum Flow : bool { kStop = false, kGoOn = true };

  // An open container: where its children start in entries_, the entry of
  // its own node (-1 for the target) and its kind.
  struct Open {
    std::size_t first;
    std::ptrdiff_t holder;
    JsonKind kind;
    TextBlock* lastName = nullptr;  // the name of its last member so far
  };

  TOVREL_KERNEL_FN static bool IsContainerKind(JsonKind kind) {
    return kind == JsonKind::Array || kind == JsonKind::Object;
  }

  TOVREL_KERNEL_FN static char16_t Unit(CharT c) {
    return static_cast<char16_t>(static_cast<std::make_unsigned_t<CharT>>(c));
  }

  TOVREL_KERNEL_FN Flow Fail(JsonParseStatus status) {
    status_ = status;
    return kStop;
  }

  // Stops the scan of a GBK text that has to be converted first.
  TOVREL_KERNEL_FN Flow GiveUp() {
    needsConversion_ = true;
    return kStop;
  }

  // --- Children waiting for their container --------------------------------

  // A new waiting child of the innermost container, with its name (none for
  // an item).
  TOVREL_KERNEL_FN JsonNode& AddEntry(JsonKind kind, TextBlock* key) {
    Member& entry = entries_.Push();
    entry.node.kind = kind;
    entry.node.form = kInArena;  // where it goes when its container closes
    entry.key = key;
    return entry.node;
  }

  // Releases waiting children from index from on.
  TOVREL_KERNEL_FN void DiscardEntries(std::size_t from) {
    for (std::size_t k = from; k < entries_.size(); ++k) NodeClearContent(&entries_[k].node);
    entries_.resize(from);
  }

  // The innermost container turns into the other kind: its children go, as
  // putting a member into an array (or appending an item to an object) does.
  TOVREL_KERNEL_FN void ChangeTopKind(JsonKind kind) {
    Open& top = stack_.back();
    DiscardEntries(top.first);
    top.kind = kind;
    if (top.holder < 0) targetKind_ = kind;
  }

  // A container of that kind with the shared empty block.
  TOVREL_KERNEL_FN static void SetEmptyBlock(JsonNode* node, JsonKind kind) {
    node->kind = kind;
    SetForm(node, kFormInline);
    if (kind == JsonKind::Array) {
      node->value.items = NoItems();
    } else {
      node->value.members = NoMembers();
    }
  }

  TOVREL_KERNEL_FN static void GiveEmptyBlock(JsonNode* node, JsonKind kind) {
    NodeClearContent(node);
    SetEmptyBlock(node, kind);
  }

  // A new waiting child that is a container of that kind, opened: the
  // innermost container from now on.
  TOVREL_KERNEL_FN void OpenChild(JsonKind kind, TextBlock* key) {
    const auto holder = static_cast<std::ptrdiff_t>(entries_.size());
    SetEmptyBlock(&AddEntry(kind, key), kind);
    stack_.push_back(Open{entries_.size(), holder, kind});
  }

  // The children of a container node learn its final address, at: node is
  // the node as it waits (read here instead of the copy just written at at).
  // A parse makes only blocks, so the block is read directly: nothing of the
  // editable lists (their compaction on a walk) is compiled into the scan.
  TOVREL_KERNEL_FN static void AdoptChildren(const JsonNode& node, JsonNode* at) {
    if (FormOf(&node) != kFormInline) return;
    if (node.kind == JsonKind::Array) {
      InlineItems* block = node.value.items;
      JsonNode* items = block->nodes();
      for (std::uint32_t k = 0; k < block->count; ++k) items[k].parent = at;
    } else if (node.kind == JsonKind::Object) {
      InlineMembers* block = node.value.members;
      Member* members = block->members();
      for (std::uint32_t k = 0; k < block->count; ++k) members[k].node.parent = at;
    }
  }

  // Drops members whose name comes again from entries_[first, end): the last
  // value takes the first one's place.
  TOVREL_KERNEL_FN void DropDuplicates(std::size_t first) {
    const std::uint32_t stamp = interner_.NewStamp();
    std::size_t out = first;
    for (std::size_t k = first; k < entries_.size(); ++k) {
      KeyInterner::Mark& mark = KeyInterner::MarkOf(entries_[k].key);
      if (mark.stamp == stamp) {
        Member& kept = entries_[mark.position];
        NodeClearContent(&kept.node);
        kept.node = entries_[k].node;
        continue;
      }
      mark.stamp = stamp;
      mark.position = static_cast<std::uint32_t>(out);
      if (out != k) entries_[out] = entries_[k];
      ++out;
    }
    entries_.resize(out);
  }

  // Moves entries_[first, end) into a block of the arena for node, a
  // container of that kind, and gives it the block.
  TOVREL_KERNEL_FN void Place(JsonNode* node, JsonKind kind, std::size_t first) {
    if (kind == JsonKind::Object) DropDuplicates(first);
    const std::size_t n = entries_.size() - first;
    if (n == 0) {
      SetEmptyBlock(node, kind);
      return;
    }
    node->kind = kind;
    SetForm(node, kFormInline);
    if (kind == JsonKind::Array) {
      auto* block = static_cast<InlineItems*>(arena_->Allocate(sizeof(InlineItems) + n * sizeof(JsonNode)));
      block->arena = arena_;
      block->count = static_cast<std::uint32_t>(n);
      block->spare = 0;
      JsonNode* nodes = block->nodes();
      for (std::size_t k = 0; k < n; ++k) {
        const JsonNode& item = entries_[first + k].node;
        std::memcpy(static_cast<void*>(&nodes[k]), &item, sizeof(JsonNode));
        AdoptChildren(item, &nodes[k]);
      }
      node->value.items = block;
    } else {
      const auto count = static_cast<std::int32_t>(n);
      const std::uint32_t buckets =
          count > kScanMembers ? static_cast<std::uint32_t>(TableSizeFor(count).bucketCount) : 0;
      auto* block = static_cast<InlineMembers*>(arena_->Allocate(sizeof(InlineMembers) + n * sizeof(Member) +
                                                                 (buckets ? (buckets + n) * sizeof(std::int32_t) : 0)));
      block->arena = arena_;
      block->count = static_cast<std::uint32_t>(n);
      block->bucketCount = buckets;
      Member* members = block->members();
      std::memcpy(static_cast<void*>(members), &entries_[first], n * sizeof(Member));
      for (std::size_t k = 0; k < n; ++k) AdoptChildren(entries_[first + k].node, &members[k].node);
      if (buckets) {
        std::int32_t* heads = block->buckets();
        std::int32_t* next = block->next();
        std::memset(heads, 0, buckets * sizeof(std::int32_t));
        for (std::int32_t p = 0; p < count; ++p) {
          std::int32_t& head =
              heads[BucketOf(KeyInterner::MarkOf(members[p].key).hash, static_cast<std::int32_t>(buckets))];
          next[p] = head;
          head = p + 1;
        }
      }
      node->value.members = block;
    }
    arena_->CountPlaced();
    entries_.resize(first);
  }

  // The innermost container closes: its children move into its block.
  TOVREL_KERNEL_FN void Close() {
    const Open top = stack_.back();
    stack_.pop_back();
    if (top.holder < 0) return;  // the target's children wait for the end of the scan
    Place(&entries_[static_cast<std::size_t>(top.holder)].node, top.kind, top.first);
  }

  // The end of a successful scan that opened the target as a container: its
  // block is made first (which may run out of memory), then the target's
  // old content goes (which cannot fail) and the block takes its place.
  TOVREL_KERNEL_FN void PlaceTargetChildren() {
    JsonNode made;
    Place(&made, targetKind_, 0);
    NodeClearContent(target_);
    target_->kind = made.kind;
    SetForm(target_, FormOf(&made));
    target_->value = made.value;
    AdoptChildren(*target_, target_);
    if (FormOf(target_) == kFormInline) {
      const void* block = targetKind_ == JsonKind::Array ? static_cast<const void*>(target_->value.items)
                                                         : static_cast<const void*>(target_->value.members);
      if (block != NoItems() && block != NoMembers()) arena_->SetWhole(block);
    }
  }

  TOVREL_KERNEL_FN void Pop() {
    if (stack_.empty()) {
      lastTopSeen_ = false;
      return;
    }
    lastTopSeen_ = true;
    Close();
  }

  // --- Pending names and values --------------------------------------------

  // No member name pending: keyStart_ is set to where one may begin.
  TOVREL_KERNEL_FN void ResetKey() {
    keyLen_ = 0;
    keyKnown_ = false;
  }

  // The state after a value was finished (or a container closed): nothing
  // pending.
  TOVREL_KERNEL_FN void ClearPending() {
    pendingKind_ = JsonKind::Raw;
    afterColon_ = false;
    keyStart_ = -1;
    ResetKey();
    valueStart_ = -1;
    valueLen_ = 0;
  }

  // Where a slice of the text lies: [start, start + len), clipped to end.
  struct Span {
    std::ptrdiff_t start = 0;
    std::ptrdiff_t len = 0;
  };
  TOVREL_KERNEL_FN static Span Clip(std::ptrdiff_t start, std::ptrdiff_t len, std::ptrdiff_t end) {
    if (start < 0 || start > end) return {};
    if (len > end - start) len = end - start;
    if (len < 0) len = 0;
    return {start, len};
  }
  TOVREL_KERNEL_FN View Chars(Span s) const { return View(t_ + s.start, static_cast<std::size_t>(s.len)); }

  // The characters of GBK text from start on: one, or two for a lead byte.
  TOVREL_KERNEL_FN std::ptrdiff_t CharAt(std::ptrdiff_t k) const {
    return IsGbkLead(static_cast<unsigned char>(t_[k])) && k + 1 < n_ ? 2 : 1;
  }

  // The pending quoted value: valueLen_ characters from valueStart_. The
  // grammar lets a value start anew after its quotes closed (a second ':'),
  // and the length then measured at the old start applies: a length in
  // characters, which in GBK is not one in bytes.
  TOVREL_KERNEL_FN Span QuotedSpan(std::ptrdiff_t end) const {
    if (!kGbk || valueStart_ == valueLenFrom_) return Clip(valueStart_, valueLen_, end);
    std::ptrdiff_t chars = 0;
    for (std::ptrdiff_t k = valueLenFrom_; k < valueLenFrom_ + valueLen_; k += CharAt(k)) ++chars;
    if (valueStart_ < 0 || valueStart_ > end) return {};
    std::ptrdiff_t k = valueStart_;
    for (; chars > 0 && k < end; --chars) k += CharAt(k);
    return Clip(valueStart_, k - valueStart_, end);
  }

  // A slice's characters as UTF-16 in wide_, for a slice of a GBK text that
  // holds more than ASCII: the stretch last checked when it is that one, or
  // converted afresh (it is made of checked stretches).
  TOVREL_KERNEL_FN std::u16string_view Converted(Span s) {
    if (s.start == checked_.start && s.len == checked_.len) return checkedUnits_;
    GbkToWide(std::string_view(reinterpret_cast<const char*>(t_ + s.start), static_cast<std::size_t>(s.len)), wide_);
    return wide_;
  }

  // GBK: whether a slice that ends at the current stop may hold more than
  // ASCII (a stretch that did ended inside it).
  TOVREL_KERNEL_FN bool MaybeBeyondAscii(Span s) const { return lastWideEnd_ > s.start; }

  // The text of a slice: unescaped (when it has a backslash) into a UTF-16
  // buffer, and trimmed first when asked; returned as a view of either width.
  TOVREL_KERNEL_FN TextView SliceText(Span s, bool trim, bool unescape) {
    View chars = Chars(s);
    if (!kGbk || MaybeBeyondAscii(s)) {
      std::u16string_view units;
      if constexpr (kGbk) {
        units = Converted(s);
      } else {
        units = chars;
      }
      if (trim) units = TrimToken(units);
      if (!unescape || lastBackslash_ < s.start || units.find(u'\\') == std::u16string_view::npos) {
        return TextView(units);
      }
      Unescape(units, decode_, unescaped_);
      return TextView(CutAtZero(unescaped_));
    }
    if constexpr (kGbk) {
      std::string_view bytes(chars.data(), chars.size());
      if (trim) bytes = TrimToken(bytes);
      if (!unescape || lastBackslash_ < s.start || bytes.find('\\') == std::string_view::npos) return TextView(bytes);
      Unescape(bytes, decode_, unescaped_);
      return TextView(CutAtZero(unescaped_));
    }
    return {};
  }

  // The pending member name, trimmed (unless trim is false) and unescaped,
  // as a name of this parse. The names of a list of records come in much the
  // same order in each record: the name that followed the container's last
  // one the last time it came (at the same depth) is tried first.
  TOVREL_KERNEL_FN TextBlock* MemberName(std::ptrdiff_t end, bool trim) {
    const TextView name = SliceText(Clip(keyStart_, keyLen_, end), trim, true);
    TextBlock* const before = stack_.empty() ? nullptr : stack_.back().lastName;
    const std::size_t place = ((reinterpret_cast<std::uintptr_t>(before) >> 3) * 31 + stack_.size()) & (kNameCache - 1);
    TextBlock*& cached = nameCache_[place];
    TextBlock* found;
    if (cached && cached->size == name.size() && !cached->wide &&
        (name.wide() ? SameChars(cached->bytes(), name.units().data(), name.size())
                     : SameBytes(cached->bytes(), name.narrow().data(), name.size()))) {
      // (An ASCII name of a UTF-16 text, against its narrow form.)
      found = cached;
    } else if (cached && TextView(cached) == name) {
      found = cached;
    } else {
      found = cached = interner_.Intern(name, arena_);
    }
    if (!stack_.empty()) stack_.back().lastName = found;
    return found;
  }

  // Whether what starts at valueStart_ can be a value (and not a member name).
  TOVREL_KERNEL_FN bool ValueMayStart() const {
    return !stack_.empty() && (stack_.back().kind == JsonKind::Array || afterColon_);
  }

  // A plain number at the start of a pending value, read in the same pass
  // that finds where the value ends: in number-heavy texts most values are
  // such numbers, and reading each one three times (to find its end, to trim
  // it, to classify it) is most of the scan's work. When the number, with
  // nothing but blanks around it, runs up to a ',', ']' or '}', it is exactly
  // the token that FinishValue will trim from the text: it is kept for it,
  // and the scan goes on at that delimiter (the characters skipped are none of
  // them structural). Anything else leaves i unchanged for the general scan
  // (past the blanks it began with).
  TOVREL_KERNEL_FN void ReadNumberAhead(std::ptrdiff_t& i) {
    const std::ptrdiff_t begin = SkipBlanks(t_, i, n_);
    i = begin;  // blanks are not structural: the scan skips them either way
    if (begin >= n_) return;
    NumberToken number;
    std::ptrdiff_t after;
    if (!NumberUpToDelimiter(begin, number, after)) return;
    ahead_ = number;
    aheadFrom_ = valueStart_;
    aheadStart_ = begin;
    aheadEnd_ = after;
    i = after;
  }

  TOVREL_KERNEL_FN static bool IsDelimiter(CharT c) { return c == ',' || c == ']' || c == '}'; }

  // Whether a plain number starts at begin (before the end of the text) and,
  // with nothing but blanks after it, runs up to a ',', ']' or '}': then the
  // number as read, and in after where that delimiter is.
  TOVREL_KERNEL_FN [[gnu::always_inline]] bool NumberUpToDelimiter(std::ptrdiff_t begin, NumberToken& number,
                                                                   std::ptrdiff_t& after) const {
    const CharT first = t_[begin];
    if (!(first >= '0' && first <= '9') && first != '-' && first != '+' && first != '.') return false;
    number = ReadNumberToken(t_ + begin, t_ + n_);
    if (number.kind == JsonKind::Raw) return false;
    after = SkipBlanks(t_, begin + static_cast<std::ptrdiff_t>(number.length), n_);
    return after < n_ && IsDelimiter(t_[after]);
  }

  // A number token as a node: its digits packed (or, when it is exactly its
  // value's decimal digits, the value), or its characters as its literal.
  TOVREL_KERNEL_FN [[gnu::always_inline]] void MakeNumber(JsonNode& node, JsonKind kind, View token,
                                                          const NumberToken* plain) {
    node.kind = kind;
    if (plain && plain->count <= 19) {
      // At most 15 digits are below 2^53, where the value is exact.
      const bool canonical =
          kind == JsonKind::Integer && plain->sign != u'+' && plain->count <= 15 &&
          (plain->count == 1 ? !(plain->sign && plain->digits == 0) : token[plain->sign ? 1 : 0] != '0');
      if (canonical) {
        SetForm(&node, kFormIntValue);
        const auto value = static_cast<std::int64_t>(plain->digits);
        node.value.i = plain->sign ? -value : value;
        return;
      }
      PackedNumber packed;
      if (PackedNumber::Pack(plain->sign, plain->digits, plain->intDigits, plain->places, packed)) {
        SetForm(&node, kFormPacked);
        node.value.digits = packed.digits;
        node.shape = packed.shape;
        return;
      }
    }
    SetForm(&node, kFormText);
    node.value.text = MakeText(AsAscii(token), arena_);
  }

  // Makes a node of the pending value, which ends before index end, and puts it
  // into the innermost container.
  TOVREL_KERNEL_FN JsonParseStatus FinishValue(std::ptrdiff_t end, bool inArray) {
    const bool quoted = pendingKind_ == JsonKind::String;
    if (!quoted) {
      valueLen_ = end - valueStart_;
      valueLenFrom_ = valueStart_;
    }
    const Span span = quoted ? QuotedSpan(end) : Clip(valueStart_, valueLen_, end);
    // An unquoted token: trimmed, then what it is. One with more than ASCII
    // in it is a raw token (it is trimmed once converted).
    JsonKind kind = JsonKind::String;
    View token;
    bool beyondAscii = false;
    const NumberToken* plain = nullptr;
    if (!quoted && valueStart_ == aheadFrom_ && end == aheadEnd_) {
      // The number read ahead, with nothing but blanks around it up to here.
      token = View(t_ + aheadStart_, ahead_.length);
      kind = ahead_.kind;
      plain = &ahead_;
    } else if (!quoted) {
      token = Chars(span);
      beyondAscii = kGbk && MaybeBeyondAscii(span);
      if (beyondAscii) {
        kind = JsonKind::Raw;
      } else {
        token = TrimToken(token);
        if (inArray && token.empty()) return JsonParseStatus::Ok;  // an empty element vanishes
        if (!token.empty() && token.data() == t_ + aheadStart_ && token.size() == ahead_.length) {
          kind = ahead_.kind;
          plain = &ahead_;
        } else {
          kind = Classify(token, plain);
        }
      }
    }
    TextBlock* key = nullptr;
    if (!inArray) {
      if (keyStart_ == -1) return JsonParseStatus::NoMemberName;
      key = MemberName(end, true);
    }
    if (stack_.empty()) return JsonParseStatus::NoContainer;
    // Into the innermost container, which becomes an array (object) for an
    // item (member) when it is none.
    const JsonKind want = inArray ? JsonKind::Array : JsonKind::Object;
    if (stack_.back().kind != want) ChangeTopKind(want);
    JsonNode& node = AddEntry(kind, key);
    if (IsTextKind(kind)) {
      // A string's text, unescaped, or a raw token's.
      MakeString(node,
                 quoted ? SliceText(span, false, true) : (beyondAscii ? SliceText(span, true, false) : AsAscii(token)));
    } else {
      MakeScalar(node, kind, token, plain);
    }
    return JsonParseStatus::Ok;
  }

  TOVREL_KERNEL_FN static bool IsTextKind(JsonKind kind) { return kind == JsonKind::String || kind == JsonKind::Raw; }

  // A node of a constant or number token.
  TOVREL_KERNEL_FN [[gnu::always_inline]] void MakeScalar(JsonNode& node, JsonKind kind, View token,
                                                          const NumberToken* plain) {
    switch (kind) {
      case JsonKind::Null: SetForm(&node, kFormConstant); break;
      case JsonKind::Boolean:
        SetForm(&node, kFormConstant);
        node.value.b = token.size() == 4 ? 1 : 0;  // "true" (or "false")
        break;
      default: MakeNumber(node, kind, token, plain); break;
    }
  }

  // A string or raw node's text (none when it is empty).
  TOVREL_KERNEL_FN void MakeString(JsonNode& node, TextView text) {
    if (text.empty()) return;
    SetForm(&node, kFormText);
    node.value.text = MakeText(text, arena_);
  }

  // The kind of a trimmed unquoted ASCII token, and when it is a plain
  // number, what was read of it.
  TOVREL_KERNEL_FN JsonKind Classify(View token, const NumberToken*& plain) {
    const CharT first = token[0];
    if ((first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.') {
      classified_ = ReadNumberToken(token.data(), token.data() + token.size());
      if (classified_.kind != JsonKind::Raw && classified_.length == token.size()) {
        plain = &classified_;
        return classified_.kind;
      }
    }
    return ClassifyToken(token);
  }

  // An ASCII token as a view (its characters are one byte or one unit each).
  TOVREL_KERNEL_FN static TextView AsAscii(View token) { return TextView(token); }

  // The whole text, trimmed, as the target's one scalar.
  TOVREL_KERNEL_FN Flow OutermostScalar() {
    const Span whole{0, n_};
    TextView text;
    JsonKind kind;
    View token = Chars(whole);
    if (kGbk && !IsAscii(token)) {
      text = SliceText(whole, true, false);
      kind = JsonKind::Raw;
    } else {
      token = TrimToken(token);
      kind = ClassifyToken(token);
      text = AsAscii(token);
    }
    DiscardEntries(0);
    targetOpened_ = false;
    targetKind_ = kind;
    switch (kind) {
      case JsonKind::Null: NodeSetNull(target_); break;
      case JsonKind::Double:
      case JsonKind::Integer: NodeSetNumber(target_, kind, AsAscii(token)); break;
      case JsonKind::Boolean: NodeSetBoolean(target_, token.size() == 4); break;
      default: NodeSetRaw(target_, text); break;
    }
    return kStop;
  }

  // --- GBK: checking stretches of more than ASCII --------------------------

  // The stretch of text since the last stop of the scan, which ends at a
  // character that stands alone (the one at i), holds more than ASCII: it is
  // converted and checked (see the class comment).
  TOVREL_KERNEL_FN bool CheckStretch(std::ptrdiff_t end) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(t_);
    const std::string_view stretch(reinterpret_cast<const char*>(t_ + regionStart_),
                                   static_cast<std::size_t>(end - regionStart_));
    GbkToWide(stretch, checkedUnits_);
    checked_ = Span{regionStart_, end - regionStart_};
    std::size_t unit = 0;
    for (std::ptrdiff_t k = regionStart_; k < end; ++k, ++unit) {
      if (unit >= checkedUnits_.size()) return false;
      const unsigned b = bytes[k];
      const char16_t u = checkedUnits_[unit];
      if (b < 0x80) {
        if (u != b) return false;
      } else if (IsGbkLead(b) && k + 1 < end) {
        if (u < 0x80) return false;  // a pair must make a character beyond ASCII
        ++k;
      } else if (u == 0) {
        return false;
      }
    }
    return unit == checkedUnits_.size();
  }

  // --- The scan of plain JSON -----------------------------------------------
  //
  // Most texts are plain JSON: one container, double-quoted names and
  // strings, values separated by commas, and nothing else between them but
  // blanks. There, what the lenient scan keeps track of (what is pending,
  // where a name or value began) follows from the place in the grammar, so
  // this scan expects each character in turn and builds the same tree with
  // the same steps (MemberName, MakeScalar, MakeString, Close) in far fewer
  // branches. It gives up at the first character that plain JSON does not
  // allow at its place, at a zero before the end and at anything the
  // lenient rules read otherwise (a GBK stretch that the platform splits
  // differently, an unquoted token beyond ASCII); the text is then scanned
  // from its start by the lenient rules, which also give every failure its
  // status and offset.

  TOVREL_KERNEL_FN bool IsCloser(CharT c, JsonKind kind) const { return c == (kind == JsonKind::Object ? '}' : ']'); }

  TOVREL_KERNEL_FN bool ScanPlain() {
    std::ptrdiff_t i = SkipBlanks(t_, 0, n_);
    if (i >= n_ || (t_[i] != '{' && t_[i] != '[')) return false;
    targetKind_ = t_[i] == '{' ? JsonKind::Object : JsonKind::Array;
    targetOpened_ = true;
    stack_.push_back(Open{0, -1, targetKind_});
    ++i;
    bool first = true;  // at the first member or item of the innermost container
    for (;;) {
      i = SkipBlanks(t_, i, n_);
      if (i >= n_) return false;
      const JsonKind kind = stack_.back().kind;
      if (!(first && IsCloser(t_[i], kind))) {
        // A member's name and colon, then the value.
        TextBlock* key = nullptr;
        if (kind == JsonKind::Object) {
          if (t_[i] != '"') return false;
          keyStart_ = i + 1;
          if (!PlainString(i)) return false;
          keyLen_ = i - keyStart_;
          key = MemberName(i, true);
          i = SkipBlanks(t_, i + 1, n_);
          if (i >= n_ || t_[i] != ':') return false;
          i = SkipBlanks(t_, i + 1, n_);
          if (i >= n_) return false;
        }
        const CharT c = t_[i];
        if (c == '{' || c == '[') {
          OpenChild(c == '{' ? JsonKind::Object : JsonKind::Array, key);
          ++i;
          first = true;
          continue;
        }
        if (c == '"') {
          const std::ptrdiff_t start = i + 1;
          if (!PlainString(i)) return false;
          JsonNode& node = AddEntry(JsonKind::String, key);
          MakeString(node, SliceText(Span{start, i - start}, false, true));
          ++i;
        } else if (!PlainToken(i, key)) {
          return false;
        }
      }
      // After a value: a comma, or the end of the innermost container (and
      // maybe of those around it).
      for (;;) {
        i = SkipBlanks(t_, i, n_);
        if (i >= n_) return false;
        if (t_[i] == ',') {
          ++i;
          first = false;
          break;
        }
        if (!IsCloser(t_[i], stack_.back().kind)) return false;
        Close();
        ++i;
        if (stack_.empty()) {
          i = SkipBlanks(t_, i, n_);
          return i >= n_ || t_[i] == 0;
        }
      }
    }
  }

  // The string whose opening quote is at i: i moves to its closing quote.
  // Backslashes hide what they hide from the lenient scan; a GBK string
  // beyond ASCII is checked as the lenient scan checks its stretch.
  TOVREL_KERNEL_FN bool PlainString(std::ptrdiff_t& i) {
    const std::ptrdiff_t start = i + 1;
    bool wide = false;
    std::ptrdiff_t k = start;
    for (;;) {
      k = SkipInString(t_, k, n_, CharT('"'), wide);
      if (k >= n_) return false;
      if (t_[k] == '"') break;
      if (t_[k] != '\\') return false;  // a zero: the text ends inside the string
      lastBackslash_ = k;
      if (k + 1 < n_ && (t_[k + 1] == '"' || t_[k + 1] == '\'' || t_[k + 1] == '\\')) ++k;
      ++k;
    }
    if (kGbk && wide) {
      regionStart_ = start;
      if (!CheckStretch(k)) return false;
      lastWideEnd_ = k;
    }
    i = k;
    return true;
  }

  // The unquoted value at i, up to the ',', ']' or '}' after it (where i
  // moves), as the innermost container's next child: a plain number read in
  // one pass, or any other ASCII token classified as the lenient scan does.
  TOVREL_KERNEL_FN bool PlainToken(std::ptrdiff_t& i, TextBlock* key) {
    const CharT c = t_[i];
    // A control character first: the lenient scan counts every character
    // up to U+0020 as blank where it looks for an empty element.
    if (Unit(c) <= 0x20) return false;
    View token;
    JsonKind kind = JsonKind::Raw;
    const NumberToken* plain = nullptr;
    std::ptrdiff_t end;  // the delimiter after the token
    NumberToken number;
    if (NumberUpToDelimiter(i, number, end)) {
      token = View(t_ + i, number.length);
      kind = number.kind;
      plain = &number;
    } else {
      bool wide = false;
      end = SkipToStructural(t_, i, n_, wide);
      if (wide || end >= n_ || !IsDelimiter(t_[end])) return false;
      token = TrimToken(View(t_ + i, static_cast<std::size_t>(end - i)));
      if (token.empty()) return false;
      kind = Classify(token, plain);
    }
    JsonNode& node = AddEntry(kind, key);
    if (IsTextKind(kind)) {
      MakeString(node, AsAscii(token));
    } else {
      MakeScalar(node, kind, token, plain);
    }
    i = end;
    return true;
  }

  // --- One step per structural character (i_ is its index) ---------------

  // A quote opens or closes a member name, a string value, or a string at the
  // outermost level. Member names (in an object before its ':') and the
  // outermost string start at keyStart_, values at valueStart_. While a string
  // is open the scan stops only at its own quote character (or a backslash),
  // so a quote seen with quote_ set closes it: the two are separate steps,
  // taken from separate places of the scan.
  TOVREL_KERNEL_FN Flow OnOpenQuote(CharT ch) {
    bool value;
    if (!QuoteStep(value)) return kStop;
    quote_ = ch;
    if (value) {
      pendingKind_ = JsonKind::String;
      valueStart_ = i_ + 1;
    } else {
      keyStart_ = i_ + 1;
      ResetKey();
      valueLen_ = 0;
      valueStart_ = -1;
    }
    return kGoOn;
  }

  TOVREL_KERNEL_FN Flow OnCloseQuote() {
    bool value;
    if (!QuoteStep(value)) return kStop;
    quote_ = 0;
    if (value) {
      valueLen_ = i_ - valueStart_;
      valueLenFrom_ = valueStart_;
    } else if (!stack_.empty()) {
      keyLen_ = i_ - keyStart_;
      keyKnown_ = true;
    } else {
      // An outermost string, kept exactly as written; the rest is ignored.
      const TextView text = SliceText(Clip(keyStart_, i_ - keyStart_, i_), false, false);
      DiscardEntries(0);
      targetOpened_ = false;
      targetKind_ = JsonKind::String;
      NodeSetString(target_, text);
      return kStop;
    }
    return kGoOn;
  }

  // What both quote steps begin with: whether the quote belongs to a value
  // (and not to a member name or the outermost string); false when the scan
  // stops (a merge text takes no outermost string).
  TOVREL_KERNEL_FN bool QuoteStep(bool& value) {
    lastTopSeen_ = !stack_.empty();
    if (stack_.empty() && merge_) {
      Fail(JsonParseStatus::NoContainer);
      return false;
    }
    value = !stack_.empty() && !(stack_.back().kind == JsonKind::Object && !afterColon_);
    return true;
  }

  // A backslash before a quote or a backslash hides it from the scan, inside
  // strings and out; before anything else it is an ordinary character.
  TOVREL_KERNEL_FN void OnBackslash() {
    lastBackslash_ = i_;
    if (i_ + 1 < n_ && (t_[i_ + 1] == '"' || t_[i_ + 1] == '\'' || t_[i_ + 1] == '\\')) ++i_;
  }

  // '{' or '[': a nested container, or the target as the outermost one.
  TOVREL_KERNEL_FN Flow OnOpen(bool object) {
    const JsonKind kind = object ? JsonKind::Object : JsonKind::Array;
    lastTopSeen_ = !stack_.empty();
    if (!stack_.empty()) {
      TextBlock* key = nullptr;
      if (stack_.back().kind != JsonKind::Array) {
        if (keyStart_ == -1) return Fail(JsonParseStatus::NoMemberName);
        // An object needs a name; an array may have the empty one (and in a
        // merge text, an object may too).
        if (object && !merge_ && keyLen_ == 0 && !keyKnown_) return Fail(JsonParseStatus::NoMemberName);
        key = MemberName(i_, !merge_);
      }
      OpenChild(kind, key);
      pendingKind_ = kind;
    } else {
      // The target itself: it keeps the children it has when it is already
      // of this kind (text after a closed container adds to it), and loses
      // them otherwise.
      if (targetKind_ != kind || !targetOpened_) DiscardEntries(0);
      targetKind_ = kind;
      targetOpened_ = true;
      stack_.push_back(Open{0, -1, kind});
      pendingKind_ = JsonKind::Raw;
    }
    valueLen_ = 0;
    ResetKey();
    afterColon_ = false;
    if (object) {
      valueStart_ = -1;
      keyStart_ = i_ + 1;
    } else {
      valueStart_ = i_ + 1;
      keyStart_ = -1;
    }
    return kGoOn;
  }

  // ',' ends the pending value (if any) and starts the next member or item.
  TOVREL_KERNEL_FN Flow OnComma() {
    lastTopSeen_ = !stack_.empty();
    if (stack_.empty()) return Fail(JsonParseStatus::NoContainer);
    const bool array = stack_.back().kind == JsonKind::Array;
    if (valueStart_ == -1) {
      // Nothing pending, e.g. right after a nested container closed.
      keyStart_ = array ? -1 : i_ + 1;
    } else {
      const JsonParseStatus status = FinishValue(i_, array);
      if (status != JsonParseStatus::Ok) return Fail(status);
      pendingKind_ = JsonKind::Raw;
      afterColon_ = false;
      keyStart_ = i_ + 1;
    }
    valueStart_ = i_ + 1;
    ResetKey();
    return kGoOn;
  }

  // ':' ends a member name; an unquoted one is everything since keyStart_.
  TOVREL_KERNEL_FN Flow OnColon() {
    if (keyStart_ == -1) return Fail(JsonParseStatus::NoMemberName);
    lastTopSeen_ = !stack_.empty();
    if (stack_.empty()) return Fail(JsonParseStatus::NoContainer);
    if (stack_.back().kind == JsonKind::Array) return Fail(JsonParseStatus::ColonInArray);
    if (keyLen_ == 0 && !keyKnown_) keyLen_ = i_ - keyStart_;
    afterColon_ = true;
    valueStart_ = i_ + 1;
    return kGoOn;
  }

  // ']' ends the pending value as an item and closes the innermost container.
  // A blank unquoted element fails unless it follows the '[' directly: that
  // is a trailing comma.
  TOVREL_KERNEL_FN Flow OnCloseBracket() {
    if (valueStart_ != -1) {
      if (pendingKind_ != JsonKind::String) {
        valueLen_ = i_ - valueStart_;
        bool blank = true;
        for (std::ptrdiff_t k = valueStart_; k < i_; ++k) {
          if (Unit(t_[k]) > 0x20) {
            blank = false;
            break;
          }
        }
        if (blank && t_[valueStart_ - 1] != '[') return Fail(JsonParseStatus::TrailingComma);
      }
      const JsonParseStatus status = FinishValue(i_, true);
      if (status != JsonParseStatus::Ok) return Fail(status);
      ClearPending();
    }
    Pop();
    return kGoOn;
  }

  // '}' ends the pending value as a member and closes the innermost container.
  TOVREL_KERNEL_FN Flow OnCloseBrace() {
    if (valueStart_ != -1) {
      const JsonParseStatus status = FinishValue(i_, false);
      if (status != JsonParseStatus::Ok) return Fail(status);
      pendingKind_ = JsonKind::Raw;
      afterColon_ = false;
      keyStart_ = -1;
      valueStart_ = -1;
    }
    Pop();
    return kGoOn;
  }

  // The end of the text: a text that held no container is one scalar.
  TOVREL_KERNEL_FN Flow OnEnd() {
    if (!lastTopSeen_ && !merge_) return OutermostScalar();
    return kStop;
  }

  // The scan proper: skip to the next character that matters (inside a
  // string: its quote, a backslash or the end; outside: a structural
  // character), and take its step.
  TOVREL_KERNEL_FN void Scan() {
    for (;; ++i_) {
      bool wide = false;  // (GBK) the stretch skipped holds more than ASCII
      if (quote_ != 0) {
        i_ = SkipInString(t_, i_, n_, quote_, wide);
      } else {
        if (i_ == valueStart_ && pendingKind_ != JsonKind::String && ValueMayStart()) ReadNumberAhead(i_);
        i_ = SkipToStructural(t_, i_, n_, wide);
      }
      if (i_ < n_ && t_[i_] == 0) n_ = i_;  // the text ends at its first zero
      if (kGbk) {
        // A stretch runs from the last stop to this one; in a string, from
        // its opening quote to its closing one, over the backslashes between
        // (nothing happens in a string before it closes): checked whole.
        if (wide) stretchWide_ = true;
        stretchGoesOn_ = false;
        if (stretchWide_) {
          stretchGoesOn_ = quote_ != 0 && i_ < n_ && t_[i_] == '\\';
          if (!stretchGoesOn_) {
            if (!CheckStretch(i_ < n_ ? i_ : n_)) {
              GiveUp();
              return;
            }
            stretchWide_ = false;
            lastWideEnd_ = i_;
          }
        }
        if (!stretchGoesOn_) regionStart_ = i_ + 1;
      }
      if (i_ >= n_) {
        OnEnd();
        return;
      }
      Flow flow = kGoOn;
      const CharT ch = t_[i_];
      if (quote_ != 0) {
        // In a string: its closing quote, or a backslash.
        if (ch == '\\') {
          OnBackslash();
        } else {
          flow = OnCloseQuote();
        }
      } else {
        flow = OnStructural(ch);
      }
      if (flow == kStop) return;
      if (kGbk && !stretchGoesOn_) regionStart_ = i_ + 1;  // past a backslash's escaped character too
    }
  }

  // The step of a structural character outside strings.
  TOVREL_KERNEL_FN Flow OnStructural(CharT ch) {
    Flow flow = kGoOn;
    switch (ch) {
      case '"':
      case '\'': flow = OnOpenQuote(ch); break;
      case '\\': OnBackslash(); break;
      case '{': flow = OnOpen(true); break;
      case '[': flow = OnOpen(false); break;
      case ',': flow = OnComma(); break;
      case ':': flow = OnColon(); break;
      case ']': flow = OnCloseBracket(); break;
      case '}': flow = OnCloseBrace(); break;
      default: break;
    }
    return flow;
  }

  JsonNode* target_;
  const CharT* t_;
  std::ptrdiff_t n_;
  bool decode_;
  bool merge_;
  JsonParseStatus status_ = JsonParseStatus::Ok;
  bool needsConversion_ = false;
  std::ptrdiff_t i_ = 0;              // the character being scanned
  PlainStack<Open> stack_;            // open containers, innermost last
  PlainStack<Member> entries_;        // children waiting for their containers to close
  CharT quote_ = 0;                   // the quote of the open string; 0: none
  std::ptrdiff_t keyStart_ = -1;      // where the pending member name starts; -1: no name may start
  std::ptrdiff_t keyLen_ = 0;         // its length, once known
  bool keyKnown_ = false;             // the name was closed by its quote (it may be empty)
  std::ptrdiff_t valueStart_ = -1;    // where the pending value starts; -1: none pending
  std::ptrdiff_t valueLen_ = 0;       // the length of a quoted value, set at its closing quote ...
  std::ptrdiff_t valueLenFrom_ = -1;  // ... from where it was measured
  bool afterColon_ = false;           // a ':' was seen for the pending member
  // What the pending value is known to be: String once quoted, Object or
  // Array right after a nested container opened, Raw while it can only be an
  // unquoted token (classified when it ends).
  JsonKind pendingKind_ = JsonKind::Raw;
  bool lastTopSeen_ = false;  // the last step found a container on top (or closed one)
  // The target: the kind the scan has given it so far, and whether it was
  // opened as a container (its children are then entries_[0, ...)).
  JsonKind targetKind_;
  bool targetOpened_ = false;
  Arena* arena_;  // the new nodes' memory
  KeyInterner interner_;
  static constexpr std::size_t kNameCache = 512;
  TextBlock* nameCache_[kNameCache] = {};  // the name last seen after each name (and depth)
  std::ptrdiff_t lastBackslash_ = -1;      // where the last backslash outside a stretch was
  std::u16string unescaped_;
  std::u16string wide_;
  NumberToken ahead_;               // the number last read ahead ...
  std::ptrdiff_t aheadFrom_ = -1;   // ... the value start it was read from,
  std::ptrdiff_t aheadStart_ = -1;  // ... where it starts,
  std::ptrdiff_t aheadEnd_ = -1;    // ... and the delimiter after it
  NumberToken classified_;
  // GBK: the stretch since the last stop, whether it holds more than ASCII,
  // and the last one converted and checked.
  std::ptrdiff_t regionStart_ = 0;
  bool stretchWide_ = false;         // the stretch so far holds more than ASCII
  bool stretchGoesOn_ = false;       // ... and goes on past this stop (a backslash in a string)
  std::ptrdiff_t lastWideEnd_ = -1;  // where the last stretch beyond ASCII ended
  Span checked_{-1, -1};
  std::u16string checkedUnits_;
};

template <typename CharT>
TOVREL_KERNEL_FN JsonParseStatus ScanInto(JsonNode* target, std::basic_string_view<CharT> text, bool decodeUnicode,
                                          bool merge, ScanPath path, std::size_t& offset, bool& needsConversion) {
  try {
    if (path == ScanPath::kPlainFirst && !merge) {
      Scanner<CharT> plain(target, text, decodeUnicode, false);
      if (plain.RunPlain()) return JsonParseStatus::Ok;
    }
    Scanner<CharT> scanner(target, text, decodeUnicode, merge);
    const JsonParseStatus status = scanner.Run(offset);
    needsConversion = scanner.NeedsConversion();
    return status;
  } catch (const std::bad_alloc&) {  // the scanner itself could not be made
    return JsonParseStatus::OutOfMemory;
  }
}

}  // namespace

TOVREL_KERNEL_FN JsonParseStatus ScanText(JsonNode* target, std::u16string_view text, bool decodeUnicode, bool merge,
                                          ScanPath path, std::size_t& offset, bool& needsConversion) {
  return ScanInto(target, text, decodeUnicode, merge, path, offset, needsConversion);
}

TOVREL_KERNEL_FN JsonParseStatus ScanText(JsonNode* target, std::string_view text, bool decodeUnicode, bool merge,
                                          ScanPath path, std::size_t& offset, bool& needsConversion) {
  return ScanInto(target, text, decodeUnicode, merge, path, offset, needsConversion);
}

}  // namespace tovrel::detail::TOVREL_KERNEL
