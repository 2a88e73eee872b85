// How the interactive host shows the plug-in's calls while a broadcast or a
// recall runs: its sends, and its recalls, folded into one line a second each
// (so far, this second, refusals, how far apart they came), so that the
// operator's own typing and the plug-in's other calls stay readable; with
// verbose on, every call as it comes.
//
// A broadcast's send is a send (IsSendFunction) to somewhere the operator has
// not spoken: not a group a chat line was typed in, not a user one was typed
// as; a recall's call is a recall (撤回群聊消息, 撤回单聊消息) there. Replies
// to the command's own group and to its sender, log lines and lookups are
// shown as they come.
//
// The fold lines come once a second while such calls arrive, for example
//   broadcast sends: 1234 so far (+50 this second), 12 rate-limit answers, 20.0 ms apart
//   recalls: 299 so far (+50 this second), 3 refused, 20.0 ms apart
//
// Thread-safe: the plug-in's threads call Observe at once; the calls shown
// come from the caller's thread, the fold lines from the folding's own
// ticker thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "host_record.h"

namespace host {

class SendFolding {
 public:
  // `showCall` shows a call that is not folded; `showFold` a fold line (UTF-8, no line break).
  SendFolding(std::function<void(const HostCall&)> showCall, std::function<void(const std::string&)> showFold);
  ~SendFolding();  // the last fold line, if any is due, then the ticker ends
  SendFolding(const SendFolding&) = delete;
  SendFolding& operator=(const SendFolding&) = delete;

  void SetVerbose(bool verbose);
  bool verbose() const;
  // Where the operator speaks (GBK): sends there are shown as they come.
  void SpeakingIn(const std::string& groupId);
  void SpeakingAs(const std::string& userId);

  void Observe(const HostCall& call);

  // True for a send or a recall to where the operator has spoken.
  bool InOperatorsChat(const HostCall& call) const;

 private:
  // What is folded of one kind of call.
  struct Tally {
    std::uint64_t total = 0;      // folded calls so far
    std::uint64_t refusals = 0;   // of them refused (rate limit; recall not done)
    std::uint64_t sinceLine = 0;  // folded calls since the last line
    std::int64_t firstSince = 0;  // arrival of the first and last of those
    std::int64_t lastSince = 0;
  };
  bool FoldedLocked(const HostCall& call) const;
  // The fold line of a tally's calls since its last one, if any. REQUIRES: mutex_ held.
  static std::string TakeLineLocked(Tally& tally, const char* what, const char* refused);
  void Tick();

  const std::function<void(const HostCall&)> showCall_;
  const std::function<void(const std::string&)> showFold_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool verbose_ = false;
  bool ending_ = false;
  std::set<std::string, std::less<>> places_;  // groups and users spoken from
  Tally sends_;
  Tally recalls_;
  std::thread ticker_;
};

}  // namespace host
