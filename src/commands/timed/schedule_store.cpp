#include "commands/timed/schedule_store.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "commands/broadcast/command_start.h"
#include "commands/data_folder.h"
#include "commands/operator_texts.h"
#include "commands/timed/schedule_file.h"
#include "hostapi/host_api.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/event.h"

namespace tovrel {
namespace {

// How long Enable waits for the thread of an earlier Enable that is still
// ending (its wait ends at once; it may be writing the file).
constexpr std::uint32_t kEarlierThreadWaitMs = 5000;

std::int64_t LocalMilliseconds(const LocalDateTime& time) { return ToLocalSeconds(time) * 1000 + time.millisecond; }

}  // namespace

// What a look decided, done outside the lock.
struct ScheduleStore::Action {
  enum class Type { kStart, kMissed, kLog } type = Type::kLog;
  int number = 0;
  std::string when;  // ShortTimeText of the planned time
  std::string kind;
  std::string command;
  ReplyTo origin;
  std::int64_t lateMinutes = 0;
  MissedBecause why = MissedBecause::kNotRunning;
  std::string line;  // kLog
};

// A schedule's start, on a thread of its own.
struct ScheduleStore::Start {
  ScheduleStore* store;
  CommandContext* context;
  std::string kind;
  std::string command;
  ReplyTo origin;
  std::string firstLine;
};

ScheduleStore::ScheduleStore() = default;
ScheduleStore::~ScheduleStore() = default;

void ScheduleStore::Enable(CommandContext& context) {
  Stop();
  WaitForEnd(kEarlierThreadWaitMs);
  std::string refusedLine;
  std::vector<Action> actions;
  {
    std::lock_guard<Mutex> lock(mutex_);
    context_ = &context;
    book_ = {};
    refusedWhy_.clear();
    path_ = DataFilePath(context.DataFolder(), kScheduleFile);
    if (path_.empty()) {
      file_ = FileState::kNotRead;
      return;
    }
    ParsedSchedules read = ReadScheduleFile(context.System(), path_);
    if (!read.book) {
      file_ = FileState::kRefused;
      refusedWhy_ = read.why;
      refusedLine = ScheduleFileRefusedLine(path_, refusedWhy_);
    } else {
      file_ = FileState::kRead;
      book_ = std::move(*read.book);
      running_ = true;
      wake_ = std::make_shared<Event>();
      // The first look, as for a plug-in that was not running.
      actions = LookLocked(ToLocalSeconds(context.System().LocalNow()), true);
      StartThreadLocked();
    }
  }
  if (!refusedLine.empty()) context.Host().Log(refusedLine);
  for (Action& action : actions) Do(action);
}

void ScheduleStore::StartThreadLocked() {
  if (!running_ || threadAlive_ || book_.schedules.empty()) return;
  threadAlive_ = context_->System().StartThread(&ScheduleStore::ThreadMain, this, nullptr);
  if (!threadAlive_) context_->Host().Log(kScheduleThreadNotStartedLine);
}

void ScheduleStore::Stop() {
  std::lock_guard<Mutex> lock(mutex_);
  running_ = false;
  WakeLocked();
}

bool ScheduleStore::WaitForEnd(std::uint32_t milliseconds) {
  const std::int64_t deadline = MonotonicMilliseconds() + milliseconds;
  std::unique_lock<Mutex> lock(mutex_);
  while (threadAlive_ || !starting_.empty()) {
    const std::int64_t left = deadline - MonotonicMilliseconds();
    if (left <= 0) return false;
    ended_.WaitFor(lock, static_cast<std::uint32_t>(left));
  }
  return true;
}

bool ScheduleStore::WaitForStarts(std::uint32_t milliseconds) {
  const std::int64_t deadline = MonotonicMilliseconds() + milliseconds;
  std::unique_lock<Mutex> lock(mutex_);
  while (!starting_.empty()) {
    const std::int64_t left = deadline - MonotonicMilliseconds();
    if (left <= 0) return false;
    ended_.WaitFor(lock, static_cast<std::uint32_t>(left));
  }
  return true;
}

void ScheduleStore::WakeLocked() {
  if (wake_) wake_->Set();
}

ScheduleStore::Refusal ScheduleStore::UsableLocked() const {
  if (file_ == FileState::kNotRead) return Refusal::kNotLoaded;
  if (file_ == FileState::kRefused) return Refusal::kFileRefused;
  return Refusal::kNone;
}

bool ScheduleStore::SaveLocked() { return WriteScheduleFile(context_->System(), path_, book_); }

ScheduleStore::Added ScheduleStore::Add(const When& when, std::string command, ReplyTo origin) {
  std::lock_guard<Mutex> lock(mutex_);
  if (const Refusal refusal = UsableLocked(); refusal != Refusal::kNone) return {refusal, 0};
  if (book_.schedules.size() >= kMaxSchedules) return {Refusal::kFull, 0};
  Schedule schedule;
  schedule.number = book_.nextNumber;
  schedule.daily = when.daily;
  schedule.next = when.first;
  schedule.command = std::move(command);
  // Its broadcast starts long after the command: it answers no message.
  origin.messageId.clear();
  schedule.origin = std::move(origin);
  const ScheduleBook before = book_;
  book_.schedules.push_back(std::move(schedule));
  ++book_.nextNumber;
  if (!SaveLocked()) {
    book_ = before;
    return {Refusal::kNotSaved, 0};
  }
  WakeLocked();
  StartThreadLocked();
  return {Refusal::kNone, before.nextNumber};
}

ScheduleStore::Refusal ScheduleStore::Cancel(int number, bool& found) {
  std::lock_guard<Mutex> lock(mutex_);
  found = false;
  if (const Refusal refusal = UsableLocked(); refusal != Refusal::kNone) return refusal;
  const auto at = std::find_if(book_.schedules.begin(), book_.schedules.end(),
                               [&](const Schedule& schedule) { return schedule.number == number; });
  if (at == book_.schedules.end()) return Refusal::kNone;
  const ScheduleBook before = book_;
  book_.schedules.erase(at);
  if (!SaveLocked()) {
    book_ = before;
    return Refusal::kNotSaved;
  }
  found = true;
  WakeLocked();
  return Refusal::kNone;
}

ScheduleStore::Listing ScheduleStore::List() const {
  std::lock_guard<Mutex> lock(mutex_);
  if (const Refusal refusal = UsableLocked(); refusal != Refusal::kNone) return {refusal, {}};
  return {Refusal::kNone, SoonestFirst(book_.schedules)};
}

std::string ScheduleStore::FilePath() const {
  std::lock_guard<Mutex> lock(mutex_);
  return path_;
}

std::string ScheduleStore::RefusedWhy() const {
  std::lock_guard<Mutex> lock(mutex_);
  return refusedWhy_;
}

void ScheduleStore::ThreadMain(void* store) { static_cast<ScheduleStore*>(store)->Run(); }

void ScheduleStore::Run() {
  Env& env = context_->System();
  std::int64_t lastLocalMs = LocalMilliseconds(env.LocalNow());
  std::int64_t lastMonotonicUs = env.NowMicroseconds();
  for (;;) {
    std::vector<Action> actions;
    std::shared_ptr<Event> wake;
    std::uint32_t waitMs = kLongestLookMs;
    {
      std::lock_guard<Mutex> lock(mutex_);
      // With nothing to wait for the thread ends, so that a host that unloads
      // the plug-in without Uninit is not kept from unloading it; Add starts
      // it again.
      if (!running_ || book_.schedules.empty()) {
        threadAlive_ = false;
        ended_.NotifyAll();
        return;
      }
      const LocalDateTime local = env.LocalNow();
      const std::int64_t localMs = LocalMilliseconds(local);
      const std::int64_t monotonicUs = env.NowMicroseconds();
      const std::int64_t jumpMs = localMs - (lastLocalMs + (monotonicUs - lastMonotonicUs) / 1000);
      lastLocalMs = localMs;
      lastMonotonicUs = monotonicUs;
      const bool jumped = jumpMs >= kClockJumpMs || jumpMs <= -kClockJumpMs;
      if (jumped) actions.push_back({Action::Type::kLog, 0, {}, {}, {}, {}, 0, {}, ClockJumpLine(jumpMs / 1000)});
      std::vector<Action> decided = LookLocked(ToLocalSeconds(local), false);
      std::move(decided.begin(), decided.end(), std::back_inserter(actions));
      waitMs = MillisecondsToNextLook(book_.schedules, localMs, kLongestLookMs);
      wake = wake_;
    }
    for (Action& action : actions) Do(action);
    if (env.Wait(waitMs, *wake, false)) {
      std::lock_guard<Mutex> lock(mutex_);
      if (wake_ == wake) wake_ = std::make_shared<Event>();
    }
  }
}

std::vector<ScheduleStore::Action> ScheduleStore::LookLocked(CalendarSeconds now, bool atEnable) {
  std::vector<Action> actions;
  bool changed = false;
  std::vector<Schedule> kept;
  for (Schedule& schedule : SoonestFirst(std::move(book_.schedules))) {
    if (!schedule.waiting) CatchUp(schedule, now);
    const std::string kind = BroadcastKindWord(schedule.command);
    const bool busy = std::find(starting_.begin(), starting_.end(), kind) != starting_.end() ||
                      BroadcastOfKindUnderWay(*context_, schedule.command);
    const Judgement judgement = Judge(schedule, now, atEnable, busy);
    if (judgement.verdict == Verdict::kNotYet) {
      kept.push_back(std::move(schedule));
      continue;
    }
    if (judgement.verdict == Verdict::kWait) {
      schedule.waiting = true;
      kept.push_back(std::move(schedule));
      continue;
    }
    Action action;
    action.number = schedule.number;
    action.when = ShortTimeText(schedule.next);
    action.kind = kind;
    action.command = schedule.command;
    action.origin = schedule.origin;
    if (judgement.verdict == Verdict::kStart) {
      action.type = Action::Type::kStart;
      action.lateMinutes = judgement.lateMinutes;
      starting_.push_back(kind);
    } else {
      action.type = Action::Type::kMissed;
      // Found too late while running: the clock went past its time unseen.
      action.why = judgement.busy ? MissedBecause::kBusy
                   : atEnable     ? MissedBecause::kNotRunning
                                  : MissedBecause::kClockJump;
    }
    actions.push_back(std::move(action));
    changed = true;
    if (MoveOn(schedule, now)) kept.push_back(std::move(schedule));
  }
  book_.schedules = std::move(kept);
  if (changed && !SaveLocked()) {
    actions.push_back({Action::Type::kLog, 0, {}, {}, {}, {}, 0, {}, ScheduleFileNotWrittenLine(path_)});
  }
  return actions;
}

void ScheduleStore::Do(Action& action) {
  CommandContext& context = *context_;
  switch (action.type) {
    case Action::Type::kLog: context.Host().Log(action.line); return;
    case Action::Type::kMissed:
      Reply(context, action.origin, ScheduleMissedText(action.number, action.when, action.why));
      context.Host().Log(ScheduleMissedLine(action.number, action.when, action.kind, action.why));
      return;
    case Action::Type::kStart: {
      context.Host().Log(ScheduleStartedLine(action.number, action.when, action.kind));
      auto start = std::make_unique<Start>(Start{this, &context, action.kind, std::move(action.command),
                                                 std::move(action.origin),
                                                 ScheduleStartLine(action.number, action.lateMinutes)});
      if (context.System().StartThread(&ScheduleStore::StartMain, start.get(), nullptr)) {
        start.release();
        return;
      }
      Reply(context, start->origin, ScheduleNotStartedText(action.number));
      std::lock_guard<Mutex> lock(mutex_);
      starting_.erase(std::find(starting_.begin(), starting_.end(), action.kind));
      ended_.NotifyAll();
      return;
    }
  }
}

void ScheduleStore::StartMain(void* argument) {
  const std::unique_ptr<Start> start(static_cast<Start*>(argument));
  StartBroadcastCommand(*start->context, start->origin, start->command, start->firstLine);
  ScheduleStore& store = *start->store;
  std::lock_guard<Mutex> lock(store.mutex_);
  store.starting_.erase(std::find(store.starting_.begin(), store.starting_.end(), start->kind));
  store.WakeLocked();
  store.ended_.NotifyAll();
}

}  // namespace tovrel
