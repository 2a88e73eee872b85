// The job of a broadcast: what it needs to be finished later ("继续群发")
// and to be taken back ("撤回群发"), written beside its delivery report as
// <base>.job.json (delivery_report.h) when it starts, before its first send.
//
// A JSON object in UTF-8, one target to a line, for a person to read:
//   {
//     "version": 1,
//     "kind": "发群聊",                       (or "发好友")
//     "mode": "Markdown",                    (or "纯文本")
//     "templateId": "102000001_1700000000",
//     "startedAt": "2027-01-02 20:05:00.123",
//     "report": "20270102-200500-发群聊.csv",
//     "text": "周末活动::今晚八点开始::...",  (the command after its word: plain-text mode's message)
//     "fields": {"title": "...", "data1": "...", "data2": "...", "layout": "...",
//                "buttonData": "...", "visitedLabel": "...", "actionType": "...", "style": "..."},
//     "targets": [
//       "g1",
//       "g2"
//     ]
//   }
// The targets are the broadcast's as it started (the cached groups or the
// friend file of that moment).
//
// ParseJobText takes nothing on trust: the text must be strict JSON of
// exactly this shape (every member there with its kind, a known kind and
// mode, a template ID for Markdown, at least one target, every target a
// non-empty text given once). Anything else is no job, with the reason.
//
// Thread-safe: plain values and pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/broadcast/kind.h"
#include "commands/broadcast/target_list.h"
#include "commands/send_mode.h"
#include "commands/template/fields.h"

namespace tovrel {

struct JobFile {
  BroadcastKind kind = BroadcastKind::kGroups;
  SendMode mode = SendMode::kPlainText;
  std::string templateId;
  std::string startedAt;  // FormatReportTime
  std::string report;     // the first delivery report's file name
  std::string text;       // the command text after its word
  BroadcastFields fields;
  TargetList targets;
  // The groups the 排除群 list left out at the start; the member
  // "excluded" is written only when there are some.
  TargetList excluded;
};

// The file's text (UTF-8). Texts of the job are GBK.
std::string JobText(const JobFile& job);

// The job of a file's text, or why the text is none.
struct ParsedJob {
  std::optional<JobFile> job;
  std::string why;  // GBK, for the operator; empty when job is there
};
ParsedJob ParseJobText(std::string_view utf8);

}  // namespace tovrel
