/*
 * Passes GBK byte strings straight to the system's ANSI private-profile functions and copies out
 * as many bytes as they report. PrivateProfileFiles puts the two keyed calls behind the IniFiles
 * interface, and SystemIniFiles hands out its single instance.
 */
#include "platform/ini.h"

#include <windows.h>

#include <vector>

namespace tovrel {

std::string IniRead(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& fallback) {
  std::vector<char> buffer(10240, '\0');
  // The returned count excludes the terminating zero, which is why 10240 bytes of buffer hold a
  // value of at most 10239.
  const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), buffer.data(),
                                           static_cast<DWORD>(buffer.size()), file.c_str());
  return std::string(buffer.data(), n);
}

bool IniWrite(const std::string& file, const std::string& section, const std::string& key, const std::string& value) {
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != 0;
}

std::string IniSectionNamesBlock(const std::string& file) {
  std::vector<char> buffer(32767, '\0');
  const DWORD n = GetPrivateProfileSectionNamesA(buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
  // Built from the count, because a plain C string would stop at the first name. Sections "a" and
  // "bc" give five bytes: a, zero, b, c, zero.
  return std::string(buffer.data(), n);
}

std::string IniSectionBlock(const std::string& file, const std::string& section) {
  std::vector<char> buffer(32767, '\0');
  const DWORD n =
      GetPrivateProfileSectionA(section.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
  // A missing or empty section gives an empty string.
  return std::string(buffer.data(), n);
}

namespace {

class PrivateProfileFiles final : public IniFiles {
 public:
  std::string Read(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& fallback) override {
    return IniRead(file, section, key, fallback);
  }
  bool Write(const std::string& file, const std::string& section, const std::string& key,
             const std::string& value) override {
    return IniWrite(file, section, key, value);
  }
};

}  // namespace

IniFiles& SystemIniFiles() {
  static PrivateProfileFiles files;  // no state: nothing to release at unload
  return files;
}

}  // namespace tovrel
