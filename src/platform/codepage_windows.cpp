// Code page 936 through the system's own conversion functions, with ASCII
// passing straight through (most JSON text is ASCII, and the system call costs
// more than a plain copy).
#include "platform/codepage.h"

#include <windows.h>

namespace tovrel {
namespace {

bool IsAscii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

bool IsAscii(std::u16string_view s) {
  for (char16_t c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::u16string GbkToWide(std::string_view gbk) {
  std::u16string out;
  GbkToWide(gbk, out);
  return out;
}

void GbkToWide(std::string_view gbk, std::u16string& out) {
  out.clear();
  if (gbk.empty()) return;
  if (IsAscii(gbk)) {
    out.assign(gbk.begin(), gbk.end());
    return;
  }
  // Every byte of the code page makes at most one code unit (its characters
  // are all in the BMP, and a byte it cannot read becomes one), so one call
  // into a buffer of that size does, without asking for the size first.
  out.resize(gbk.size());
  const int n = MultiByteToWideChar(kGbkCodePage, 0, gbk.data(), static_cast<int>(gbk.size()),
                                    reinterpret_cast<wchar_t*>(out.data()), static_cast<int>(out.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
}

std::string WideToGbk(std::u16string_view wide) {
  std::string out;
  WideToGbk(wide, out);
  return out;
}

void WideToGbk(std::u16string_view wide, std::string& out) {
  out.clear();
  if (wide.empty()) return;
  if (IsAscii(wide)) {
    out.resize(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) out[i] = static_cast<char>(wide[i]);
    return;
  }
  const auto* src = reinterpret_cast<const wchar_t*>(wide.data());
  const int n = WideCharToMultiByte(kGbkCodePage, 0, src, static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return;
  out.resize(static_cast<size_t>(n));
  WideCharToMultiByte(kGbkCodePage, 0, src, static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
}

}  // namespace tovrel
