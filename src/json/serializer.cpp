#include "json/serializer.h"

#include <charconv>
#include <vector>

#include "json/containers.h"
#include "json/node.h"
#include "json/packed_number.h"
#include "platform/codepage.h"

namespace tovrel::detail {
namespace {

// The second character of the two-character escape of each character up to
// the backslash, or 0; everything above the backslash is written as it is.
struct EscapeTable {
  char second[u'\\' + 1] = {};
  constexpr EscapeTable() {
    second[u'"'] = '"';
    second[u'\\'] = '\\';
    second[u'/'] = '/';
    second[u'\b'] = 'b';
    second[u'\t'] = 't';
    second[u'\n'] = 'n';
    second[u'\r'] = 'r';
    second[u'\f'] = 'f';
  }
};
constexpr EscapeTable kEscapes;

// The two-character escape of c, or 0 when c is written as it is.
char EscapeOf(char16_t c) { return c <= u'\\' ? kEscapes.second[c] : 0; }

// Appends text to out with escapes, copying the runs between them whole.
template <typename CharT, typename InT>
void AppendEscapedRuns(std::basic_string<CharT>& out, std::basic_string_view<InT> text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char second = EscapeOf(static_cast<char16_t>(text[i]));
    if (second == 0) continue;
    out.append(text.begin() + static_cast<std::ptrdiff_t>(run), text.begin() + static_cast<std::ptrdiff_t>(i));
    out.push_back(CharT('\\'));
    out.push_back(static_cast<CharT>(second));
    run = i + 1;
  }
  out.append(text.begin() + static_cast<std::ptrdiff_t>(run), text.end());
}

// The literal of a number or raw token as ASCII characters (all but raw
// tokens, which may be any text: those are in text).
struct Literal {
  char buffer[64];
  std::string_view ascii;
  TextView text;
};
void ReadLiteral(const JsonNode* node, Literal& out) {
  switch (FormOf(node)) {
    case kFormIntValue: {
      const auto r = std::to_chars(out.buffer, out.buffer + sizeof out.buffer, node->value.i);
      out.ascii = std::string_view(out.buffer, static_cast<std::size_t>(r.ptr - out.buffer));
      break;
    }
    case kFormDoubleValue: {
      const auto r =
          std::to_chars(out.buffer, out.buffer + sizeof out.buffer, node->value.d, std::chars_format::general, 13);
      out.ascii = std::string_view(out.buffer, static_cast<std::size_t>(r.ptr - out.buffer));
      break;
    }
    case kFormPacked: {
      static_assert(sizeof(Literal::buffer) >= sizeof(PackedNumber::Spelling), "room to spell");
      auto* spelling = reinterpret_cast<PackedNumber::Spelling*>(out.buffer);
      out.ascii = PackedNumber{node->value.digits, node->shape}.Spell(*spelling);
      break;
    }
    case kFormText: out.text = TextView(node->value.text); break;
    default: break;
  }
}

// Where the text goes. Both sinks take ASCII and the tree's texts; the
// UTF-16 one widens narrow texts, the GBK one converts wide texts (narrow
// texts are ASCII, the same bytes in GBK). Escapes are ASCII and are put in
// before the conversion, as they would be into UTF-16.
class WideSink {
 public:
  explicit WideSink(std::u16string& out) : out_(out) {}
  void Char(char c) { out_.push_back(static_cast<char16_t>(c)); }
  void Ascii(std::string_view s) { out_.append(s.begin(), s.end()); }
  void Tabs(int depth) { out_.append(static_cast<std::size_t>(depth), u'\t'); }
  void Text(TextView text, bool escape) {
    if (!escape) {
      text.AppendTo(out_);
    } else if (text.wide()) {
      AppendEscapedRuns(out_, text.units());
    } else {
      AppendEscapedRuns(out_, text.narrow());
    }
  }

 private:
  std::u16string& out_;
};

class GbkSink {
 public:
  explicit GbkSink(std::string& out) : out_(out) {}
  void Char(char c) { out_.push_back(c); }
  void Ascii(std::string_view s) { out_.append(s); }
  void Tabs(int depth) { out_.append(static_cast<std::size_t>(depth), '\t'); }
  void Text(TextView text, bool escape) {
    if (!text.wide()) {
      if (escape) {
        AppendEscapedRuns(out_, text.narrow());
      } else {
        out_.append(text.narrow());
      }
      return;
    }
    if (escape) {
      wide_.clear();
      AppendEscapedRuns(wide_, text.units());
      out_.append(WideToGbk(wide_));
    } else {
      out_.append(WideToGbk(text.units()));
    }
  }

 private:
  std::string& out_;
  std::u16string wide_;
};

// Counts what WideSink would write.
class CountSink {
 public:
  void Char(char) { ++size_; }
  void Ascii(std::string_view s) { size_ += s.size(); }
  void Tabs(int depth) { size_ += static_cast<std::size_t>(depth); }
  void Text(TextView text, bool escape) {
    size_ += text.size();
    if (!escape) return;
    for (std::size_t i = 0; i < text.size(); ++i) size_ += EscapeOf(text[i]) != 0 ? 1 : 0;
  }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

template <typename Sink>
void WriteString(Sink& out, TextView text, bool escape) {
  out.Char('"');
  out.Text(text, escape);
  out.Char('"');
}

template <typename Sink>
void WriteScalar(const JsonNode* node, Sink& out, bool escape) {
  switch (node->kind) {
    case JsonKind::Null: out.Ascii("null"); break;
    case JsonKind::Boolean: out.Ascii(FormOf(node) != kFormEmpty && node->value.b ? "true" : "false"); break;
    case JsonKind::String: WriteString(out, NodeString(node), escape); break;
    default: {
      Literal literal;
      ReadLiteral(node, literal);
      if (!literal.ascii.empty()) {
        out.Ascii(literal.ascii);
      } else {
        out.Text(literal.text, false);
      }
      break;
    }
  }
}

bool IsOpenable(const JsonNode* node) { return IsContainer(node) && HasChildList(node); }

struct Frame {
  const JsonNode* node;
  ChildView children;
  std::size_t next;
};

// The text of root and everything under it, iteratively (an explicit stack
// instead of recursion, so depth costs no machine stack).
template <typename Sink>
void Walk(const JsonNode* root, Sink& out, bool indent, bool escape) {
  if (!root) return;
  if (!IsOpenable(root)) {
    if (!IsContainer(root)) WriteScalar(root, out, escape);
    return;
  }
  std::vector<Frame> stack;
  int depth = 0;
  auto open = [&](const JsonNode* node) {
    if (node->kind == JsonKind::Array) {
      out.Char('[');
    } else {
      out.Char('{');
      if (indent) out.Ascii("\r\n");
    }
    ++depth;
    stack.push_back(Frame{node, ChildrenOf(node), 0});
  };
  open(root);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const bool isArray = frame.node->kind == JsonKind::Array;
    const ChildView& items = frame.children;
    // The children in order, until one of them opens a container of its own.
    const JsonNode* opened = nullptr;
    while (frame.next < items.size()) {
      const std::size_t k = frame.next++;
      const JsonNode* child = items[k];
      if (k > 0) {
        out.Char(',');
        if (indent && !isArray) out.Ascii("\r\n");
      }
      if (!isArray) {
        if (indent) out.Tabs(depth);
        WriteString(out, items.key(k), escape);
        out.Char(':');
      }
      if (IsContainer(child)) {
        if (HasChildList(child)) {
          opened = child;
          break;
        }
        continue;  // nothing at all for a container without its lists
      }
      WriteScalar(child, out, escape);
    }
    if (opened) {
      open(opened);  // invalidates `frame`
      continue;
    }
    --depth;
    if (isArray) {
      out.Char(']');
    } else {
      if (indent && !items.empty()) out.Ascii("\r\n");
      if (indent && depth > 0) out.Tabs(depth);
      out.Char('}');
    }
    stack.pop_back();
  }
}

}  // namespace

void AppendEscaped(std::u16string& out, std::u16string_view text) { AppendEscapedRuns(out, text); }

std::u16string EscapeString(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + 8);
  AppendEscaped(out, text);
  return out;
}

std::size_t SerializedSize(const JsonNode* node, bool indent, bool escape) {
  CountSink count;
  Walk(node, count, indent, escape);
  return count.size();
}

void WriteNode(const JsonNode* node, std::u16string& out, bool indent, bool escape) {
  if (!node) return;
  WideSink sink(out);
  Walk(node, sink, indent, escape);
}

std::u16string SerializeWide(const JsonNode* node, bool indent, bool escape) {
  std::u16string out;
  WriteNode(node, out, indent, escape);
  return out;
}

std::string SerializeText(const JsonNode* node, bool indent, bool escape) {
  std::string out;
  if (!node) return out;
  GbkSink sink(out);
  Walk(node, sink, indent, escape);
  return out;
}

}  // namespace tovrel::detail
