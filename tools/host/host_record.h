// The substitute host's memory of the plug-in's calls, and its script of
// answers.
//
// Every call into one of the host's functions (host_functions.h) lands
// here: it is recorded with every argument, then answered from a queue of
// scripted replies for that function, or else from the function's default
// reply. A scripted reply may be a text, a null pointer, or come late (a
// delay per function, for tests of slow hosts). Texts are GBK, as the plug-in
// speaks them.
//
// The host checks every pointer it receives: a null text argument is recorded
// as an empty text and its position is kept in HostCall::nullArguments.
//
// Thread-safe: the plug-in calls the host from its message thread and from
// broadcast workers at once; every member takes the record's lock. Texts the
// host returns stay valid until the process ends (the plug-in copies them at
// once; a late reader still finds them). Equal texts are kept once, so a long
// run of the same answers does not grow the host's memory.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One call into the host, as received.
struct HostCall {
  std::uint64_t sequence = 0;          // 1, 2, ... in the order of arrival
  std::string function;                // the published name (GBK)
  std::vector<std::string> arguments;  // texts as given; integers in decimal
  std::vector<int> nullArguments;      // 0-based positions of null text pointers
  unsigned long threadId = 0;
  std::int64_t microseconds = 0;     // arrival on the monotonic clock (QueryPerformanceCounter)
  std::optional<std::string> reply;  // the answer handed back; nullopt: a null pointer
};

// One argument as a host function receives it.
struct Argument {
  Argument(const char* t) : text(t) {}                     // NOLINT: implicit on purpose
  Argument(std::int32_t v) : isInteger(true), value(v) {}  // NOLINT
  bool isInteger = false;
  const char* text = nullptr;
  std::int32_t value = 0;
};

// A reply worked out from the call itself, for tests in which many threads
// call at once and a queue cannot say which call gets which answer. Sets
// `reply` (nullopt: a null pointer) and returns true to answer the call;
// false leaves it to the queue and the default. Runs on the caller's thread,
// outside the record's lock; it must not call back into the record.
using Responder = std::function<bool(const HostCall& call, std::optional<std::string>& reply)>;

// True for the host functions that send a message (to a group, a user, a channel).
bool IsSendFunction(std::string_view function);

// The platform's rate-limit answer, which asks for the same send again.
std::string RateLimitReply();
// The default answer of a successful send. With message IDs on (the
// default), the record hands it out with the new message's ID and time
// instead: {"code":0,"message":"ok","id":"M7","timestamp":1735800000}.
std::string SentReply();

class HostRecord {
 public:
  static HostRecord& Instance();

  // Forgets every call, empties the reply queues and delays, and restores the
  // default replies and the default cached-group list ("[]").
  void Reset();

  // --- The record ------------------------------------------------------------
  std::vector<HostCall> Calls() const;
  std::vector<HostCall> CallsTo(std::string_view function) const;
  std::vector<HostCall> CallsSince(std::uint64_t sequence) const;  // calls after that sequence number
  std::uint64_t LastSequence() const;
  // The number of null text pointers received since the last Reset.
  std::size_t NullArgumentCount() const;
  // Waits until `function` has been called `count` times in all; false on timeout.
  bool WaitForCalls(std::string_view function, std::size_t count, unsigned timeoutMs) const;
  // The number of calls of `function` answered so far: the host function has
  // returned, after its reply delay (a call is recorded when it arrives).
  std::size_t AnsweredCount(std::string_view function) const;
  // Waits until `function` has answered `count` calls in all; false on timeout.
  bool WaitForAnswers(std::string_view function, std::size_t count, unsigned timeoutMs) const;
  // Waits until no call has arrived for quietMs, at most maxMs in all.
  void WaitForQuiet(unsigned quietMs, unsigned maxMs) const;

  // --- Messages and their recall -------------------------------------------------
  // Every send answered with SentReply() is a message the platform keeps:
  // its reply carries an "id" (M1, M2, ... in the order of the sends) and a
  // "timestamp". 撤回群聊消息 and 撤回单聊消息 (unless a responder or a queue
  // answers them) answer 1 for a message of that chat and kind, sent less
  // than the recall window ago and not recalled yet, and 0 for anything
  // else. Off: sends answer SentReply() as it is, recalls answer 1.
  void SetMessageIds(bool on);
  void SetRecallWindow(unsigned milliseconds);  // 120 s unless set
  // The messages recalled so far, by ID.
  std::vector<std::string> RecalledIds() const;

  // --- The script ------------------------------------------------------------
  // The JSON array text that "取缓存全部群" answers.
  void SetCachedGroups(const std::string& jsonText);
  // The next call of `function` answers this text, or a null pointer; later
  // queued replies answer later calls, then the default takes over.
  void QueueReply(std::string_view function, const std::string& text);
  void QueueNullReply(std::string_view function);
  // The same for only the calls that `takes` accepts (called under the
  // record's lock): other calls of `function` pass this reply by and take
  // the next one queued for them, or the default.
  void QueueReplyFor(std::string_view function, std::optional<std::string> text,
                     std::function<bool(const HostCall&)> takes);
  // Replaces the default reply of `function` (nullopt: a null pointer).
  void SetDefaultReply(std::string_view function, std::optional<std::string> text);
  // Every call of `function` answers after this many milliseconds.
  void SetReplyDelay(std::string_view function, unsigned milliseconds);
  // Every call of `function` is first offered to `responder` (empty: none);
  // it takes precedence over the queue and the default.
  void SetResponder(std::string_view function, Responder responder);

  // Called for every call right after it is recorded, on the caller's thread,
  // outside the record's lock. Empty: no observer.
  void SetObserver(std::function<void(const HostCall&)> observer);
  // The same for a journal kept beside the observer (the host program's
  // --record file, written as the calls come so that it outlives a kill).
  void SetJournal(std::function<void(const HostCall&)> journal);

  // --- For the host functions ------------------------------------------------
  // Records a call and returns its answer, or null: a text that stays valid
  // until the calling thread's next call of a host function (the plug-in
  // copies it at once). Each thread has its own, so the record keeps no
  // memory per answer however many messages a rehearsal sends.
  const char* AnswerText(const char* function, std::initializer_list<Argument> arguments);
  // Records a call and returns its answer as an integer (a null or
  // non-numeric answer is 0).
  std::int32_t AnswerInteger(const char* function, std::initializer_list<Argument> arguments);

 private:
  HostRecord();
  std::optional<std::string> Answer(const char* function, std::initializer_list<Argument> arguments);
  void RestoreDefaults();  // REQUIRES: mutex_ held
  // The answer of a recall from the messages. REQUIRES: mutex_ held.
  std::string RecallAnswer(bool oneToOne, const HostCall& call);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<HostCall> calls_;
  std::uint64_t sequence_ = 0;
  std::uint64_t lastCallTick_ = 0;
  std::size_t nullArguments_ = 0;
  struct QueuedReply {
    std::optional<std::string> text;
    std::function<bool(const HostCall&)> takes;  // empty: every call
  };
  std::map<std::string, std::deque<QueuedReply>, std::less<>> queues_;
  std::map<std::string, std::optional<std::string>, std::less<>> defaults_;
  struct Message {
    std::string chat;
    bool oneToOne = false;
    std::int64_t microseconds = 0;
    bool recalled = false;
  };
  std::map<std::string, Message, std::less<>> messages_;
  std::vector<std::string> recalledIds_;
  bool messageIds_ = true;
  std::int64_t recallWindowUs_ = 120 * 1000000LL;
  std::map<std::string, unsigned, std::less<>> delays_;
  std::map<std::string, std::size_t, std::less<>> answered_;
  std::map<std::string, Responder, std::less<>> responders_;
  std::string cachedGroups_;
  std::string latestMessageId_;
  std::function<void(const HostCall&)> observer_;
  std::function<void(const HostCall&)> journal_;
};

}  // namespace host
