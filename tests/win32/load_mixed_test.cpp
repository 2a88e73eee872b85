// Several host threads at once deliver thousands of mixed messages to the
// real DLL (the master's commands and everybody's chatter, in groups and one
// to one, odd texts among them), while other threads rewrite config.ini and
// run Enable and Init again, so that broadcasts run in both send modes at
// the same time and switch modes between targets. Afterwards every command
// of the master has had its answer, every target of every broadcast has
// received its send exactly as often as the rate-limit replies demanded,
// nobody else's command did anything, and the workers are gone with their
// threads and handles.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "broadcast_support.h"
#include "host_functions.h"
#include "host_record.h"
#include "hostapi/host_abi.h"
#include "load_support.h"
#include "plugin_session.h"
#include "support/host_calls.h"
#include "support/test_support.h"

namespace {

namespace abi = tovrel::hostabi;
using host::HostCall;
using host::HostRecord;
using host::PluginSession;
using loadtest::BroadcastBooks;

constexpr const char* kOwner = "20001";
constexpr const char* kRest =
    "::今晚八点::欢迎::报名,详情\\n客服::https://a.cn/j,https://a.cn/i,https://a.cn/h::已报名::1::3";
constexpr const char* kCountText = "┃缓存全部群数：6个群";
// A marker in the commands of others: it must never reach the host.
constexpr const char* kStrangerMark = "陌生人的广播";
const std::vector<std::string> kGroups = {"g1", "g2", "g3", "g4", "g5", "g6"};
const std::vector<std::string> kFriends = {"u1", "u2", "u3", "u4", "u5"};
const std::set<std::string> kTemplates = {"tpl-a", "tpl-b", "模版-c"};
// Up to two rate-limit replies for one target in forty.
const loadtest::ReplyRules kRateLimits{2, false, host::SentReply(), host::RateLimitReply(), 40};

using testsupport::Record;

// The answer to a broadcast while another of its kind runs.
constexpr const char* kBusyText = "有群发正在进行，请等它完成或先发送“停止群发”";

// What the master asked for, to be checked against the record.
enum class Ask { kGroupBroadcast, kFriendBroadcast, kGroupCount, kPrivateCount, kTemplateReply, kTooFew, kWrongCode };

// One command whose answer is checked afterwards. Traffic that gets no entry here is not looked up
// by message ID.
struct Asked {
  Ask ask;
  // "t", the thread number, "-" and the message's index, as in "t3-120". It finds the replies in
  // the record, and the thread number in it gives back the group.
  std::string messageId;
  // Read only for a wrong code, whose answer goes privately to the one who sent it.
  std::string sender;
  std::string tag;  // broadcasts and the template reply
};

// Shared by the host threads while they deliver and read by the test once they are joined. Entries
// of different threads interleave, so nothing may depend on their order.
class Ledger {
 public:
  void Add(Asked asked) {
    std::lock_guard<std::mutex> lock(mutex_);
    asked_.push_back(std::move(asked));
  }
  // Returns a copy made under the lock, so the caller can walk it without holding the mutex.
  std::vector<Asked> All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Asked> asked_;
};

// Looks for the text as a substring of every argument, whatever the function, so a marker buried
// inside a longer message or a template's JSON is found as well.
bool Contains(const HostCall& call, const std::string& text) {
  for (const std::string& argument : call.arguments) {
    if (argument.find(text) != std::string::npos) return true;
  }
  return false;
}

// One host thread's share of the traffic: a fixed mix, different per thread.
void Deliver(const host::PluginExports& plugin, int thread, int messages, BroadcastBooks& books, Ledger& ledger,
             std::atomic<std::uint64_t>& badInputs) {
  // Thread 3 speaks in group "103". The check after the load rebuilds this name from the message
  // ID, so the two must stay in step.
  const std::string group = "10" + std::to_string(thread);
  const std::string stranger = "3000" + std::to_string(thread);
  const std::string invalid = "\x81\xFF\x80 \xA1";  // no GBK characters
  for (int i = 0; i < messages; ++i) {
    const std::string id = "t" + std::to_string(thread) + "-" + std::to_string(i);
    // 7 and 100 share no factor, so any hundred consecutive messages hit each kind from 0 to 99
    // exactly once; the thread number only shifts the start. Thread 1 begins with 13, 20, 27. With
    // 2000 messages a thread makes 40 group broadcasts and 20 friend broadcasts.
    const int kind = (i * 7 + thread * 13) % 100;
    std::string tag;
    switch (kind) {
      case 0:
      case 50:
        tag = books.NewTag();
        // The books and the ledger learn of the broadcast before the message is delivered, because
        // sends may begin before the call returns and would then carry a tag with no expectation
        // behind it.
        books.Expect(tag, kGroups);
        ledger.Add({Ask::kGroupBroadcast, id, kOwner, tag});
        plugin.onGroupMsg("", group.c_str(), kOwner, id.c_str(), ("发群聊" + tag + kRest).c_str(), "", "", "");
        break;
      case 25:
        tag = books.NewTag();
        // The command still arrives in a group; only the targets are friends, so the start and
        // completion replies are looked for in that group.
        books.Expect(tag, kFriends);
        ledger.Add({Ask::kFriendBroadcast, id, kOwner, tag});
        plugin.onGroupMsg("", group.c_str(), kOwner, id.c_str(), ("发好友" + tag + kRest).c_str(), "", "", "");
        break;
      case 3:
        ledger.Add({Ask::kGroupCount, id, kOwner, {}});
        plugin.onGroupMsg("", group.c_str(), kOwner, id.c_str(), "取缓存全部群", "", "", "");
        break;
      case 4:
        ledger.Add({Ask::kPrivateCount, id, kOwner, {}});
        plugin.onFriendMsg("", kOwner, id.c_str(), "取缓存全部群", "", "", "");
        break;
      case 5:
        // A tag made here and not by the books, as in "RT2x97", since this is a single reply and
        // not a broadcast. The evaluation finds it by its RT prefix.
        tag = "RT" + std::to_string(thread) + "x" + std::to_string(i);
        ledger.Add({Ask::kTemplateReply, id, kOwner, tag});
        plugin.onGroupMsg("", group.c_str(), kOwner, id.c_str(), ("返回" + tag + kRest).c_str(), "", "", "");
        break;
      case 6:
        // Three fields instead of eight: the one reply expected is the complaint about missing
        // fields, and the books expect no send.
        ledger.Add({Ask::kTooFew, id, kOwner, {}});
        plugin.onGroupMsg("", group.c_str(), kOwner, id.c_str(), "发群聊a::b::c", "", "", "");
        break;
      case 7:
        // Sent in the group, yet the answer is expected as a private message to the stranger,
        // hence the sender in the entry.
        ledger.Add({Ask::kWrongCode, id, stranger, {}});
        plugin.onGroupMsg("", group.c_str(), stranger.c_str(), id.c_str(), "#设置主人 0000000000", "", "", "");
        break;
      case 16:
        // Anybody may ask for a code: the pending codes change under the
        // master file's other readers and writers.
        plugin.onGroupMsg("", group.c_str(), stranger.c_str(), id.c_str(), "#设置主人", "", "", "");
        break;
      // This kind and the next two put the marker where the master's commands carry their tag.
      // They get no ledger entry; the evaluation instead demands that the marker appears in no
      // host call.
      case 8:
        plugin.onGroupMsg("", group.c_str(), stranger.c_str(), id.c_str(),
                          (std::string("发群聊") + kStrangerMark + kRest).c_str(), "", "", "");
        break;
      case 9:
        plugin.onGroupMsg("", group.c_str(), stranger.c_str(), id.c_str(),
                          (std::string("发好友") + kStrangerMark + kRest).c_str(), "", "", "");
        break;
      case 10:
        plugin.onGroupMsg("", group.c_str(), stranger.c_str(), id.c_str(),
                          (std::string("返回") + kStrangerMark + kRest).c_str(), "", "", "");
        break;
      case 11:
        plugin.onFriendMsg("", stranger.c_str(), id.c_str(), "取缓存全部群", "", "", "");
        plugin.onGroupMsg("", group.c_str(), stranger.c_str(), id.c_str(), "取缓存全部群", "", "", "");
        break;
      // Every pointer is null in both entry points. The counter goes up by two because it counts
      // calls, not messages.
      case 12:
        plugin.onGroupMsg(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        plugin.onFriendMsg(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        badInputs += 2;
        break;
      case 13:
        plugin.onGroupMsg(invalid.c_str(), invalid.c_str(), invalid.c_str(), id.c_str(), ("发群聊" + invalid).c_str(),
                          invalid.c_str(), "", "");
        // The master is the sender and the command word is there, but behind the odd bytes instead
        // of at the start of the text.
        plugin.onGroupMsg("", group.c_str(), kOwner, id.c_str(), (invalid + "发群聊").c_str(), "", "", "");
        badInputs += 2;
        break;
      // The master's command words through the event and guild entry points, without ledger
      // entries.
      case 14:
        plugin.onEventMsg("", group.c_str(), kOwner, id.c_str(), "发群聊", "", "");
        plugin.onGuildMsg("", group.c_str(), kOwner, id.c_str(), "取缓存全部群", "", "", "", "", "");
        break;
      case 15:
        // The master's own chatter and near misses of the commands.
        plugin.onGroupMsg("", group.c_str(), kOwner, id.c_str(), "取缓存全部群 ", "", "", "");
        plugin.onFriendMsg("", kOwner, id.c_str(), "发群聊", "", "", "");
        break;
      // The other 83 of each hundred messages: odd indexes speak as the stranger, even ones as the
      // master. The temporary string behind the sender's pointer lives until the call has
      // returned.
      default:
        plugin.onGroupMsg("", group.c_str(), (i % 2 ? stranger : std::string(kOwner)).c_str(), id.c_str(),
                          "今天天气不错", "", "", "");
        break;
    }
  }
}

TEST(LoadMixedTest, ManyHostThreadsWhileSettingsChangeAndBroadcastsRunInBothModes) {
  const int threads = loadtest::Sized(4, 8);
  const int messages = loadtest::Sized(2000, 12500);
  testsupport::RemoveTree(PluginSession::DataRoot());
  Record().Reset();
  std::string groups = "[";
  for (const std::string& g : kGroups) groups += (groups.size() > 1 ? ",\"" : "\"") + g + "\"";
  Record().SetCachedGroups(groups + "]");
  broadcasttest::WriteMaster(kOwner);
  broadcasttest::WriteSettings("Markdown", "tpl-a");
  broadcasttest::WriteFriendFile("[修仙ID]\r\nu1=1\r\nu2=2\r\nu3=3\r\nu4=4\r\nu5=5\r\n");
  auto books = std::make_shared<BroadcastBooks>(kRateLimits);
  books->Install();

  PluginSession plugin;
  std::string error;
  ASSERT_TRUE(plugin.Load(testsupport::DllPath(), error)) << error;
  ASSERT_EQ(plugin.InitWithHostFunctions(), 1);
  plugin.Enable();
  const host::PluginExports exports = plugin.exports();
  const std::string table = host::ApiTableText();

  // A warm-up round first: Wine makes its COM, registry and thread-pool
  // objects once, on first use.
  {
    Ledger warmUp;
    std::atomic<std::uint64_t> ignored{0};
    std::thread first([&] { Deliver(exports, 9, 300, *books, warmUp, ignored); });
    first.join();
    broadcasttest::WriteSettings("纯文本", "tpl-a");
    exports.Enable();
    std::thread second([&] { Deliver(exports, 9, 300, *books, warmUp, ignored); });
    second.join();
    broadcasttest::WriteSettings("Markdown", "tpl-a");
    exports.Enable();
    ASSERT_TRUE(books->WaitForExpectedSends(60000));
    EXPECT_EQ(loadtest::FirstLines(books->Check(Record().Calls())), "");
  }
  Record().Reset();
  Record().SetCachedGroups(groups + "]");
  books = std::make_shared<BroadcastBooks>(kRateLimits);
  books->Install();
  const DWORD baseThreads = loadtest::SteadyThreadCount();
  const loadtest::ProcessFigures before = loadtest::Measure();
  const auto handlesBefore = loadtest::OpenHandles();

  // The settings side: config.ini rewritten and read again, Init again.
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> enables{0};
  std::atomic<std::uint64_t> inits{0};
  std::thread settings([&] {
    const char* modes[] = {"纯文本", "Markdown", "纯文本", "其他"};
    const char* templates[] = {"tpl-a", "tpl-b", "模版-c"};
    for (unsigned n = 0; !stop; ++n) {
      broadcasttest::WriteSettings(modes[n % 4], templates[n % 3]);
      exports.Enable();
      ++enables;
      Sleep(15);
    }
  });
  std::thread lifecycle([&] {
    char name[300];
    char description[300];
    for (unsigned n = 0; !stop; ++n) {
      exports.Init(static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(name)),
                   static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(description)), table.c_str());
      ++inits;
      exports.Enable();
      ++enables;
      Sleep(40);
    }
  });

  Ledger ledger;
  std::atomic<std::uint64_t> badInputs{0};
  const double start = loadtest::Seconds();
  std::vector<std::thread> hosts;
  for (int t = 0; t < threads; ++t) {
    hosts.emplace_back([&, t] { Deliver(exports, t, messages, *books, ledger, badInputs); });
  }
  for (std::thread& h : hosts) h.join();
  const double seconds = loadtest::Seconds() - start;
  stop = true;
  settings.join();
  lifecycle.join();

  // A broadcast asked for while another of its kind runs is refused (one of
  // a kind at a time): its answer is the refusal alone, and it sends nothing.
  std::set<std::string> refused;
  for (const HostCall& call : Record().CallsTo(abi::kSendGroupMessage)) {
    if (call.arguments.size() >= 4 && call.arguments[1] == std::string("\r\n") + kBusyText) {
      refused.insert(call.arguments[3]);
    }
  }
  for (const Asked& a : ledger.All()) {
    if ((a.ask == Ask::kGroupBroadcast || a.ask == Ask::kFriendBroadcast) && refused.count(a.messageId) != 0) {
      books->Withdraw(a.tag);
    }
  }
  ASSERT_TRUE(books->WaitForExpectedSends(120000)) << books->SendsSeen() << " of " << books->ExpectedSends();
  const bool threadsBack = loadtest::WaitForThreads(baseThreads, 30000);
  const std::vector<HostCall> calls = Record().Calls();

  // Every target of every broadcast, as often as the replies demanded.
  EXPECT_EQ(loadtest::FirstLines(books->Check(calls)), "");

  // Every command of the master answered, in its group or privately.
  std::map<std::string, std::vector<const HostCall*>> byMessage;
  std::map<std::string, int> templateReplies;
  std::uint64_t plainSends = 0;
  std::uint64_t templateSends = 0;
  for (const HostCall& call : calls) {
    if ((call.function == abi::kSendGroupMessage || call.function == abi::kSendPrivateMessage) &&
        call.arguments.size() == 4 && !call.arguments[3].empty()) {
      byMessage[call.arguments[3]].push_back(&call);
    }
    if (call.function == abi::kSendGroupMarkdown || call.function == abi::kSendPrivateMarkdown) {
      EXPECT_TRUE(kTemplates.count(call.arguments.at(2))) << "template ID \"" << call.arguments[2] << "\"";
      const std::size_t rt = call.arguments.at(3).find("\"value\":\"RT");
      if (rt != std::string::npos) {
        ++templateReplies[call.arguments[3].substr(rt + 9, call.arguments[3].find('\\', rt) - rt - 9)];
      }
    }
    if (!loadtest::BroadcastBooks::TagOf(call).empty()) {
      (call.function == abi::kSendGroupMessage || call.function == abi::kSendPrivateMessage) ? ++plainSends
                                                                                             : ++templateSends;
    }
    EXPECT_FALSE(Contains(call, kStrangerMark)) << "a command of someone else was carried out: " << call.function;
  }
  std::vector<std::string> problems;
  const auto expectReplies = [&](const Asked& a, const std::vector<std::string>& texts, const char* function,
                                 const std::string& to) {
    const auto found = byMessage.find(a.messageId);
    std::vector<std::string> got;
    if (found != byMessage.end()) {
      for (const HostCall* call : found->second) {
        if (call->function == function && call->arguments[0] == to) got.push_back(call->arguments[1]);
      }
    }
    if (got != texts)
      problems.push_back(a.messageId + ": " + std::to_string(got.size()) + " replies, expected " +
                         std::to_string(texts.size()) + (got.empty() ? "" : ", first: " + got[0]));
  };
  std::size_t broadcastsAsked = 0;
  for (const Asked& a : ledger.All()) {
    const std::string group = a.messageId.substr(1, a.messageId.find('-') - 1);
    switch (a.ask) {
      case Ask::kGroupBroadcast:
        ++broadcastsAsked;
        if (refused.count(a.messageId) != 0) {
          expectReplies(a, {std::string("\r\n") + kBusyText}, abi::kSendGroupMessage, "10" + group);
        } else {
          expectReplies(a, {"\r\n开始群发，总共6个群", "\r\n发送完成，总共6个群"}, abi::kSendGroupMessage,
                        "10" + group);
        }
        break;
      case Ask::kFriendBroadcast:
        ++broadcastsAsked;
        if (refused.count(a.messageId) != 0) {
          expectReplies(a, {std::string("\r\n") + kBusyText}, abi::kSendGroupMessage, "10" + group);
        } else {
          expectReplies(a, {"\r\n开始群发好友，总共5个好友", "\r\n发送完成，总共5个好友"}, abi::kSendGroupMessage,
                        "10" + group);
        }
        break;
      case Ask::kGroupCount:
        expectReplies(a, {std::string("\r\n━━━━━━━━━━━━\r\n") + kCountText + "\r\n━━━━━━━━━━━━"},
                      abi::kSendGroupMessage, "10" + group);
        break;
      case Ask::kPrivateCount:
        expectReplies(a, {std::string("━━━━━━━━━━━━\r\n") + kCountText + "\r\n━━━━━━━━━━━━"}, abi::kSendPrivateMessage,
                      kOwner);
        break;
      case Ask::kTemplateReply:
        if (templateReplies[a.tag] != 1) {
          problems.push_back(a.tag + ": " + std::to_string(templateReplies[a.tag]) + " template replies");
        }
        break;
      case Ask::kTooFew:
        expectReplies(a,
                      {"参数不足\r\n格式：发群聊标题::内容一::内容二::按钮布局::按钮数据::点击后文字::动作类型::"
                       "样式（8个字段，详见群发帮助）"},
                      abi::kSendGroupMessage, "10" + group);
        break;
      case Ask::kWrongCode: expectReplies(a, {"验证码错误"}, abi::kSendPrivateMessage, a.sender); break;
    }
  }
  EXPECT_EQ(loadtest::FirstLines(problems), "");
  EXPECT_EQ(Record().NullArgumentCount(), 0u);
  EXPECT_TRUE(threadsBack) << loadtest::ThreadCount() << " threads, " << baseThreads << " before";

  const std::uint64_t delivered = static_cast<std::uint64_t>(threads) * messages;
  loadtest::CountMessages(delivered, seconds);
  loadtest::CountBadInputs(badInputs);
  char line[512];
  std::snprintf(line, sizeof line,
                "mixed load: %d host threads x %d messages = %llu in %.1f s (%.0f per second); %zu broadcasts, "
                "%llu plain-text and %llu template sends, %llu rate-limit replies; Enable %llu times, Init %llu times",
                threads, messages, static_cast<unsigned long long>(delivered), seconds, delivered / seconds,
                broadcastsAsked, static_cast<unsigned long long>(plainSends),
                static_cast<unsigned long long>(templateSends),
                static_cast<unsigned long long>(books->ExpectedRateLimits()),
                static_cast<unsigned long long>(enables.load()), static_cast<unsigned long long>(inits.load()));
  loadtest::Report(line);

  Record().Reset();
  const loadtest::ProcessFigures after = loadtest::Measure();
  loadtest::Report("mixed load, before: " + loadtest::Describe(before));
  loadtest::Report("mixed load, after:  " + loadtest::Describe(after));
  // A lock that met contention for the first time may keep the event it
  // waits on (the threads library's mutexes in this program do). Name what
  // was opened, loaded and after the unload, so a leak shows its kind and
  // whose it is; the cycles hold the DLL to its handles once it is gone.
  const auto opened = [&] {
    std::string kinds;
    for (const auto& h : loadtest::OpenHandles()) {
      bool old = false;
      for (const auto& b : handlesBefore) old = old || b == h;
      if (!old) kinds += (kinds.empty() ? "" : ", ") + h.second;
    }
    return kinds;
  };
  const std::string openedLoaded = opened();
  // The pauses keep their timers for the process where the system has no
  // precise short sleep (one per thread that paused at once); they go with
  // the DLL, as the list after the unload shows.
  std::size_t keptTimers = 0;
  for (std::size_t at = openedLoaded.find("Timer"); at != std::string::npos; at = openedLoaded.find("Timer", at + 1)) {
    ++keptTimers;
  }
  EXPECT_LE(after.handles - static_cast<DWORD>(keptTimers), before.handles + 4) << openedLoaded;
  plugin.Unload();
  EXPECT_EQ(opened().find("Timer"), std::string::npos) << "a pause timer outlived the DLL";
  if (!openedLoaded.empty()) {
    loadtest::Report("mixed load, handles opened and still open: " + openedLoaded +
                     "; after the unload: " + (opened().empty() ? std::string("none") : opened()));
  }
  EXPECT_LE(after.threads, before.threads);
  testsupport::RemoveTree(PluginSession::DataRoot());
}

// The everyday traffic without broadcasts, as fast as the host threads can
// deliver it: chatter, the commands of others, the master's counts, odd
// texts. What the plug-in handles per second when nothing paces it.
TEST(LoadMixedTest, ChatterAndTheCommandsOfOthersAsFastAsTheHostDelivers) {
  const int threads = loadtest::Sized(4, 8);
  const int messages = loadtest::Sized(100000, 1000000);
  testsupport::RemoveTree(PluginSession::DataRoot());
  Record().Reset();
  Record().SetCachedGroups("[\"g1\",\"g2\",\"g3\",\"g4\",\"g5\",\"g6\"]");
  broadcasttest::WriteMaster(kOwner);
  broadcasttest::WriteSettings("Markdown", "tpl-a");
  PluginSession plugin;
  std::string error;
  ASSERT_TRUE(plugin.Load(testsupport::DllPath(), error)) << error;
  ASSERT_EQ(plugin.InitWithHostFunctions(), 1);
  plugin.Enable();
  const host::PluginExports exports = plugin.exports();
  const std::string command = std::string("发群聊") + kStrangerMark + kRest;
  const std::string invalid = "\x81\xFF\x80";
  std::atomic<std::uint64_t> counts{0};
  const double start = loadtest::Seconds();
  std::vector<std::thread> hosts;
  for (int t = 0; t < threads; ++t) {
    hosts.emplace_back([&, t] {
      const std::string group = "10" + std::to_string(t);
      for (int i = 0; i < messages; ++i) {
        // The IDs start with 3, so none can equal the master's. 977 and 10 share no factor, so in
        // time each user sends every kind of message.
        const std::string user = "3" + std::to_string(i % 977);
        switch (i % 10) {
          case 0:
            // One message in a hundred is the master's count, the other nine of this case a
            // stranger's broadcast command. 100000 messages make 1000 counts per thread.
            if (i % 100 == 0) {
              exports.onFriendMsg("", kOwner, "c", "取缓存全部群", "", "", "");
              ++counts;
            } else {
              exports.onGroupMsg("", group.c_str(), user.c_str(), "m", command.c_str(), "", "", "");
            }
            break;
          case 1: exports.onFriendMsg("", user.c_str(), "m", "取缓存全部群", "", "", ""); break;
          case 2: exports.onGroupMsg("", group.c_str(), user.c_str(), "m", "返回", "", "", ""); break;
          case 3:
            // Null everywhere but in the text, which holds the odd bytes.
            exports.onGroupMsg(nullptr, nullptr, nullptr, nullptr, invalid.c_str(), nullptr, nullptr, nullptr);
            break;
          case 4: exports.onEventMsg("", group.c_str(), user.c_str(), "m", "x", "", ""); break;
          default: exports.onGroupMsg("", group.c_str(), user.c_str(), "m", "大家好，今天天气不错", "", "", ""); break;
        }
      }
    });
  }
  for (std::thread& h : hosts) h.join();
  const double seconds = loadtest::Seconds() - start;
  // Read right after the joins without any wait, so a count's lookup and reply must both be
  // recorded by the time its call returns.
  const std::vector<HostCall> calls = Record().Calls();
  // Only the master's counts were answered: a lookup and a reply each.
  EXPECT_EQ(calls.size(), 2 * counts.load());
  for (const HostCall& call : calls) EXPECT_FALSE(Contains(call, kStrangerMark));
  const std::uint64_t delivered = static_cast<std::uint64_t>(threads) * messages;
  loadtest::CountMessages(delivered, seconds);
  // Case 3 is one message in ten, and both sizes divide by ten, so no counter is needed.
  loadtest::CountBadInputs(delivered / 10);
  char line[200];
  std::snprintf(line, sizeof line,
                "unpaced traffic: %d host threads x %d messages = %llu in %.2f s (%.0f per second), %llu answered",
                threads, messages, static_cast<unsigned long long>(delivered), seconds, delivered / seconds,
                static_cast<unsigned long long>(counts.load()));
  loadtest::Report(line);
  plugin.Unload();
  Record().Reset();
  testsupport::RemoveTree(PluginSession::DataRoot());
}

}  // namespace
