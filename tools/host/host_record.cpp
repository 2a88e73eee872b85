/*
 * Records the calls made to the substitute host and decides what each one answers. A call enters
 * through AnswerText or AnswerInteger, and both go through Answer, which finds the reply, stores
 * the call, tells the journal and the observer, waits out a scripted delay and then counts the
 * call as answered. Tests script replies from other threads and read copies of the record, so one
 * mutex guards the shared state, and a condition variable wakes those who wait for calls or
 * answers. Callbacks handed in as responder, journal or observer run without that mutex.
 */
#include "host_record.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "hostapi/host_abi.h"

namespace host {
namespace {

namespace abi = tovrel::hostabi;

}  // namespace

// Membership decides two things: the function gets the success reply by default, and its
// successful sends can be given message IDs that a recall may name later.
bool IsSendFunction(std::string_view function) {
  for (const char* name :
       {abi::kSendGroupMessage, abi::kSendGroupArkThumbnail, abi::kSendGroupVoice, abi::kSendGroupVideo,
        abi::kSendGroupRichMedia, abi::kSendGroupMarkdown, abi::kSendPrivateMessage, abi::kSendPrivateVoice,
        abi::kSendPrivateVideo, abi::kSendPrivateRichMedia, abi::kSendPrivateMarkdown, abi::kSendChannelMessage,
        abi::kRespondInteraction}) {
    if (function == name) return true;
  }
  return false;
}

std::string RateLimitReply() { return "{\"code\":22009,\"message\":\"接口调用超过频率限制\"}"; }
std::string SentReply() { return "{\"code\":0,\"message\":\"ok\"}"; }

namespace {

std::int64_t NowMicroseconds() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  const std::int64_t f = frequency.QuadPart;
  // Whole seconds and the remainder are scaled apart, so that the large counter value is never
  // multiplied by a million. At f = 10000000, a count of 25000000 gives 2000000 + 500000
  // microseconds.
  return count.QuadPart / f * 1000000 + count.QuadPart % f * 1000000 / f;
}

}  // namespace

HostRecord& HostRecord::Instance() {
  static HostRecord* record = new HostRecord();  // never destroyed: late worker calls still find it
  return *record;
}

HostRecord::HostRecord() { Reset(); }

// Expects the caller to hold the mutex, as Reset does. A function that gets no entry here and has
// no state of its own answers null, which AnswerInteger turns into 0.
void HostRecord::RestoreDefaults() {
  defaults_.clear();
  for (const char* name : abi::kFunctionNames) {
    if (IsSendFunction(name)) defaults_[name] = SentReply();
  }
  defaults_[abi::kLog] = std::string();
  defaults_[abi::kIsLoggedIn] = std::string("1");
  defaults_[abi::kGetBotId] = std::string("2000000001");
  defaults_[abi::kGetBotName] = std::string("替身机器人");
  defaults_[abi::kGetBotAppId] = std::string("102000001");
  defaults_[abi::kGetFrameworkOnlineInfo] = std::string("{\"online\":true,\"bot\":\"2000000001\"}");
  defaults_[abi::kRecallChannelMessage] = std::string("1");
  // 撤回群聊消息 and 撤回单聊消息 answer from the messages (RecallAnswer).
  // 取缓存全部群 and 取最新消息id answer from their own state unless replaced.
}

// Puts the script and the record back to their starting state, with sequence numbers beginning at
// 1 again. The observer and the journal stay attached, so a journal goes on across resets.
void HostRecord::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<HostCall>().swap(calls_);  // gives the memory back: long runs are measured
  sequence_ = 0;
  nullArguments_ = 0;
  queues_.clear();
  delays_.clear();
  answered_.clear();
  responders_.clear();
  RestoreDefaults();
  cachedGroups_ = "[]";
  latestMessageId_.clear();
  messages_.clear();
  recalledIds_.clear();
  messageIds_ = true;
  // Two minutes, in the microseconds that calls are stamped with.
  recallWindowUs_ = 120 * 1000000LL;
  changed_.notify_all();
}

void HostRecord::SetMessageIds(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  messageIds_ = on;
}

void HostRecord::SetRecallWindow(unsigned milliseconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  recallWindowUs_ = static_cast<std::int64_t>(milliseconds) * 1000;
}

std::vector<std::string> HostRecord::RecalledIds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recalledIds_;
}

std::vector<HostCall> HostRecord::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<HostCall> HostRecord::CallsTo(std::string_view function) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<HostCall> out;
  for (const HostCall& call : calls_) {
    if (call.function == function) out.push_back(call);
  }
  return out;
}

// Pass the LastSequence() taken before an action to get just the calls that came after it. A mark
// taken before a Reset is of no use, since the numbering restarts.
std::vector<HostCall> HostRecord::CallsSince(std::uint64_t sequence) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<HostCall> out;
  for (const HostCall& call : calls_) {
    if (call.sequence > sequence) out.push_back(call);
  }
  return out;
}

std::uint64_t HostRecord::LastSequence() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sequence_;
}

std::size_t HostRecord::NullArgumentCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return nullArguments_;
}

// Counts calls that have finished Answer, delay included, whereas CallsTo already shows a call
// that is still sleeping.
std::size_t HostRecord::AnsweredCount(std::string_view function) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = answered_.find(function);
  return found != answered_.end() ? found->second : 0;
}

// The count is checked before the deadline, so a timeout of 0 still makes one check. The wait
// gives up the mutex, and after each wake-up the count is looked up again, as a wake-up may be for
// another function or for none.
bool HostRecord::WaitForAnswers(std::string_view function, std::size_t count, unsigned timeoutMs) const {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    const auto found = answered_.find(function);
    if (found != answered_.end() && found->second >= count) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    changed_.wait_for(lock, std::chrono::milliseconds(deadline - now));
  }
}

// Counts from the stored calls, so it can return while the last call is still in its reply delay;
// use WaitForAnswers when the reply must have been given.
bool HostRecord::WaitForCalls(std::string_view function, std::size_t count, unsigned timeoutMs) const {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    std::size_t seen = 0;
    for (const HostCall& call : calls_) {
      if (call.function == function) ++seen;
    }
    if (seen >= count) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    changed_.wait_for(lock, std::chrono::milliseconds(deadline - now));
  }
}

// Polls until no call has come for quietMs, or until maxMs has passed; the caller is not told
// which. At least quietMs must also pass from the start, so that a long-idle host does not count
// as quiet before new work could show.
void HostRecord::WaitForQuiet(unsigned quietMs, unsigned maxMs) const {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    ULONGLONG last;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      last = lastCallTick_;
    }
    const ULONGLONG now = GetTickCount64();
    if (now - start >= maxMs) return;
    if (now >= last + quietMs && now - start >= quietMs) return;
    Sleep(20);
  }
}

void HostRecord::SetCachedGroups(const std::string& jsonText) {
  std::lock_guard<std::mutex> lock(mutex_);
  cachedGroups_ = jsonText;
}

void HostRecord::QueueReply(std::string_view function, const std::string& text) {
  QueueReplyFor(function, text, nullptr);
}

void HostRecord::QueueNullReply(std::string_view function) { QueueReplyFor(function, std::nullopt, nullptr); }

// Queued replies are used once each. A null takes accepts any call; otherwise the predicate
// chooses its call. It runs while the mutex is held, so it must not call back into this record.
void HostRecord::QueueReplyFor(std::string_view function, std::optional<std::string> text,
                               std::function<bool(const HostCall&)> takes) {
  std::lock_guard<std::mutex> lock(mutex_);
  queues_[std::string(function)].push_back({std::move(text), std::move(takes)});
}

// Lasts until the next Reset and is used when neither a responder nor a queued reply answers. For
// the cached groups and the latest message ID it takes precedence over the stored state. Recalls
// do not consult it.
void HostRecord::SetDefaultReply(std::string_view function, std::optional<std::string> text) {
  std::lock_guard<std::mutex> lock(mutex_);
  defaults_[std::string(function)] = std::move(text);
}

void HostRecord::SetReplyDelay(std::string_view function, unsigned milliseconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  delays_[std::string(function)] = milliseconds;
}

// An empty responder removes the one that was set.
void HostRecord::SetResponder(std::string_view function, Responder responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (responder) {
    responders_[std::string(function)] = std::move(responder);
  } else if (auto found = responders_.find(function); found != responders_.end()) {
    responders_.erase(found);
  }
}

void HostRecord::SetObserver(std::function<void(const HostCall&)> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
}

void HostRecord::SetJournal(std::function<void(const HostCall&)> journal) {
  std::lock_guard<std::mutex> lock(mutex_);
  journal_ = std::move(journal);
}

// The reply is looked for in a fixed order: responder, first queued reply that accepts the call,
// recall rules, default, and last the stored groups or message ID. If none applies, the answer
// stays null.
std::optional<std::string> HostRecord::Answer(const char* function, std::initializer_list<Argument> arguments) {
  HostCall call;
  call.function = function;
  call.threadId = GetCurrentThreadId();
  call.microseconds = NowMicroseconds();
  int position = 0;
  for (const Argument& argument : arguments) {
    if (argument.isInteger) {
      call.arguments.push_back(std::to_string(argument.value));
    } else if (argument.text == nullptr) {
      // An empty text keeps the later arguments at their positions; the separate list remembers
      // that this one was null.
      call.arguments.emplace_back();
      call.nullArguments.push_back(position);
    } else {
      call.arguments.emplace_back(argument.text);
    }
    ++position;
  }

  std::optional<std::string> answer;
  bool answeredByResponder = false;
  {
    Responder responder;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (auto found = responders_.find(std::string_view(function)); found != responders_.end()) {
        // The responder is copied under the lock and run after it is released, so it may use the
        // record itself and may block without stopping other threads. The call has no sequence
        // number yet at that point.
        responder = found->second;
      }
    }
    if (responder) answeredByResponder = responder(call, answer);
  }
  unsigned delay = 0;
  std::function<void(const HostCall&)> observer;
  std::function<void(const HostCall&)> journal;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Number and storage happen under the same lock, so calls_ stays in ascending sequence order
    // even with several threads.
    call.sequence = ++sequence_;
    nullArguments_ += call.nullArguments.size();
    lastCallTick_ = GetTickCount64();

    const std::string_view name = function;
    if (name == abi::kSetLatestMessageId && !call.arguments.empty()) latestMessageId_ = call.arguments[0];
    const bool recall = name == abi::kRecallGroupMessage || name == abi::kRecallPrivateMessage;
    if (!answeredByResponder) {
      auto queue = queues_.find(name);
      // The first entry that accepts this call is taken, not necessarily the front one. Entries
      // passed over keep their places for later calls.
      auto queued = queue == queues_.end()
                        ? std::deque<QueuedReply>::iterator()
                        : std::find_if(queue->second.begin(), queue->second.end(),
                                       [&](const QueuedReply& q) { return !q.takes || q.takes(call); });
      if (queue != queues_.end() && queued != queue->second.end()) {
        answer = queued->text;
        queue->second.erase(queued);
      } else if (recall) {
        answer = RecallAnswer(name == abi::kRecallPrivateMessage, call);
      } else if (auto fallback = defaults_.find(name); fallback != defaults_.end()) {
        answer = fallback->second;
      } else if (name == abi::kGetCachedGroups) {
        answer = cachedGroups_;
      } else if (name == abi::kGetLatestMessageId) {
        answer = latestMessageId_;
      }
    }
    // Only the unchanged success reply gets an ID, so a scripted error or custom text reaches the
    // caller as written. A responder or queue that returns exactly that reply is included.
    if (messageIds_ && IsSendFunction(name) && answer == SentReply() && !call.arguments.empty()) {
      // Messages are not removed before a Reset, so the size gives unused IDs: M1, M2 and so on.
      const std::string id = "M" + std::to_string(messages_.size() + 1);
      const bool oneToOne = name == abi::kSendPrivateMessage || name == abi::kSendPrivateMarkdown ||
                            name == abi::kSendPrivateVoice || name == abi::kSendPrivateVideo ||
                            name == abi::kSendPrivateRichMedia;
      // Chat, kind and time are kept because RecallAnswer compares all three with the later
      // recall.
      messages_[id] = Message{call.arguments[0], oneToOne, call.microseconds, false};
      answer = "{\"code\":0,\"message\":\"ok\",\"id\":\"" + id +
               "\",\"timestamp\":" + std::to_string(1735800000 + call.microseconds / 1000000) + "}";
    }
    call.reply = answer;
    calls_.push_back(call);
    // The delay is only read here and slept after the lock is released, so a slow function does
    // not hold up the others.
    if (auto d = delays_.find(name); d != delays_.end()) delay = d->second;
    observer = observer_;
    journal = journal_;
    changed_.notify_all();
  }
  // By now the call is stored with its sequence and reply, and no lock is held, so these callbacks
  // may query the record. They run on the calling thread and hold up its reply.
  if (journal) journal(call);
  if (observer) observer(call);
  if (delay > 0) Sleep(delay);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted after the delay, just before the return, which is what WaitForAnswers relies on.
    ++answered_[call.function];
    changed_.notify_all();
  }
  return answer;
}

// Needs the mutex held by the caller, since it changes the messages. With message IDs turned off
// there is nothing to check against, and each recall succeeds.
std::string HostRecord::RecallAnswer(bool oneToOne, const HostCall& call) {
  if (!messageIds_) return "1";
  if (call.arguments.size() < 2) return "0";
  const auto found = messages_.find(call.arguments[1]);
  if (found == messages_.end()) return "0";
  Message& message = found->second;
  // A message can be recalled once, by the same kind of function, in the same chat and inside the
  // window. At the default 120000000 microseconds, an age of 119999999 still passes and 120000000
  // does not.
  if (message.recalled || message.oneToOne != oneToOne || message.chat != call.arguments[0] ||
      call.microseconds - message.microseconds >= recallWindowUs_) {
    return "0";
  }
  message.recalled = true;
  recalledIds_.push_back(found->first);
  return "1";
}

namespace {

// The calling thread's last answer, in a fiber-local slot whose callback
// frees it as the thread ends. Not a thread_local: the C runtime runs those
// destructors at thread exit under a lock of its own that every one of the
// plug-in's short-lived worker threads then takes, and a program ending while
// they end could wait on it for good.
void WINAPI FreeAnswer(void* answer) { delete static_cast<std::string*>(answer); }

std::string* ThreadAnswer() {
  // The slot is allocated once for the process, and each thread finds its own string in it.
  static const DWORD slot = FlsAlloc(&FreeAnswer);
  if (slot == FLS_OUT_OF_INDEXES) return nullptr;
  auto* answer = static_cast<std::string*>(FlsGetValue(slot));
  if (answer == nullptr) {
    answer = new std::string();
    if (!FlsSetValue(slot, answer)) {
      // Without a stored slot value the callback would never free this string, so it is released
      // here.
      delete answer;
      return nullptr;
    }
  }
  return answer;
}

}  // namespace

// The pointer stays valid until the same thread's next text answer or its end, so a caller must
// copy what it wants to keep. Null stands for a null reply or for a buffer that could not be had.
const char* HostRecord::AnswerText(const char* function, std::initializer_list<Argument> arguments) {
  std::optional<std::string> answer = Answer(function, arguments);
  if (!answer) return nullptr;
  std::string* buffer = ThreadAnswer();
  if (buffer == nullptr) return nullptr;
  *buffer = std::move(*answer);
  return buffer->c_str();
}

std::int32_t HostRecord::AnswerInteger(const char* function, std::initializer_list<Argument> arguments) {
  std::optional<std::string> answer = Answer(function, arguments);
  if (!answer) return 0;
  // Text that does not start with a number gives 0, the same as a null reply; the empty default of
  // the log function does so too.
  return static_cast<std::int32_t>(std::strtol(answer->c_str(), nullptr, 10));
}

}  // namespace host
