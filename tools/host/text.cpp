/*
 * Converts text between GBK, UTF-8 and UTF-16 and carries it over standard input and output. GBK
 * and UTF-8 are never converted directly: ToWide decodes to UTF-16 and FromWide encodes from
 * there. Output and input each probe their handle with GetConsoleMode, then use the wide console
 * calls for a console and stdio bytes for a pipe or file.
 */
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

bool ReadInputLine(std::string& gbk) {
  gbk.clear();
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode)) {
    std::wstring line;
    wchar_t chunk[256];
    for (;;) {
      DWORD got = 0;
      if (!ReadConsoleW(input, chunk, 256, &got, nullptr) || got == 0) {
        if (line.empty()) return false;
        break;
      }
      line.append(chunk, got);
      // A line longer than 256 units arrives in several chunks, so reading goes on until a line
      // feed appears.
      if (line.find(L'\n') != std::wstring::npos) break;
    }
    while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
    gbk = FromWide(936, line);
    return true;
  }
  std::string bytes;
  // An int, so that EOF stays distinct from the byte 0xFF.
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') bytes.push_back(static_cast<char>(c));
  // A last line without a line feed still counts, and a blank line returns true with gbk empty.
  if (c == EOF && bytes.empty()) return false;
  if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  gbk = Utf8ToGbk(bytes);
  return true;
}

}  // namespace host
