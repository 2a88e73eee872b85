// The settings window: chooses the send mode of broadcasts (plain text or
// Markdown template) and the Markdown template ID.
//
// A native modal dialog without owner. Each choice is written to config.ini in
// the data folder at once and replaces the matching PluginState value, so the
// commands use it from the next message on. The window exists only while
// ShowSettingsWindow runs; closing it saves nothing more.
//
// Thread contract: runs its own modal message loop on the calling thread (the
// host's thread that called `Setting`); PluginState is touched only through its
// locked accessors, so other threads may use it meanwhile. Nothing is thrown.
#pragma once

#include "plugin/plugin_state.h"

namespace tovrel {

// Shows the modal settings window without an owner; returns when it closes.
void ShowSettingsWindow(PluginState& state) noexcept;

}  // namespace tovrel
