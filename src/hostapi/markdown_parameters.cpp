// The parameter text that the two Markdown sends hand to the host.
#include <string>
#include <vector>

#include "hostapi/host_api.h"
#include "json/json_document.h"

namespace tovrel {

std::string MarkdownParameterText(const std::vector<std::string>& keyValues) {
  const std::size_t n = keyValues.size();
  if (n == 0 || n % 2 != 0) return {};
  JsonDocument parameters;
  parameters.Parse();  // an empty object; the first index step makes it an array
  for (std::size_t i = 0; i < n / 2; ++i) {
    const std::string item = "[" + std::to_string(i) + "]";
    parameters.SetString(item + ".key", keyValues[2 * i]);
    parameters.SetString(item + ".value", keyValues[2 * i + 1]);
  }
  return parameters.ToText();
}

}  // namespace tovrel
