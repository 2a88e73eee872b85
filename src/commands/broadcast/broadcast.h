// Broadcast: one broadcast as the master gave it, made once when it starts
// and read by every send of it: what goes out, to whom, how, and where the
// command came from.
//
// Everything a send needs is decided here, at the start: the send mode and
// the template ID are those of that moment (a setting changed meanwhile
// applies from the next broadcast on), the template parameters and the
// keyboard are composed once, the targets are read once.
//
// Thread-safe: immutable once made; its run (run.h) owns it and every sender
// reads it by reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/broadcast/kind.h"
#include "commands/broadcast/target_list.h"
#include "commands/reply_to.h"
#include "commands/send_mode.h"
#include "commands/template/fields.h"

namespace tovrel {

struct Broadcast {
  BroadcastKind kind = BroadcastKind::kGroups;
  SendMode mode = SendMode::kPlainText;
  // As set when the broadcast started (Markdown mode starts only with one).
  std::string templateId;
  // The eight fields as received.
  BroadcastFields fields;
  // What Markdown mode sends: the template parameters of the fields, and the
  // keyboard with the first button's overrides.
  std::vector<std::string> params;
  std::string keyboard;
  // What plain-text mode sends: the command text after its word, "::"
  // separators included.
  std::string plainText;
  TargetList targets;
  // Where the command came from: the closing message answers it there.
  ReplyTo origin;
  // For a resume ("继续群发"): the number and base name of the broadcast it
  // finishes (archive.h); 0 for a new broadcast, which is numbered itself.
  std::uint64_t resumeNumber = 0;
  std::string resumeBase;
};

// A broadcast of these fields: its parameters and keyboard composed from them.
Broadcast MakeBroadcast(BroadcastKind kind, SendMode mode, std::string templateId, BroadcastFields fields,
                        std::string plainText, TargetList targets, ReplyTo origin);

}  // namespace tovrel
