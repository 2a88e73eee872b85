/*
 * Writes a worker's job as one separated text and reads it back. The constructor lays down the
 * fixed fields and the marker, AppendTarget adds to the end, and ParseBroadcastJob takes the first
 * four parts and the last.
 */
#include "commands/broadcast_job.h"

#include <vector>

#include "commands/text_rules.h"

namespace tovrel {

BroadcastJob::BroadcastJob(std::string_view title, std::string_view data1, std::string_view data2,
                           std::string_view keyboard, std::string_view originGroup, std::string_view originMessage) {
  for (std::string_view field : {title, data1, data2, keyboard, originGroup, originMessage}) {
    text_.append(field).append(kJobSeparator);
  }
  text_.append(kJobMarker);
}

// Needed before the text is parsed: without a target, ParseBroadcastJob would return the marker as
// the target.
void BroadcastJob::AppendTarget(std::string_view target) { text_.append(kJobSeparator).append(target); }

std::optional<WorkerJob> ParseBroadcastJob(std::string_view job) {
  // Every part before each separator, then the rest (kept even when empty).
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = FindAtBoundary(job, kJobSeparator);
    if (at == std::string_view::npos) break;
    parts.push_back(job.substr(0, at));
    job.remove_prefix(at + kJobSeparator.size());
  }
  // The target is not in parts but left in job, so "a:::::b:::::c:::::d:::::e" gives four parts
  // and target "e".
  if (parts.size() < 4) return std::nullopt;
  return WorkerJob{std::string(parts[0]), std::string(parts[1]), std::string(parts[2]), std::string(parts[3]),
                   std::string(job)};
}

}  // namespace tovrel
