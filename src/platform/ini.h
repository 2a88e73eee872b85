// Windows INI ("private profile") files in the ANSI code page.
//
// Sections, keys and values are GBK texts, exactly as the system's
// private-profile functions read and write them. Thread-safe as those are.
#pragma once

#include <string>

namespace tovrel {

// The value of section/key, or `fallback` when the file, section or key is
// missing. At most 10239 bytes of a value are returned.
std::string IniRead(const std::string& file, const std::string& section,
                    const std::string& key, const std::string& fallback = "");

// Writes section/key = value, creating the file, section and key as needed.
bool IniWrite(const std::string& file, const std::string& section,
              const std::string& key, const std::string& value);

// The raw block of section names (each ended by a zero byte), as far as it
// fits a 32767-byte buffer: the bytes the system reports, no more.
std::string IniSectionNamesBlock(const std::string& file);

// The raw block of one section's lines ("key=value", each ended by a zero
// byte), as far as it fits a 32767-byte buffer.
std::string IniSectionBlock(const std::string& file, const std::string& section);

}  // namespace tovrel
