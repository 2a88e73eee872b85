#include "commands/master_binding.h"

#include <mutex>

#include "commands/command_words.h"
#include "commands/master_file.h"
#include "commands/sealed_code.h"
#include "commands/verification_code.h"
#include "hostapi/host_api.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/locks.h"

namespace tovrel {
namespace {

// Serialises the file work of bindings: reading the pending code, checking it
// and using it up happen as one step, so two senders of the same code cannot
// both bind.
Mutex& BindingMutex() {
  static Mutex mutex;
  return mutex;
}

// The master file, or empty before Init (no data folder).
std::string MasterFilePath(const CommandContext& context) {
  const std::string folder = context.DataFolder();
  return folder.empty() ? std::string() : folder + kMasterFile;
}

void IssueCode(CommandContext& context, const GroupMessage& message) {
  const std::string code = NewVerificationCode();
  if (code.empty()) return;  // no random source: no code to offer
  const std::string file = MasterFilePath(context);
  if (!file.empty()) {
    const std::string record = SealVerificationCode(code);
    if (record.empty()) return;  // the code must not be kept in the clear
    std::lock_guard<Mutex> lock(BindingMutex());
    IniWrite(file, kCodeSection, kCodeKey, record);
    SetHiddenAttributeOnly(file);
  }
  HostApi& host = context.Host();
  host.Log(std::string(kCodeConsolePrefix) + code);
  host.SendGroupMessage(message.groupId, kCodeIssuedReply, "", message.messageId);
}

void CheckCode(CommandContext& context, const GroupMessage& message) {
  const std::string given = GivenVerificationCode(message.text);
  const std::string file = MasterFilePath(context);
  bool bound = false;
  if (!file.empty()) {
    std::lock_guard<Mutex> lock(BindingMutex());
    const std::string record = IniRead(file, kCodeSection, kCodeKey, "");
    if (!record.empty() && SealedCodeMatches(record, given)) {
      IniWrite(file, kMasterSection, kMasterKey, message.senderId);
      IniWrite(file, kCodeSection, kCodeKey, "");  // used up
      SetHiddenAttributeOnly(file);
      bound = true;
    }
  }
  HostApi& host = context.Host();
  if (bound) {
    host.SendGroupMessage(message.groupId, kBindSucceededReply, "", message.messageId);
    context.SetMasterId(message.senderId);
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
