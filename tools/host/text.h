// Texts on the host's side: the plug-in speaks GBK, the terminal UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace host {

std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
std::wstring Utf8ToWide(std::string_view utf8);

// Writes UTF-8 text to standard output as bytes, whatever the console's code page.
void Print(std::string_view utf8);

}  // namespace host
