#include "commands/master_binding.h"

#include <mutex>
#include <string>

#include "commands/command_words.h"
#include "commands/ini_value_rule.h"
#include "commands/master_file.h"
#include "commands/sealed_code.h"
#include "commands/verification_code.h"
#include "commands/wrong_code_limit.h"
#include "hostapi/host_api.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/locks.h"

namespace tovrel {
namespace {

// Serialises the file work of bindings: reading the pending code, and using
// it up only if it is still the one that was checked, so two senders of the
// same code cannot both bind. The slow check itself runs outside.
Mutex& BindingMutex() {
  static Mutex mutex;
  return mutex;
}

// The host-log line when a sender's codes of the minute are used up.
std::string WrongCodeLimitLine(const std::string& sender) {
  return "设置主人：用户 " + sender + " 一分钟内已发送" + std::to_string(WrongCodeLimit::kCodesPerMinute) +
         "次错误的验证码，这一分钟结束前不再校验其验证码";
}

WrongCodeLimit& WrongCodes() {
  static WrongCodeLimit limit;
  return limit;
}

// The master file, or empty before Init (no data folder).
std::string MasterFilePath(const CommandContext& context) {
  const std::string folder = context.DataFolder();
  return folder.empty() ? std::string() : folder + kMasterFile;
}

std::string PendingRecord(IniFiles& ini, const std::string& file) {
  std::lock_guard<Mutex> lock(BindingMutex());
  return ini.Read(file, kCodeSection, kCodeKey, "");
}

void IssueCode(CommandContext& context, const GroupMessage& message) {
  const std::string code = NewVerificationCode();
  if (code.empty()) return;  // no random source: no code to offer
  const std::string file = MasterFilePath(context);
  if (!file.empty()) {
    const std::string record = SealVerificationCode(code, context.Keys());
    if (record.empty()) return;  // the code must not be kept in the clear
    std::lock_guard<Mutex> lock(BindingMutex());
    context.Ini().Write(file, kCodeSection, kCodeKey, record);
    SetHiddenAttributeOnly(file);
  }
  HostApi& host = context.Host();
  host.Log(std::string(kCodeConsolePrefix) + code);
  host.SendGroupMessage(message.groupId, kCodeIssuedReply, "", message.messageId);
}

// Binds the sender when the given code is the pending one. The sender must be
// one that 主人.ini keeps as it is: an ID with a line break would write lines
// of its own into the file (another master at the next Enable), and one that
// the file strips or alters would make someone else the master. Such a
// sender is refused before its code is looked at, so it neither uses up the
// pending code nor counts against anyone's codes.
bool TryBind(CommandContext& context, const std::string& file, const GroupMessage& message) {
  const std::string& sender = message.senderId;
  // An empty ID can never pass the master test: binding it would only use up
  // the code and take the master rights from everyone.
  if (sender.empty() || !IsStorableIniValue(sender)) return false;
  switch (WrongCodes().Admit(sender, MonotonicMilliseconds())) {
    case WrongCodeLimit::Verdict::kCheck: break;
    case WrongCodeLimit::Verdict::kRefuseAndTell: context.Host().Log(WrongCodeLimitLine(sender)); return false;
    case WrongCodeLimit::Verdict::kRefuse: return false;
  }
  IniFiles& ini = context.Ini();
  const std::string record = PendingRecord(ini, file);
  if (record.empty() || !SealedCodeMatches(record, GivenVerificationCode(message.text), context.Keys())) return false;
  {
    std::lock_guard<Mutex> lock(BindingMutex());
    // Another sender used this code up, or a new code replaced it, while it
    // was being checked.
    if (ini.Read(file, kCodeSection, kCodeKey, "") != record) return false;
    ini.Write(file, kMasterSection, kMasterKey, sender);
    ini.Write(file, kCodeSection, kCodeKey, "");  // used up
    SetHiddenAttributeOnly(file);
    // Under the same lock as the file, so that two bindings in a row leave
    // the file and the master ID naming the same sender.
    context.SetMasterId(sender);
  }
  WrongCodes().Forgive(sender);
  return true;
}

void CheckCode(CommandContext& context, const GroupMessage& message) {
  const std::string file = MasterFilePath(context);
  const bool bound = !file.empty() && TryBind(context, file, message);
  HostApi& host = context.Host();
  if (bound) {
    host.SendGroupMessage(message.groupId, kBindSucceededReply, "", message.messageId);
  } else {
    host.SendPrivateMessage(message.senderId, kWrongCodeReply, "", message.messageId);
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
