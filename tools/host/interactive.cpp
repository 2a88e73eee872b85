/*
 * Drives the loaded plug-in from a line-based prompt: a line starting with a slash changes the
 * host's script or calls the plug-in directly, and other non-empty lines are delivered to the
 * plug-in as chat messages on new threads. The plug-in's calls back into the host land in the
 * process-wide HostRecord, whose observer passes them to the send folding, which decides what is
 * printed. The prompt thread alone changes who is speaking and where; message threads work on
 * copies. Shutdown has a fixed order: join the threads, drop the observer, then disable,
 * uninitialise and unload the plug-in.
 */
#include "interactive.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "call_format.h"
#include "friend_file.h"
#include "host_functions.h"
#include "host_record.h"
#include "hostapi/host_abi.h"
#include "platform_limit.h"
#include "plugin_session.h"
#include "send_folding.h"
#include "text.h"

namespace host {
namespace {

namespace abi = tovrel::hostabi;

// The short names listed under /reply are the keys of the alias map in FunctionName, and the
// commands are the branches of Session::Command, so a change there belongs here too.
constexpr const char* kHelp =
    "Type a chat line and press Enter: it reaches the plug-in as a message from the current user, on a host\n"
    "thread of its own, so a long broadcast can be watched (群发状态) and stopped (停止群发) while it runs.\n"
    "Commands:\n"
    "  /user ID              speak as user ID\n"
    "  /group ID             speak in group ID\n"
    "  /private              speak one-to-one with the bot (/group ID returns to a group)\n"
    "  /groups JSON          the cached-group list the host reports, e.g. /groups [\"1\",\"2\"]\n"
    "  /groups N             N cached groups (900001, 900002, ...), e.g. /groups 1000 with /delay group 50\n"
    "  /friends N [PREFIX]   the sibling plug-in's friend file, where 发好友 reads it, with N users\n"
    "                        (PREFIX1 to PREFIXN; without PREFIX 800001, 800002, ...)\n"
    "  /reply FUNCTION TEXT  the next call of FUNCTION to a broadcast's target (not to where you speak)\n"
    "                        answers TEXT (null: a null pointer, ratelimit: the rate-limit answer);\n"
    "                        FUNCTION is a published name such as 发送群消息, or group, private,\n"
    "                        groupmd, privatemd, recall, privaterecall, groups, log\n"
    "  /replyhere FUNCTION TEXT   the same for the next reply to where you speak (your group, or you)\n"
    "  /delay FUNCTION MS    FUNCTION answers after MS milliseconds (0: at once)\n"
    "  /limit RATE BURST     the platform allows RATE sends a second, BURST at once (a token bucket over\n"
    "                        every send, the replies in your group too); beyond it, the rate-limit answer.\n"
    "                        /limit off lifts it; e.g. /groups 1000 with /limit 10 20\n"
    "  /verbose              show every send and recall of a broadcast (again); by default they are folded\n"
    "                        into one line a second; replies where you speak are always shown\n"
    "  /init /enable /disable /setting   call the plug-in's export of that name (/setting on a thread of\n"
    "                        its own: the prompt stays usable while the window is open)\n"
    "  /record               every host call so far\n"
    "  /help  /quit\n";

// Turns what the operator typed into a published function name, trying the short names first and
// then the full list. Returns an empty string when neither matches, which Command reports as an
// unknown function.
std::string FunctionName(const std::string& given) {
  static const std::map<std::string, const char*> aliases = {
      {"group", abi::kSendGroupMessage},    {"private", abi::kSendPrivateMessage},
      {"groupmd", abi::kSendGroupMarkdown}, {"privatemd", abi::kSendPrivateMarkdown},
      {"groups", abi::kGetCachedGroups},    {"log", abi::kLog},
      {"recall", abi::kRecallGroupMessage}, {"privaterecall", abi::kRecallPrivateMessage},
  };
  const auto alias = aliases.find(given);
  if (alias != aliases.end()) return alias->second;
  for (const char* name : abi::kFunctionNames) {
    if (given == name) return name;
  }
  return {};
}

// Splits "/word rest" into the word and the rest after one space.
void SplitCommand(const std::string& line, std::string& word, std::string& rest) {
  // Without a space, find gives npos and substr(0, npos) takes the whole line. Only the first
  // space splits: "/reply log a b" gives "/reply" and "log a b", and a second split gives "log"
  // and "a b", so a reply text may contain spaces.
  const size_t space = line.find(' ');
  word = line.substr(0, space);
  rest = space == std::string::npos ? std::string() : line.substr(space + 1);
}

// Holds one interactive run: the plug-in, the current speaker and the threads still inside the
// plug-in. Run must reach its end before the object goes, because the observer and the threads
// refer to it.
class Session {
 public:
  explicit Session(const InteractiveOptions& options) : options_(options) {}

  int Run() {
    HostRecord& record = HostRecord::Instance();
    record.Reset();
    record.SetCachedGroups(options_.cachedGroups);
    // Installed before the plug-in is loaded, so calls it makes as early as Init are shown. It
    // runs on whichever thread calls the host.
    record.SetObserver([this](const HostCall& call) { folding_.Observe(call); });
    std::string error;
    if (!plugin_.Load(options_.dllPath, error)) {
      Print("cannot load " + WideToUtf8(options_.dllPath) + ": " + error + "\n");
      // The record outlives this session and its observer captures `this`, so both ways out of Run
      // clear it.
      record.SetObserver(nullptr);
      return 1;
    }
    Print("loaded " + WideToUtf8(options_.dllPath) + "; its data folder is " + WideToUtf8(PluginSession::DataFolder()) +
          "\n");
    Print("Init -> " + std::to_string(plugin_.InitWithHostFunctions()) + "\n");
    plugin_.Enable();
    Print(
        "Enable done. Every host call is shown as it arrives, also from worker threads; a broadcast's sends\n"
        "are folded into one line a second (/verbose shows each). /help lists the commands.\n");

    std::string line;
    const bool typed = InputIsConsole();
    for (;;) {
      Print(Prompt());
      if (!ReadInputLine(line)) break;
      if (!typed) Say(line + "\n");  // a transcript shows what was read
      if (line.empty()) continue;
      // The slash is tested in the first column only, so a chat text cannot begin with one.
      if (line[0] == '/') {
        if (!Command(line)) break;
        continue;
      }
      Chat(line);
    }
    // These threads execute code inside the DLL, so they must end before Unload; destroying a
    // std::thread that was not joined would also terminate the process. An open settings window is
    // among them and holds up /quit until it is closed.
    for (std::thread& chat : chats_) chat.join();  // messages still being handled
    // Calls made during the shutdown below are still recorded but no longer printed.
    record.SetObserver(nullptr);
    plugin_.Disable();
    plugin_.Uninit();
    plugin_.Unload();
    Print("unloaded\n");
    return 0;
  }

 private:
  std::string Prompt() const {
    return privateChat_ ? "[one-to-one] " + GbkToUtf8(userId_) + "> "
                        : "[group " + GbkToUtf8(groupId_) + "] " + GbkToUtf8(userId_) + "> ";
  }

  // The message goes to the plug-in on a thread of its own, as a host with
  // several message threads delivers it: the prompt comes back at once.
  void Chat(const std::string& text) {
    // Numbers run on through the session (m1, m2, ...) whatever the chat. The result line repeats
    // the ID, since messages may finish in another order than they were typed.
    const std::string messageId = "m" + std::to_string(++messages_);
    // Copies, because the operator may type /user or /group while the thread is still using these
    // values.
    const std::string group = groupId_;
    const std::string user = userId_;
    const bool privately = privateChat_;
    // The folding learns the speaker before the thread starts, so even the first reply can be
    // matched to the operator's chat.
    if (privately) {
      folding_.SpeakingAs(user);
    } else {
      folding_.SpeakingIn(group);
      folding_.SpeakingAs(user);  // an answer one-to-one, as to 停止群发
    }
    const PluginExports& exports = plugin_.exports();
    // Everything is captured by value, the export table included, so the c_str() pointers stay
    // valid until the export returns.
    chats_.emplace_back([exports, text, messageId, group, user, privately] {
      const std::uint64_t before = HostRecord::Instance().LastSequence();
      const std::int32_t result =
          privately ? exports.onFriendMsg("", user.c_str(), messageId.c_str(), text.c_str(), "", "", "")
                    : exports.onGroupMsg("", group.c_str(), user.c_str(), messageId.c_str(), text.c_str(), "", "", "");
      // The sequence counts the calls of all threads, so this line appears only if no host call
      // arrived meanwhile, e.g. 12 before and still 12 after. A log call counts as well.
      if (HostRecord::Instance().LastSequence() == before) Print("  (the plug-in sent nothing)\n");
      Print(std::string(privately ? "  onFriendMsg" : "  onGroupMsg") + " -> " + std::to_string(result) + " (" +
            messageId + ")\n");
    });
  }

  // False for /quit.
  bool Command(const std::string& line) {
    // Commands that need a value test `rest` in their condition, so "/user" alone changes nothing
    // and ends at the unknown-command line.
    std::string word, rest;
    SplitCommand(line, word, rest);
    HostRecord& record = HostRecord::Instance();
    if (word == "/quit" || word == "/exit") return false;
    if (word == "/help") {
      Say(kHelp);
    } else if (word == "/user" && !rest.empty()) {
      userId_ = rest;
    } else if (word == "/group" && !rest.empty()) {
      groupId_ = rest;
      privateChat_ = false;
    } else if (word == "/private") {
      // The group ID is kept, but only /group ID leads back to a group.
      privateChat_ = true;
    } else if (word == "/groups" && !rest.empty()) {
      std::string groups = rest;
      // Digits alone are a count; anything else is handed on as the list text without a check of
      // its JSON.
      if (rest.find_first_not_of("0123456789") == std::string::npos) {
        const unsigned long n = std::strtoul(rest.c_str(), nullptr, 10);
        groups = "[";
        // "/groups 3" builds ["900001","900002","900003"]; "/groups 0" builds [].
        for (unsigned long i = 1; i <= n; ++i) groups += (i > 1 ? ",\"" : "\"") + std::to_string(900000 + i) + "\"";
        groups += "]";
        Print("  the host now reports " + std::to_string(n) + " cached groups\n");
      } else {
        Print("  the host now reports the cached groups " + GbkToUtf8(rest) + "\n");
      }
      record.SetCachedGroups(groups);
    } else if (word == "/friends" && !rest.empty()) {
      Friends(rest);
    } else if (word == "/reply" || word == "/replyhere" || word == "/delay") {
      std::string function, argument;
      SplitCommand(rest, function, argument);
      const std::string name = FunctionName(function);
      if (name.empty()) {
        Print("  no host function " + GbkToUtf8(function) + "\n");
      } else if (word == "/delay") {
        // A missing or non-numeric value parses as 0, which removes the delay.
        record.SetReplyDelay(name, static_cast<unsigned>(std::strtoul(argument.c_str(), nullptr, 10)));
      } else {
        // A send or a recall answers the reply only where it is aimed: at a
        // broadcast's targets, or at where the operator speaks. Other calls
        // have no place and take it whoever asks.
        const bool here = word == "/replyhere";
        // The predicate below runs under the record's lock, which is not recursive, so it must not
        // call HostRecord. A reply no call has matched yet stays queued.
        record.QueueReplyFor(
            name,
            argument == "null" ? std::nullopt
                               : std::optional<std::string>(argument == "ratelimit" ? RateLimitReply() : argument),
            [this, here](const HostCall& call) {
              const bool placed = IsSendFunction(call.function) || call.function == abi::kRecallGroupMessage ||
                                  call.function == abi::kRecallPrivateMessage;
              // With /reply, `here` is false: a send to the operator's own group compares true
              // with false and passes the reply by, while a send to another group takes it. A log
              // call is not placed and takes it either way.
              return !placed || folding_.InOperatorsChat(call) == here;
            });
      }
    } else if (word == "/limit" && !rest.empty()) {
      Limit(rest);
    } else if (word == "/verbose") {
      folding_.SetVerbose(!folding_.verbose());
      Print(folding_.verbose() ? "  every send is shown\n" : "  a broadcast's sends are folded, one line a second\n");
    } else if (word == "/init") {
      Print("  Init -> " + std::to_string(plugin_.InitWithHostFunctions()) + "\n");
    } else if (word == "/enable") {
      plugin_.Enable();
    } else if (word == "/disable") {
      plugin_.Disable();
    } else if (word == "/setting") {
      // The window is modal on its own thread, as a host runs it: the prompt stays.
      chats_.emplace_back([this] {
        plugin_.Setting();
        Print("  Setting returned: the window is closed\n");
      });
    } else if (word == "/record") {
      // Calls() returns a copy, so printing holds no lock while further calls arrive.
      for (const HostCall& call : record.Calls())
        Print("  " + std::to_string(call.sequence) + " " + DescribeCall(call) + "\n");
    } else {
      Print("  unknown command; /help lists them\n");
    }
    return true;
  }

  // "/friends N [PREFIX]": the friend file of N users.
  void Friends(const std::string& rest) {
    std::string count, prefix;
    SplitCommand(rest, count, prefix);
    // An empty count comes from a second space, as in "/friends  5". "/friends 3 u" gives the
    // count 3 and the prefix "u", for u1 to u3.
    if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) {
      Print("  usage: /friends N [PREFIX], e.g. /friends 1000 or /friends 3 u\n");
      return;
    }
    const unsigned long n = std::strtoul(count.c_str(), nullptr, 10);
    if (!WriteFriendFile(FriendFileText(n, prefix))) {
      Print("  cannot write " + WideToUtf8(FriendFilePath()) + "\n");
      return;
    }
    Print("  " + WideToUtf8(FriendFilePath()) + " now lists " + std::to_string(n) + " users\n");
  }

  // "/limit RATE BURST" or "/limit off".
  void Limit(const std::string& rest) {
    HostRecord& record = HostRecord::Instance();
    if (rest == "off") {
      SetPlatformLimit(record, nullptr);
      Print("  the platform has no limit now\n");
      return;
    }
    std::string rate, burst;
    SplitCommand(rest, rate, burst);
    const double r = std::strtod(rate.c_str(), nullptr);
    const double b = burst.empty() ? 1 : std::strtod(burst.c_str(), nullptr);
    // strtod yields 0 for text that is no number, which fails here. The negated comparisons also
    // reject NaN, which strtod accepts as input. "/limit 10" passes with a burst of 1.
    if (!(r > 0) || !(b >= 1)) {
      Print("  usage: /limit RATE BURST (RATE > 0 sends a second, BURST >= 1), or /limit off\n");
      return;
    }
    SetPlatformLimit(record, std::make_shared<PlatformLimit>(r, b));
    Print("  the platform now allows " + rate + " sends a second, " + (burst.empty() ? "1" : burst) +
          " at once; beyond that it answers with its rate-limit message\n");
  }

  // A reference, so the options must outlive the session. It stays declared ahead of groupId_ and
  // userId_, whose initialisers read it.
  const InteractiveOptions& options_;
  // The first callback prints a single call in full, the second a line that stands for several.
  SendFolding folding_{[](const HostCall& call) { Print("  host <- " + DescribeCall(call) + "\n"); },
                       [](const std::string& line) { Print("  host <- " + line + "  (/verbose shows each)\n"); }};
  PluginSession plugin_;
  std::string groupId_ = options_.groupId;
  std::string userId_ = options_.userId;
  bool privateChat_ = false;
  unsigned messages_ = 0;
  // Message and settings threads alike, added by the prompt thread only. Finished ones stay here
  // until Run joins them.
  std::vector<std::thread> chats_;
};

}  // namespace

// The temporary Session lives until Run has returned, within the lifetime of `options`.
int RunInteractive(const InteractiveOptions& options) { return Session(options).Run(); }

}  // namespace host
