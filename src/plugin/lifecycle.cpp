/*
 * Keeps one PluginState behind a pointer: loading makes it once, unloading deletes and clears it.
 */
#include "plugin/lifecycle.h"

namespace tovrel {
namespace {
PluginState* g_state = nullptr;
}  // namespace

void OnLibraryLoad() {
  if (g_state == nullptr) g_state = new PluginState();
}

void OnLibraryUnload() {
  delete g_state;
  g_state = nullptr;
}

PluginState* LoadedState() { return g_state; }

}  // namespace tovrel
