/*
 * Turns recorded host calls into text, either a line for a person or a line of JSON, and appends
 * the JSON lines to a journal file. Names, arguments and replies arrive in GBK and are converted
 * to UTF-8 before any quoting or escaping, because the second byte of a GBK character can equal a
 * backslash. The journal formats a call with CallAsJsonLine and then hands the finished line to
 * the system in one piece.
 */
#include "call_format.h"

#include <windows.h>

#include <algorithm>

#include "hostapi/host_abi.h"
#include "text.h"

namespace host {
namespace {

// A null argument is stored as an empty string, so only this list of zero-based positions tells it
// from a real "".
bool IsNull(const HostCall& call, int position) {
  return std::find(call.nullArguments.begin(), call.nullArguments.end(), position) != call.nullArguments.end();
}

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          static constexpr char kDigits[] = "0123456789abcdef";
          out += "\\u00";
          out.push_back(kDigits[byte >> 4]);
          out.push_back(kDigits[byte & 0x0F]);
        } else {
          out.push_back(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

// One pass with a nesting depth and an in-string flag. With a margin of two spaces, {"a":1,"b":[]}
// becomes four lines: the brace after two spaces, "a": 1, and "b": [] after four, and the closing
// brace after two.
std::string IndentedJson(std::string_view gbkJson, const std::string& margin) {
  const std::string text = GbkToUtf8(gbkJson);  // UTF-8: no byte of a character looks like a quote or backslash
  std::string out = margin;
  int depth = 0;
  bool inString = false;
  auto newLine = [&] {
    out += "\n" + margin;
    // Surplus closing brackets take depth below zero; unclamped, the cast to size_t would ask for
    // an enormous indent.
    out.append(static_cast<size_t>(depth < 0 ? 0 : depth) * 2, ' ');
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      out.push_back(c);
      // The character after a backslash is copied along with it, so an escaped quote does not end
      // the string.
      if (c == '\\' && i + 1 < text.size()) {
        out.push_back(text[++i]);
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        out.push_back(c);
        break;
      case '{':
      case '[':
        out.push_back(c);
        if (i + 1 < text.size() && (text[i + 1] == '}' || text[i + 1] == ']')) {
          out.push_back(text[++i]);  // empty: stays on its line
        } else {
          ++depth;
          newLine();
        }
        break;
      case '}':
      case ']':
        --depth;
        newLine();
        out.push_back(c);
        break;
      case ',':
        out.push_back(c);
        newLine();
        break;
      case ':': out += ": "; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string DescribeCall(const HostCall& call) {
  std::string line = GbkToUtf8(call.function) + "(";
  for (size_t i = 0; i < call.arguments.size(); ++i) {
    if (i > 0) line += ", ";
    line += IsNull(call, static_cast<int>(i)) ? std::string("null") : "\"" + Shown(call.arguments[i]) + "\"";
  }
  line += ")";
  // A recall shows what became of the message.
  if (call.function == tovrel::hostabi::kRecallGroupMessage ||
      call.function == tovrel::hostabi::kRecallPrivateMessage) {
    // Only the exact reply "1" counts as recalled; a null reply or any other text shows the
    // failure wording.
    line += call.reply == std::optional<std::string>("1") ? GbkToUtf8("  消息已撤回") : GbkToUtf8("  未能撤回");
  }
  return line;
}

std::string CallAsJsonLine(const HostCall& call) {
  std::string line = "{\"sequence\":" + std::to_string(call.sequence) + ",\"thread\":" + std::to_string(call.threadId) +
                     ",\"function\":" + JsonString(GbkToUtf8(call.function)) + ",\"arguments\":[";
  for (size_t i = 0; i < call.arguments.size(); ++i) {
    if (i > 0) line += ",";
    line += JsonString(GbkToUtf8(call.arguments[i]));
  }
  // Null arguments appear as "" in the list above, so their positions follow separately: arguments
  // ["10001",""] with null [1] means the second was null.
  line += "],\"null\":[";
  for (size_t i = 0; i < call.nullArguments.size(); ++i) {
    if (i > 0) line += ",";
    line += std::to_string(call.nullArguments[i]);
  }
  return line + "],\"reply\":" + (call.reply ? JsonString(GbkToUtf8(*call.reply)) : std::string("null")) + "}";
}

bool RecordJournal::Open(const std::wstring& path) {
  // With append access alone, each write lands at the current end of the file, so threads need no
  // shared position. Other programs may read the file while it grows.
  file_ = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
  return file_ != INVALID_HANDLE_VALUE;
}

RecordJournal::~RecordJournal() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

void RecordJournal::Write(const HostCall& call) {
  const std::string line = CallAsJsonLine(call) + "\n";
  DWORD written = 0;
  if (!WriteFile(file_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) || written != line.size()) {
    // The flag is never cleared, so one failed or short write makes ok() false for the rest of the
    // journal's life.
    failed_ = true;
  }
}

}  // namespace host
