#include "plugin/config_dictionary.h"

#include <string_view>

#include "platform/ini.h"

namespace tovrel {
namespace {

// Splits the bytes the system reported at every zero byte: each zero byte ends
// one piece (so two in a row give an empty piece), and bytes after the last
// zero byte form one more piece only when there are any (a cut-off tail).
std::vector<std::string> SplitAtZeroBytes(std::string_view block) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (block[i] == '\0') {
      pieces.emplace_back(block.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < block.size()) pieces.emplace_back(block.substr(start));
  return pieces;
}

}  // namespace

std::vector<std::string> ReadSectionNames(const std::string& file) {
  return SplitAtZeroBytes(IniSectionNamesBlock(file));
}

std::int32_t ReadSection(const std::string& file, const std::string& section, std::vector<std::string>& keys,
                         std::vector<std::string>& values) {
  std::vector<std::string> k;
  std::vector<std::string> v;
  for (const std::string& line : SplitAtZeroBytes(IniSectionBlock(file, section))) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      k.emplace_back();
      v.push_back(line);
    } else {
      k.push_back(line.substr(0, equals));
      v.push_back(line.substr(equals + 1));
    }
  }
  keys.swap(k);
  values.swap(v);
  return static_cast<std::int32_t>(keys.size());
}

void LoadConfigDictionary(HashTable& table, const std::string& file) {
  std::vector<std::string> keys;
  std::vector<std::string> values;
  for (const std::string& section : ReadSectionNames(file)) {
    ReadSection(file, section, keys, values);
    for (std::size_t j = 0; j < keys.size(); ++j) {
      if (values[j].empty()) continue;
      table.Put(section + "." + keys[j], values[j]);
    }
  }
}

}  // namespace tovrel
