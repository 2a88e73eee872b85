// Windows INI ("private profile") files in the ANSI code page.
//
// Sections, keys and values are GBK texts, exactly as the system's
// private-profile functions read and write them. Thread-safe as those are.
//
// The functions below are the system's (Windows only). The commands reach
// INI files through IniFiles instead, so that native tests can give them an
// in-memory store; SystemIniFiles is these functions behind it.
#pragma once

#include <string>

namespace tovrel {

// The value of section/key, or `fallback` when the file, section or key is
// missing. At most 10239 bytes of a value are returned.
std::string IniRead(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& fallback = "");

// Writes section/key = value, creating the file, section and key as needed.
bool IniWrite(const std::string& file, const std::string& section, const std::string& key, const std::string& value);

// The raw block of section names (each ended by a zero byte), as far as it
// fits a 32767-byte buffer: the bytes the system reports, no more.
std::string IniSectionNamesBlock(const std::string& file);

// The raw block of one section's lines ("key=value", each ended by a zero
// byte), as far as it fits a 32767-byte buffer.
std::string IniSectionBlock(const std::string& file, const std::string& section);

// INI files read and written by key. Thread-safe implementations only.
class IniFiles {
 public:
  virtual ~IniFiles() = default;
  // As IniRead and IniWrite.
  virtual std::string Read(const std::string& file, const std::string& section, const std::string& key,
                           const std::string& fallback) = 0;
  virtual bool Write(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& value) = 0;
};

// IniRead and IniWrite behind IniFiles (Windows only); lives for the process.
IniFiles& SystemIniFiles();

}  // namespace tovrel
