// The Enable sequence (data folder, configuration dictionary, settings), and
// what Disable and Uninit do.
#pragma once

#include "plugin/plugin_state.h"

namespace tovrel {

// Creates the data folder, gives the configuration dictionary a new table
// filled from config.ini, and reads the master ID, template ID, send mode and
// the broadcasts' limits, then the schedules (commands/timed/schedule_store.h:
// their file read, their thread started). A send mode other than "纯文本", "Markdown" or empty
// reads as plain text and gets one line in the host's log.
// Before Init there is no data folder: the settings then read as empty and no
// file is touched (commands/data_folder.h).
void RunEnable(PluginState& state);

// Disable: the schedules' thread is told to end (nothing starts until the next
// Enable), every broadcast under way is stopped as "停止群发" stops it (its
// report rows 已停止, its closing message sent), and Disable returns once
// every broadcast thread has left, waiting at most kEndWaitMs
// (commands/broadcast/control.h: EndAllBroadcasts); then the configuration
// dictionary forgets its table. The wait includes the schedules' thread and
// the starts it made. Messages that arrive later are handled as
// before.
void RunDisable(PluginState& state);

// Uninit: the same end of the schedules and of every broadcast, before the
// host unloads the DLL.
void RunUninit(PluginState& state);

}  // namespace tovrel
