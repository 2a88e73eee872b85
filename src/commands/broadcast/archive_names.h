// The names of the files in the archive of broadcasts, the data folder's
// 群发记录: one enum of file types, one builder and one parser, so that no
// other code spells or reads a name.
//
// A broadcast's base name is its start in local time and its kind's word,
// YYYYMMDD-HHMMSS-<word>, with -2, -3 ... after it when an earlier broadcast
// of the same second and kind has the name. Its files:
//   <base>.csv            its delivery report
//   <base>.job.json       its job (job_file.h)
//   <base>-继续<k>.csv     the delivery report of its k-th resume (k from 1)
//   <base>-撤回[-<k>].csv  the report of its k-th recall (no -k for the first)
// and the archive's own index, 群发编号.json (archive.h). Base names carry no
// order: the index numbers the broadcasts.
//
// Thread-safe: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/broadcast/kind.h"
#include "platform/clock.h"

namespace tovrel {

inline constexpr const char* kArchiveFolder = "群发记录";
inline constexpr const char* kArchiveIndexName = "群发编号.json";

enum class ArchiveFileType { kReport, kJob, kResumeReport, kRecallReport };

struct ArchiveFileName {
  ArchiveFileType type = ArchiveFileType::kReport;
  std::string base;
  // For resume and recall reports: which one (1, 2, ...).
  int part = 1;
};

// The base name of a broadcast of `kind` started at `when`, the n-th of that
// second (n from 1).
std::string BaseName(const LocalDateTime& when, BroadcastKind kind, int n);
// What a base name says; nothing when it is none.
struct BaseNameParts {
  BroadcastKind kind = BroadcastKind::kGroups;
  LocalDateTime startedAt;  // to the second
  int n = 1;
};
std::optional<BaseNameParts> ParseBaseName(std::string_view base);

// The file name (GBK) of a file of the archive, and its name read back.
std::string FileName(const ArchiveFileName& file);
std::optional<ArchiveFileName> ParseFileName(std::string_view fileName);

// The archive's folder under the data folder (no trailing backslash), and a
// file in it; empty before Init.
std::string ArchiveFolder(const std::string& dataFolder);
std::string ArchivePath(const std::string& dataFolder, const ArchiveFileName& file);
// The file name of a path (after its last backslash).
std::string FileNameOf(std::string_view path);

}  // namespace tovrel
