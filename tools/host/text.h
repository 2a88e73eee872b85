// Texts on the host's side. The host works in GBK, as the plug-in speaks it
// (the host's own literals are GBK too); the terminal gets UTF-8.
// Thread-safe: no shared state (Print writes one block per call).
#pragma once

#include <string>
#include <string_view>

namespace host {

std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// A GBK text as one readable UTF-8 line: CR, LF, TAB and other control bytes
// are shown as escapes (\r, \n, \t, \xNN), bytes that are no GBK character
// as \xNN.
std::string Shown(std::string_view gbk);

// Writes UTF-8 text to standard output: to a console as characters, to a
// pipe or a file as UTF-8 bytes.
void Print(std::string_view utf8);
// Writes a GBK text to standard output as UTF-8.
void Say(std::string_view gbk);

// Makes the console show UTF-8 (a Windows console defaults to the OEM code page).
void PrepareTerminal();

// True when standard input is a console (the operator types), false for a
// pipe or a file.
bool InputIsConsole();

// Reads one line of standard input without its line break, as GBK: from a
// console as the characters typed, from a pipe or file as UTF-8 bytes. A line
// ends at CR, LF or CR LF, whichever the terminal or the pipe sends. False at
// the end of input. Called from one thread only.
bool ReadInputLine(std::string& gbk);

}  // namespace host
