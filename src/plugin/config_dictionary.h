// The configuration dictionary: every entry of config.ini as "section.key".
#pragma once

#include <string>

#include "hashtable/hash_table.h"

namespace tovrel {

// Fills `table` (text keys, text values) from the INI file at `file`.
void LoadConfigDictionary(HashTable& table, const std::string& file);

}  // namespace tovrel
