// Helpers of the load and fault suite, which drives the real Tovrel.dll in
// this process (the substitute host's functions and record) under Wine:
//   - the sizes of its short form (the test command's) and its long form
//     (TOVREL_LOAD_LONG=1, tools/load.sh --long);
//   - figures of this process: handles, threads, memory, heaps;
//   - the tally it prints at its end: messages handled per second, faults
//     injected and survived, bad inputs tried;
//   - the books it keeps on broadcasts that many threads run at once: each
//     broadcast carries a tag as its title, the host answers its sends by
//     rule (a known number of rate-limit replies per target), and the record
//     is checked for every target sent to exactly as often as the replies
//     demand, and for nothing else.
//
// Thread contract: the tally and the books may be used from any thread;
// Measure should run while no other thread of the test allocates.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host_record.h"

namespace loadtest {

// True when TOVREL_LOAD_LONG is set to anything but "" or "0".
bool LongForm();
template <typename T>
T Sized(T shortForm, T longForm) {
  return LongForm() ? longForm : shortForm;
}

// --- Figures of this process -----------------------------------------------------

struct ProcessFigures {
  DWORD handles = 0;          // GetProcessHandleCount (under Wine, which answers 0: the open handles probed)
  DWORD threads = 0;          // this process's threads in a Toolhelp snapshot
  SIZE_T privateBytes = 0;    // GetProcessMemoryInfo: PrivateUsage (under Wine PagefileUsage)
  SIZE_T workingSet = 0;      // GetProcessMemoryInfo: WorkingSetSize
  DWORD heaps = 0;            // GetProcessHeaps
  SIZE_T heapBytesInUse = 0;  // the busy blocks of every heap (HeapWalk)
  DWORD freeTlsIndex = 0;     // the lowest free TLS index (TlsAlloc, then TlsFree): climbs when indexes leak
};

ProcessFigures Measure();
std::string Describe(const ProcessFigures& figures);
DWORD ThreadCount();
// This process's threads but the calling one, each as its ID and the module
// (and offset) of its start address, one a line: who started a thread that stayed.
std::string DescribeThreads();
DWORD HandleCount();
// The open handles of this process, each with its object type.
std::vector<std::pair<ULONG_PTR, std::string>> OpenHandles();
// Waits until at most `threads` threads run in this process; false when
// that has not happened after timeoutMs.
bool WaitForThreads(DWORD threads, unsigned timeoutMs);
// Waits until the thread count has not changed for 500 ms (at most
// timeoutMs) and returns it.
DWORD SteadyThreadCount(unsigned timeoutMs = 10000);

// --- The tally -------------------------------------------------------------------

// Messages handed to the plug-in's message exports, and the wall time taken.
void CountMessages(std::uint64_t messages, double seconds);
void CountFault(bool survived);
void CountBadInputs(std::uint64_t inputs);
// Prints "[ load     ] <line>" at once and again in the summary at the end.
void Report(const std::string& line);
// Seconds on the monotonic clock, for the figures.
double Seconds();

// --- Broadcast books -------------------------------------------------------------

// How the books answer the sends of their broadcasts.
struct ReplyRules {
  // The rate-limit replies per target lie between 0 and maxRateLimits
  // (spread by target and tag), or are exactly maxRateLimits for every
  // target when everyTargetMax is set.
  int maxRateLimits = 0;
  bool everyTargetMax = false;
  // What a send that is not rate-limited gets (nullopt: a null pointer);
  // every such reply, however odd, must count as done.
  std::optional<std::string> doneReply = host::SentReply();
  std::string rateLimitReply = host::RateLimitReply();
  // Only one target in this many (by tag and target) gets rate-limit
  // replies at all. The plug-in paces every send of the bot by the
  // platform's answers, so a platform that refuses a large share of the
  // sends whatever the pace slows every broadcast down to about a send a
  // second: long runs keep their rate-limit replies sparse.
  int rateLimitedOneIn = 1;
};

// Answers the four send functions (group and one-to-one, plain and Markdown)
// and checks what was sent. A broadcast under the books has a tag ("LT" and
// digits, NewTag) as its first field, so its plain-text sends (the fields
// after the command word) and its template sends (the title parameter)
// both carry it. The sends of a tag to a target get the rate-limit reply
// for the first RateLimits(tag, target) of them, then the done reply; sends
// without a tag get the record's own answer. A target listed m times must
// then receive RateLimits + m sends, no more and no fewer. A plug-in that
// took the done reply for a rate-limit reply would send for ever: after 20
// sends too many the books answer with the plain success reply, and the
// check reports the excess.
//
// Made with std::make_shared: the responder it installs shares it, so a late
// worker's send still finds it after the test has let go of it.
class BroadcastBooks : public std::enable_shared_from_this<BroadcastBooks> {
 public:
  explicit BroadcastBooks(ReplyRules rules = {});
  explicit BroadcastBooks(int maxRateLimits) : BroadcastBooks(ReplyRules{maxRateLimits}) {}

  // Puts the books' responder on the four send functions of the record.
  // The books look only at calls that arrive after this.
  void Install();

  std::string NewTag();
  int RateLimits(const std::string& tag, const std::string& target) const;
  // A broadcast tagged `tag` is to reach these targets.
  void Expect(const std::string& tag, const std::vector<std::string>& targets);
  // The broadcast tagged `tag` was refused (another of its kind was under
  // way): it is to reach no one.
  void Withdraw(const std::string& tag);
  // Expected sends in all, and rate-limit replies among them.
  std::uint64_t ExpectedSends() const;
  std::uint64_t ExpectedRateLimits() const;
  // Tagged sends that have reached the host so far.
  std::uint64_t SendsSeen() const;
  // Waits until the host has seen ExpectedSends tagged sends, then until
  // the host has been quiet for 300 ms; false when the sends never came.
  bool WaitForExpectedSends(unsigned timeoutMs) const;

  // What is wrong with the sends in `calls`: a target sent to too often or
  // too rarely, a tag sent to a target outside its list, a tag never
  // expected. Empty when everything is right.
  std::vector<std::string> Check(const std::vector<host::HostCall>& calls) const;

  // The tag a send carries, or "".
  static std::string TagOf(const host::HostCall& call);

 private:
  bool Respond(const host::HostCall& call, std::optional<std::string>& reply);

  const ReplyRules rules_;
  mutable std::mutex mutex_;
  std::uint64_t seen_ = 0;
  std::uint64_t installedAfter_ = 0;                             // the record's last sequence number at Install
  std::map<std::pair<std::string, std::string>, int> attempts_;  // (tag, target) -> sends seen
  std::map<std::string, std::map<std::string, int>> expected_;   // tag -> target -> times listed
};

// Counts one injected fault for the tally: survived when no expectation of
// the running test failed between construction and destruction.
class FaultCase {
 public:
  FaultCase();
  ~FaultCase();
  FaultCase(const FaultCase&) = delete;
  FaultCase& operator=(const FaultCase&) = delete;

 private:
  int failedBefore_;
};

// At most `limit` lines of a list of problems, for a failure message.
std::string FirstLines(const std::vector<std::string>& lines, std::size_t limit = 20);

}  // namespace loadtest
