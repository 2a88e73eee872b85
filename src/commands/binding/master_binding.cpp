#include "commands/binding/master_binding.h"

#include <mutex>
#include <optional>
#include <string>

#include "commands/binding/code_request_limit.h"
#include "commands/binding/ini_value_rule.h"
#include "commands/binding/master_file.h"
#include "commands/binding/pending_codes.h"
#include "commands/binding/sealed_code.h"
#include "commands/binding/verification_code.h"
#include "commands/binding/wrong_code_limit.h"
#include "commands/command_words.h"
#include "commands/data_folder.h"
#include "commands/operator_texts.h"
#include "hostapi/host_api.h"
#include "platform/env.h"
#include "platform/ini.h"
#include "platform/locks.h"

namespace tovrel {
namespace {

constexpr int kIntervalSeconds = static_cast<int>(CodeRequestLimit::kIntervalMs / 1000);
constexpr int kLifetimeMinutes = static_cast<int>(kCodeLifetimeSeconds / 60);

// Serialises the file work of bindings: choosing a slot, writing a new code
// and printing it, reading the pending codes, and using one up only if it is
// still the one that was checked, so two senders of the same code cannot
// both bind. The slow sealing and checking run outside.
Mutex& BindingMutex() {
  static Mutex mutex;
  return mutex;
}

WrongCodeLimit& WrongCodes() {
  static WrongCodeLimit limit;
  return limit;
}

CodeRequestLimit& CodeRequests() {
  static CodeRequestLimit limit;
  return limit;
}

std::string MasterFilePath(const CommandContext& context) { return DataFilePath(context.DataFolder(), kMasterFile); }

std::int64_t NowMs(CommandContext& context) { return context.System().NowMicroseconds() / 1000; }
std::int64_t NowLocalSeconds(CommandContext& context) { return LocalSeconds(context.System().LocalNow()); }

// REQUIRES: BindingMutex() held.
PendingSlots ReadSlots(IniFiles& ini, const std::string& file) {
  PendingSlots slots;
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    slots[slot] = ini.Read(file, kPendingCodesSection, PendingSlotKey(slot), "");
  }
  return slots;
}

// A sender that 主人.ini keeps as it is, and so one that can be bound: an ID
// with a line break would write lines of its own into the file (another
// master at the next Enable), and one that the file strips or alters would
// make someone else the master. An empty ID can never pass the master test.
bool IsBindableSender(const std::string& sender) { return !sender.empty() && IsStorableIniValue(sender); }

// A new code for `sender`, sealed and stored in its slot: nothing, with the
// log told why, when any step fails. The console line goes out under the
// lock of the write.
std::optional<std::string> StoreNewCode(CommandContext& context, const std::string& sender) {
  HostApi& host = context.Host();
  const std::string file = MasterFilePath(context);
  if (file.empty()) {
    host.Log(NoDataFolderForCodeLine());
    return std::nullopt;
  }
  if (!IsBindableSender(sender)) {  // a code it could never use
    host.Log(UnstorableSenderForCodeLine());
    return std::nullopt;
  }
  Env& system = context.System();
  const std::string code = VerificationCodeFrom(
      [&system](unsigned char* bytes, std::size_t size) { return system.FillRandom(bytes, size); });
  if (code.empty()) {
    host.Log(NoRandomSourceLine());
    return std::nullopt;
  }
  const std::string record = SealVerificationCode(code, context.Keys(), system);
  if (record.empty()) {  // the code must not be kept in the clear
    host.Log(CodeNotSealedLine());
    return std::nullopt;
  }
  const std::int64_t now = NowLocalSeconds(context);
  std::lock_guard<Mutex> lock(BindingMutex());
  IniFiles& ini = context.Ini();
  const PendingSlots slots = ReadSlots(ini, file);
  const std::size_t slot = SlotForNewCode(slots, sender, now);
  const std::string key = PendingSlotKey(slot);
  // A fresh code of someone else that makes room is dropped: say whose.
  const std::optional<PendingCode> dropped = ParsePendingCode(slots[slot]);
  if (dropped && dropped->sender != sender && IsFresh(*dropped, now)) host.Log(PendingCodeDroppedLine(dropped->sender));
  const std::string value = PendingCodeValue({sender, now, record});
  if (!ini.Write(file, kPendingCodesSection, key, value) || ini.Read(file, kPendingCodesSection, key, "") != value) {
    host.Log(CodeNotStoredLine(file));
    return std::nullopt;
  }
  system.SetHiddenAttributeOnly(file);
  host.Log(CodeConsoleLine(sender, code));
  return code;
}

void IssueCode(CommandContext& context, const GroupMessage& message) {
  HostApi& host = context.Host();
  switch (CodeRequests().Admit(message.senderId, NowMs(context))) {
    case CodeRequestLimit::Verdict::kIssue: break;
    case CodeRequestLimit::Verdict::kRefuseAndTell:
      host.SendPrivateMessage(message.senderId, CodeRequestTooSoonReply(kIntervalSeconds, kLifetimeMinutes), "",
                              message.messageId);
      return;
    case CodeRequestLimit::Verdict::kRefuse: return;
  }
  const bool issued = StoreNewCode(context, message.senderId).has_value();
  host.SendGroupMessage(message.groupId, GroupReplyText(issued ? kCodeIssuedReply : kCodeNotIssuedReply), "",
                        message.messageId);
}

enum class Binding { kWrongCode, kExpired, kBound, kNotStored };

// The codes that may bind a sender, as read from the file.
struct Candidates {
  std::optional<std::size_t> slot;  // the sender's fresh code
  std::string slotValue;
  std::string slotRecord;
  bool expired = false;    // the sender has a code, older than its lifetime
  std::string sharedCode;  // the 1.1 format's one code ([验证码] 验证码), for any sender
};

// REQUIRES: BindingMutex() held.
Candidates ReadCandidates(IniFiles& ini, const std::string& file, const std::string& sender, std::int64_t now) {
  Candidates found;
  const PendingSlots slots = ReadSlots(ini, file);
  std::int64_t newest = 0;
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    const std::optional<PendingCode> code = ParsePendingCode(slots[slot]);
    if (!code || code->sender != sender) continue;
    if (!IsFresh(*code, now)) {
      found.expired = true;
      continue;
    }
    if (!found.slot || code->issuedAt > newest) {
      found.slot = slot;
      found.slotValue = slots[slot];
      found.slotRecord = code->record;
      newest = code->issuedAt;
    }
  }
  if (found.slot) found.expired = false;
  found.sharedCode = ini.Read(file, kCodeSection, kCodeKey, "");
  return found;
}

// Binds the sender when the given code is its pending one (or the earlier
// version's). A sender that cannot be bound is refused before its code is
// looked at, so it neither uses up a code nor counts against anyone's codes.
Binding TryBind(CommandContext& context, const std::string& file, const GroupMessage& message) {
  const std::string& sender = message.senderId;
  HostApi& host = context.Host();
  if (!IsBindableSender(sender)) return Binding::kWrongCode;
  switch (WrongCodes().Admit(sender, NowMs(context))) {
    case WrongCodeLimit::Verdict::kCheck: break;
    case WrongCodeLimit::Verdict::kRefuseAndTell:
      host.Log(WrongCodeLimitLine(sender, WrongCodeLimit::kCodesPerMinute));
      return Binding::kWrongCode;
    case WrongCodeLimit::Verdict::kRefuse: return Binding::kWrongCode;
  }
  IniFiles& ini = context.Ini();
  Candidates candidates;
  {
    std::lock_guard<Mutex> lock(BindingMutex());
    candidates = ReadCandidates(ini, file, sender, NowLocalSeconds(context));
  }
  const Binding wrong = candidates.expired ? Binding::kExpired : Binding::kWrongCode;
  const std::string given = GivenVerificationCode(message.text);
  bool bySlot = false;
  if (candidates.slot && SealedCodeMatches(candidates.slotRecord, given, context.Keys())) {
    bySlot = true;
  } else if (candidates.sharedCode.empty() || !SealedCodeMatches(candidates.sharedCode, given, context.Keys())) {
    return wrong;
  }
  {
    std::lock_guard<Mutex> lock(BindingMutex());
    // Another sender used this code up, or a new code replaced it, while it
    // was being checked.
    const std::string slotKey = bySlot ? PendingSlotKey(*candidates.slot) : std::string();
    const bool stillPending = bySlot ? ini.Read(file, kPendingCodesSection, slotKey, "") == candidates.slotValue
                                     : ini.Read(file, kCodeSection, kCodeKey, "") == candidates.sharedCode;
    if (!stillPending) return wrong;
    const std::string previous = ini.Read(file, kMasterSection, kMasterKey, "");
    if (!ini.Write(file, kMasterSection, kMasterKey, sender) ||
        ini.Read(file, kMasterSection, kMasterKey, "") != sender) {
      // The file may hold the new master anyway; the old one is put back so
      // that the next Enable binds whom the group heard of.
      ini.Write(file, kMasterSection, kMasterKey, previous);
      host.Log(MasterNotStoredLine(sender, file));
      return Binding::kNotStored;
    }
    // Used up. The 1.1 format's code goes with any binding: the master
    // it was waiting for is bound now.
    const bool cleared = (!bySlot || ini.Write(file, kPendingCodesSection, slotKey, "")) &&
                         (candidates.sharedCode.empty() || ini.Write(file, kCodeSection, kCodeKey, ""));
    if (!cleared) host.Log(CodeNotClearedLine(file));
    context.System().SetHiddenAttributeOnly(file);
    // Under the same lock as the file, so that two bindings in a row leave
    // the file and the master ID naming the same sender.
    host.Log(NewMasterLine(sender, context.MasterId()));
    context.SetMasterId(sender);
  }
  WrongCodes().Forgive(sender);
  return Binding::kBound;
}

void CheckCode(CommandContext& context, const GroupMessage& message) {
  const std::string file = MasterFilePath(context);
  const Binding binding = file.empty() ? Binding::kWrongCode : TryBind(context, file, message);
  HostApi& host = context.Host();
  switch (binding) {
    case Binding::kBound: host.SendGroupMessage(message.groupId, kBindSucceededReply, "", message.messageId); break;
    case Binding::kNotStored:
      host.SendGroupMessage(message.groupId, GroupReplyText(kBindFailedReply), "", message.messageId);
      break;
    case Binding::kWrongCode: host.SendPrivateMessage(message.senderId, kWrongCodeReply, "", message.messageId); break;
    case Binding::kExpired:
      host.SendPrivateMessage(message.senderId, CodeExpiredReply(kLifetimeMinutes), "", message.messageId);
      break;
  }
}

}  // namespace

bool IsMaster(const CommandContext& context, const std::string& userId) {
  const std::string master = context.MasterId();
  return !master.empty() && master == userId;
}

void BindMaster(CommandContext& context, const GroupMessage& message) {
  if (message.text == kBindMasterWord) {
    IssueCode(context, message);
  } else {
    CheckCode(context, message);
  }
}

}  // namespace tovrel
