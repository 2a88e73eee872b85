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

  int Run() {
    NodeReset(target_);
    const int status = Scan();
    if (status != kParseOk) {
      NodeReset(target_);
      return status;
    }
    if (!stack_.empty()) {
      NodeReset(target_);
      return kParseNoContainer;
    }
    return kParseOk;
  }

 private:
  // An open container, and where the items it collects start in items_.
  struct Open {
    JsonNode* node;
    std::size_t firstItem;
  };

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

  void ResetKey() {
    keyLen_ = 0;
    keyKnown_ = false;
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
  int OpenNested(JsonNode* top, bool object, std::ptrdiff_t i) {
    if (top->kind == JsonKind::Array) {
      JsonNode* node = object ? NodeCreateObject(arena_) : NodeCreateArray(arena_, 0);
      if (!AppendItem(top, node)) {
        NodeRelease(node);
        return kParseAttachFailed;
      }
      Push(node);
      return kParseOk;
    }
    if (keyStart_ == -1) return kParseNoMemberName;
    if (object && !merge_ && keyLen_ == 0 && !keyKnown_) return kParseNoMemberName;
    JsonNode* node = object ? NodeCreateObject(arena_) : NodeCreateArray(arena_, 0);
    if (!ObjectPut(top, MemberName(i, !merge_), node, arena_)) {
      NodeRelease(node);
      return kParseAttachFailed;
    }
    Push(node);
    return kParseOk;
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
  int FinishValue(std::ptrdiff_t end, bool inArray) {
    std::u16string_view name;
    std::u16string_view token;
    JsonKind kind = JsonKind::String;
    double d = 0;
    std::int64_t n = 0;
    const PlainNumber* plain = nullptr;
    if (pendingKind_ != 4) valueLen_ = end - valueStart_;
    token = Slice(valueStart_, valueLen_, end);
    if (inArray) {
      if (pendingKind_ != 4) {
        token = TrimToken(token);
        if (token.empty()) return kParseOk;
        kind = Classify(token, d, n, plain);
      }
    } else {
      if (keyStart_ == -1) return kParseNoMemberName;
      name = MemberName(end, true);
      if (pendingKind_ != 4) {
        token = TrimToken(token);
        kind = Classify(token, d, n, plain);
      }
    }
    JsonNode* container = Top();
    if (!container) return kParseNoContainer;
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
      return kParseAttachFailed;
    }
    return kParseOk;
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

  int Scan() {
    std::ptrdiff_t i = 0;
    for (;;) {
      if (quote_ != 0) {
        while (i < n_ && t_[i] != quote_ && t_[i] != u'\\' && t_[i] != 0) ++i;
      } else {
        if (i == valueStart_ && pendingKind_ != 4) ReadNumberAhead(i);
        while (i < n_ && !IsStructural(t_[i])) ++i;
      }
      if (i < n_ && t_[i] == 0) n_ = i;  // the text ends at its first zero
      if (i >= n_) {
        // The terminator: a text that held no container is one scalar.
        if (lastTop_ == nullptr && !merge_) OutermostScalar();
        return kParseOk;
      }
      const char16_t ch = t_[i];
      switch (ch) {
        case u'"':
        case u'\'': {
          JsonNode* top = Top();
          lastTop_ = top;
          if (top && top->kind == JsonKind::Object && !afterColon_) {
            if (quote_ == 0) {
              quote_ = ch;
              keyStart_ = i + 1;
              ResetKey();
              valueLen_ = 0;
              valueStart_ = -1;
            } else {
              keyLen_ = i - keyStart_;
              keyKnown_ = true;
              quote_ = 0;
            }
          } else if (top) {
            pendingKind_ = 4;
            if (quote_ == 0) {
              quote_ = ch;
              valueStart_ = i + 1;
            } else {
              valueLen_ = i - valueStart_;
              quote_ = 0;
            }
          } else {
            if (merge_) return kParseNoContainer;
            if (quote_ == 0) {
              quote_ = ch;
              keyStart_ = i + 1;
              ResetKey();
              valueLen_ = 0;
              valueStart_ = -1;
            } else {
              // An outermost string, kept exactly as written.
              NodeSetString(target_, Slice(keyStart_, i - keyStart_, i));
              return kParseOk;
            }
          }
          ++i;
          continue;
        }
        case u'\\':
          if (i + 1 < n_ && (t_[i + 1] == u'"' || t_[i + 1] == u'\'' || t_[i + 1] == u'\\')) {
            i += 2;
          } else {
            ++i;
          }
          continue;
        default:
          break;
      }
      // Structural characters outside strings.
      switch (ch) {
        case u'{':
        case u'[': {
          const bool object = ch == u'{';
          JsonNode* top = Top();
          lastTop_ = top;
          if (top) {
            const int status = OpenNested(top, object, i);
            if (status != kParseOk) return status;
            pendingKind_ = object ? 6 : 5;
          } else {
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
            pendingKind_ = -1;
          }
          valueLen_ = 0;
          ResetKey();
          afterColon_ = false;
          if (object) {
            valueStart_ = -1;
            keyStart_ = i + 1;
          } else {
            valueStart_ = i + 1;
            keyStart_ = -1;
          }
          break;
        }
        case u',': {
          JsonNode* top = Top();
          lastTop_ = top;
          if (!top) return kParseNoContainer;
          if (valueStart_ == -1) {
            valueStart_ = i + 1;
            keyStart_ = top->kind == JsonKind::Object ? i + 1 : -1;
            ResetKey();
          } else {
            const int status = FinishValue(i, top->kind == JsonKind::Array);
            if (status != kParseOk) return status;
            pendingKind_ = -1;
            afterColon_ = false;
            valueStart_ = i + 1;
            keyStart_ = i + 1;
            ResetKey();
          }
          break;
        }
        case u':': {
          if (keyStart_ == -1) return kParseNoMemberName;
          JsonNode* top = Top();
          lastTop_ = top;
          if (!top) return kParseNoContainer;
          if (top->kind == JsonKind::Array) return kParseColonInArray;
          if (keyLen_ == 0 && !keyKnown_) keyLen_ = i - keyStart_;
          afterColon_ = true;
          valueStart_ = i + 1;
          break;
        }
        case u']': {
          if (valueStart_ == -1) {
            Pop();
            break;
          }
          if (pendingKind_ != 4) {
            valueLen_ = i - valueStart_;
            bool blank = true;
            for (std::ptrdiff_t k = valueStart_; k < i; ++k) {
              if (t_[k] > 0x20) {
                blank = false;
                break;
              }
            }
            if (blank && t_[valueStart_ - 1] != u'[') return kParseTrailingComma;
          }
          const int status = FinishValue(i, true);
          if (status != kParseOk) return status;
          pendingKind_ = -1;
          afterColon_ = false;
          keyStart_ = -1;
          ResetKey();
          valueStart_ = -1;
          valueLen_ = 0;
          Pop();
          break;
        }
        case u'}': {
          if (valueStart_ != -1) {
            const int status = FinishValue(i, false);
            if (status != kParseOk) return status;
            pendingKind_ = -1;
            afterColon_ = false;
            keyStart_ = -1;
            valueStart_ = -1;
          }
          Pop();
          break;
        }
        default:
          break;
      }
      ++i;
    }
  }

  JsonNode* target_;
  const char16_t* t_;
  std::ptrdiff_t n_;
  bool decode_;
  bool merge_;
  std::vector<Open> stack_;        // open containers, innermost last
  std::vector<JsonNode*> items_;  // items of open arrays, not yet in their lists
  char16_t quote_ = 0;
  std::ptrdiff_t keyStart_ = -1;
  std::ptrdiff_t keyLen_ = 0;
  bool keyKnown_ = false;  // the name was closed by its quote (it may be empty)
  std::ptrdiff_t valueStart_ = -1;
  std::ptrdiff_t valueLen_ = 0;
  bool afterColon_ = false;
  int pendingKind_ = -1;
  JsonNode* lastTop_ = nullptr;
  Arena* arena_ = NewFilledArena();  // the new nodes' memory; each node keeps it alive
  std::u16string nameBuf_;
  std::u16string valueBuf_;
  PlainNumber ahead_;                // the number last read ahead ...
  std::u16string_view aheadToken_;  // ... and its characters in the text
};

int Parse(JsonNode* target, std::u16string_view text, bool decodeUnicode, bool merge) {
  if (!target) return kParseNoTarget;
  // The text runs to its first zero; one that ends at once is empty.
  if (text.empty() || text[0] == 0) return kParseOk;
  try {
    Scanner scanner(target, text, decodeUnicode, merge);
    return scanner.Run();
  } catch (const std::bad_alloc&) {
    NodeReset(target);
    return kParseOutOfMemory;
  }
}

}  // namespace

int ParseInto(JsonNode* target, std::u16string_view text, bool decodeUnicode) {
  return Parse(target, text, decodeUnicode, false);
}

int ParseForMerge(JsonNode* target, std::u16string_view text, bool decodeUnicode) {
  return Parse(target, text, decodeUnicode, true);
}

}  // namespace tovrel::detail
