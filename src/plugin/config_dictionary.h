// The configuration dictionary: every entry of config.ini as "section.key".
//
// Reads an INI file through the system's private-profile functions, section by
// section, into a table of text keys and text values. Names and values are
// GBK texts exactly as the system returns them (no trimming, no change of
// case). The list of section names and the lines of one section are each read
// into a 32767-byte buffer: what lies beyond is lost, and a line cut by the
// limit is kept as far as it was read.
//
// Thread contract: as thread-safe as the private-profile functions; the table
// handed to LoadConfigDictionary must not be used by another thread meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hashtable/hash_table.h"

namespace tovrel {

// The section names of `file`, in file order; none for a missing file.
std::vector<std::string> ReadSectionNames(const std::string& file);

// The lines of one section, in line order, split at their first "=": `keys`
// and `values` are replaced with lists of equal length, which is returned. A
// line without "=" gives an empty key and the whole line as its value.
std::int32_t ReadSection(const std::string& file, const std::string& section, std::vector<std::string>& keys,
                         std::vector<std::string>& values);

// Puts every line of every section of `file` with a non-empty value into
// `table` under section + "." + key; a later equal key replaces the earlier
// value. A missing file, or a file without sections, adds nothing.
void LoadConfigDictionary(HashTable& table, const std::string& file);

}  // namespace tovrel
