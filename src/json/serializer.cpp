#include "json/serializer.h"

#include <vector>

#include "json/node.h"
#include "platform/codepage.h"

namespace tovrel::detail {
namespace {

// The two-character escape of c, or 0 when c is written as it is.
char16_t EscapeOf(char16_t c) {
  switch (c) {
    case u'"': return u'"';
    case u'\\': return u'\\';
    case u'/': return u'/';
    case u'\b': return u'b';
    case u'\t': return u't';
    case u'\n': return u'n';
    case u'\r': return u'r';
    case u'\f': return u'f';
    default: return 0;
  }
}

bool NeedsEscape(char16_t c) { return c == u'"' || c == u'\\' || c == u'/' || (c < 0x20 && EscapeOf(c)); }

void AppendString(std::u16string& out, std::u16string_view text, bool escape) {
  out.push_back(u'"');
  if (escape) {
    AppendEscaped(out, text);
  } else {
    out.append(text);
  }
  out.push_back(u'"');
}

void AppendTabs(std::u16string& out, int depth) { out.append(static_cast<std::size_t>(depth), u'\t'); }

void WriteScalar(const JsonNode* node, std::u16string& out, bool escape) {
  switch (node->kind) {
    case JsonKind::Null: out.append(u"null"); break;
    case JsonKind::Boolean: out.append(node->value.b ? u"true" : u"false"); break;
    case JsonKind::String: AppendString(out, node->text.view(), escape); break;
    default:
      if (node->hasLiteral) out.append(node->text.view());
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

}  // namespace

void AppendEscaped(std::u16string& out, std::u16string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (!NeedsEscape(c)) continue;
    out.append(text.substr(run, i - run));
    out.push_back(u'\\');
    out.push_back(EscapeOf(c));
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

void WriteNode(const JsonNode* root, std::u16string& out, bool indent, bool escape) {
  if (!root) return;
  if (!IsOpenable(root)) {
    if (root->kind != JsonKind::Array && root->kind != JsonKind::Object) WriteScalar(root, out, escape);
    return;
  }
  std::vector<Frame> stack;
  int depth = 0;
  auto open = [&](const JsonNode* node) {
    if (node->kind == JsonKind::Array) {
      out.push_back(u'[');
    } else {
      out.push_back(u'{');
      if (indent) out.append(u"\r\n");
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
    if (frame.next >= items.size()) {
      --depth;
      if (isArray) {
        out.push_back(u']');
      } else {
        if (indent && !items.empty()) out.append(u"\r\n");
        if (indent && depth > 0) AppendTabs(out, depth);
        out.push_back(u'}');
      }
      stack.pop_back();
      continue;
    }
    const JsonNode* child = items[frame.next];
    if (frame.next > 0) {
      out.push_back(u',');
      if (indent && !isArray) out.append(u"\r\n");
    }
    ++frame.next;
    if (!isArray) {
      if (indent) AppendTabs(out, depth);
      AppendString(out, child->key.view(), escape);
      out.push_back(u':');
    }
    if (IsOpenable(child)) {
      open(child);  // invalidates `frame`
    } else if (child->kind != JsonKind::Array && child->kind != JsonKind::Object) {
      WriteScalar(child, out, escape);
    }
  }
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
