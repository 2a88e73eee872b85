#include "load_support.h"

#include <gtest/gtest.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "hostapi/host_abi.h"
#include "platform/clock.h"
#include "text.h"

namespace loadtest {
namespace {

namespace abi = tovrel::hostabi;

// The mutex guards all the other fields; the counting functions and the summary take it before
// they touch them.
struct Tally {
  std::mutex mutex;
  std::uint64_t messages = 0;
  double messageSeconds = 0;
  std::uint64_t faultsInjected = 0;
  std::uint64_t faultsSurvived = 0;
  std::uint64_t badInputs = 0;
  std::vector<std::string> lines;
};

Tally& TheTally() {
  static Tally* tally = new Tally();  // late worker threads may still count
  return *tally;
}

void PrintLine(const std::string& utf8) {
  std::fputs(utf8.c_str(), stdout);
  std::fputs("\n", stdout);
  // Flushed at once, so that the line is already out if a later fault ends the process.
  std::fflush(stdout);
}

// Prints the figures after the last test.
class SummaryEnvironment : public ::testing::Environment {
 public:
  // Holds the tally's lock while it prints, so it must go through PrintLine: Report would lock the
  // same non-recursive mutex again. When no delivery time was counted, the rate is given as 0
  // instead of dividing by zero.
  void TearDown() override {
    Tally& t = TheTally();
    std::lock_guard<std::mutex> lock(t.mutex);
    PrintLine(std::string("[ load     ] ===== figures of the ") + (LongForm() ? "long" : "short") + " form =====");
    for (const std::string& line : t.lines) PrintLine("[ load     ] " + line);
    char buffer[256];
    const double rate = t.messageSeconds > 0 ? t.messages / t.messageSeconds : 0;
    std::snprintf(buffer, sizeof buffer, "messages handled: %llu in %.1f s of delivery, %.0f per second",
                  static_cast<unsigned long long>(t.messages), t.messageSeconds, rate);
    PrintLine(std::string("[ load     ] ") + buffer);
    std::snprintf(buffer, sizeof buffer, "faults injected: %llu, survived: %llu; bad inputs tried: %llu",
                  static_cast<unsigned long long>(t.faultsInjected), static_cast<unsigned long long>(t.faultsSurvived),
                  static_cast<unsigned long long>(t.badInputs));
    PrintLine(std::string("[ load     ] ") + buffer);
  }
};

// Registers during static initialisation, before the tests are run; the comma expression yields
// the value for the constant. GoogleTest takes ownership of the environment, so it must not be
// deleted here.
const bool g_summaryRegistered = (::testing::AddGlobalTestEnvironment(new SummaryEnvironment), true);

bool IsSend(std::string_view function) {
  return function == abi::kSendGroupMessage || function == abi::kSendPrivateMessage ||
         function == abi::kSendGroupMarkdown || function == abi::kSendPrivateMarkdown;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr int kRunaway = 20;

// Counts the failures recorded so far in the running test, or gives 0 when no test is running.
// FaultCase compares two such counts, so a failure from before the fault is not held against it.
int FailedParts() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (info == nullptr) return 0;
  const ::testing::TestResult* result = info->result();
  int failed = 0;
  for (int i = 0; i < result->total_part_count(); ++i) {
    if (result->GetTestPartResult(i).failed()) ++failed;
  }
  return failed;
}

}  // namespace

// Any other text selects the long form, "no" and "00" included, since the value is compared as a
// string and not read as a number.
bool LongForm() {
  const char* value = std::getenv("TOVREL_LOAD_LONG");
  return value != nullptr && *value != '\0' && std::string(value) != "0";
}

// --- Figures ---------------------------------------------------------------------

DWORD ThreadCount() {
  // A thread snapshot covers the whole system whatever process ID is passed, hence the owner test
  // in the loop. The calling thread is counted too, so a result of 0 means the list could not be
  // read.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  const DWORD self = GetCurrentProcessId();
  DWORD count = 0;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == self) ++count;
    entry.dwSize = sizeof entry;
  }
  CloseHandle(snapshot);
  return count;
}

std::string DescribeThreads() {
  using QueryThread = LONG(WINAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
  static const auto query = reinterpret_cast<QueryThread>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
  constexpr int kStartAddress = 9;  // ThreadQuerySetWin32StartAddress
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return {};
  const DWORD self = GetCurrentProcessId();
  std::string out;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    entry.dwSize = sizeof entry;
    if (entry.th32OwnerProcessID != self || entry.th32ThreadID == GetCurrentThreadId()) continue;
    void* start = nullptr;
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
    if (thread != nullptr && query != nullptr) query(thread, kStartAddress, &start, sizeof start, nullptr);
    if (thread != nullptr) CloseHandle(thread);
    HMODULE module = nullptr;
    wchar_t name[MAX_PATH] = L"?";
    if (start != nullptr &&
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(start), &module)) {
      GetModuleFileNameW(module, name, MAX_PATH);
    }
    char line[MAX_PATH * 3 + 64];
    std::snprintf(line, sizeof line, "thread %lu starts at %p (%s+0x%lx)\n",
                  static_cast<unsigned long>(entry.th32ThreadID), start, host::WideToUtf8(name).c_str(),
                  static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(start) - reinterpret_cast<ULONG_PTR>(module)));
    out += line;
  }
  CloseHandle(snapshot);
  return out;
}

bool WaitForThreads(DWORD threads, unsigned timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    // Tested before the deadline, so even a timeout of 0 gets one look at the count.
    if (ThreadCount() <= threads) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(20);
  }
}

// Each change restarts the 500 ms: if the last change is noticed 1200 ms in, the result comes at
// about 1700 ms. On timeout the latest count is returned, with no sign that it was still moving; a
// timeout below 500 ms always ends that way.
DWORD SteadyThreadCount(unsigned timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  DWORD count = ThreadCount();
  ULONGLONG since = GetTickCount64();
  while (GetTickCount64() < deadline) {
    Sleep(20);
    const DWORD now = ThreadCount();
    if (now != count) {
      count = now;
      since = GetTickCount64();
    } else if (GetTickCount64() - since >= 500) {
      break;
    }
  }
  return count;
}

DWORD HandleCount() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return count;
  // Wine answers 0: count the handle values that name an open object. Wine
  // hands out the lowest free values, so a leak shows up within this range.
  for (ULONG_PTR value = 4; value < 4 * 16384; value += 4) {
    DWORD flags;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

std::vector<std::pair<ULONG_PTR, std::string>> OpenHandles() {
  using QueryObject = LONG(WINAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
  // Looked up once, on the first call. The type stays "?" when the function is not found or the
  // query fails, which a negative status shows.
  static const auto query = reinterpret_cast<QueryObject>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
  std::vector<std::pair<ULONG_PTR, std::string>> out;
  for (ULONG_PTR value = 4; value < 4 * 16384; value += 4) {
    DWORD flags;
    if (!GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) continue;
    std::string type = "?";
    alignas(8) unsigned char buffer[1024];
    ULONG length = 0;
    if (query != nullptr && query(reinterpret_cast<HANDLE>(value), 2, buffer, sizeof buffer, &length) >= 0) {
      // The reply starts with a UNICODE_STRING, a structure holding a pointer, hence the aligned
      // buffer. Its Length is in bytes: "Event" has Length 10, which makes 5 wide characters.
      const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer);
      type = host::WideToUtf8(std::wstring(name->Buffer, name->Length / 2));
    }
    out.emplace_back(value, type);
  }
  return out;
}

ProcessFigures Measure() {
  ProcessFigures f;
  f.handles = HandleCount();
  f.threads = ThreadCount();
  PROCESS_MEMORY_COUNTERS_EX memory = {};
  // The size passed tells the call that the extended structure is meant, so that PrivateUsage is
  // filled in as well.
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
    // Wine leaves PrivateUsage 0 and reports the private bytes as PagefileUsage.
    f.privateBytes = memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage;
    f.workingSet = memory.WorkingSetSize;
  }
  // The 16 spare places allow for heaps created between the two calls. This vector is itself a
  // heap block, so its bytes are part of heapBytesInUse.
  std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
  const DWORD n = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
  f.heaps = n;
  // The index is given back at once, so measuring uses none up. If none is free,
  // TLS_OUT_OF_INDEXES stays in the figure.
  f.freeTlsIndex = TlsAlloc();
  if (f.freeTlsIndex != TLS_OUT_OF_INDEXES) TlsFree(f.freeTlsIndex);
  for (DWORD i = 0; i < n && i < heaps.size(); ++i) {
    // The lock keeps other threads from changing the heap during the walk, and the loop body must
    // not allocate. A heap that cannot be locked is left out of the sum.
    if (!HeapLock(heaps[i])) continue;
    // HeapWalk starts at the first block when lpData is null, so the entry has to be zeroed anew
    // for each heap.
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heaps[i], &entry)) {
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) f.heapBytesInUse += entry.cbData;
    }
    HeapUnlock(heaps[i]);
  }
  return f;
}

std::string Describe(const ProcessFigures& f) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer,
                "handles %lu, threads %lu, private %.1f MiB, working set %.1f MiB, heaps %lu, heap in use %lu bytes, "
                "lowest free TLS index %lu",
                static_cast<unsigned long>(f.handles), static_cast<unsigned long>(f.threads),
                f.privateBytes / 1048576.0, f.workingSet / 1048576.0, static_cast<unsigned long>(f.heaps),
                static_cast<unsigned long>(f.heapBytesInUse), static_cast<unsigned long>(f.freeTlsIndex));
  return buffer;
}

// --- Tally -----------------------------------------------------------------------

void CountMessages(std::uint64_t messages, double seconds) {
  Tally& t = TheTally();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.messages += messages;
  t.messageSeconds += seconds;
}

void CountFault(bool survived) {
  Tally& t = TheTally();
  std::lock_guard<std::mutex> lock(t.mutex);
  ++t.faultsInjected;
  if (survived) ++t.faultsSurvived;
}

void CountBadInputs(std::uint64_t inputs) {
  Tally& t = TheTally();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.badInputs += inputs;
}

void Report(const std::string& line) {
  // Printed before the lock is taken, so that other counting threads do not wait for the console.
  PrintLine("[ load     ] " + line);
  Tally& t = TheTally();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.lines.push_back(line);
}

// Only the difference between two calls is of use as a duration; 2500000 microseconds become 2.5.
double Seconds() { return tovrel::MonotonicMicroseconds() / 1e6; }

// --- Books -----------------------------------------------------------------------

BroadcastBooks::BroadcastBooks(ReplyRules rules) : rules_(std::move(rules)) {}

void BroadcastBooks::Install() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Check skips calls numbered up to and including this one: with 40 here, it starts at call 41.
    installedAfter_ = host::HostRecord::Instance().LastSequence();
  }
  // Throws std::bad_weak_ptr unless a shared_ptr already owns the books, so Install cannot be
  // called from a constructor. Each responder keeps its own reference.
  std::shared_ptr<BroadcastBooks> self = shared_from_this();
  for (const char* function :
       {abi::kSendGroupMessage, abi::kSendPrivateMessage, abi::kSendGroupMarkdown, abi::kSendPrivateMarkdown}) {
    host::HostRecord::Instance().SetResponder(
        function,
        [self](const host::HostCall& call, std::optional<std::string>& reply) { return self->Respond(call, reply); });
  }
}

std::string BroadcastBooks::NewTag() {
  // Unique in the process, so that the books of one case never count the
  // sends of an earlier one still in the record.
  static std::atomic<std::uint64_t> last{0};
  return "LT" + std::to_string(++last);
}

int BroadcastBooks::RateLimits(const std::string& tag, const std::string& target) const {
  if (rules_.maxRateLimits <= 0) return 0;
  if (rules_.everyTargetMax) return rules_.maxRateLimits;
  // FNV-1a of tag and target: the same answer on every call, spread over 0..max.
  std::uint32_t hash = 2166136261u;
  for (const std::string* text : {&tag, &target}) {
    for (unsigned char c : *text) hash = (hash ^ c) * 16777619u;
    hash = (hash ^ 0xFF) * 16777619u;
  }
  const std::uint32_t spread = static_cast<std::uint32_t>(rules_.maxRateLimits + 1);
  if (rules_.rateLimitedOneIn > 1 && hash / spread % static_cast<std::uint32_t>(rules_.rateLimitedOneIn) != 0) return 0;
  return static_cast<int>(hash % spread);
}

void BroadcastBooks::Expect(const std::string& tag, const std::vector<std::string>& targets) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The entry is created even for an empty target list. Repeated targets and repeated calls add
  // up: "a", "b", "a" gives 2 for "a" and 1 for "b".
  std::map<std::string, int>& listed = expected_[tag];
  for (const std::string& target : targets) ++listed[target];
}

void BroadcastBooks::Withdraw(const std::string& tag) {
  std::lock_guard<std::mutex> lock(mutex_);
  expected_.erase(tag);
}

std::uint64_t BroadcastBooks::ExpectedSends() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::uint64_t sends = 0;
  for (const auto& [tag, targets] : expected_) {
    // Rate-limit replies count once per target, however often it is listed: 2 of them and 3
    // listings make 5 sends, not 9.
    for (const auto& [target, times] : targets) sends += static_cast<std::uint64_t>(RateLimits(tag, target) + times);
  }
  return sends;
}

std::uint64_t BroadcastBooks::ExpectedRateLimits() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::uint64_t limits = 0;
  for (const auto& [tag, targets] : expected_) {
    for (const auto& [target, times] : targets) limits += static_cast<std::uint64_t>(RateLimits(tag, target));
  }
  return limits;
}

std::uint64_t BroadcastBooks::SendsSeen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_;
}

// Call Expect first: with nothing expected, the loop ends at once. SendsSeen counts all tagged
// sends, wrong ones too, so true means only that enough arrived; Check tells whether they were the
// right ones. The quiet period gives surplus sends time to show up.
bool BroadcastBooks::WaitForExpectedSends(unsigned timeoutMs) const {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (SendsSeen() < ExpectedSends()) {
    if (GetTickCount64() >= deadline) return false;
    Sleep(20);
  }
  host::HostRecord::Instance().WaitForQuiet(300, timeoutMs);
  return true;
}

std::string BroadcastBooks::TagOf(const host::HostCall& call) {
  const bool markdown = call.function == abi::kSendGroupMarkdown || call.function == abi::kSendPrivateMarkdown;
  const std::size_t index = markdown ? 3 : 1;
  // Past this test a call has at least two arguments, so once TagOf returns a tag, its callers can
  // read argument 0, the target.
  if (!IsSend(call.function) || call.arguments.size() <= index) return {};
  const std::string& text = call.arguments[index];
  // Plain text: the fields after the command word, the tag first. Template:
  // the parameter array, the title's value first.
  std::size_t at;
  if (markdown) {
    const std::string marker = "\"value\":\"LT";
    at = text.find(marker);
    if (at == std::string::npos) return {};
    // Steps over the marker except for its last two characters, so that at points to the "L". With
    // the marker at 0, at becomes 9, and "LT12" is cut from there.
    at += marker.size() - 2;
  } else {
    if (text.rfind("LT", 0) != 0) return {};
    at = 0;
  }
  std::size_t end = at + 2;
  while (end < text.size() && IsDigit(text[end])) ++end;
  // "LT" without a digit after it is ordinary text, not a tag.
  if (end == at + 2) return {};
  return text.substr(at, end - at);
}

bool BroadcastBooks::Respond(const host::HostCall& call, std::optional<std::string>& reply) {
  const std::string tag = TagOf(call);
  if (tag.empty()) return false;  // the record's own answer
  int attempt;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The count before this send, kept per tag and target. With 2 rate limits, attempts 0 and 1
    // get the rate-limit reply, 2 to 21 the done reply, and 22 onwards the plain success reply.
    attempt = attempts_[{tag, call.arguments.at(0)}]++;
    ++seen_;
  }
  const int limits = RateLimits(tag, call.arguments[0]);
  if (attempt < limits) {
    reply = rules_.rateLimitReply;
  } else if (attempt < limits + kRunaway) {
    reply = rules_.doneReply;
  } else {
    reply = host::SentReply();  // ends a send that would never end; Check reports it
  }
  return true;
}

// Counts from the calls passed in, not from attempts_, so the verdict rests on the record and not
// on what Respond saw. The lock is free while the calls are sorted, so sends still arriving are
// not held up.
std::vector<std::string> BroadcastBooks::Check(const std::vector<host::HostCall>& calls) const {
  std::uint64_t after;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    after = installedAfter_;
  }
  std::map<std::string, std::map<std::string, int>> sent;  // tag -> target -> sends
  for (const host::HostCall& call : calls) {
    if (call.sequence <= after) continue;
    const std::string tag = TagOf(call);
    if (!tag.empty()) ++sent[tag][call.arguments.at(0)];
  }
  std::vector<std::string> problems;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [tag, targets] : expected_) {
    const auto got = sent.find(tag);
    for (const auto& [target, times] : targets) {
      const int want = RateLimits(tag, target) + times;
      // A tag or target with no calls counts as 0 sends, so a broadcast that never started is
      // reported once for each of its targets.
      const int have = got != sent.end() && got->second.count(target) ? got->second.at(target) : 0;
      if (have != want) {
        problems.push_back(tag + " to \"" + host::GbkToUtf8(target.substr(0, 64)) + "\": " + std::to_string(have) +
                           " sends, expected " + std::to_string(want));
      }
    }
    if (got == sent.end()) continue;
    for (const auto& [target, have] : got->second) {
      if (!targets.count(target)) {
        problems.push_back(tag + " sent " + std::to_string(have) + " times to \"" +
                           host::GbkToUtf8(target.substr(0, 64)) + "\", which is not among its targets");
      }
    }
  }
  for (const auto& [tag, targets] : sent) {
    if (!expected_.count(tag)) problems.push_back(tag + " was sent but never expected");
  }
  return problems;
}

FaultCase::FaultCase() : failedBefore_(FailedParts()) {}
// Runs at the end of the scope, so the checks on a fault's outcome must stand inside it to count.
FaultCase::~FaultCase() { CountFault(FailedParts() == failedBefore_); }

std::string FirstLines(const std::vector<std::string>& lines, std::size_t limit) {
  std::string out;
  for (std::size_t i = 0; i < lines.size() && i < limit; ++i) out += lines[i] + "\n";
  // With 23 lines and a limit of 20, this adds "... and 3 more".
  if (lines.size() > limit) out += "... and " + std::to_string(lines.size() - limit) + " more\n";
  return out;
}

}  // namespace loadtest
