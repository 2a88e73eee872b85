#include "scenario.h"

#include <windows.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "call_format.h"
#include "host_record.h"
#include "hostapi/host_abi.h"
#include "platform_limit.h"
#include "plugin_session.h"
#include "send_folding.h"
#include "text.h"

namespace host {
namespace {

namespace abi = tovrel::hostabi;

constexpr const char* kGroup = "10001";
constexpr const char* kOwner = "20001";     // becomes the master
constexpr const char* kStranger = "20002";  // never does
constexpr const char* kNewcomer = "20003";  // only looks in
constexpr const char* kCodeLineStart = "消息推送验证码（用户 ";
constexpr const char* kTemplateId = "102000001_1700000000";
// The sibling plug-in's user list, as that plug-in keeps it.
constexpr const char* kFriendFile =
    "[设置]\r\n版本=3\r\n[修仙ID]\r\n30001=青云子\r\n30002=紫霞仙子\r\n[排行]\r\n30001=1\r\n";
// Eight "::" fields: title, two data texts, layout, button data, visited
// label, action type, style.
constexpr const char* kBroadcastFields =
    "周末活动::今晚八点开始::欢迎参加::报名,详情\\n客服::https://example.com/join,https://example.com/info,"
    "https://example.com/help::已报名::2::1";

class Scenario {
 public:
  Scenario(const ScenarioOptions& options, const Output& out) : options_(options), out_(out) {}

  int Run() {
    HostRecord& record = HostRecord::Instance();
    record.Reset();
    record.SetCachedGroups(options_.cachedGroups);
    record.SetObserver([this](const HostCall& call) { Observe(call); });

    std::string error;
    if (!session_.Load(options_.dllPath, error)) {
      Line("cannot load " + WideToUtf8(options_.dllPath) + ": " + error);
      record.SetObserver(nullptr);
      return 1;
    }
    Line("loaded " + WideToUtf8(options_.dllPath) + ": all ten exports found");
    const std::int32_t init = session_.InitWithHostFunctions();
    Line("Init with the host's API table (" + std::to_string(abi::kFunctionCount) + " functions) -> " +
         std::to_string(init) + ", name \"" + GbkToUtf8(session_.name()) + "\", description \"" +
         GbkToUtf8(session_.description()) + "\"");
    Expect(init == 1, "Init loads the API table");
    Line("GetPluginVersion -> \"" + GbkToUtf8(session_.exports().GetPluginVersion()) + "\"");
    session_.Enable();
    Line("Enable: data folder " + WideToUtf8(PluginSession::DataFolder()));
    Line("cached groups the host reports: " + GbkToUtf8(options_.cachedGroups));

    Heading("A master command from someone who is not the master: ignored");
    Group(kNewcomer, "取缓存全部群");
    ExpectNothingSent();

    Heading("Binding a master: the code appears on the host console only, naming the user it is for");
    Group(kOwner, "#设置主人");
    const std::string code = CodeFromConsole(kOwner);
    Expect(code.size() == 10, "a ten-digit code on the host console");
    ShowMasterFile();

    Heading(
        "A stranger keeps asking for codes: each is the stranger's own, one every 10 s at most; the owner's code "
        "stays good");
    Group(kStranger, "#设置主人");
    Expect(CodeFromConsole(kStranger).size() == 10, "a code of the stranger's own on the console");
    Group(kStranger, "#设置主人");
    ExpectSent(abi::kSendPrivateMessage, "验证码请求过于频繁：每10秒只能请求一次，刚才的验证码10分钟内有效");
    Expect(Since().size() == 1, "no new code: only the stranger is told, privately");
    Group(kStranger, "#设置主人");
    ExpectNothingSent();

    Heading("A wrong code is answered privately; the pending code stays");
    Group(kStranger, "#设置主人 12345");
    ExpectSent(abi::kSendPrivateMessage, "验证码错误");

    Heading("The owner sends the code from the console, spaced out as people type it");
    Group(kOwner, "#设置主人 " + code.substr(0, 5) + " " + code.substr(code.size() > 5 ? 5 : code.size()) + "　");
    ExpectSent(abi::kSendGroupMessage, "设置主人成功");

    Heading("The same code a second time: used up");
    Group(kOwner, "#设置主人" + code);
    ExpectSent(abi::kSendPrivateMessage, "验证码错误");

    Heading("The master's commands are recognised: the number of cached groups, in the group and one-to-one");
    Group(kOwner, "取缓存全部群");
    ExpectSentContaining(abi::kSendGroupMessage, "缓存全部群数");
    Friend(kOwner, "取缓存全部群");
    ExpectSentContaining(abi::kSendPrivateMessage, "缓存全部群数");

    Heading(
        "A group broadcast in plain-text mode: the text after the command word goes to every cached group "
        "from the host's thread, 20 ms apart; the platform's rate-limit answer makes the plug-in send again at "
        "its next turn");
    Settings("纯文本", kTemplateId);
    record.QueueReply(abi::kSendGroupMessage, SentReply());       // the start message
    record.QueueReply(abi::kSendGroupMessage, RateLimitReply());  // the first group, once
    Line("      (the platform answers the first group's message with its rate-limit message)");
    Group(kOwner, std::string("发群聊") + kBroadcastFields);
    ExpectSent(abi::kSendGroupMessage, "\r\n开始群发，总共3个群");
    // The group of the command also hears the start and the end.
    Expect(CountSentTo(abi::kSendGroupMessage, "10001") == 4 && CountSentTo(abi::kSendGroupMessage, "10002") == 1 &&
               CountSentTo(abi::kSendGroupMessage, "10003") == 1,
           "each group gets the text, the first one twice");
    ExpectSent(abi::kSendGroupMessage, "\r\n发送完成，总共3个群");

    Heading(
        "A group broadcast in Markdown mode: one worker thread per group, started 20 ms apart, sends the "
        "template message with its keyboard; a rate-limit answer is repeated at the next turn of the bot's "
        "pace, which rate-limit answers widen and successes narrow again to 20 ms");
    Settings("Markdown", kTemplateId);
    record.QueueReply(abi::kSendGroupMarkdown, RateLimitReply());
    record.QueueReply(abi::kSendGroupMarkdown, RateLimitReply());
    Line("      (the platform answers the first two template messages with its rate-limit message)");
    Group(kOwner, std::string("发群聊") + kBroadcastFields);
    Expect(Count(abi::kSendGroupMarkdown) == 5, "five template messages: three groups, two of them twice");
    ExpectSent(abi::kSendGroupMessage, "\r\n发送完成，总共3个群");

    Heading("A friend broadcast to the users of the sibling plug-in's file, one worker each");
    WriteFriendFile();
    Group(kOwner, std::string("发好友") + kBroadcastFields);
    ExpectSent(abi::kSendGroupMessage, "\r\n开始群发好友，总共2个好友");
    Expect(CountSentTo(abi::kSendPrivateMarkdown, "30001") == 1 && CountSentTo(abi::kSendPrivateMarkdown, "30002") == 1,
           "one template message to each user");

    Heading("返回: one template message with its keyboard into the group, nothing else");
    Group(kOwner, std::string("返回") + kBroadcastFields);
    Expect(Count(abi::kSendGroupMarkdown) == 1 && Since().size() == 1, "exactly one template message");

    Heading("Markdown without a template ID: nothing is sent, the master is told what to set");
    Settings("Markdown", "");
    Group(kOwner, std::string("发群聊") + kBroadcastFields);
    ExpectSent(abi::kSendGroupMessage, "\r\n未设置模版ID，请在插件设置中选择Markdown并填写模版ID");
    Expect(Since().size() == 2, "only the cached groups were asked for, and the answer given");
    Group(kOwner, std::string("返回") + kBroadcastFields);
    ExpectSent(abi::kSendGroupMessage, "\r\n未设置模版ID，请在插件设置中选择Markdown并填写模版ID");
    Expect(Count(abi::kSendGroupMarkdown) == 0, "no template message");
    Settings("Markdown", kTemplateId);

    Heading("A long broadcast, watched and stopped from another host thread: 群发状态, 停止群发");
    LongBroadcastStopped(record);

    Heading(
        "继续群发: the rest of the stopped broadcast, as its job beside the report says (its text, mode and "
        "template ID, not today's settings)");
    ResumeAfterStop(record);

    Heading(
        "A broadcast stopped, the plug-in unloaded and loaded again (the host restarted), then 继续群发: the job "
        "is read back from 群发记录");
    ResumeAfterRestart(record);

    Heading(
        "撤回群发: the messages of the last broadcast taken back, oldest first; those past the recall window "
        "([群发] 撤回时限秒数, 1 s here) are not tried");
    Recall(record);

    Heading(
        "A platform that allows the bot 20 sends a second, 10 at once: the broadcast keeps the platform's pace "
        "instead of sending against it (群发状态 shows the pace); the sends are folded into a line a second");
    PlatformWithALimit(record);

    Heading(
        "A platform that keeps refusing: a group still rate-limited after [群发] 重试上限秒数 (1 s here) is "
        "given up, and the third given up in a row stops the broadcast");
    PlatformRefusing(record);

    Heading("The delivery report of that broadcast (插件数据\\Tovrel\\群发记录, UTF-8 CSV for a spreadsheet)");
    ShowLatestReport();

    Heading("群发帮助: the commands and the settings in use (the last report among them), in the group and one-to-one");
    Group(kOwner, "群发帮助");
    ExpectSentContaining(abi::kSendGroupMessage, "\r\n群发帮助（主人命令）\r\n");
    ShowLastText();
    Friend(kOwner, "群发帮助");
    ExpectSentContaining(abi::kSendPrivateMessage, "群发帮助（主人命令）\r\n");
    Group(kStranger, "群发帮助");
    ExpectNothingSent();

    Heading("Nothing under way: 群发状态 and 停止群发 say so");
    Group(kOwner, "群发状态");
    ExpectSent(abi::kSendGroupMessage, "\r\n当前没有进行中的群发");
    Friend(kOwner, "停止群发");
    ExpectSent(abi::kSendPrivateMessage, "当前没有进行中的群发");

    Heading("Too few fields: the plug-in asks for them and sends nothing else");
    Group(kOwner, "发群聊标题::只有两个字段");
    ExpectSent(abi::kSendGroupMessage, "参数不足");
    Group(kOwner, "返回标题::一::二::A::a::v::2");
    ExpectSent(abi::kSendGroupMessage, "参数不足");

    Heading("Not commands: a trailing space, other people, other words");
    Group(kOwner, "取缓存全部群 ");
    ExpectNothingSent();
    Group(kStranger, "取缓存全部群");
    ExpectNothingSent();
    Group(kStranger, std::string("发群聊") + kBroadcastFields);
    ExpectNothingSent();
    Friend(kStranger, "取缓存全部群");
    ExpectNothingSent();
    Group(kOwner, "你好");
    ExpectNothingSent();

    Heading("Shutting down");
    session_.Disable();
    Line("Disable done");
    session_.Uninit();
    Line("Uninit done");
    session_.Unload();
    Line("unloaded");
    const std::size_t nulls = record.NullArgumentCount();
    Expect(nulls == 0, "no null text ever reached the host");
    record.SetObserver(nullptr);
    Line(failures_ == 0 ? "scenario complete: every step as expected"
                        : "scenario FAILED: " + std::to_string(failures_) + " step(s) not as expected");
    return failures_ == 0 ? 0 : 1;
  }

 private:
  void Line(const std::string& utf8) { out_(utf8 + "\n"); }
  void Heading(const char* gbk) { Line("\n== " + GbkToUtf8(gbk)); }

  void Expect(bool ok, const char* what) {
    // Only counts and reports, so one run shows every step that went wrong. The text is converted
    // from GBK, so callers pass GBK literals.
    if (!ok) {
      ++failures_;
      Line("   !! expected: " + GbkToUtf8(what));
    }
  }

  // settle: wait until the host has been quiet a moment (not while another
  // host thread keeps a broadcast sending).
  void Group(const char* user, const std::string& text, bool settle = true) {
    // Opens the window that Since reads; taking the mark after the call would lose everything the
    // plug-in sends before it returns.
    before_ = HostRecord::Instance().LastSequence();
    Line("  [group " + std::string(kGroup) + "] " + user + Role(user) + ": " + Shown(text));
    const std::int32_t result = session_.GroupMessage(kGroup, user, text);
    Line("      onGroupMsg -> " + std::to_string(result));  // broadcast workers may still be sending
    if (settle) Settle();
  }

  void Friend(const char* user, const std::string& text) {
    before_ = HostRecord::Instance().LastSequence();
    Line("  [one-to-one] " + std::string(user) + Role(user) + ": " + Shown(text));
    const std::int32_t result = session_.FriendMessage(user, text);
    Line("      onFriendMsg -> " + std::to_string(result));
    Settle();
  }

  // Every call, or the folding's while it folds a broadcast's sends.
  void Observe(const HostCall& call) {
    std::shared_ptr<SendFolding> folding;
    {
      std::lock_guard<std::mutex> lock(shownMutex_);
      folding = folding_;
    }
    if (folding) {
      folding->Observe(call);
    } else {
      ShowCall(call);
    }
  }

  // One line per call; a template message with its parameters and keyboard
  // laid out as JSON below it (each shown once while it stays the same).
  void ShowCall(const HostCall& call) {
    const bool markdown = call.function == abi::kSendGroupMarkdown || call.function == abi::kSendPrivateMarkdown;
    // Only a template call with exactly six arguments has the parameters at index 3 and the
    // keyboard at 4; any other shape falls back to the one-line form.
    if (!markdown || call.arguments.size() != 6) {
      Line("      host <- " + DescribeCall(call));
      return;
    }
    std::string text = "      host <- " + GbkToUtf8(call.function) + "(\"" + Shown(call.arguments[0]) + "\", \"" +
                       Shown(call.arguments[1]) + "\", \"" + Shown(call.arguments[2]) + "\", parameters, keyboard, \"" +
                       Shown(call.arguments[5]) + "\")\n";
    {
      // Both remembered strings are compared and replaced under one lock, as worker threads can
      // report calls during a broadcast. The printing happens after it is released.
      std::lock_guard<std::mutex> lock(shownMutex_);
      text += LaidOut("parameters", call.arguments[3], shownParameters_) + "\n";
      text += LaidOut("keyboard", call.arguments[4], shownKeyboard_);
    }
    Line(text);
  }

  // A JSON argument laid out, or "as above" when it is the one shown last.
  // REQUIRES: shownMutex_ held.
  static std::string LaidOut(const char* what, const std::string& json, std::string& last) {
    // A broadcast sends the same parameters and keyboard to each target, so repeats shrink to one
    // line.
    if (json == last) return std::string("          ") + what + ": as above";
    last = json;
    return std::string("          ") + what + ":\n" + IndentedJson(json, "            ");
  }

  // The send mode and template ID as the settings window writes them to
  // config.ini; Enable reads them again.
  void Settings(const char* mode, const char* templateId) {
    const std::wstring path = PluginSession::DataFolder() + L"config.ini";
    WritePrivateProfileStringW(L"发送模式", L"发送模式", Utf8ToWide(GbkToUtf8(mode)).c_str(), path.c_str());
    // An empty ID is written as an empty value; a null pointer here would delete the key instead.
    WritePrivateProfileStringW(L"模版ID", L"ID", Utf8ToWide(GbkToUtf8(templateId)).c_str(), path.c_str());
    session_.Enable();
    Line(GbkToUtf8(std::string("  config.ini: [发送模式] 发送模式=") + mode + ", [模版ID] ID=" + templateId +
                   "; Enable reads them"));
  }

  // The sibling plug-in's file, under this program's 插件数据 folder.
  void WriteFriendFile() {
    const std::wstring folder = PluginSession::DataRoot() + L"\\Ombrisk";
    const std::wstring path = folder + L"\\修仙ID.ini";
    // Creates only the last folder, so 插件数据 must exist already. The result is ignored because the
    // folder may be left from an earlier run; if it is really missing, creating the file fails and
    // Expect reports it.
    CreateDirectoryW(folder.c_str(), nullptr);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const std::string bytes = kFriendFile;
    DWORD written = 0;
    // The order matters: WriteFile runs only with a valid handle, and the byte count is compared
    // only after it succeeded.
    const bool ok = file != INVALID_HANDLE_VALUE &&
                    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    Expect(ok, "the sample friend file is written");
    Line("  the sibling plug-in's " + WideToUtf8(path) + ":");
    std::string line;
    for (char c : GbkToUtf8(bytes)) {
      // Carriage returns are dropped and a line is printed at its line feed, so text after the
      // last line feed would not appear; kFriendFile ends with one.
      if (c == '\r') continue;
      if (c != '\n') {
        line.push_back(c);
        continue;
      }
      Line("      | " + line);
      line.clear();
    }
  }

  // 40 groups whose sends take 30 ms, in plain-text mode: the broadcast runs
  // on one host thread while the master watches and stops it from another.
  void LongBroadcastStopped(HostRecord& record) {
    std::string groups = "[";
    for (int i = 1; i <= 40; ++i) groups += (i > 1 ? ",\"" : "\"") + std::to_string(20000 + i) + "\"";
    record.SetCachedGroups(groups + "]");
    Settings("纯文本", kTemplateId);
    record.SetReplyDelay(abi::kSendGroupMessage, 30);
    Line("      (the host now caches 40 groups, and each send takes it 30 ms)");
    const PluginExports& exports = session_.exports();
    const std::string command = std::string("发群聊") + kBroadcastFields;
    Line("  [group " + std::string(kGroup) + "] " + kOwner + Role(kOwner) +
         ", on a second host thread: " + Shown(command));
    std::thread broadcast(
        [&exports, &command] { exports.onGroupMsg("", kGroup, kOwner, "long-1", command.c_str(), "", "", ""); });
    Sleep(600);
    Group(kOwner, "群发状态", false);
    ExpectSentContaining(abi::kSendGroupMessage, "\r\n发群聊：已发送");
    Group(kOwner, "停止群发", false);
    broadcast.join();
    Settle();
    ExpectSentContaining(abi::kSendGroupMessage, "\r\n已停止群发：已发送");
    record.SetReplyDelay(abi::kSendGroupMessage, 0);
    record.SetCachedGroups(options_.cachedGroups);
    bool stoppedText = false;
    for (const HostCall& call : record.CallsTo(abi::kSendGroupMessage)) {
      stoppedText = stoppedText || call.arguments.at(1).find("群发已停止，已发送") != std::string::npos;
    }
    Expect(!stoppedText, "the stop came from the broadcast's own chat: its answer is the only message there");
  }

  // 继续群发 after LongBroadcastStopped, with other settings meanwhile: the
  // rest of the 40 groups, each once, as plain text.
  void ResumeAfterStop(HostRecord& record) {
    record.SetCachedGroups("[]");  // the job's targets count, not today's cache
    Settings("Markdown", kTemplateId);
    const std::uint64_t mark = record.LastSequence();
    Group(kOwner, "继续群发");
    Settle();
    ExpectSentContaining(abi::kSendGroupMessage, "\r\n继续群发：上次发群聊共40个群，已发送");
    ExpectSentContaining(abi::kSendGroupMessage, "\r\n发送完成，总共");
    std::size_t sentBefore = 0;
    std::set<std::string> reached;
    for (const HostCall& call : record.CallsTo(abi::kSendGroupMessage)) {
      const int group = std::atoi(call.arguments.at(0).c_str());
      if (group < 20001 || group > 20040 || call.reply != SentReplyOf(call)) continue;  // the long broadcast's
      reached.insert(call.arguments[0]);
      sentBefore += call.sequence <= mark ? 1 : 0;
    }
    Expect(Count(abi::kSendGroupMarkdown) == 0, "the resume sends plain text, as the broadcast did");
    Expect(reached.size() == 40 && Count(abi::kSendGroupMessage) - 2 == 40 - sentBefore,
           "each of the 40 groups reached once across the broadcast and its resume");
    bool olderLeft = false;
    for (const HostCall& call : record.CallsTo(abi::kSendGroupMessage)) {
      olderLeft = olderLeft || call.arguments.at(1).find("（此后还有") != std::string::npos;
    }
    if (olderLeft) {
      Line("      (an earlier run left unfinished broadcasts in 群发记录: the next 继续群发 would take them)");
      return;
    }
    Group(kOwner, "继续群发");
    ExpectSent(abi::kSendGroupMessage, "\r\n上次的群发已全部发送，无需继续");
  }

  // A Markdown broadcast stopped, the plug-in unloaded and loaded afresh,
  // and the rest sent by the new load.
  void ResumeAfterRestart(HostRecord& record) {
    std::string groups = "[";
    for (int i = 1; i <= 30; ++i) groups += (i > 1 ? ",\"" : "\"") + std::to_string(40000 + i) + "\"";
    record.SetCachedGroups(groups + "]");
    Settings("Markdown", kTemplateId);
    record.SetReplyDelay(abi::kSendGroupMarkdown, 40);
    const PluginExports& exports = session_.exports();
    const std::string command = std::string("发群聊") + kBroadcastFields;
    std::thread broadcast(
        [&exports, &command] { exports.onGroupMsg("", kGroup, kOwner, "long-2", command.c_str(), "", "", ""); });
    Sleep(300);
    Group(kOwner, "停止群发", false);
    broadcast.join();
    Settle();
    record.SetReplyDelay(abi::kSendGroupMarkdown, 0);
    session_.Disable();
    session_.Uninit();
    const std::wstring dll = options_.dllPath;
    session_.Unload();
    for (int i = 0; i < 500 && GetModuleHandleW(dll.c_str()) != nullptr; ++i) Sleep(10);
    Line("      (Disable, Uninit, unload: the DLL is gone; a new load reads its files afresh)");
    std::string error;
    Expect(session_.Load(dll, error) && session_.InitWithHostFunctions() == 1, "the plug-in loads again");
    session_.Enable();
    Settings("纯文本", kTemplateId);
    Group(kOwner, "继续群发");
    Settle();
    ExpectSentContaining(abi::kSendGroupMessage, "\r\n继续群发：上次发群聊共30个群，已发送");
    ExpectSentContaining(abi::kSendGroupMessage, "\r\n发送完成，总共");
    Expect(Count(abi::kSendGroupMessage) == 2, "the rest goes out as template messages, as the broadcast did");
    record.SetCachedGroups(options_.cachedGroups);
  }

  // A broadcast to 60 groups (1.2 s at 20 ms each) recalled at once with a
  // recall window of 1 s: the oldest are past it.
  void Recall(HostRecord& record) {
    std::string groups = "[";
    for (int i = 1; i <= 60; ++i) groups += (i > 1 ? ",\"" : "\"") + std::to_string(50000 + i) + "\"";
    record.SetCachedGroups(groups + "]");
    const std::wstring config = PluginSession::DataFolder() + L"config.ini";
    WritePrivateProfileStringW(L"群发", L"撤回时限秒数", L"1", config.c_str());
    record.SetRecallWindow(1000);
    Settings("纯文本", kTemplateId);
    Line("      (the platform, like the plug-in, lets a message be recalled for 1 s)");
    Group(kOwner, std::string("发群聊") + kBroadcastFields);
    Group(kOwner, "撤回群发");
    for (int i = 0; i < 300 && CountLogLines("撤回群发结束") == 0; ++i) Sleep(20);
    Settle();
    ExpectSentContaining(abi::kSendGroupMessage, "\r\n开始撤回：上次发群聊已发送的60条消息，其中60条有消息ID");
    ExpectSentContaining(abi::kSendGroupMessage, "\r\n撤回完成：已撤回");
    const std::size_t recalled = HostRecord::Instance().RecalledIds().size();
    Expect(recalled > 0 && recalled < 60, "the younger messages recalled, the older ones past the window");
    ShowLatestReport();
    WritePrivateProfileStringW(L"群发", nullptr, nullptr, config.c_str());
    record.SetRecallWindow(120000);
    record.SetCachedGroups(options_.cachedGroups);
    session_.Enable();
  }

  // The reply a sent message got: the platform's, with its ID.
  static std::optional<std::string> SentReplyOf(const HostCall& call) {
    return call.reply && call.reply->rfind("{\"code\":0,\"message\":\"ok\"", 0) == 0 ? call.reply : std::nullopt;
  }

  // Every template message answered with the rate-limit message, a retry
  // limit of 1 s: the workers give their groups up, and the third stops the rest.
  void PlatformRefusing(HostRecord& record) {
    std::string groups = "[";
    for (int i = 1; i <= 5; ++i) groups += (i > 1 ? ",\"" : "\"") + std::to_string(30000 + i) + "\"";
    record.SetCachedGroups(groups + "]");
    const std::wstring config = PluginSession::DataFolder() + L"config.ini";
    WritePrivateProfileStringW(L"群发", L"重试上限秒数", L"1", config.c_str());
    Settings("Markdown", kTemplateId);
    record.SetDefaultReply(abi::kSendGroupMarkdown, RateLimitReply());
    Line("      (the host caches 5 groups; the platform answers every template message with its rate-limit message)");
    const std::uint64_t ends = CountLogLines("结束：已发送");
    Group(kOwner, std::string("发群聊") + kBroadcastFields);
    for (int i = 0; i < 300 && CountLogLines("结束：已发送") == ends; ++i) Sleep(20);
    HostRecord::Instance().WaitForQuiet(300, 5000);
    ExpectSentContaining(abi::kSendGroupMessage, "\r\n群发已中止：平台持续限流，已发送0/5个群\r\n发送“继续群发”");
    record.SetDefaultReply(abi::kSendGroupMarkdown, SentReply());
    record.SetCachedGroups(options_.cachedGroups);
    WritePrivateProfileStringW(L"群发", nullptr, nullptr, config.c_str());
    session_.Enable();
  }

  // 100 groups in Markdown mode on a platform with a token bucket of 20 sends
  // a second and 10 at once, the broadcast on a second host thread: every
  // group gets the message once, with few rate-limit answers; 群发状态 shows
  // the widened pace.
  void PlatformWithALimit(HostRecord& record) {
    std::string groups = "[";
    for (int i = 1; i <= 100; ++i) groups += (i > 1 ? ",\"" : "\"") + std::to_string(40000 + i) + "\"";
    record.SetCachedGroups(groups + "]");
    Settings("Markdown", kTemplateId);
    const auto limit = std::make_shared<PlatformLimit>(20, 10);
    SetPlatformLimit(record, limit);
    Line("      (the host caches 100 groups; the platform allows 20 sends a second, 10 at once, every send counted)");
    auto folding = std::make_shared<SendFolding>([this](const HostCall& call) { ShowCall(call); },
                                                 [this](const std::string& line) { Line("      host <- " + line); });
    folding->SpeakingIn(kGroup);
    folding->SpeakingAs(kOwner);
    {
      std::lock_guard<std::mutex> lock(shownMutex_);
      folding_ = folding;
    }
    const std::uint64_t ends = CountLogLines("结束：已发送");
    const std::uint64_t mark = record.LastSequence();
    const PluginExports& exports = session_.exports();
    const std::string command = std::string("发群聊") + kBroadcastFields;
    Line("  [group " + std::string(kGroup) + "] " + kOwner + Role(kOwner) +
         ", on a second host thread: " + Shown(command));
    std::thread broadcast(
        [&exports, &command] { exports.onGroupMsg("", kGroup, kOwner, "paced-1", command.c_str(), "", "", ""); });
    Sleep(2500);
    Group(kOwner, "群发状态", false);
    ExpectSentContaining(abi::kSendGroupMessage, "（平台限流）");
    broadcast.join();
    for (int i = 0; i < 1000 && CountLogLines("结束：已发送") == ends; ++i) Sleep(20);
    {
      std::lock_guard<std::mutex> lock(shownMutex_);
      folding_.reset();
    }
    folding.reset();  // its last line
    SetPlatformLimit(record, nullptr);
    std::map<std::string, int> delivered;
    for (const HostCall& call : record.CallsSince(mark)) {
      if (call.function != abi::kSendGroupMarkdown || !call.reply) continue;
      if (call.reply->find("接口调用超过频率限制") == std::string::npos) ++delivered[call.arguments.at(0)];
    }
    bool once = delivered.size() == 100;
    for (const auto& [group, n] : delivered) once = once && n == 1;
    Expect(once, "every group received the template message once");
    Line("      " + std::to_string(limit->refusals()) + " rate-limit answers for 100 groups");
    Expect(limit->refusals() <= 15, "at most 15 rate-limit answers");
    record.SetCachedGroups(options_.cachedGroups);
  }

  std::uint64_t CountLogLines(const char* part) const {
    std::uint64_t n = 0;
    // Covers the whole run, not the current window, so callers compare two counts instead of
    // relying on one.
    for (const HostCall& call : HostRecord::Instance().CallsTo(abi::kLog)) {
      n += call.arguments.at(0).find(part) != std::string::npos ? 1 : 0;
    }
    return n;
  }

  // The newest report, line by line (its texts are UTF-8).
  void ShowLatestReport() {
    const std::wstring folder = PluginSession::DataFolder() + L"群发记录\\";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*.csv").c_str(), &found);
    std::wstring newest;
    FILETIME newestTime = {};
    if (search != INVALID_HANDLE_VALUE) {
      do {
        // The first file is taken whatever its time; after that, a file with an equal time
        // replaces the earlier one, so a tie goes to the one listed last.
        if (newest.empty() || CompareFileTime(&found.ftLastWriteTime, &newestTime) >= 0) {
          newest = found.cFileName;
          newestTime = found.ftLastWriteTime;
        }
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    Expect(!newest.empty(), "a report in 群发记录");
    if (newest.empty()) return;
    // Shares reading and writing, so the report opens even while another handle has it open for
    // writing.
    HANDLE file = CreateFileW((folder + newest).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, which ends the loop. If the file
    // could not be opened, bytes stays empty and the byte-order mark check reports it.
    while (file != INVALID_HANDLE_VALUE && ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
      bytes.append(chunk, got);
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    Expect(bytes.compare(0, 3, "\xEF\xBB\xBF") == 0, "the report begins with a byte-order mark");
    Line("  " + WideToUtf8(folder + newest) + ":");
    std::string line;
    // Starts at 3 to skip the three bytes of the mark.
    for (std::size_t i = 3; i < bytes.size(); ++i) {
      if (bytes[i] == '\r') continue;
      if (bytes[i] != '\n') {
        line.push_back(bytes[i]);
        continue;
      }
      Line("      | " + line);
      line.clear();
    }
  }

  std::size_t Count(const char* function) const {
    std::size_t n = 0;
    // Counts attempts, whatever the host answered, so a rate-limited send and its repeat make two.
    for (const HostCall& call : Since()) n += call.function == function ? 1 : 0;
    return n;
  }

  std::size_t CountSentTo(const char* function, const char* target) const {
    std::size_t n = 0;
    for (const HostCall& call : Since()) {
      // The first argument of the send functions is the group or user ID; calls without arguments
      // are skipped before it is read.
      n += call.function == function && !call.arguments.empty() && call.arguments[0] == target ? 1 : 0;
    }
    return n;
  }

  // The label appears only once ExpectSent has seen the binding succeed, so the owner's first
  // commands are shown without it.
  std::string Role(const char* user) const { return boundOwner_ && std::string(user) == kOwner ? " (master)" : ""; }

  // Broadcast workers send from threads of their own: wait until the host
  // has heard nothing for a moment.
  void Settle() {
    HostRecord::Instance().WaitForQuiet(300, 5000);
    // Counts calls of every kind, so a step that only logs does not print this.
    if (Since().empty()) Line("      (the plug-in sent nothing)");
  }

  std::vector<HostCall> Since() const { return HostRecord::Instance().CallsSince(before_); }

  // The code on the console line naming `user`.
  std::string CodeFromConsole(const char* user) {
    const std::string prefix = std::string(kCodeLineStart) + user + "）：";
    for (const HostCall& call : Since()) {
      if (call.function == abi::kLog && !call.arguments.empty() && call.arguments[0].rfind(prefix, 0) == 0) {
        const std::string code = call.arguments[0].substr(prefix.size());
        Line("      " + std::string(user == std::string(kOwner) ? "the operator" : "the stranger") +
             " reads the code from the console: " + code);
        return code;
      }
    }
    return {};
  }

  void ShowMasterFile() {
    const std::wstring path = PluginSession::DataFolder() + L"主人.ini";
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool hidden = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
    Line(GbkToUtf8("      主人.ini: ") + (hidden ? "hidden" : "NOT hidden") +
         GbkToUtf8("; [待用验证码] holds the time, the user (hex) and a salted hash, not the code:"));
    for (int slot = 1; slot <= 8; ++slot) {
      wchar_t value[512] = {};
      GetPrivateProfileStringW(L"待用验证码", std::to_wstring(slot).c_str(), L"", value, 512, path.c_str());
      if (value[0] != L'\0') Line("        " + std::to_string(slot) + "=" + WideToUtf8(value));
    }
    Expect(hidden, "主人.ini is hidden");
  }

  // The text of the last call heard, line by line.
  void ShowLastText() {
    const std::vector<HostCall> calls = Since();
    if (calls.empty() || calls.back().arguments.size() < 2) return;
    std::string line;
    for (const char c : GbkToUtf8(calls.back().arguments[1]) + "\n") {
      if (c == '\r') continue;
      if (c != '\n') {
        line.push_back(c);
        continue;
      }
      if (!line.empty()) Line("      | " + line);
      line.clear();
    }
  }

  bool Sent(const char* function, const std::string& text, bool exact) const {
    for (const HostCall& call : Since()) {
      // Argument 1 is the message text, so calls with fewer than two arguments cannot match.
      if (call.function != function || call.arguments.size() < 2) continue;
      if (exact ? call.arguments[1] == text : call.arguments[1].find(text) != std::string::npos) return true;
    }
    return false;
  }

  void ExpectSent(const char* function, const char* text) {
    // An exact match includes the leading line break that many group answers carry, so the
    // expected text has to spell it out.
    Expect(Sent(function, text, true), text);
    // The one place that marks the owner as bound; it depends on this literal, so a changed
    // success text must be changed here and in Run together.
    if (std::string(text) == "设置主人成功" && Sent(function, text, true)) boundOwner_ = true;
  }
  void ExpectSentContaining(const char* function, const char* text) { Expect(Sent(function, text, false), text); }
  void ExpectNothingSent() { Expect(Since().empty(), "no reply"); }

  const ScenarioOptions& options_;
  const Output& out_;
  PluginSession session_;
  std::uint64_t before_ = 0;
  int failures_ = 0;
  bool boundOwner_ = false;
  std::mutex shownMutex_;
  std::shared_ptr<SendFolding> folding_;  // while a broadcast's sends are folded
  std::string shownParameters_;           // the parameters last laid out
  std::string shownKeyboard_;             // the keyboard last laid out
};

}  // namespace

int RunDefaultScenario(const ScenarioOptions& options, const Output& out) { return Scenario(options, out).Run(); }

}  // namespace host
