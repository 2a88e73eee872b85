// BroadcastJob: everything a broadcast worker needs, as one GBK text.
//
// Fields joined by ":::::" (five colons), none before the first or after the
// last:
//   1 title, 2 first data text, 3 second data text (the command's fields,
//   without the CR LF and space of the template parameters), 4 keyboard JSON
//   text, 5 the group the command came from, 6 its message ID, 7 the marker
//   "群聊" (friend broadcasts carry it too), 8 and on the targets so far.
// The dispatching side builds fields 1 to 7 once and appends one target before
// starting each worker, so the k-th worker of a broadcast gets targets 1 to k
// and sends only to the last. Fields 1 to 3 come from a split at "::" and
// never hold the separator; the keyboard holds no "::" either.
//
// Thread contract: a BroadcastJob is a plain value; ParseBroadcastJob is a
// pure function.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovrel {

inline constexpr std::string_view kJobSeparator = ":::::";
inline constexpr std::string_view kJobMarker = "群聊";

class BroadcastJob {
 public:
  // Fields 1 to 7; no target yet.
  BroadcastJob(std::string_view title, std::string_view data1, std::string_view data2, std::string_view keyboard,
               std::string_view originGroup, std::string_view originMessage);

  // Appends ":::::" + target.
  void AppendTarget(std::string_view target);

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// What a worker reads from a job text.
struct WorkerJob {
  std::string title;
  std::string data1;
  std::string data2;
  std::string keyboard;
  std::string target;  // the text after the last separator
};

// Splits a job text at ":::::" (at character boundaries, left to right). The
// target is the text after the last separator found, even when it is empty
// (an empty target ID is sent to as it is, as plain-text mode does, rather
// than mistaking the field before it for the target). Nothing when the text
// has fewer than four fields before the target.
std::optional<WorkerJob> ParseBroadcastJob(std::string_view job);

}  // namespace tovrel
