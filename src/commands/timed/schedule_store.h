// ScheduleStore: the schedules of the plug-in ("定时群发"), their file, and
// the one thread that starts them on time.
//
// Enable reads the file (schedule_file.h) and takes a first look itself,
// applying the rules of schedule_list.h as for a plug-in that was not
// running; then the thread's looks apply them as for one that runs. The
// thread lives while there is a schedule (Add starts it again), so that a
// plug-in without schedules has no thread of its own. It waits on the
// system's wait (Env::Wait) until the next schedule's time, at most
// kLongestLookMs, and a change or Stop ends the wait at once. Each look
// compares the local time (Env::LocalNow) with the monotonic clock to tell a
// jump of the clock, which gets a log line; the rules themselves follow the
// local time. A schedule whose time has come is started on a thread of its
// own (StartBroadcastCommand, broadcast/command_start.h), so that a long
// broadcast delays no other schedule; while it starts, its kind counts as
// under way.
//
// A file that cannot be read is refused: a line with its path in the host's
// log, the file left as it is and never written, no schedule used, and every
// command says so. Every change is written whole before it is answered; a
// change that cannot be written is not made.
//
// Stop (Disable, Uninit) ends the thread: nothing starts until the next
// Enable. WaitForEnd waits for the thread and for the starts it made.
//
// Lives as long as the plug-in's state; the thread and the starts keep the
// DLL loaded while they run (platform/threads.h).
//
// Thread-safe: every member may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_context.h"
#include "commands/reply_to.h"
#include "commands/timed/schedule_list.h"
#include "commands/timed/when.h"
#include "platform/locks.h"
#include "platform/threads.h"

namespace tovrel {

class Event;

// The longest wait between two looks at the clock.
inline constexpr std::uint32_t kLongestLookMs = 60000;
// A difference this large between the local time and the monotonic clock
// since the last look is a jump of the clock.
inline constexpr std::int64_t kClockJumpMs = 2000;

class ScheduleStore {
 public:
  ScheduleStore();
  ~ScheduleStore();
  ScheduleStore(const ScheduleStore&) = delete;
  ScheduleStore& operator=(const ScheduleStore&) = delete;

  // Reads the file of context's data folder, starts or reports what was
  // missed, and starts the thread (after ending one still there).
  // REQUIRES: `context` outlives the store's use.
  void Enable(CommandContext& context);
  // Ends the thread's wait and the thread; nothing starts until Enable.
  void Stop();
  // True once the thread and every start it made have ended, waiting at most
  // `milliseconds` of real time.
  bool WaitForEnd(std::uint32_t milliseconds);
  // True once every start made so far has returned (a plain-text broadcast's
  // at its end), waiting at most `milliseconds` of real time.
  bool WaitForStarts(std::uint32_t milliseconds);

  enum class Refusal { kNone, kNotLoaded, kFileRefused, kFull, kNotSaved };
  struct Added {
    Refusal refusal = Refusal::kNone;
    int number = 0;
  };
  Added Add(const When& when, std::string command, ReplyTo origin);
  // kNone when it was there and is gone; kNotLoaded, kFileRefused or
  // kNotSaved as for Add; nothing happened when the number is unknown (found false).
  Refusal Cancel(int number, bool& found);

  struct Listing {
    Refusal refusal = Refusal::kNone;
    std::vector<Schedule> schedules;  // soonest first
  };
  Listing List() const;

  // The file's path, and why it was refused (kFileRefused).
  std::string FilePath() const;
  std::string RefusedWhy() const;

 private:
  struct Start;
  static void ThreadMain(void* store);
  static void StartMain(void* start);
  void Run();
  // One look: changes the book, writes it, and returns what to do outside the lock.
  struct Action;
  std::vector<Action> LookLocked(CalendarSeconds now, bool atEnable);
  void Do(Action& action);
  bool SaveLocked();
  void WakeLocked();
  void StartThreadLocked();
  Refusal UsableLocked() const;

  mutable Mutex mutex_;
  ConditionVariable ended_;
  CommandContext* context_ = nullptr;
  enum class FileState { kNotRead, kRead, kRefused } file_ = FileState::kNotRead;
  std::string path_;
  std::string refusedWhy_;
  ScheduleBook book_;
  bool running_ = false;
  bool threadAlive_ = false;
  std::shared_ptr<Event> wake_;
  std::vector<std::string> starting_;  // the kind words of the starts on their way
};

}  // namespace tovrel
