// Placeholder until the configuration dictionary is built.
#include "plugin/config_dictionary.h"

namespace tovrel {

void LoadConfigDictionary(HashTable&, const std::string&) {}

}  // namespace tovrel
