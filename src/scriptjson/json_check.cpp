/*
 * Walks the text once with a single cursor, pos_, which moves forward and never backs up.
 * CheckJsonText builds a Checker for the call and Run drives it: Value handles nesting with its
 * own stack, MemberName reads names and colons, and Scalar picks the reader for strings, words and
 * numbers. The readers consume only what belongs to their token and leave what follows to the
 * caller. A failure at any depth returns false without moving the cursor back, so Run can report
 * its place as the error offset.
 */
#include "scriptjson/json_check.h"

#include <vector>

namespace tovrel::detail {

namespace {

class Checker {
 public:
  // Both views are kept without copying, so the texts must outlive the Checker. The cursor and
  // capture start fresh only here, so one Checker serves one Run.
  Checker(std::u16string_view text, std::u16string_view memberName) : s_(text), memberName_(memberName) {}

  JsonCheck Run() {
    JsonCheck result;
    SkipWhite();
    // Decided before Value moves the cursor. Only a string that is the whole value is decoded into
    // the result; nested strings are checked but not stored.
    const bool topIsString = pos_ < s_.size() && s_[pos_] == u'"';
    std::u16string decoded;
    if (Value(topIsString ? &decoded : nullptr)) {
      SkipWhite();
      if (pos_ == s_.size()) {
        result.ok = true;
        result.isString = topIsString;
        if (topIsString) result.stringValue = std::move(decoded);
        result.hasMember = found_;
        result.memberBegin = memberBegin_;
        result.memberEnd = memberEnd_;
        return result;
      }
    }
    // Can equal the text's length when the text ends too early: "[1" gives 2, an empty text 0.
    result.errorOffset = pos_;
    return result;
  }

 private:
  bool At(char16_t c) const { return pos_ < s_.size() && s_[pos_] == c; }
  bool Digit() const { return pos_ < s_.size() && s_[pos_] >= u'0' && s_[pos_] <= u'9'; }

  void SkipWhite() {
    while (pos_ < s_.size() && (s_[pos_] == u' ' || s_[pos_] == u'\t' || s_[pos_] == u'\n' || s_[pos_] == u'\r'))
      ++pos_;
  }

  // Matches a prefix only: "truex" passes here and is refused by the caller at the x.
  bool Word(std::u16string_view w) {
    if (s_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }

  bool Digits() {
    if (!Digit()) return false;
    while (Digit()) ++pos_;
    return true;
  }

  bool Number() {
    if (At(u'-')) ++pos_;
    // A leading zero ends the integer part. For "01" the number is just "0", and the caller then
    // refuses the text at offset 1.
    if (At(u'0')) {
      ++pos_;
    } else if (!Digits()) {
      return false;
    }
    if (At(u'.')) {
      ++pos_;
      if (!Digits()) return false;
    }
    if (At(u'e') || At(u'E')) {
      ++pos_;
      if (At(u'+') || At(u'-')) ++pos_;
      if (!Digits()) return false;
    }
    return true;
  }

  static int Hex(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }

  // A string starting at the opening quote; its content goes to out when given.
  bool String(std::u16string* out) {
    ++pos_;
    while (pos_ < s_.size()) {
      const char16_t c = s_[pos_];
      if (c == u'"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return false;
      if (c != u'\\') {
        if (out) out->push_back(c);
        ++pos_;
        continue;
      }
      // Escape failures leave pos_ on the backslash, so the error offset points at the start of
      // the bad escape.
      if (pos_ + 1 >= s_.size()) return false;
      char16_t decoded;
      switch (s_[pos_ + 1]) {
        case u'"': decoded = u'"'; break;
        case u'\\': decoded = u'\\'; break;
        case u'/': decoded = u'/'; break;
        case u'b': decoded = u'\b'; break;
        case u'f': decoded = u'\f'; break;
        case u'n': decoded = u'\n'; break;
        case u'r': decoded = u'\r'; break;
        case u't': decoded = u'\t'; break;
        case u'u': {
          if (pos_ + 6 > s_.size()) return false;
          unsigned v = 0;
          for (std::size_t i = pos_ + 2; i < pos_ + 6; ++i) {
            const int h = Hex(s_[i]);
            if (h < 0) return false;
            v = v * 16 + static_cast<unsigned>(h);
          }
          if (out) out->push_back(static_cast<char16_t>(v));
          pos_ += 6;
          continue;
        }
        default: return false;
      }
      if (out) out->push_back(decoded);
      pos_ += 2;
    }
    return false;
  }

  bool Scalar(std::u16string* out) {
    if (pos_ >= s_.size()) return false;
    switch (s_[pos_]) {
      case u'"': return String(out);
      case u't': return Word(u"true");
      case u'f': return Word(u"false");
      case u'n': return Word(u"null");
      default: return Number();
    }
  }

  // One value, with containers tracked on an explicit stack.
  bool Value(std::u16string* topString) {
    std::vector<char16_t> open;  // '{' or '['
    for (;;) {
      // A value starts here.
      SkipWhite();
      // Depth 1 means directly inside the outermost object, so values nested in the captured one
      // don't move its start.
      if (capturing_ && open.size() == 1) valueBegin_ = pos_;
      if (At(u'{') || At(u'[')) {
        const char16_t kind = s_[pos_++];
        SkipWhite();
        if (At(kind == u'{' ? u'}' : u']')) {
          ++pos_;
        } else {
          open.push_back(kind);
          if (kind == u'{' && !MemberName(open.size() == 1)) return false;
          continue;
        }
      } else if (!Scalar(open.empty() ? topString : nullptr)) {
        return false;
      }
      // A value ended: close containers or move to the next element.
      for (;;) {
        // Each pass closes at most one container. After a comma the outer loop demands another
        // value, or MemberName another name, which is why a trailing comma fails.
        if (open.empty()) return true;
        if (capturing_ && open.size() == 1) {
          // The asked-for member's value ends here; a later one of the same name replaces it.
          capturing_ = false;
          found_ = true;
          memberBegin_ = valueBegin_;
          // For {"a":1,"a":[2]} and the name a, the range is first [5, 6), then [11, 14), brackets
          // included.
          memberEnd_ = pos_;
        }
        SkipWhite();
        const char16_t kind = open.back();
        if (At(u',')) {
          ++pos_;
          if (kind == u'{' && !MemberName(open.size() == 1)) return false;
          break;
        }
        if (!At(kind == u'{' ? u'}' : u']')) return false;
        ++pos_;
        open.pop_back();
      }
    }
  }

  // A member name and its colon. A member of the top-level object whose name
  // is the one asked for starts a capture of its value.
  bool MemberName(bool topLevel) {
    SkipWhite();
    const bool wanted = topLevel && !memberName_.empty();
    name_.clear();
    if (!At(u'"') || !String(wanted ? &name_ : nullptr)) return false;
    SkipWhite();
    if (!At(u':')) return false;
    ++pos_;
    // Deeper names leave capturing_ alone; otherwise the b in {"a":{"b":1}} would cancel the
    // capture of a.
    if (topLevel) capturing_ = wanted && name_ == memberName_;
    return true;
  }

  std::u16string_view s_;
  std::size_t pos_ = 0;
  // The member asked for, and its capture.
  std::u16string_view memberName_;
  // Reused between names, and String appends, so MemberName must clear it first.
  std::u16string name_;
  bool capturing_ = false;
  std::size_t valueBegin_ = 0;
  bool found_ = false;
  std::size_t memberBegin_ = 0;
  std::size_t memberEnd_ = 0;
};

}  // namespace

JsonCheck CheckJsonText(std::u16string_view text, std::u16string_view memberName) {
  return Checker(text, memberName).Run();
}

}  // namespace tovrel::detail
