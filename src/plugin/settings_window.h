// The settings window: chooses the send mode of broadcasts (plain text or
// Markdown template) and the Markdown template ID; below them, in the group
// 群发设置, the broadcasts' three limits (broadcast_limits.h), each shown with
// its range and saved together by 保存 once all three are whole numbers in
// range (a box names the first that is not, and nothing is saved); a line
// with the last broadcast as its report tells it; and 打开送达记录, which
// opens the report folder in the system's file manager (or says that there
// is none yet).
//
// A native modal dialog without owner. Each choice is written to config.ini in
// the data folder at once and replaces the matching PluginState value, so the
// commands use it from the next message on (the limits: from the next
// broadcast on, the worker limit at the next worker's start). A write that
// fails is told in the box that follows a save. The window exists only while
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
