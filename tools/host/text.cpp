#include "text.h"

#include <windows.h>

#include <cstdio>

namespace host {
namespace {

// The first call only measures, the second fills. Empty text returns early because the API rejects
// a length of 0; as the length is explicit, n counts no terminator.
std::wstring ToWide(UINT codePage, std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// Characters the target code page lacks become its default character, so going to 936 can lose
// text.
std::string FromWide(UINT codePage, std::wstring_view text) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void AppendHex(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out.push_back(kDigits[byte >> 4]);
  out.push_back(kDigits[byte & 0x0F]);
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) { return FromWide(CP_UTF8, ToWide(936, gbk)); }
std::string Utf8ToGbk(std::string_view utf8) { return FromWide(936, ToWide(CP_UTF8, utf8)); }
std::wstring Utf8ToWide(std::string_view utf8) { return ToWide(CP_UTF8, utf8); }
std::string WideToUtf8(std::wstring_view wide) { return FromWide(CP_UTF8, wide); }

// For example, the bytes 41 C4 E3 0A come out as A, one two-byte character, then \n as an escape.
std::string Shown(std::string_view gbk) {
  std::string out;
  for (size_t i = 0; i < gbk.size();) {
    const auto byte = static_cast<unsigned char>(gbk[i]);
    if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendHex(out, byte);
    } else if (byte < 0x80) {
      out.push_back(static_cast<char>(byte));
    } else {
      // A two-byte character when the system takes it as one; else the byte.
      if (i + 1 < gbk.size() && MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk.data() + i, 2, nullptr, 0) == 1) {
        out += GbkToUtf8(gbk.substr(i, 2));
        // Skips both bytes and bypasses the ++i below. A rejected pair advances by one byte, so
        // its second byte is examined afresh.
        i += 2;
        continue;
      }
      AppendHex(out, byte);
    }
    ++i;
  }
  return out;
}

void Print(std::string_view utf8) {
  // A console gets the characters (whatever its code page); a pipe or a file
  // gets the UTF-8 bytes.
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &mode)) {
    // WriteConsoleW bypasses stdio, so text still buffered there must go out first to keep the
    // order.
    std::fflush(stdout);
    const std::wstring wide = ToWide(CP_UTF8, utf8);
    DWORD written = 0;
    WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

void Say(std::string_view gbk) { Print(GbkToUtf8(gbk)); }

void PrepareTerminal() {
  // For programs that write bytes to the same console; Print itself writes characters.
  SetConsoleOutputCP(CP_UTF8);
}

bool InputIsConsole() {
  DWORD mode = 0;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  return input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode);
}

namespace {

// The text read but not yet taken, and whether a line just ended at a CR
// (an LF right after it then ends nothing).
struct PendingInput {
  std::wstring console;
  std::string bytes;
  bool afterCr = false;
};
PendingInput& Pending() {
  static PendingInput pending;
  return pending;
}

// Takes the first line out of `text` when it holds a whole one.
template <typename Text>
bool TakeLine(Text& text, Text& line, bool& afterCr) {
  if (afterCr && !text.empty()) {
    if (text[0] == '\n') text.erase(0, 1);
    afterCr = false;
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\r' && text[at] != '\n') continue;
    line = text.substr(0, at);
    afterCr = text[at] == '\r';
    text.erase(0, at + 1);
    if (afterCr && !text.empty()) {
      if (text[0] == '\n') text.erase(0, 1);
      afterCr = false;
    }
    return true;
  }
  return false;
}

}  // namespace

bool ReadInputLine(std::string& gbk) {
  gbk.clear();
  PendingInput& pending = Pending();
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode)) {
    std::wstring line;
    while (!TakeLine(pending.console, line, pending.afterCr)) {
      wchar_t chunk[256];
      DWORD got = 0;
      if (!ReadConsoleW(input, chunk, 256, &got, nullptr) || got == 0) {
        if (pending.console.empty()) return false;
        line.swap(pending.console);
        break;
      }
      pending.console.append(chunk, got);
    }
    gbk = FromWide(936, line);
    return true;
  }
  std::string line;
  while (!TakeLine(pending.bytes, line, pending.afterCr)) {
    char chunk[256];
    DWORD got = 0;  // what a pipe holds so far: a line is taken as soon as it has come
    if (input == INVALID_HANDLE_VALUE || !ReadFile(input, chunk, sizeof chunk, &got, nullptr) || got == 0) {
      if (pending.bytes.empty()) return false;
      line.swap(pending.bytes);
      break;
    }
    pending.bytes.append(chunk, got);
  }
  gbk = Utf8ToGbk(line);
  return true;
}

}  // namespace host
