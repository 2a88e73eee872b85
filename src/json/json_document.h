// Placeholder until the JSON document is built.
#pragma once
namespace tovrel {
class JsonDocument {};
}  // namespace tovrel
