// Dispatch and master binding end to end: the real Tovrel.dll loaded into
// this process, which acts as the substitute host (its functions, its
// record, its data folder beside this program).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "commands/binding/ini_value_rule.h"
#include "commands/binding/sealed_code.h"
#include "host_record.h"
#include "hostapi/host_abi.h"
#include "platform/env.h"
#include "platform/key_derivation.h"
#include "plugin_session.h"
#include "scenario.h"
#include "support/host_calls.h"
#include "support/test_support.h"

namespace {

namespace abi = tovrel::hostabi;
using host::HostCall;
using host::HostRecord;
using host::PluginSession;
using testsupport::kGroup;
using testsupport::kOwner;
using testsupport::Only;
using testsupport::Record;
using Texts = std::vector<std::string>;

constexpr const char* kStranger = "20002";
constexpr const char* kThird = "20003";
constexpr const char* kCodeLineStart = "消息推送验证码（用户 ";
constexpr const char* kAskForCode = "\r\n请发送控制台验证码\r\n格式：#设置主人 + 验证码";
constexpr const char* kCountReply = "━━━━━━━━━━━━\r\n┃缓存全部群数：3个群\r\n━━━━━━━━━━━━";

std::string MasterFile() { return testsupport::Gbk(PluginSession::DataFolder()) + "主人.ini"; }

// The console line of a code for `sender`.
std::string CodeLine(const std::string& sender, const std::string& code) {
  return kCodeLineStart + sender + "）：" + code;
}

std::string IniValue(const char* section, const char* key) {
  char value[1024] = {};
  GetPrivateProfileStringA(section, key, "(missing)", value, sizeof value, MasterFile().c_str());
  return value;
}

bool IsHidden(const std::string& gbkPath) {
  const DWORD attributes = GetFileAttributesW(testsupport::Wide(gbkPath).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
}

std::string FileBytes(const std::string& gbkPath) { return testsupport::FileText(testsupport::Wide(gbkPath)); }

double MillisecondsSince(const LARGE_INTEGER& start) {
  LARGE_INTEGER now;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now;
}

// Ten digits that are not `code`.
std::string WrongCode(const std::string& code) {
  std::string wrong = code;
  wrong[0] = wrong[0] == '9' ? '0' : static_cast<char>(wrong[0] + 1);
  return wrong;
}

// The host-log line of a sender whose codes of the minute are used up.
std::string LimitLine(const std::string& sender) {
  return "设置主人：用户 " + sender + " 一分钟内已发送5次错误的验证码，这一分钟结束前不再校验其验证码";
}

// The log lines other than the console line of a code.
Texts OtherLogLines() {
  Texts lines;
  for (const HostCall& call : HostRecord::Instance().CallsTo(abi::kLog)) {
    if (call.arguments[0].rfind(kCodeLineStart, 0) != 0) lines.push_back(call.arguments[0]);
  }
  return lines;
}

// Counts the key derivations of the loaded DLL: its import of
// BCryptDeriveKeyPBKDF2 is pointed at a function that counts each call and
// passes it on.
using DeriveKeyFunction = LONG(WINAPI*)(void*, PUCHAR, ULONG, PUCHAR, ULONG, ULONGLONG, PUCHAR, ULONG, ULONG);
DeriveKeyFunction g_deriveKey = nullptr;
std::atomic<int> g_derivations{0};

LONG WINAPI CountedDeriveKey(void* algorithm, PUCHAR password, ULONG passwordSize, PUCHAR salt, ULONG saltSize,
                             ULONGLONG iterations, PUCHAR key, ULONG keySize, ULONG flags) {
  ++g_derivations;
  return g_deriveKey(algorithm, password, passwordSize, salt, saltSize, iterations, key, keySize, flags);
}

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::RemoveTree(PluginSession::DataRoot());
    Record().Reset();
    Record().SetCachedGroups("[\"1\",\"2\",\"3\"]");
    std::string error;
    ASSERT_TRUE(plugin_.Load(testsupport::DllPath(), error)) << error;
    ASSERT_EQ(plugin_.InitWithHostFunctions(), 1);
    plugin_.Enable();
  }
  void TearDown() override {
    plugin_.Unload();
    Record().Reset();
    testsupport::RemoveTree(PluginSession::DataRoot());
  }

  // Everything the host heard since the last call of Forget.
  std::vector<HostCall> Heard() const { return Record().CallsSince(mark_); }
  // The same without the log lines.
  std::vector<HostCall> Answers() const {
    std::vector<HostCall> answers;
    for (const HostCall& call : Heard()) {
      if (call.function != abi::kLog) answers.push_back(call);
    }
    return answers;
  }
  void Forget() { mark_ = Record().LastSequence(); }

  // "#设置主人" from `user`; the code read from the console line naming it.
  std::string IssueCode(const char* user = kOwner) {
    Forget();
    EXPECT_EQ(plugin_.GroupMessage(kGroup, user, "#设置主人"), 1);
    const std::string start = CodeLine(user, "");
    for (const HostCall& call : Heard()) {
      if (call.function == abi::kLog && call.arguments[0].rfind(start, 0) == 0) {
        return call.arguments[0].substr(start.size());
      }
    }
    ADD_FAILURE() << "no console line for " << user;
    return {};
  }

  // Sends a group message and returns what the host heard.
  std::vector<HostCall> Group(const std::string& user, const std::string& text, int expected = 0) {
    Forget();
    EXPECT_EQ(plugin_.GroupMessage(kGroup, user, text), expected) << text;
    return Heard();
  }

  void Bind(const char* user = kOwner) {
    const std::string code = IssueCode(user);
    Group(user, "#设置主人" + code, 1);
    const std::vector<HostCall> heard = Answers();
    ASSERT_EQ(heard.size(), 1u);
    ASSERT_EQ(heard[0].arguments[1], "设置主人成功");
  }

  PluginSession plugin_;
  std::uint64_t mark_ = 0;
};

TEST_F(CommandsTest, IssuingACodeShowsItOnTheConsoleOnly) {
  const std::string code = IssueCode(kStranger);  // any sender may ask
  ASSERT_EQ(code.size(), 10u);
  EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;

  const std::vector<HostCall> heard = Heard();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].function, abi::kLog);
  EXPECT_EQ(heard[0].arguments, Texts({CodeLine(kStranger, code)}));
  EXPECT_EQ(heard[1].function, abi::kSendGroupMessage);
  EXPECT_EQ(heard[1].arguments, Texts({kGroup, kAskForCode, "", plugin_.lastMessageId()}));

  // 主人.ini: hidden, holding the sender's slot with a salted hash, not the code.
  ASSERT_TRUE(testsupport::Exists(testsupport::Wide(MasterFile())));
  EXPECT_TRUE(IsHidden(MasterFile()));
  const std::string stored = IniValue("待用验证码", "1");
  EXPECT_NE(stored.find("$3230303032$pbkdf2-sha256$"), std::string::npos) << stored;  // 20002 in hex
  EXPECT_EQ(FileBytes(MasterFile()).find(code), std::string::npos);
  // Another sender's request does not replace it, and neither code binds
  // the other's sender.
  EXPECT_EQ(IssueCode().size(), 10u);
  EXPECT_EQ(IniValue("待用验证码", "1"), stored);
  EXPECT_NE(IniValue("待用验证码", "2"), "(missing)");
  const std::vector<HostCall> others = Group(kOwner, "#设置主人" + code, 1);
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(others[0].arguments[1], "验证码错误");
  Group(kStranger, "#设置主人" + code, 1);
  ASSERT_EQ(Answers().size(), 1u);
  EXPECT_EQ(Answers()[0].arguments[1], "设置主人成功");
}

TEST_F(CommandsTest, TheCodeBindsWithSpacesOfBothWidthsAndIsUsedUp) {
  const std::string code = IssueCode();
  // Spaces around and inside the code, a full-width one among them.
  const std::string typed = "#设置主人  " + code.substr(0, 3) + " " + code.substr(3, 4) + "　" + code.substr(7) + " ";
  std::vector<HostCall> heard = Group(kOwner, typed, 1);
  ASSERT_EQ(heard.size(), 2u);  // the log first, then the group: the file held
  EXPECT_EQ(heard[0].arguments, Texts({std::string("设置主人：用户 ") + kOwner + " 已成为主人（原主人：无）"}));
  EXPECT_EQ(heard[1].function, abi::kSendGroupMessage);
  EXPECT_EQ(heard[1].arguments, Texts({kGroup, "设置主人成功", "", plugin_.lastMessageId()}));
  EXPECT_EQ(IniValue("主人", "主人"), kOwner);
  EXPECT_EQ(IniValue("待用验证码", "1"), "");
  EXPECT_TRUE(IsHidden(MasterFile()));

  // The master is recognised at once.
  heard = Group(kOwner, "取缓存全部群");
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].arguments, Texts({kGroup, std::string("\r\n") + kCountReply, "", plugin_.lastMessageId()}));

  // The same code again, and the word alone with a space: nothing is pending.
  for (const std::string& again : {"#设置主人" + code, std::string("#设置主人 ")}) {
    heard = Group(kStranger, again, 1);
    ASSERT_EQ(heard.size(), 1u) << again;
    EXPECT_EQ(heard[0].function, abi::kSendPrivateMessage);
    EXPECT_EQ(heard[0].arguments, Texts({kStranger, "验证码错误", "", plugin_.lastMessageId()}));
  }
  EXPECT_EQ(IniValue("主人", "主人"), kOwner);
}

TEST_F(CommandsTest, AWrongCodeIsAnsweredPrivatelyAndTheCodeStaysPending) {
  // Nothing pending yet (another sender: five codes a minute are checked).
  std::vector<HostCall> heard = Group(kThird, "#设置主人1234567890", 1);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].function, abi::kSendPrivateMessage);

  const std::string code = IssueCode();
  const std::string wrongDigits =
      std::string(1, code[0] == '9' ? '0' : static_cast<char>(code[0] + 1)) + code.substr(1);
  for (const std::string& wrong : {std::string("#设置主人abc"), "#设置主人" + wrongDigits, "#设置主人" + code + "0",
                                   "#设置主人" + code.substr(1), "#设置主人\t" + code}) {
    heard = Group(kStranger, wrong, 1);
    ASSERT_EQ(heard.size(), 1u) << wrong;
    EXPECT_EQ(heard[0].function, abi::kSendPrivateMessage) << wrong;
    EXPECT_EQ(heard[0].arguments, Texts({kStranger, "验证码错误", "", plugin_.lastMessageId()})) << wrong;
  }
  EXPECT_EQ(IniValue("主人", "主人"), "(missing)");
  Group(kOwner, "#设置主人" + code, 1);
  heard = Answers();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].arguments[1], "设置主人成功");
}

TEST_F(CommandsTest, CommandsOfOthersAreIgnoredWithoutAReply) {
  const Texts commands = {"发群聊a::b::c::d::e::f::g::h",
                          "发好友a::b::c::d::e::f::g::h",
                          "返回a::b::c::d::e::f::g::h",
                          "发群聊",
                          "取缓存全部群",
                          "你好",
                          ""};
  for (int bound = 0; bound < 2; ++bound) {
    for (const std::string& text : commands) {
      EXPECT_TRUE(Group(kStranger, text).empty()) << text << " bound " << bound;
      EXPECT_TRUE(Group("", text).empty()) << text << " from an empty sender, bound " << bound;
    }
    if (bound == 0) Bind();
  }
}

// The whole text is the word; white space typed around it does not count.
TEST_F(CommandsTest, TheGroupCountIsTheWordAloneWithWhiteSpaceAroundIt) {
  Bind();
  for (const char* almost : {"取缓存", "取缓存全部群x", "取缓存 全部群", "x取缓存全部群"}) {
    EXPECT_TRUE(Group(kOwner, almost).empty()) << almost;
  }
  for (const char* text : {"取缓存全部群", "取缓存全部群 ", " 取缓存全部群", "取缓存全部群　", "\t取缓存全部群\r\n"}) {
    const std::vector<HostCall> heard = Group(kOwner, text);
    ASSERT_EQ(heard.size(), 2u) << text;
    EXPECT_EQ(heard[0].function, abi::kGetCachedGroups);
    EXPECT_EQ(heard[1].function, abi::kSendGroupMessage);
  }
}

TEST_F(CommandsTest, OneToOneOnlyTheMastersGroupCountIsAnswered) {
  auto privately = [&](const char* user, const std::string& text) {
    Forget();
    EXPECT_EQ(plugin_.FriendMessage(user, text), 0) << text;
    return Heard();
  };
  EXPECT_TRUE(privately(kOwner, "取缓存全部群").empty());  // nobody bound yet
  Bind();
  std::vector<HostCall> heard = privately(kOwner, "取缓存全部群");
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].function, abi::kSendPrivateMessage);
  EXPECT_EQ(heard[1].arguments, Texts({kOwner, kCountReply, "", plugin_.lastMessageId()}));
  EXPECT_EQ(privately(kOwner, "取缓存全部群 ").size(), 2u) << "white space around the word does not count";
  for (const char* other : {"取缓存全部群x", "#设置主人", "发群聊a::b::c::d::e::f::g::h", "返回", ""}) {
    EXPECT_TRUE(privately(kOwner, other).empty()) << other;
  }
  EXPECT_TRUE(privately(kStranger, "取缓存全部群").empty());
}

TEST_F(CommandsTest, TheMasterSurvivesAReload) {
  Bind();
  plugin_.Unload();
  std::string error;
  ASSERT_TRUE(plugin_.Load(testsupport::DllPath(), error)) << error;
  ASSERT_EQ(plugin_.InitWithHostFunctions(), 1);
  EXPECT_TRUE(Group(kOwner, "取缓存全部群").empty());  // before Enable no master is loaded
  plugin_.Enable();
  EXPECT_EQ(Group(kOwner, "取缓存全部群").size(), 2u);
  // A later binding moves the master rights to the new sender.
  Bind(kStranger);
  EXPECT_TRUE(Group(kOwner, "取缓存全部群").empty());
  EXPECT_EQ(Group(kStranger, "取缓存全部群").size(), 2u);
}

// With the system's profile functions: a 主人.ini that cannot be written
// (another program holds it open for reading only) shows no code (the group
// and the log say why), and a master that cannot be written is not
// announced; the code stays pending for when it can.
TEST_F(CommandsTest, AMasterFileThatCannotBeWrittenShowsNoCodeAndBindsNobody) {
  const std::string code = IssueCode();
  const std::wstring file = testsupport::Wide(MasterFile());
  HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  std::vector<HostCall> heard = Group(kThird, "#设置主人", 1);  // another sender: one request per 10 s each
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].arguments, Texts({"设置主人：验证码无法写入" + MasterFile() + "，未生成验证码"}));
  EXPECT_EQ(heard[1].arguments, Texts({kGroup, "\r\n验证码生成失败，请查看框架日志", "", plugin_.lastMessageId()}));

  heard = Group(kOwner, "#设置主人" + code, 1);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].arguments,
            Texts({"设置主人：主人无法写入" + MasterFile() + "，用户 " + kOwner + " 未能成为主人"}));
  EXPECT_EQ(heard[1].arguments,
            Texts({kGroup, "\r\n设置主人失败：无法保存主人，请查看框架日志", "", plugin_.lastMessageId()}));
  EXPECT_TRUE(Group(kOwner, "取缓存全部群").empty());  // not the master

  CloseHandle(held);
  Group(kOwner, "#设置主人" + code, 1);
  ASSERT_EQ(Answers().size(), 1u);
  EXPECT_EQ(Answers()[0].arguments[1], "设置主人成功");
  EXPECT_EQ(IniValue("主人", "主人"), kOwner);
}

// The right code sent several times at the same moment binds once: the
// sender's own code from six threads, and the 1.1 format's shared code (for any
// sender) from six senders.
TEST_F(CommandsTest, ACodeBindsOnceUnderConcurrentAttempts) {
  const std::string sharedCode = "0123456789";
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "the 1.1 format's shared code" : "the sender's own code");
    std::string code = sharedCode;
    if (shared) {
      ASSERT_TRUE(WritePrivateProfileStringA(
          "验证码", "验证码",
          tovrel::SealVerificationCode(code, tovrel::SystemKeyDerivation(), tovrel::SystemEnv()).c_str(),
          MasterFile().c_str()));
    } else {
      code = IssueCode();
    }
    Forget();
    std::atomic<int> ready{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < 6; ++i) {
      senders.emplace_back([&, i] {
        const std::string user = shared ? "3000" + std::to_string(i) : std::string(kOwner);
        ++ready;
        while (ready < 6) Sleep(0);
        plugin_.exports().onGroupMsg("", kGroup, user.c_str(), "m", ("#设置主人" + code).c_str(), "", "", "");
      });
    }
    for (std::thread& t : senders) t.join();
    int bound = 0;
    int refused = 0;
    for (const HostCall& call : Heard()) {
      if (call.arguments.size() > 1 && call.arguments[1] == "设置主人成功") ++bound;
      if (call.arguments.size() > 1 && call.arguments[1] == "验证码错误") ++refused;
    }
    EXPECT_EQ(bound, 1);
    EXPECT_EQ(refused, 5);
  }
}

// 主人.ini in the 1.1 format, with its one pending code: it still binds
// as before, any sender, once; a request for a new code leaves it alone.
TEST_F(CommandsTest, AnEarlierVersionsPendingCodeStillBindsOnce) {
  ASSERT_TRUE(WritePrivateProfileStringA(
      "验证码", "验证码",
      tovrel::SealVerificationCode("7343427282", tovrel::SystemKeyDerivation(), tovrel::SystemEnv()).c_str(),
      MasterFile().c_str()));
  const std::string record = IniValue("验证码", "验证码");
  IssueCode(kThird);
  EXPECT_EQ(IniValue("验证码", "验证码"), record);
  Group(kStranger, "#设置主人 73434 27282", 1);
  ASSERT_EQ(Answers().size(), 1u);
  EXPECT_EQ(Answers()[0].arguments[1], "设置主人成功");
  EXPECT_EQ(IniValue("主人", "主人"), kStranger);
  EXPECT_EQ(IniValue("验证码", "验证码"), "");
  const std::vector<HostCall> again = Group(kOwner, "#设置主人7343427282", 1);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].arguments[1], "验证码错误");
}

// A sender ID that 主人.ini would not keep as it is must not bind: with a line
// break it would write a master of its own choosing into the file, and one
// that the file strips or alters would make someone else the master at the
// next Enable. It is refused like a wrong code, the file is not touched, and
// the pending code stays for the genuine sender.
TEST_F(CommandsTest, ASenderTheFileCannotKeepIsRefusedAndTheFileStaysAsItWas) {
  Bind(kOwner);  // the file holds a master and an empty code
  const std::string code = IssueCode(kStranger);
  const std::string before = FileBytes(MasterFile());
  const Texts senders = {"mallory\r\n主人=x",
                         "mallory\n[主人]\n主人=x",
                         "mallory\r",
                         " 20002",
                         "20002 ",
                         "20002\t",
                         "\"20002\"",
                         "'20002'",
                         "20002\x1A",
                         "20002\x81",
                         ""};
  for (const std::string& sender : senders) {
    const std::vector<HostCall> heard = Group(sender, "#设置主人" + code, 1);
    ASSERT_EQ(heard.size(), 1u) << sender;
    EXPECT_EQ(heard[0].function, abi::kSendPrivateMessage) << sender;
    EXPECT_EQ(heard[0].arguments, Texts({sender, "验证码错误", "", plugin_.lastMessageId()})) << sender;
    EXPECT_EQ(FileBytes(MasterFile()), before) << sender;
  }
  plugin_.Enable();  // the master as the file gives it
  EXPECT_EQ(Group(kOwner, "取缓存全部群").size(), 2u);
  for (const char* nobody : {"mallory", "x", "20002"}) EXPECT_TRUE(Group(nobody, "取缓存全部群").empty()) << nobody;
  Group(kStranger, "#设置主人" + code, 1);
  const std::vector<HostCall> heard = Answers();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].arguments[1], "设置主人成功");
  EXPECT_EQ(OtherLogLines(),
            Texts({std::string("设置主人：用户 ") + kOwner + " 已成为主人（原主人：无）",
                   std::string("设置主人：用户 ") + kStranger + " 已成为主人（原主人：" + kOwner + "）"}));
}

// Five codes a minute are checked per sender; after that the answer comes at
// once, without the slow derivation (so in a fraction of a checked code's
// time), even for the right code, and the log says so once per sender.
TEST_F(CommandsTest, FiveCodesAMinuteAreCheckedThenRefusedUnchecked) {
  const std::string code = IssueCode();
  const std::string strangers = IssueCode(kStranger);  // its codes are checked against its own
  auto timedWrong = [&](const std::string& sender, const std::string& given) {
    const LARGE_INTEGER start = Now();
    const std::vector<HostCall> heard = Group(sender, "#设置主人" + given, 1);
    const double ms = MillisecondsSince(start);
    const size_t replies = std::count_if(heard.begin(), heard.end(), [&](const HostCall& call) {
      return call.function == abi::kSendPrivateMessage && call.arguments[0] == sender &&
             call.arguments[1] == "验证码错误";
    });
    EXPECT_EQ(replies, 1u) << sender;
    return ms;
  };
  std::vector<double> checked;
  std::vector<double> refused;
  for (int i = 0; i < 5; ++i) checked.push_back(timedWrong(kStranger, WrongCode(strangers)));
  EXPECT_TRUE(OtherLogLines().empty());
  for (int i = 0; i < 20; ++i) refused.push_back(timedWrong(kStranger, WrongCode(strangers)));
  refused.push_back(timedWrong(kStranger, strangers));  // the right code, refused unchecked
  EXPECT_EQ(OtherLogLines(), Texts({LimitLine(kStranger)}));
  // Another sender has five codes of its own, and its own line.
  for (int i = 0; i < 7; ++i) timedWrong(kThird, WrongCode(code));
  EXPECT_EQ(OtherLogLines(), Texts({LimitLine(kStranger), LimitLine(kThird)}));

  std::sort(checked.begin(), checked.end());
  std::sort(refused.begin(), refused.end());
  const double median = refused[refused.size() / 2];
  std::printf("checked codes %.1f to %.1f ms, refused codes median %.2f ms, slowest %.2f ms\n", checked.front(),
              checked.back(), median, refused.back());
  EXPECT_LT(median * 10, checked.front());

  // Nobody used the code up: its owner binds with it.
  Group(kOwner, "#设置主人" + code, 1);
  const std::vector<HostCall> heard = Answers();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].arguments[1], "设置主人成功");
}

// Wrong codes from 8 threads at once, each from a new sender, while an
// 1.1 format's shared code is pending (which any sender may send, so every
// one is checked): the checks run side by side instead of queueing for the
// file, so a genuine request waits for none of them. Both genuine steps do
// one derivation of their own, as slow as the flood's under the same load;
// measured against one such derivation just before, they take at most
// 200 ms more.
TEST_F(CommandsTest, AWrongCodeFloodDoesNotHoldAGenuineBinding) {
  auto derivationMs = [] {
    const std::uint8_t salt[16] = {};
    std::uint8_t key[32];
    const LARGE_INTEGER start = Now();
    EXPECT_TRUE(
        tovrel::DeriveKeyPbkdf2Sha256("0123456789", salt, sizeof salt, tovrel::kSealIterations, key, sizeof key));
    return MillisecondsSince(start);
  };
  const std::string first = "0123456789";  // the flood's codes are checked against it
  ASSERT_TRUE(WritePrivateProfileStringA(
      "验证码", "验证码",
      tovrel::SealVerificationCode(first, tovrel::SystemKeyDerivation(), tovrel::SystemEnv()).c_str(),
      MasterFile().c_str()));
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::vector<std::thread> flood;
  for (int i = 0; i < 8; ++i) {
    flood.emplace_back([&, i] {
      const std::string text = "#设置主人" + WrongCode(first);
      for (int n = 0; !stop; ++n) {
        const std::string sender = "flood" + std::to_string(i) + "-" + std::to_string(n);
        plugin_.exports().onGroupMsg("", kGroup, sender.c_str(), "f", text.c_str(), "", "", "");
        ++sent;
      }
    });
  }
  while (sent < 16) Sleep(10);  // every thread is well into its flood

  const double issuePeer = derivationMs();
  LARGE_INTEGER start = Now();
  const std::string code = IssueCode(kOwner);
  const double issueMs = MillisecondsSince(start);
  const double checkPeer = derivationMs();
  Forget();
  start = Now();
  EXPECT_EQ(plugin_.GroupMessage(kGroup, kOwner, "#设置主人" + code), 1);
  const double checkMs = MillisecondsSince(start);
  const int sentBefore = sent;
  stop = true;
  for (std::thread& t : flood) t.join();

  const std::vector<HostCall> heard = Heard();
  EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](const HostCall& call) {
    return call.arguments.size() > 1 && call.arguments[1] == "设置主人成功";
  }));
  std::printf("under a flood of %d wrong codes: issuing %.0f ms (a derivation %.0f ms), checking %.0f ms (%.0f ms)\n",
              sentBefore, issueMs, issuePeer, checkMs, checkPeer);
  EXPECT_LT(issueMs, issuePeer + 200);
  EXPECT_LT(checkMs, checkPeer + 200);
}

// Before Init there is no data folder: nothing is written anywhere (a bare
// file name would mean a file in the Windows folder) and no host is known.
TEST(CommandsBeforeInitTest, BindingWritesNoFileAndCallsNothing) {
  testsupport::RemoveTree(PluginSession::DataRoot());
  Record().Reset();
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring stray = std::wstring(windows) + L"\\主人.ini";
  ASSERT_FALSE(testsupport::Exists(stray));
  PluginSession plugin;
  std::string error;
  ASSERT_TRUE(plugin.Load(testsupport::DllPath(), error)) << error;
  plugin.Enable();
  EXPECT_EQ(plugin.GroupMessage(kGroup, kOwner, "#设置主人"), 1);
  EXPECT_EQ(plugin.GroupMessage(kGroup, kOwner, "#设置主人1234567890"), 1);
  plugin.Unload();
  EXPECT_FALSE(testsupport::Exists(stray));
  EXPECT_FALSE(testsupport::Exists(L"主人.ini"));
  EXPECT_FALSE(testsupport::Exists(PluginSession::DataRoot()));
  EXPECT_TRUE(Record().Calls().empty());
}

// The rule of which sender IDs the master file keeps, held against the real
// profile functions: a table of IDs, then every byte at the start, inside and
// at the end of a text and alone, and every byte after some lead bytes.
TEST(IniValueRuleTest, AgreesWithWhatTheProfileFunctionsReadBack) {
  const std::string file = testsupport::Gbk(testsupport::ExeDirectory()) + "\\round_trip.ini";
  auto readsBack = [&](const std::string& value) {
    WritePrivateProfileStringA("s", "k", value.c_str(), file.c_str());
    std::vector<char> buffer(10240, '\0');
    const DWORD n =
        GetPrivateProfileStringA("s", "k", "", buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
    return std::string(buffer.data(), n) == value;
  };
  struct Case {
    std::string value;
    bool kept;
  };
  const std::vector<Case> table = {
      {"20001", true},
      {"o_9Xb-Qz_3", true},
      {"用户　甲", true},
      {"a b\tc", true},
      {"a\"b'c", true},
      {"\"", true},
      {"\"abc'", true},
      {"'abc", true},
      {";x", true},
      {"[主人]", true},
      {"a=b", true},
      {"#x", true},
      {"", true},
      {"ab\x80", true},
      {std::string(10239, 'x'), true},
      {"mallory\r\n主人=x", false},
      {"a\nb", false},
      {"a\rb", false},
      {" 20001", false},
      {"20001 ", false},
      {"\t20001", false},
      {"20001\v", false},
      {"\f20001", false},
      {"20001\x1A", false},
      {"\"20001\"", false},
      {"'20001'", false},
      {"\"\"", false},
      {"' a '", false},
      {"ab\x81", false},
      {"a\x81\x30"
       "b",
       false},
      {"a\xFE\x7F", false},
      {std::string("a\0b", 3), false},
      {std::string(10240, 'x'), false},
  };
  for (const Case& c : table) {
    EXPECT_EQ(tovrel::IsStorableIniValue(c.value), c.kept) << c.value;
    EXPECT_EQ(readsBack(c.value), c.kept) << c.value;
  }
  auto agree = [&](const std::string& value) {
    EXPECT_EQ(tovrel::IsStorableIniValue(value), readsBack(value)) << testing::PrintToString(value);
  };
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    for (const std::string& value : {one, one + "ab", "a" + one + "b", "ab" + one}) agree(value);
  }
  for (int lead : {0x80, 0x81, 0xA1, 0xD7, 0xFE, 0xFF}) {
    for (int trail = 1; trail < 256; ++trail)
      agree("a" + std::string{static_cast<char>(lead), static_cast<char>(trail)});
  }
  DeleteFileW(testsupport::Wide(file).c_str());
}

TEST(SealedCodeTest, RecordsAreSaltedAndCheckedStrictly) {
  const std::string record =
      tovrel::SealVerificationCode("0123456789", tovrel::SystemKeyDerivation(), tovrel::SystemEnv());
  ASSERT_EQ(record.size(), std::string("pbkdf2-sha256$100000$").size() + 32 + 1 + 64) << record;
  EXPECT_NE(tovrel::SealVerificationCode("0123456789", tovrel::SystemKeyDerivation(), tovrel::SystemEnv()),
            record);  // a fresh salt each time
  EXPECT_TRUE(tovrel::SealedCodeMatches(record, "0123456789", tovrel::SystemKeyDerivation()));
  for (const char* wrong : {"0123456788", "123456789", "01234567890", "", "0123456789 "}) {
    EXPECT_FALSE(tovrel::SealedCodeMatches(record, wrong, tovrel::SystemKeyDerivation())) << wrong;
  }
  // Damaged or foreign records are no pending code; a code in the clear, as
  // an older file might hold, does not count either.
  const std::string salt = record.substr(21, 32);
  const std::string key = record.substr(54);
  const Texts damaged = {
      "0123456789",
      "",
      "pbkdf2-sha256$100000$" + salt,
      "pbkdf2-sha256$100000$" + salt + "$" + key + "$",
      "pbkdf2-sha1$100000$" + salt + "$" + key,
      "pbkdf2-sha256$0$" + salt + "$" + key,
      "pbkdf2-sha256$99999999$" + salt + "$" + key,  // far too many rounds: refused, not run
      "pbkdf2-sha256$-1$" + salt + "$" + key,
      "pbkdf2-sha256$100000$" + salt.substr(2) + "$" + key,
      "pbkdf2-sha256$100000$" + salt + "$" + key.substr(0, 63) + "g",
      "pbkdf2-sha256$100000$" + salt + "$" + key.substr(0, 63) + (key[63] == '0' ? "1" : "0"),
  };
  for (const std::string& bad : damaged)
    EXPECT_FALSE(tovrel::SealedCodeMatches(bad, "0123456789", tovrel::SystemKeyDerivation())) << bad;
}

// The README's first command runs this scenario; every step must go as it says.
TEST(DefaultScenarioTest, BindsAMasterAndShowsTheCommandsRecognised) {
  testsupport::RemoveTree(PluginSession::DataRoot());
  std::string output;
  host::ScenarioOptions options;
  options.dllPath = testsupport::DllPath();
  EXPECT_EQ(host::RunDefaultScenario(options, [&](std::string_view utf8) { output += utf8; }), 0) << output;
  EXPECT_NE(output.find("scenario complete"), std::string::npos) << output;
  // Run again over the first run's data folder: it still works.
  output.clear();
  EXPECT_EQ(host::RunDefaultScenario(options, [&](std::string_view utf8) { output += utf8; }), 0) << output;
  testsupport::RemoveTree(PluginSession::DataRoot());
  Record().Reset();
}

// The host as a program of its own, as the README runs it: a scratch copy
// with the DLL beside it, its record written as JSON lines.
TEST(HostProgramTest, RunsTheScenarioAndWritesItsRecord) {
  const std::wstring folder = testsupport::ExeDirectory() + L"\\host_run";
  testsupport::RemoveTree(folder);
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(testsupport::HostPath().c_str(), (folder + L"\\tovrel-host.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(testsupport::DllPath().c_str(), (folder + L"\\Tovrel.dll").c_str(), FALSE));
  const std::wstring record = folder + L"\\record.jsonl";
  std::wstring command = L"\"" + folder + L"\\tovrel-host.exe\" --record \"" + record + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE sink = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  startup.hStdOutput = sink;
  startup.hStdError = sink;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup, &process));
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0);
  DWORD exitCode = 99;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(sink);
  EXPECT_EQ(exitCode, 0u);

  // One JSON line per call, UTF-8: the console line and the binding are there.
  const std::string lines = FileBytes(testsupport::Gbk(record));
  auto utf8 = [](const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); };
  EXPECT_NE(lines.find(utf8(u8"\"function\":\"输出日志\",\"arguments\":[\"消息推送验证码（用户 ")), std::string::npos);
  EXPECT_NE(lines.find(utf8(u8"\"设置主人成功\"")), std::string::npos);
  size_t count = 0;
  size_t clean = 0;
  for (size_t at = 0; (at = lines.find('\n', at)) != std::string::npos; ++at) ++count;
  for (size_t at = 0; (at = lines.find("\"null\":[],", at)) != std::string::npos; ++at) ++clean;
  EXPECT_GE(count, 8u);
  EXPECT_EQ(clean, count) << "a null text reached the host";
  testsupport::RemoveTree(folder);
}

// A stranger sends "#设置主人" every 100 ms from 4 threads for 30 s, while
// the operator asks for a code, reads it from the console and binds: the
// binding succeeds at the first try, and the stranger's requests cost at
// most one key derivation per 10 s (counted at the DLL's import of the
// system's derivation), one console line each, 10 s apart, and one
// "too often" answer each 10 s.
//
// Last in the program: its 30 s are light (refusals cost next to nothing),
// and the heavy steps before it (the profile functions' round trips, the
// scenario) are then over early, as they were before it was added, instead of
// crowding the shared wineserver while the programs beside it finish.
TEST_F(CommandsTest, AStrangerAskingOverAndOverCannotJamTheBinding) {
  const HMODULE dll = GetModuleHandleW(testsupport::DllPath().c_str());
  ASSERT_NE(dll, nullptr);
  g_deriveKey = reinterpret_cast<DeriveKeyFunction>(testsupport::ReplaceImport(
      dll, "bcrypt.dll", "BCryptDeriveKeyPBKDF2", reinterpret_cast<void*>(&CountedDeriveKey)));
  ASSERT_NE(g_deriveKey, nullptr) << "the DLL's import of BCryptDeriveKeyPBKDF2 was not found";
  g_derivations = 0;
  Forget();
  const std::uint64_t mark = mark_;

  constexpr double kFloodMs = 30000;
  const LARGE_INTEGER start = Now();
  std::atomic<int> requests{0};
  std::vector<std::thread> flood;
  for (int t = 0; t < 4; ++t) {
    flood.emplace_back([&] {
      for (int n = 1; MillisecondsSince(start) < kFloodMs; ++n) {
        plugin_.exports().onGroupMsg("", kGroup, kStranger, "s", "#设置主人", "", "", "");
        ++requests;
        // One wait to the next 100 ms (each wait is a round trip to the
        // wineserver that the programs beside this one share).
        const double early = n * 100.0 - MillisecondsSince(start);
        if (early > 0) Sleep(static_cast<DWORD>(early + 0.5));
      }
    });
  }
  Sleep(4200);  // the flood well under way, in its first ten seconds
  const int derivationsBefore = g_derivations;
  const std::string code = IssueCode(kOwner);
  Forget();
  ASSERT_EQ(plugin_.GroupMessage(kGroup, kOwner, "#设置主人" + code), 1);
  const std::vector<HostCall> bound = Answers();
  const int operatorDerivations = g_derivations - derivationsBefore;
  for (std::thread& t : flood) t.join();
  const double floodMs = MillisecondsSince(start);
  testsupport::ReplaceImport(dll, "bcrypt.dll", "BCryptDeriveKeyPBKDF2", reinterpret_cast<void*>(g_deriveKey));

  ASSERT_EQ(bound.size(), 1u);
  EXPECT_EQ(bound[0].arguments[1], "设置主人成功");
  EXPECT_EQ(IniValue("主人", "主人"), kOwner);
  // The operator's request and check cost one each, whatever the flood did
  // meanwhile (at most a stranger's derivation fell into that moment).
  EXPECT_GE(operatorDerivations, 2);
  EXPECT_LE(operatorDerivations, 3);

  std::vector<std::int64_t> strangersCodes;
  int tooOften = 0;
  for (const HostCall& call : Record().CallsSince(mark)) {
    if (call.function == abi::kLog && call.arguments[0].rfind(CodeLine(kStranger, ""), 0) == 0) {
      strangersCodes.push_back(call.microseconds);
    }
    if (call.function == abi::kSendPrivateMessage && call.arguments[0] == kStranger) {
      EXPECT_EQ(call.arguments[1], "验证码请求过于频繁：每10秒只能请求一次，刚才的验证码10分钟内有效");
      ++tooOften;
    }
  }
  const int windows = static_cast<int>(floodMs / 10000) + 1;
  std::printf(
      "%d requests in %.1f s: %d codes issued to the stranger, %d key derivations in all (%d the operator's), "
      "%d answered \"too often\"\n",
      requests.load(), floodMs / 1000, static_cast<int>(strangersCodes.size()), g_derivations.load(),
      operatorDerivations, tooOften);
  EXPECT_GE(requests.load(), 1000);
  EXPECT_GE(static_cast<int>(strangersCodes.size()), 3);
  EXPECT_LE(static_cast<int>(strangersCodes.size()), windows);
  EXPECT_EQ(g_derivations.load(), static_cast<int>(strangersCodes.size()) + 2);
  // Each request let through starts 10 s; its console line follows its
  // derivation, whose length varies by some milliseconds.
  for (std::size_t i = 1; i < strangersCodes.size(); ++i) {
    EXPECT_GE(strangersCodes[i] - strangersCodes[i - 1], 9900000) << i;
  }
  EXPECT_GE(tooOften, 3);
  EXPECT_LE(tooOften, windows);
}

}  // namespace
