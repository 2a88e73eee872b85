#include "commands/broadcast/job_file.h"

#include <unordered_set>
#include <utility>

#include "commands/operator_texts.h"
#include "commands/text_rules.h"
#include "json/json_document.h"
#include "platform/codepage.h"
#include "scriptjson/json_check.h"

namespace tovrel {
namespace {

constexpr int kVersion = 1;

// The eight fields by their names in the file, in the command's order.
const std::pair<const char*, std::string BroadcastFields::*> kFieldNames[] = {
    {"title", &BroadcastFields::title},           {"data1", &BroadcastFields::data1},
    {"data2", &BroadcastFields::data2},           {"layout", &BroadcastFields::layout},
    {"buttonData", &BroadcastFields::buttonData}, {"visitedLabel", &BroadcastFields::visitedLabel},
    {"actionType", &BroadcastFields::actionType}, {"style", &BroadcastFields::style},
};

// A GBK text as a JSON string (GBK; the whole file is converted at the end).
std::string Quoted(std::string_view gbk) { return "\"" + EscapeJsonText(gbk) + "\""; }

bool IsText(const JsonDocument& doc, std::string_view path) {
  return doc.KindOf(path) == static_cast<int>(JsonKind::String);
}

}  // namespace

std::string JobText(const JobFile& job) {
  std::string text = "{\r\n";
  text += "  \"version\": " + std::to_string(kVersion) + ",\r\n";
  text += "  \"kind\": " + Quoted(KindOf(job.kind).word) + ",\r\n";
  text += "  \"mode\": " + Quoted(SendModeText(job.mode)) + ",\r\n";
  text += "  \"templateId\": " + Quoted(job.templateId) + ",\r\n";
  text += "  \"startedAt\": " + Quoted(job.startedAt) + ",\r\n";
  text += "  \"report\": " + Quoted(job.report) + ",\r\n";
  text += "  \"text\": " + Quoted(job.text) + ",\r\n";
  text += "  \"fields\": {";
  bool first = true;
  for (const auto& [name, member] : kFieldNames) {
    text += (first ? "\r\n    \"" : ",\r\n    \"") + std::string(name) + "\": " + Quoted(job.fields.*member);
    first = false;
  }
  text += "\r\n  },\r\n  \"targets\": [";
  first = true;
  for (const std::string& target : job.targets) {
    text += (first ? "\r\n    " : ",\r\n    ") + Quoted(target);
    first = false;
  }
  text += "\r\n  ]\r\n}\r\n";
  return WideToUtf8(GbkToWide(text));
}

ParsedJob ParseJobText(std::string_view utf8) {
  const auto none = [](const char* why) { return ParsedJob{std::nullopt, why}; };
  const std::optional<std::u16string> wide = Utf8ToWide(utf8);
  if (!wide) return none(kJobNotUtf8);
  if (!detail::CheckJsonText(*wide).ok) return none(kJobNotJson);
  JsonDocument doc;
  if (!doc.ParseWide(*wide, true) || doc.KindOf("") != static_cast<int>(JsonKind::Object)) return none(kJobNotObject);
  if (doc.KindOf("version") != static_cast<int>(JsonKind::Integer) || doc.GetInteger("version") != kVersion) {
    return none(kJobUnknownVersion);
  }
  for (const char* name : {"kind", "mode", "templateId", "startedAt", "report", "text"}) {
    if (!IsText(doc, name)) return none(kJobMemberMissing);
  }
  JobFile job;
  const BroadcastKindRow* kind = KindOfWord(doc.GetString("kind"));
  if (kind == nullptr) return none(kJobUnknownKind);
  job.kind = kind->kind;
  const std::string mode = doc.GetString("mode");
  if (mode != kPlainTextModeText && mode != kMarkdownModeText) return none(kJobUnknownMode);
  job.mode = ParseSendMode(mode);
  job.templateId = doc.GetString("templateId");
  if (job.mode == SendMode::kMarkdown && job.templateId.empty()) return none(kJobNoTemplateId);
  job.startedAt = doc.GetString("startedAt");
  job.report = doc.GetString("report");
  if (job.report.empty()) return none(kJobMemberMissing);
  job.text = doc.GetString("text");
  if (doc.KindOf("fields") != static_cast<int>(JsonKind::Object)) return none(kJobMemberMissing);
  for (const auto& [name, member] : kFieldNames) {
    const std::string path = std::string("fields.") + name;
    if (!IsText(doc, path)) return none(kJobMemberMissing);
    job.fields.*member = doc.GetString(path);
  }
  if (doc.KindOf("targets") != static_cast<int>(JsonKind::Array)) return none(kJobNoTargets);
  const JsonDocument targets = doc.GetMember("", "targets");
  const int count = targets.Count("");
  if (count <= 0) return none(kJobNoTargets);
  std::unordered_set<std::string> seen;
  for (int i = 0; i < count; ++i) {
    const std::string path = "[" + std::to_string(i) + "]";
    if (!IsText(targets, path)) return none(kJobBadTarget);
    std::string target = targets.GetString(path);
    if (target.empty() || !seen.insert(target).second) return none(kJobBadTarget);
    job.targets.push_back(std::move(target));
  }
  return ParsedJob{std::move(job), {}};
}

}  // namespace tovrel
