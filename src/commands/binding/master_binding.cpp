#include "commands/binding/master_binding.h"

#include <mutex>
#include <optional>
#include <string>

#include "commands/binding/ini_value_rule.h"
#include "commands/binding/master_file.h"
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

// Serialises the file work of bindings: writing a new code and printing it,
// reading the pending code, and using it up only if it is still the one that
// was checked, so two senders of the same code cannot both bind. The slow
// sealing and checking run outside.
Mutex& BindingMutex() {
  static Mutex mutex;
  return mutex;
}

WrongCodeLimit& WrongCodes() {
  static WrongCodeLimit limit;
  return limit;
}

std::string MasterFilePath(const CommandContext& context) { return DataFilePath(context.DataFolder(), kMasterFile); }

// A new code, sealed and stored: nothing, with the log told why, when any
// step fails. The console line goes out under the lock of the write.
std::optional<std::string> StoreNewCode(CommandContext& context) {
  HostApi& host = context.Host();
  const std::string file = MasterFilePath(context);
  if (file.empty()) {
    host.Log(NoDataFolderForCodeLine());
    return std::nullopt;
  }
  Env& system = context.System();
  const std::string code = VerificationCodeFrom(
      [&system](unsigned char* bytes, std::size_t size) { return system.FillRandom(bytes, size); });
  if (code.empty()) {
    host.Log(NoRandomSourceLine());
    return std::nullopt;
  }
  const std::string record = SealVerificationCode(code, context.Keys());
  if (record.empty()) {  // the code must not be kept in the clear
    host.Log(CodeNotSealedLine());
    return std::nullopt;
  }
  std::lock_guard<Mutex> lock(BindingMutex());
  IniFiles& ini = context.Ini();
  if (!ini.Write(file, kCodeSection, kCodeKey, record) || ini.Read(file, kCodeSection, kCodeKey, "") != record) {
    host.Log(CodeNotStoredLine(file));
    return std::nullopt;
  }
  system.SetHiddenAttributeOnly(file);
  host.Log(kCodeConsolePrefix + code);
  return code;
}

void IssueCode(CommandContext& context, const GroupMessage& message) {
  const bool issued = StoreNewCode(context).has_value();
  context.Host().SendGroupMessage(message.groupId, InGroup(issued ? kCodeIssuedReply : kCodeNotIssuedReply), "",
                                  message.messageId);
}

enum class Binding { kWrongCode, kBound, kNotStored };

// Binds the sender when the given code is the pending one. The sender must be
// one that 主人.ini keeps as it is: an ID with a line break would write lines
// of its own into the file (another master at the next Enable), and one that
// the file strips or alters would make someone else the master. Such a
// sender is refused before its code is looked at, so it neither uses up the
// pending code nor counts against anyone's codes.
Binding TryBind(CommandContext& context, const std::string& file, const GroupMessage& message) {
  const std::string& sender = message.senderId;
  HostApi& host = context.Host();
  // An empty ID can never pass the master test: binding it would only use up
  // the code and take the master rights from everyone.
  if (sender.empty() || !IsStorableIniValue(sender)) return Binding::kWrongCode;
  switch (WrongCodes().Admit(sender, context.System().NowMicroseconds() / 1000)) {
    case WrongCodeLimit::Verdict::kCheck: break;
    case WrongCodeLimit::Verdict::kRefuseAndTell:
      host.Log(WrongCodeLimitLine(sender, WrongCodeLimit::kCodesPerMinute));
      return Binding::kWrongCode;
    case WrongCodeLimit::Verdict::kRefuse: return Binding::kWrongCode;
  }
  IniFiles& ini = context.Ini();
  std::string record;
  {
    std::lock_guard<Mutex> lock(BindingMutex());
    record = ini.Read(file, kCodeSection, kCodeKey, "");
  }
  if (record.empty() || !SealedCodeMatches(record, GivenVerificationCode(message.text), context.Keys())) {
    return Binding::kWrongCode;
  }
  {
    std::lock_guard<Mutex> lock(BindingMutex());
    // Another sender used this code up, or a new code replaced it, while it
    // was being checked.
    if (ini.Read(file, kCodeSection, kCodeKey, "") != record) return Binding::kWrongCode;
    const std::string previous = ini.Read(file, kMasterSection, kMasterKey, "");
    if (!ini.Write(file, kMasterSection, kMasterKey, sender) ||
        ini.Read(file, kMasterSection, kMasterKey, "") != sender) {
      // The file may hold the new master anyway; the old one is put back so
      // that the next Enable binds whom the group heard of.
      ini.Write(file, kMasterSection, kMasterKey, previous);
      host.Log(MasterNotStoredLine(sender, file));
      return Binding::kNotStored;
    }
    if (!ini.Write(file, kCodeSection, kCodeKey, "")) host.Log(CodeNotClearedLine(file));  // used up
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
      host.SendGroupMessage(message.groupId, InGroup(kBindFailedReply), "", message.messageId);
      break;
    case Binding::kWrongCode: host.SendPrivateMessage(message.senderId, kWrongCodeReply, "", message.messageId); break;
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
