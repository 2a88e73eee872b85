#include "scenario.h"

#include <windows.h>

#include <vector>

#include "call_format.h"
#include "host_record.h"
#include "hostapi/host_abi.h"
#include "plugin_session.h"
#include "text.h"

namespace host {
namespace {

namespace abi = tovrel::hostabi;

constexpr const char* kGroup = "10001";
constexpr const char* kOwner = "20001";     // becomes the master
constexpr const char* kStranger = "20002";  // never does
constexpr const char* kNewcomer = "20003";  // only looks in
constexpr const char* kCodePrefix = "消息推送验证码：";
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
    record.SetObserver([this](const HostCall& call) { Line("      host <- " + DescribeCall(call)); });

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

    Heading("Binding a master: the code appears on the host console only");
    Group(kOwner, "#设置主人");
    const std::string code = CodeFromConsole();
    Expect(code.size() == 10, "a ten-digit code on the host console");
    ShowMasterFile();

    Heading("A wrong code is answered privately; the pending code stays");
    Group(kStranger, "#设置主人 12345");
    ExpectSent(abi::kSendPrivateMessage, "验证码错误");

    Heading("The owner sends the code from the console, spaced out as people type it");
    Group(kOwner, "#设置主人 " + code.substr(0, 5) + " " + code.substr(code.size() > 5 ? 5 : code.size()) + "　");
    ExpectSent(abi::kSendGroupMessage, "设置主人成功");

    Heading("The same code a second time: used up");
    Group(kStranger, "#设置主人" + code);
    ExpectSent(abi::kSendPrivateMessage, "验证码错误");

    Heading("The master's commands are recognised");
    Group(kOwner, "取缓存全部群");
    ExpectSentContaining(abi::kSendGroupMessage, "缓存全部群数");
    Friend(kOwner, "取缓存全部群");
    ExpectSentContaining(abi::kSendPrivateMessage, "缓存全部群数");
    Group(kOwner, std::string("发群聊") + kBroadcastFields);
    Group(kOwner, std::string("返回") + kBroadcastFields);
    Group(kOwner, "发群聊标题::只有两个字段");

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
    if (!ok) {
      ++failures_;
      Line("   !! expected: " + GbkToUtf8(what));
    }
  }

  void Group(const char* user, const std::string& text) {
    before_ = HostRecord::Instance().LastSequence();
    Line("  [group " + std::string(kGroup) + "] " + user + Role(user) + ": " + Shown(text));
    const std::int32_t result = session_.GroupMessage(kGroup, user, text);
    Settle();
    Line("      onGroupMsg -> " + std::to_string(result));
  }

  void Friend(const char* user, const std::string& text) {
    before_ = HostRecord::Instance().LastSequence();
    Line("  [one-to-one] " + std::string(user) + Role(user) + ": " + Shown(text));
    const std::int32_t result = session_.FriendMessage(user, text);
    Settle();
    Line("      onFriendMsg -> " + std::to_string(result));
  }

  std::string Role(const char* user) const { return boundOwner_ && std::string(user) == kOwner ? " (master)" : ""; }

  // Broadcast workers send from threads of their own: wait until the host
  // has heard nothing for a moment.
  void Settle() {
    HostRecord::Instance().WaitForQuiet(300, 5000);
    if (Since().empty()) Line("      (the plug-in sent nothing)");
  }

  std::vector<HostCall> Since() const { return HostRecord::Instance().CallsSince(before_); }

  std::string CodeFromConsole() {
    const std::string prefix = kCodePrefix;
    for (const HostCall& call : Since()) {
      if (call.function == abi::kLog && !call.arguments.empty() && call.arguments[0].rfind(prefix, 0) == 0) {
        const std::string code = call.arguments[0].substr(prefix.size());
        Line("      the operator reads the code from the console: " + code);
        return code;
      }
    }
    return {};
  }

  void ShowMasterFile() {
    const std::wstring path = PluginSession::DataFolder() + L"主人.ini";
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool hidden = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
    wchar_t value[512] = {};
    GetPrivateProfileStringW(L"验证码", L"验证码", L"", value, 512, path.c_str());
    Line(GbkToUtf8("      主人.ini: ") + (hidden ? "hidden" : "NOT hidden") + GbkToUtf8(", [验证码] 验证码=") +
         WideToUtf8(value) + " (a salted hash, not the code)");
    Expect(hidden, "主人.ini is hidden");
  }

  bool Sent(const char* function, const std::string& text, bool exact) const {
    for (const HostCall& call : Since()) {
      if (call.function != function || call.arguments.size() < 2) continue;
      if (exact ? call.arguments[1] == text : call.arguments[1].find(text) != std::string::npos) return true;
    }
    return false;
  }

  void ExpectSent(const char* function, const char* text) {
    Expect(Sent(function, text, true), text);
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
};

}  // namespace

int RunDefaultScenario(const ScenarioOptions& options, const Output& out) { return Scenario(options, out).Run(); }

}  // namespace host
