// Placeholder until the host API bridge is built: it knows no host function.
#pragma once
#include <string>
namespace tovrel {
class HostApi {
 public:
  bool LoadApiTable(const std::string& text) { return true; }
};
}  // namespace tovrel
