// The keyboard of a broadcast or template reply, from the command's fields.
//
// ComposeKeyboard lays out one button per label: rows of the layout become
// keyboard rows, labels take the data entries in order across all rows, and
// a label beyond the last data entry ends the keyboard there. Every button
// replies (action.reply true); enter comes from the enter list, entry by
// entry (the commands pass "1": only the first button enters).
//
// ApplyButtonOverrides then gives the first button its style, action type
// and visited label by replacing the first "style":0, "type":2 and
// "visited_label":"visited" of the keyboard text: in a composed keyboard
// those belong to the first button, since every text inside the keyboard is
// JSON-escaped and so cannot hold any of the three. A keyboard without
// buttons ("{}") stays as it is.
//
// Texts are GBK. Thread-safe: pure functions.
#pragma once

#include <string>
#include <string_view>

#include "commands/template/fields.h"

namespace tovrel {

// layout: rows separated by the two characters backslash and n, labels by
// commas; dataList and enterList: comma-separated. The keyboard JSON text.
std::string ComposeKeyboard(std::string_view layout, std::string_view dataList, std::string_view enterList);

// The keyboard with its first button's style and action type set to the
// integers read from styleText and typeText (TextToInteger: no number is 0)
// and its visited label set to visited (JSON-escaped).
std::string ApplyButtonOverrides(std::string_view keyboard, std::string_view visited, std::string_view typeText,
                                 std::string_view styleText);

// The keyboard of a command's fields, as the broadcasts and "返回" send it:
// ComposeKeyboard of the layout and button data with the enter list "1" (only
// the first button enters), then ApplyButtonOverrides with the visited label,
// action type and style.
std::string CommandKeyboard(const BroadcastFields& fields);

}  // namespace tovrel
