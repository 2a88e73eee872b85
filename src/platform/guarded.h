// Calls that nothing thrown may leave: the rule at every boundary of the
// plug-in (its exports, the JSON document's operations), where a failure
// (out of memory above all) must become the operation's neutral result
// instead of an exception in the host.
//
// Thread-safe: plain functions.
#pragma once

namespace tovrel {

// body(); whatever it throws gives fallback instead.
template <typename T, typename Body>
T Guarded(T fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

// body(); whatever it throws is dropped.
template <typename Body>
void GuardedVoid(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace tovrel
