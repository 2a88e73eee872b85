#include "json/serializer.h"

#include <vector>

#include "json/node.h"
#include "platform/codepage.h"

namespace tovrel::detail {
namespace {

// The second character of the two-character escape of each character up to
// the backslash, or 0; everything above the backslash is written as it is.
struct EscapeTable {
  char16_t second[u'\\' + 1] = {};
  constexpr EscapeTable() {
    second[u'"'] = u'"';
    second[u'\\'] = u'\\';
    second[u'/'] = u'/';
    second[u'\b'] = u'b';
    second[u'\t'] = u't';
    second[u'\n'] = u'n';
    second[u'\r'] = u'r';
    second[u'\f'] = u'f';
  }
};
constexpr EscapeTable kEscapes;

// The two-character escape of c, or 0 when c is written as it is.
char16_t EscapeOf(char16_t c) { return c <= u'\\' ? kEscapes.second[c] : 0; }

// Where the text goes: appended to a string, or only counted. Both walks run
// the same code (Walk below), so the count is the exact length of the text
// and the string can be given its whole size before anything is written: one
// allocation, however large the tree (growing a text of megabytes step by
// step costs more in copies and fresh pages than writing it).
class TextSink {
 public:
  explicit TextSink(std::u16string& out) : out_(out) {}
  void Char(char16_t c) { out_.push_back(c); }
  void Text(std::u16string_view text) { out_.append(text); }
  void Text(const NodeText& text) { text.AppendTo(out_); }
  void Tabs(int depth) { out_.append(static_cast<std::size_t>(depth), u'\t'); }
  void Escaped(std::u16string_view text) { AppendEscaped(out_, text); }

 private:
  std::u16string& out_;
};

class CountSink {
 public:
  void Char(char16_t) { ++size_; }
  void Text(std::u16string_view text) { size_ += text.size(); }
  void Text(const NodeText& text) { size_ += text.size(); }
  void Tabs(int depth) { size_ += static_cast<std::size_t>(depth); }
  void Escaped(std::u16string_view text) {
    size_ += text.size();
    for (const char16_t c : text) size_ += EscapeOf(c) != 0 ? 1 : 0;
  }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

template <typename Sink>
void WriteString(Sink& out, std::u16string_view text, bool escape) {
  out.Char(u'"');
  if (escape) {
    out.Escaped(text);
  } else {
    out.Text(text);
  }
  out.Char(u'"');
}

template <typename Sink>
void WriteScalar(const JsonNode* node, Sink& out, bool escape) {
  switch (node->kind) {
    case JsonKind::Null: out.Text(u"null"); break;
    case JsonKind::Boolean: out.Text(node->value.b ? u"true" : u"false"); break;
    case JsonKind::String: WriteString(out, node->text.view(), escape); break;
    default:
      if (node->hasLiteral) out.Text(node->text);
      break;
  }
}

bool IsOpenable(const JsonNode* node) {
  return (node->kind == JsonKind::Array && node->value.list) || (node->kind == JsonKind::Object && node->value.table);
}

struct Frame {
  const JsonNode* node;
  std::size_t next;
};

// The text of root and everything under it, iteratively (an explicit stack
// instead of recursion, so depth costs no machine stack).
template <typename Sink>
void Walk(const JsonNode* root, Sink& out, bool indent, bool escape) {
  if (!root) return;
  if (!IsOpenable(root)) {
    if (root->kind != JsonKind::Array && root->kind != JsonKind::Object) WriteScalar(root, out, escape);
    return;
  }
  std::vector<Frame> stack;
  int depth = 0;
  auto open = [&](const JsonNode* node) {
    if (node->kind == JsonKind::Array) {
      out.Char(u'[');
    } else {
      out.Char(u'{');
      if (indent) out.Text(u"\r\n");
    }
    ++depth;
    stack.push_back(Frame{node, 0});
  };
  open(root);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const JsonNode* node = frame.node;
    const bool isArray = node->kind == JsonKind::Array;
    const std::span<JsonNode* const> items = isArray ? node->value.list->span() : node->value.table->order.span();
    // The children in order, until one of them opens a container of its own.
    const JsonNode* opened = nullptr;
    while (frame.next < items.size()) {
      const JsonNode* child = items[frame.next];
      if (frame.next > 0) {
        out.Char(u',');
        if (indent && !isArray) out.Text(u"\r\n");
      }
      ++frame.next;
      if (!isArray) {
        if (indent) out.Tabs(depth);
        WriteString(out, child->key.view(), escape);
        out.Char(u':');
      }
      if (IsOpenable(child)) {
        opened = child;
        break;
      }
      if (child->kind != JsonKind::Array && child->kind != JsonKind::Object) WriteScalar(child, out, escape);
    }
    if (opened) {
      open(opened);  // invalidates `frame`
      continue;
    }
    --depth;
    if (isArray) {
      out.Char(u']');
    } else {
      if (indent && !items.empty()) out.Text(u"\r\n");
      if (indent && depth > 0) out.Tabs(depth);
      out.Char(u'}');
    }
    stack.pop_back();
  }
}

}  // namespace

void AppendEscaped(std::u16string& out, std::u16string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t second = EscapeOf(text[i]);
    if (second == 0) continue;
    out.append(text.substr(run, i - run));
    out.push_back(u'\\');
    out.push_back(second);
    run = i + 1;
  }
  out.append(text.substr(run));
}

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
  out.reserve(out.size() + SerializedSize(node, indent, escape));
  TextSink sink(out);
  Walk(node, sink, indent, escape);
}

std::u16string SerializeWide(const JsonNode* node, bool indent, bool escape) {
  std::u16string out;
  WriteNode(node, out, indent, escape);
  return out;
}

std::string SerializeText(const JsonNode* node, bool indent, bool escape) {
  return WideToGbk(SerializeWide(node, indent, escape));
}

}  // namespace tovrel::detail
