#include "json/parser.h"

#include <string>
#include <vector>

#include "json/node.h"
#include "json/tokens.h"

namespace tovrel::detail {
namespace {

// Characters with a role outside strings.
bool IsStructural(char16_t c) {
  switch (c) {
    case u'"': case u'\'': case u'{': case u'}': case u'[': case u']': case u',': case u':': case u'\\':
    case u'\0':  // the text ends at its first zero
      return true;
    default:
      return false;
  }
}

Arena* NewFilledArena() {
  Arena* arena = Arena::Create();
  arena->BeginFill();
  return arena;
}

// The scan: one step per structural character, each in a function of its own
// (OnQuote, OnOpen, OnComma, OnColon, OnCloseBracket, OnCloseBrace, and
// OnBackslash for escapes), over the state below. A step returns kGoOn, or
// kStop with status_ holding the outcome.
class Scanner {
 public:
  Scanner(JsonNode* target, std::u16string_view text, bool decodeUnicode, bool merge)
      : target_(target), t_(text.data()), n_(static_cast<std::ptrdiff_t>(text.size())),
        decode_(decodeUnicode), merge_(merge) {}

  ~Scanner() {
    // Items of arrays left open (a failed scan) are in no list yet.
    while (!items_.empty()) {
      JsonNode* item = items_.back();
      items_.pop_back();
      NodeForgetContainer(item);
      NodeRelease(item);
    }
    arena_->EndFill();
    arena_->Release();
  }

  // Fills the target; the status, and in offset where the scan stopped when
  // it failed (the length of the text for containers left open).
  JsonParseStatus Run(std::size_t& offset) {
    NodeReset(target_);
    try {
      Scan();
      if (status_ == JsonParseStatus::Ok && !stack_.empty()) {
        status_ = JsonParseStatus::NoContainer;
        i_ = n_;
      }
    } catch (const std::bad_alloc&) {
      status_ = JsonParseStatus::OutOfMemory;
    }
    if (status_ != JsonParseStatus::Ok) {
      NodeReset(target_);
      offset = static_cast<std::size_t>(i_);
    }
    return status_;
  }

 private:
  enum Flow : bool { kStop = false, kGoOn = true };

  // An open container, and where the items it collects start in items_.
  struct Open {
    JsonNode* node;
    std::size_t firstItem;
  };

  Flow Fail(JsonParseStatus status) {
    status_ = status;
    return kStop;
  }

  JsonNode* Top() const { return stack_.empty() ? nullptr : stack_.back().node; }

  void Push(JsonNode* node) { stack_.push_back(Open{node, items_.size()}); }

  void Pop() {
    if (stack_.empty()) {
      lastTop_ = nullptr;
      return;
    }
    lastTop_ = stack_.back().node;
    HandOverItems();
    stack_.pop_back();
  }

  // The items of the innermost open array wait in items_ until it closes and
  // then go into its list in one step, which gets exactly the room they take:
  // most arrays are small, and room for eight items each (the list's first
  // size) would be most of their memory. Items go anywhere else (into a
  // container that is no array) as ArrayAppend puts them.
  bool AppendItem(JsonNode* container, JsonNode* item) {
    if (container->kind != JsonKind::Array || container != Top() || !container->value.list) {
      return ArrayAppend(container, item);
    }
    item->parent = container;
    items_.push_back(item);
    return true;
  }

  // Puts the waiting items of the innermost open container into its list.
  // Called when it closes, and before a member is put into it (which turns
  // an array into an object, releasing its items).
  void HandOverItems() {
    Open& open = stack_.back();
    if (items_.size() == open.firstItem) return;
    JsonNode* node = open.node;
    // Only arrays collect items, and they stay arrays until this hand-over.
    const auto n = static_cast<std::int32_t>(items_.size() - open.firstItem);
    ListAppendAll(node->value.list, items_.data() + open.firstItem, n, node->arena == arena_ ? arena_ : nullptr);
    items_.resize(open.firstItem);
  }

  // No member name pending: keyStart_ is set to where one may begin.
  void ResetKey() {
    keyLen_ = 0;
    keyKnown_ = false;
  }

  // The state after a value was finished (or a container closed): nothing
  // pending.
  void ClearPending() {
    pendingKind_ = JsonKind::Raw;
    afterColon_ = false;
    keyStart_ = -1;
    ResetKey();
    valueStart_ = -1;
    valueLen_ = 0;
  }

  std::u16string_view Slice(std::ptrdiff_t start, std::ptrdiff_t len, std::ptrdiff_t end) const {
    if (start < 0 || start > end) return {};
    if (len > end - start) len = end - start;
    if (len < 0) len = 0;
    return std::u16string_view(t_ + start, static_cast<std::size_t>(len));
  }

  // The pending member name, trimmed (unless trim is false) and unescaped.
  std::u16string_view MemberName(std::ptrdiff_t end, bool trim) {
    std::u16string_view name = Slice(keyStart_, keyLen_, end);
    if (trim) name = TrimToken(name);
    if (name.find(u'\\') == std::u16string_view::npos) return name;
    nameBuf_.assign(name.data(), name.size());
    UnescapeInPlace(nameBuf_, decode_);
    // Names, like every text of the tree, end at their first zero code unit.
    const std::size_t zero = nameBuf_.find(u'\0');
    if (zero != std::u16string::npos) nameBuf_.resize(zero);
    return nameBuf_;
  }

  // A new container as member or element of top, pushed on the stack.
  JsonParseStatus OpenNested(JsonNode* top, bool object) {
    if (top->kind == JsonKind::Array) {
      JsonNode* node = object ? NodeCreateObject(arena_) : NodeCreateArray(arena_, 0);
      if (!AppendItem(top, node)) {
        NodeRelease(node);
        return JsonParseStatus::AttachFailed;
      }
      Push(node);
      return JsonParseStatus::Ok;
    }
    if (keyStart_ == -1) return JsonParseStatus::NoMemberName;
    // An object needs a name; an array may have the empty one (and in a merge
    // text, an object may too).
    if (object && !merge_ && keyLen_ == 0 && !keyKnown_) return JsonParseStatus::NoMemberName;
    JsonNode* node = object ? NodeCreateObject(arena_) : NodeCreateArray(arena_, 0);
    if (!ObjectPut(top, MemberName(i_, !merge_), node, arena_)) {
      NodeRelease(node);
      return JsonParseStatus::AttachFailed;
    }
    Push(node);
    return JsonParseStatus::Ok;
  }

  // The target itself opened as the outermost container: it keeps its content
  // when it already has that kind (text after a closed container adds to it),
  // and is given an empty one of that kind otherwise.
  void OpenOutermost(bool object) {
    Push(target_);
    if (object && target_->kind != JsonKind::Object) {
      NodeClearContent(target_);
      target_->value.table = TableMake();
      target_->kind = JsonKind::Object;
    } else if (!object && target_->kind != JsonKind::Array) {
      NodeClearContent(target_);
      target_->value.list = ListMake();
      target_->kind = JsonKind::Array;
    }
  }

  // A plain number at the start of a pending value, read in the same pass
  // that finds where the value ends: in number-heavy texts most values are
  // such numbers, and reading each one three times (to find its end, to trim
  // it, to classify and convert it) is most of the scan's work. When the
  // number, with nothing but blanks around it, runs up to a ',', ']' or '}',
  // it is exactly the token that FinishValue will trim from the text: it is
  // kept for Classify, and the scan goes on at that delimiter (the characters
  // skipped are none of them structural). Anything else leaves i unchanged
  // for the general scan (past the blanks it began with).
  void ReadNumberAhead(std::ptrdiff_t& i) {
    std::ptrdiff_t begin = i;
    while (begin < n_ && IsTrimmed(t_[begin])) ++begin;
    i = begin;  // blanks are not structural: the scan skips them either way
    if (begin >= n_) return;
    const char16_t first = t_[begin];
    if (!(first >= u'0' && first <= u'9') && first != u'-' && first != u'+' && first != u'.') return;
    const PlainNumber number = ReadPlainNumber(t_ + begin, t_ + n_);
    if (number.kind == JsonKind::Raw) return;
    std::ptrdiff_t after = number.end - t_;
    while (after < n_ && IsTrimmed(t_[after])) ++after;
    if (after >= n_ || (t_[after] != u',' && t_[after] != u']' && t_[after] != u'}')) return;
    ahead_ = number;
    aheadToken_ = std::u16string_view(t_ + begin, static_cast<std::size_t>(number.end - (t_ + begin)));
    i = after;
  }

  // ClassifyAndRead, or the number read ahead when the token is that very one
  // (an empty token never is: before anything was read ahead, aheadToken_ is
  // empty too); plain is then set to what was read.
  JsonKind Classify(std::u16string_view token, double& d, std::int64_t& n, const PlainNumber*& plain) const {
    if (token.data() == aheadToken_.data() && token.size() == aheadToken_.size() && !token.empty()) {
      d = ahead_.d;
      n = ahead_.i;
      plain = &ahead_;
      return ahead_.kind;
    }
    return ClassifyAndRead(token, d, n);
  }

  // Makes a node of the pending value, which ends before index end, and puts it
  // into the innermost container.
  JsonParseStatus FinishValue(std::ptrdiff_t end, bool inArray) {
    const bool quoted = pendingKind_ == JsonKind::String;
    std::u16string_view name;
    std::u16string_view token;
    JsonKind kind = JsonKind::String;
    double d = 0;
    std::int64_t n = 0;
    const PlainNumber* plain = nullptr;
    if (!quoted) valueLen_ = end - valueStart_;
    token = Slice(valueStart_, valueLen_, end);
    if (inArray) {
      if (!quoted) {
        token = TrimToken(token);
        if (token.empty()) return JsonParseStatus::Ok;  // an empty element vanishes
        kind = Classify(token, d, n, plain);
      }
    } else {
      if (keyStart_ == -1) return JsonParseStatus::NoMemberName;
      name = MemberName(end, true);
      if (!quoted) {
        token = TrimToken(token);
        kind = Classify(token, d, n, plain);
      }
    }
    JsonNode* container = Top();
    if (!container) return JsonParseStatus::NoContainer;
    JsonNode* node = nullptr;
    switch (kind) {
      case JsonKind::Null: node = NodeCreateNull(arena_); break;
      case JsonKind::Double:
      case JsonKind::Integer: node = NodeCreateNumberToken(kind, token, d, n, arena_, plain); break;
      case JsonKind::Boolean: node = NodeCreateBoolean(token == u"true", arena_); break;
      case JsonKind::String:
        if (token.find(u'\\') == std::u16string_view::npos) {
          node = NodeCreateString(token, arena_);
        } else {
          valueBuf_.assign(token.data(), token.size());
          UnescapeInPlace(valueBuf_, decode_);
          node = NodeCreateString(valueBuf_, arena_);
        }
        break;
      default: node = NodeCreateRaw(token, arena_); break;
    }
    if (!inArray && container->kind == JsonKind::Array) HandOverItems();
    const bool attached = inArray ? AppendItem(container, node) : ObjectPut(container, name, node, arena_);
    if (!attached) {
      NodeRelease(node);
      return JsonParseStatus::AttachFailed;
    }
    return JsonParseStatus::Ok;
  }

  // The whole text, trimmed, as the target's one scalar.
  void OutermostScalar() {
    const std::u16string_view token = TrimToken(std::u16string_view(t_, static_cast<std::size_t>(n_)));
    switch (ClassifyToken(token)) {
      case JsonKind::Null: NodeSetNull(target_); break;
      case JsonKind::Double: NodeSetDouble(target_, ParseDouble(token)); break;
      case JsonKind::Integer: NodeSetInteger(target_, ParseInteger(token)); break;
      case JsonKind::Boolean: NodeSetBoolean(target_, token == u"true"); break;
      default: NodeSetRaw(target_, token); break;
    }
  }

  // --- One step per structural character (i_ is its index) ---------------

  // A quote opens or closes a member name, a string value, or a string at the
  // outermost level. Member names (in an object before its ':') and the
  // outermost string start at keyStart_, values at valueStart_. While a string
  // is open the scan stops only at its own quote character, so a quote seen
  // with quote_ set closes it.
  Flow OnQuote(char16_t ch) {
    JsonNode* top = Top();
    lastTop_ = top;
    if (!top && merge_) return Fail(JsonParseStatus::NoContainer);
    const bool value = top && !(top->kind == JsonKind::Object && !afterColon_);
    if (quote_ == 0) {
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
    quote_ = 0;
    if (value) {
      valueLen_ = i_ - valueStart_;
    } else if (top) {
      keyLen_ = i_ - keyStart_;
      keyKnown_ = true;
    } else {
      // An outermost string, kept exactly as written; the rest is ignored.
      NodeSetString(target_, Slice(keyStart_, i_ - keyStart_, i_));
      return kStop;
    }
    return kGoOn;
  }

  // A backslash before a quote or a backslash hides it from the scan, inside
  // strings and out; before anything else it is an ordinary character.
  void OnBackslash() {
    if (i_ + 1 < n_ && (t_[i_ + 1] == u'"' || t_[i_ + 1] == u'\'' || t_[i_ + 1] == u'\\')) ++i_;
  }

  // '{' or '[': a nested container, or the target as the outermost one.
  Flow OnOpen(bool object) {
    JsonNode* top = Top();
    lastTop_ = top;
    if (top) {
      const JsonParseStatus status = OpenNested(top, object);
      if (status != JsonParseStatus::Ok) return Fail(status);
      pendingKind_ = object ? JsonKind::Object : JsonKind::Array;
    } else {
      OpenOutermost(object);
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
  Flow OnComma() {
    JsonNode* top = Top();
    lastTop_ = top;
    if (!top) return Fail(JsonParseStatus::NoContainer);
    if (valueStart_ == -1) {
      // Nothing pending, e.g. right after a nested container closed.
      keyStart_ = top->kind == JsonKind::Object ? i_ + 1 : -1;
    } else {
      const JsonParseStatus status = FinishValue(i_, top->kind == JsonKind::Array);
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
  Flow OnColon() {
    if (keyStart_ == -1) return Fail(JsonParseStatus::NoMemberName);
    JsonNode* top = Top();
    lastTop_ = top;
    if (!top) return Fail(JsonParseStatus::NoContainer);
    if (top->kind == JsonKind::Array) return Fail(JsonParseStatus::ColonInArray);
    if (keyLen_ == 0 && !keyKnown_) keyLen_ = i_ - keyStart_;
    afterColon_ = true;
    valueStart_ = i_ + 1;
    return kGoOn;
  }

  // ']' ends the pending value as an item and closes the innermost container.
  // A blank unquoted element fails unless it follows the '[' directly: that
  // is a trailing comma.
  Flow OnCloseBracket() {
    if (valueStart_ != -1) {
      if (pendingKind_ != JsonKind::String) {
        valueLen_ = i_ - valueStart_;
        bool blank = true;
        for (std::ptrdiff_t k = valueStart_; k < i_; ++k) {
          if (t_[k] > 0x20) {
            blank = false;
            break;
          }
        }
        if (blank && t_[valueStart_ - 1] != u'[') return Fail(JsonParseStatus::TrailingComma);
      }
      const JsonParseStatus status = FinishValue(i_, true);
      if (status != JsonParseStatus::Ok) return Fail(status);
      ClearPending();
    }
    Pop();
    return kGoOn;
  }

  // '}' ends the pending value as a member and closes the innermost container.
  Flow OnCloseBrace() {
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
  void OnEnd() {
    if (lastTop_ == nullptr && !merge_) OutermostScalar();
  }

  // The scan proper: skip to the next character that matters (inside a
  // string: its quote, a backslash or the end; outside: a structural
  // character), and take its step.
  void Scan() {
    for (;; ++i_) {
      if (quote_ != 0) {
        while (i_ < n_ && t_[i_] != quote_ && t_[i_] != u'\\' && t_[i_] != 0) ++i_;
      } else {
        if (i_ == valueStart_ && pendingKind_ != JsonKind::String) ReadNumberAhead(i_);
        while (i_ < n_ && !IsStructural(t_[i_])) ++i_;
      }
      if (i_ < n_ && t_[i_] == 0) n_ = i_;  // the text ends at its first zero
      if (i_ >= n_) {
        OnEnd();
        return;
      }
      Flow flow = kGoOn;
      switch (const char16_t ch = t_[i_]) {
        case u'"':
        case u'\'': flow = OnQuote(ch); break;
        case u'\\': OnBackslash(); break;
        case u'{': flow = OnOpen(true); break;
        case u'[': flow = OnOpen(false); break;
        case u',': flow = OnComma(); break;
        case u':': flow = OnColon(); break;
        case u']': flow = OnCloseBracket(); break;
        case u'}': flow = OnCloseBrace(); break;
        default: break;
      }
      if (flow == kStop) return;
    }
  }

  JsonNode* target_;
  const char16_t* t_;
  std::ptrdiff_t n_;
  bool decode_;
  bool merge_;
  JsonParseStatus status_ = JsonParseStatus::Ok;
  std::ptrdiff_t i_ = 0;           // the character being scanned
  std::vector<Open> stack_;        // open containers, innermost last
  std::vector<JsonNode*> items_;  // items of open arrays, not yet in their lists
  char16_t quote_ = 0;            // the quote of the open string; 0: none
  std::ptrdiff_t keyStart_ = -1;  // where the pending member name starts; -1: no name may start
  std::ptrdiff_t keyLen_ = 0;     // its length, once known
  bool keyKnown_ = false;         // the name was closed by its quote (it may be empty)
  std::ptrdiff_t valueStart_ = -1;  // where the pending value starts; -1: none pending
  std::ptrdiff_t valueLen_ = 0;     // the length of a quoted value, set at its closing quote
  bool afterColon_ = false;         // a ':' was seen for the pending member
  // What the pending value is known to be: String once quoted, Object or
  // Array right after a nested container opened, Raw while it can only be an
  // unquoted token (classified when it ends).
  JsonKind pendingKind_ = JsonKind::Raw;
  JsonNode* lastTop_ = nullptr;      // the container the last step found on top (or popped)
  Arena* arena_ = NewFilledArena();  // the new nodes' memory; each node keeps it alive
  std::u16string nameBuf_;
  std::u16string valueBuf_;
  PlainNumber ahead_;                // the number last read ahead ...
  std::u16string_view aheadToken_;  // ... and its characters in the text
};

JsonParseStatus Parse(JsonNode* target, std::u16string_view text, bool decodeUnicode, bool merge,
                      std::size_t* errorOffset) {
  std::size_t offset = 0;
  JsonParseStatus status = JsonParseStatus::Ok;
  if (!target) {
    status = JsonParseStatus::NoTarget;
  } else if (!text.empty() && text[0] != 0) {  // the text runs to its first zero
    try {
      Scanner scanner(target, text, decodeUnicode, merge);
      status = scanner.Run(offset);
    } catch (const std::bad_alloc&) {  // the scanner itself could not be made
      status = JsonParseStatus::OutOfMemory;
    }
  }
  if (errorOffset) *errorOffset = offset;
  return status;
}

}  // namespace

int ParseInto(JsonNode* target, std::u16string_view text, bool decodeUnicode, std::size_t* errorOffset) {
  return static_cast<int>(Parse(target, text, decodeUnicode, false, errorOffset));
}

int ParseForMerge(JsonNode* target, std::u16string_view text, bool decodeUnicode) {
  return static_cast<int>(Parse(target, text, decodeUnicode, true, nullptr));
}

}  // namespace tovrel::detail
