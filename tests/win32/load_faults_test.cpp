// Faults of the host and bad input, against the real DLL: host functions
// that answer null, no JSON, a megabyte, or the rate-limit reply again and
// again; API tables with thousands of members or without a single usable
// address; message texts of a megabyte and bytes that are no GBK; a data
// folder that cannot be created or written. Nothing may crash or hang, and
// every broadcast must still reach each target exactly as often as the
// replies demand.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "commands/broadcast/cached_groups.h"
#include "commands/broadcast/send_reply.h"
#include "host_functions.h"
#include "hostapi/host_abi.h"
#include "load_fixture.h"
#include "support/host_calls.h"
#include "text.h"

namespace {

namespace abi = tovrel::hostabi;
using host::HostCall;
using host::PluginSession;
using loadtest::BroadcastBooks;
using loadtest::FaultCase;
using loadtest::GroupList;
using loadtest::kGroup;
using loadtest::kMarkdownMode;
using loadtest::kOwner;
using loadtest::kPlainMode;
using loadtest::kRest;
using loadtest::ReplyRules;
using Texts = std::vector<std::string>;

constexpr const char* kRateLimitText = "接口调用超过频率限制";
const std::string kMegabyte(1 << 20, 'x');

using testsupport::Only;

// The count the master hears in the group, read back from its reply; -1
// when there is none.
// The code of a console line "消息推送验证码（用户 X）：code"; empty for any
// other line.
std::string CodeOf(const std::string& line) {
  const std::string colon = "：";
  if (line.rfind("消息推送验证码（用户 ", 0) != 0) return {};
  return line.substr(line.rfind(colon) + colon.size());
}

int CountInReply(const std::vector<HostCall>& heard) {
  for (const HostCall& call : heard) {
    if (call.function != abi::kSendGroupMessage) continue;
    const std::string marker = "缓存全部群数：";
    const std::size_t at = call.arguments.at(1).find(marker);
    if (at != std::string::npos) return std::atoi(call.arguments[1].c_str() + at + marker.size());
  }
  return -1;
}

class HostFaultTest : public loadtest::LoadFixture {};

// --- Odd replies to the sends ----------------------------------------------------

TEST_F(HostFaultTest, OddRepliesToSendsCountAsDoneInBothModes) {
  struct Case {
    const char* what;
    std::optional<std::string> reply;
  };
  const std::vector<Case> cases = {
      {"a null pointer", std::nullopt},
      {"an empty text", ""},
      {"text that is no JSON", "not json"},
      {"half a JSON object", "{\"message\":"},
      {"bytes that are no GBK", "\x81\xFF\xFE\x80\x81"},
      {"a megabyte of text", kMegabyte},
      {"a megabyte of JSON", "{\"message\":\"ok\",\"pad\":\"" + kMegabyte + "\"}"},
      {"the rate-limit text, no JSON", std::string("message:") + kRateLimitText},
      {"the rate-limit text cut short", std::string("{\"message\":\"") + kRateLimitText + "\""},
      {"the rate-limit text one level down", std::string("{\"data\":{\"message\":\"") + kRateLimitText + "\"}}"},
      {"the rate-limit text in an array", std::string("[\"") + kRateLimitText + "\"]"},
      {"the rate-limit text and more", std::string("{\"message\":\"") + kRateLimitText + "。\"}"},
      {"the rate-limit text in a megabyte of no JSON", kRateLimitText + kMegabyte},
  };
  for (const Case& c : cases) {
    for (const char* mode : {kPlainMode, kMarkdownMode}) {
      SCOPED_TRACE(std::string(c.what) + " in mode " + mode);
      Reload();
      FaultCase fault;
      Mode(mode);
      // Some targets are rate-limited once first: the odd reply ends the repeats.
      auto books = std::make_shared<BroadcastBooks>(ReplyRules{1, false, c.reply});
      books->Install();
      Broadcast(*books, false, {"g1", "g2"});
      Broadcast(*books, true, {"u1", "u2"});
      ExpectBooksBalance(*books);
    }
  }
}

TEST_F(HostFaultTest, RateLimitRepliesInEveryFormAreRepeatedExactly) {
  const std::vector<std::pair<const char*, std::string>> forms = {
      {"as the platform sends it", host::RateLimitReply()},
      {"spelt with escapes",
       "{\"code\":22009,\"message\":\"\\u63a5\\u53e3\\u8c03\\u7528\\u8d85\\u8fc7\\u9891\\u7387\\u9650\\u5236\"}"},
      {"laid out over lines",
       std::string("{\r\n  \"message\" : \"") + kRateLimitText + "\",\r\n  \"code\": 22009\r\n}"},
      {"after a megabyte", "{\"pad\":\"" + kMegabyte + "\",\"message\":\"" + kRateLimitText + "\"}"},
  };
  for (const auto& [what, reply] : forms) {
    for (const char* mode : {kPlainMode, kMarkdownMode}) {
      SCOPED_TRACE(std::string(what) + " in mode " + mode);
      Reload();
      FaultCase fault;
      Mode(mode);
      auto books = std::make_shared<BroadcastBooks>(ReplyRules{2, false, host::SentReply(), reply});
      books->Install();
      Broadcast(*books, false, {"g1", "g2"});
      Broadcast(*books, true, {"u1", "u2"});
      ExpectBooksBalance(*books);
    }
  }
}

TEST_F(HostFaultTest, TheRateLimitReplyManyTimesInARowIsRepeatedOnAWideningSchedule) {
  // Each repeat at the bot's next turn, from the host's thread in plain
  // text, from the worker in Markdown mode: 20 ms apart at least (less the
  // millisecond of a worker's start), and never narrower, as every
  // rate-limit answer widens the pace. (That the repeats end at the retry
  // limit is the broadcast control's test.)
  const int repeats = 5;
  Record().SetCachedGroups(GroupList({"g1"}));
  for (const char* mode : {kPlainMode, kMarkdownMode}) {
    SCOPED_TRACE(mode);
    Reload();
    FaultCase fault;
    Mode(mode);
    const bool plain = std::string(mode) == kPlainMode;
    auto books = std::make_shared<BroadcastBooks>(ReplyRules{repeats, true});
    books->Install();
    const std::uint64_t mark = Record().LastSequence();
    const double start = loadtest::Seconds();
    Broadcast(*books, !plain, plain ? Texts{"g1"} : Texts{"u1", "u2"});
    ExpectBooksBalance(*books, 60000);
    char line[160];
    std::snprintf(line, sizeof line, "%s: %d rate-limit replies in a row, then sent, in %.1f s", mode, repeats,
                  loadtest::Seconds() - start);
    loadtest::Report(line);
    const char* function = plain ? abi::kSendGroupMessage : abi::kSendPrivateMarkdown;
    for (const char* target : plain ? std::vector<const char*>{"g1"} : std::vector<const char*>{"u1", "u2"}) {
      std::vector<std::int64_t> times;
      for (const HostCall& call : Only(Record().CallsSince(mark), function)) {
        if (call.arguments.at(0) == target) times.push_back(call.microseconds);
      }
      ASSERT_EQ(times.size(), static_cast<std::size_t>(repeats + 1)) << target;
      for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 19000) << target << " " << i;
        if (i > 1) {
          EXPECT_GE(times[i] - times[i - 1], times[i - 1] - times[i - 2] - 2000) << target << " " << i;
        }
      }
    }
  }
}

// --- The other host functions ----------------------------------------------------

TEST_F(HostFaultTest, CachedGroupRepliesOfAnyShapeGiveOneCountAndOneSendPerId) {
  const std::vector<std::optional<std::string>> replies = {
      std::nullopt,
      "",
      "not json",
      "[",
      "]]]",
      "[,,,]",
      "[\"\"]",
      "\xFF\xFE\x81",
      "{\"groups\":[1,2]}",
      kMegabyte,
      "[\"" + kMegabyte + "\"]",
      "[\"a\\\"b\",\"c::d\",\" e f \"]",
  };
  Mode(kPlainMode);
  for (const std::optional<std::string>& reply : replies) {
    SCOPED_TRACE(reply ? reply->substr(0, 40) : std::string("null"));
    FaultCase fault;
    Record().SetDefaultReply(abi::kGetCachedGroups, reply);
    const std::vector<std::string> ids =
        tovrel::CachedGroupIds(reply.value_or("")).value_or(std::vector<std::string>{});
    const int count = CountInReply(Master("取缓存全部群"));
    EXPECT_EQ(count, static_cast<int>(ids.size()));
    // The broadcast announces as many and reaches each once, in both modes.
    for (const char* mode : {kPlainMode, kMarkdownMode}) {
      Mode(mode);
      auto books = std::make_shared<BroadcastBooks>(1);
      books->Install();
      const std::uint64_t mark = Record().LastSequence();
      Broadcast(*books, false, ids);
      ExpectBooksBalance(*books);
      const std::vector<HostCall> said = Only(Record().CallsSince(mark), abi::kSendGroupMessage);
      bool announced = false;
      for (const HostCall& call : said) {
        // (With no group the start says why on a line of its own.)
        announced =
            announced || call.arguments.at(1).rfind("\r\n开始群发，总共" + std::to_string(count) + "个群", 0) == 0;
      }
      EXPECT_TRUE(announced) << mode;
    }
  }
  loadtest::CountBadInputs(replies.size());
}

TEST_F(HostFaultTest, EveryHostFunctionAnsweringNullOrAMegabyte) {
  int askers = 0;  // each sender may ask for a code once every 10 s: one per round and mode
  for (const std::optional<std::string>& answer :
       {std::optional<std::string>(), std::optional<std::string>(kMegabyte)}) {
    SCOPED_TRACE(answer ? "a megabyte" : "null");
    FaultCase fault;
    for (const char* name : abi::kFunctionNames) Record().SetDefaultReply(name, answer);
    for (const char* mode : {kPlainMode, kMarkdownMode}) {
      Mode(mode);
      // The binding still asks for the code and still answers a wrong one.
      const std::string asker = "2009" + std::to_string(++askers);
      EXPECT_EQ(plugin_.GroupMessage(kGroup, asker, "#设置主人"), 1);
      EXPECT_EQ(plugin_.GroupMessage(kGroup, asker, "#设置主人 0123456789"), 1);
      EXPECT_EQ(plugin_.GroupMessage(kGroup, kOwner, "取缓存全部群"), 0);
      EXPECT_EQ(plugin_.FriendMessage(kOwner, "取缓存全部群"), 0);
      EXPECT_EQ(plugin_.GroupMessage(kGroup, kOwner, std::string("发群聊LT1") + kRest), 0);
      EXPECT_EQ(plugin_.GroupMessage(kGroup, kOwner, std::string("发好友LT2") + kRest), 0);
      EXPECT_EQ(plugin_.GroupMessage(kGroup, kOwner, std::string("返回LT3") + kRest), 0);
    }
    Record().WaitForQuiet(300, 20000);
    const std::vector<HostCall> calls = Record().Calls();
    // In the log: the two codes, the two friend broadcasts' start and end
    // (the group broadcasts have no targets, so no record and no log line),
    // and per mode three cached-group replies that are no array of IDs (two
    // counts and the group broadcast).
    std::size_t codes = 0;
    std::size_t badGroups = 0;
    for (const HostCall& line : Only(calls, abi::kLog)) {
      if (!CodeOf(line.arguments.at(0)).empty()) ++codes;
      if (line.arguments.at(0).rfind("取缓存全部群：框架的回复不是群ID的数组，按0个群处理（回复开头：", 0) == 0) {
        ++badGroups;
      }
    }
    EXPECT_EQ(codes, 2u);
    EXPECT_EQ(badGroups, 6u);
    EXPECT_EQ(Only(calls, abi::kLog).size(), 2u + 2 * 2 + 6);
    // Per mode a wrong code and a count; the friends in plain-text mode.
    EXPECT_EQ(Only(calls, abi::kSendPrivateMessage).size(), 6u);
    const std::vector<HostCall> privateSends = Only(calls, abi::kSendPrivateMarkdown);
    EXPECT_EQ(privateSends.size(), 2u);  // the friends in Markdown mode, each once
    Record().Reset();
  }
}

// --- API tables ------------------------------------------------------------------

// The table with `extra` members of every JSON kind around the real ones.
std::string LargeTable(int extra, bool realFirst) {
  std::string junk;
  for (int i = 0; i < extra; ++i) {
    const std::string name = "\"函数" + std::to_string(i) + "\":";
    switch (i % 5) {
      case 0: junk += name + std::to_string(1000000 + i); break;
      case 1: junk += name + "\"文本\\\"" + std::to_string(i) + "\""; break;
      case 2: junk += name + "[1,2,{\"发送群消息\":0}]"; break;
      case 3: junk += name + "{\"发送群消息\":" + std::to_string(i) + ",\"x\":null}"; break;
      default: junk += name + "true"; break;
    }
    junk += ",";
  }
  const std::string real = host::ApiTableText();  // {"输出日志":...,...}
  const std::string members = real.substr(1, real.size() - 2);
  if (realFirst) return "{" + members + "," + junk.substr(0, junk.size() - 1) + "}";
  return "{" + junk + members + "}";
}

TEST_F(HostFaultTest, AnApiTableWithThousandsOfMembersWorksAsTheSmallOne) {
  const int extra = loadtest::Sized(5000, 50000);
  for (bool realFirst : {false, true}) {
    SCOPED_TRACE(realFirst ? "the host's functions first" : "the host's functions last");
    FaultCase fault;
    const std::string table = LargeTable(extra, realFirst);
    const double start = loadtest::Seconds();
    ASSERT_EQ(plugin_.Init(table), 1);
    const double seconds = loadtest::Seconds() - start;
    plugin_.Enable();
    // The whole command set, both modes.
    EXPECT_EQ(CountInReply(Master("取缓存全部群")), 2);
    for (const char* mode : {kPlainMode, kMarkdownMode}) {
      Mode(mode);
      auto books = std::make_shared<BroadcastBooks>(1);
      books->Install();
      Broadcast(*books, false, {"g1", "g2"});
      Broadcast(*books, true, {"u1", "u2"});
      ExpectBooksBalance(*books);
    }
    EXPECT_EQ(Only(Master(std::string("返回RT") + kRest), abi::kSendGroupMarkdown).size(), 1u);
    char line[160];
    std::snprintf(line, sizeof line, "an API table of %d members (%zu KiB) loaded by Init in %.3f s",
                  extra + abi::kFunctionCount, table.size() / 1024, seconds);
    loadtest::Report(line);
  }
}

TEST_F(HostFaultTest, AnApiTableWithEveryAddressMissingCallsNothingAndAGoodOneRepairsIt) {
  std::vector<std::string> tables = {"", "{}", "[]", "null", "not json", "{\"输出日志\":", "\xFF\xFE\x81{}"};
  for (const char* value : {"0", "null", "\"123456\"", "true", "{}", "[]", "\"\""}) {
    std::string table = "{";
    for (const char* name : abi::kFunctionNames)
      table += std::string(table.size() > 1 ? "," : "") + "\"" + name + "\":" + value;
    tables.push_back(table + "}");
  }
  // The large table with every real address replaced by 0.
  std::string zeroed = LargeTable(loadtest::Sized(2000, 20000), true);
  for (const char* name : abi::kFunctionNames) {
    const std::string key = std::string("\"") + name + "\":";
    const std::size_t at = zeroed.find(key);
    const std::size_t end = zeroed.find_first_of(",}", at + key.size());
    zeroed.replace(at + key.size(), end - at - key.size(), "0");
  }
  tables.push_back(zeroed);
  broadcasttest::WriteSettings(kMarkdownMode, "tpl");
  for (const std::string& table : tables) {
    SCOPED_TRACE(table.substr(0, 60));
    FaultCase fault;
    // A fresh load, so that no earlier table is kept.
    plugin_.Unload();
    for (int i = 0; i < 2000 && GetModuleHandleW(dll_.c_str()) != nullptr; ++i) Sleep(5);
    std::string error;
    ASSERT_TRUE(plugin_.Load(dll_, error)) << error;
    plugin_.Init(table);
    plugin_.Enable();
    EXPECT_EQ(plugin_.GroupMessage(kGroup, kOwner, "#设置主人"), 1);
    for (const char* mode : {kPlainMode, kMarkdownMode}) {
      Mode(mode);
      EXPECT_EQ(plugin_.GroupMessage(kGroup, kOwner, "取缓存全部群"), 0);
      EXPECT_EQ(plugin_.FriendMessage(kOwner, "取缓存全部群"), 0);
      EXPECT_EQ(plugin_.GroupMessage(kGroup, kOwner, std::string("发好友LT1") + kRest), 0);
      EXPECT_EQ(plugin_.GroupMessage(kGroup, kOwner, std::string("返回LT2") + kRest), 0);
    }
    Record().WaitForQuiet(300, 5000);
    EXPECT_TRUE(Record().Calls().empty())
        << Record().Calls().size() << " calls, first " << Record().Calls()[0].function;
    // The host hands over its right table: everything works again.
    ASSERT_EQ(plugin_.InitWithHostFunctions(), 1);
    EXPECT_EQ(CountInReply(Master("取缓存全部群")), 2);
    Record().Reset();
    Record().SetCachedGroups(GroupList({"g1", "g2"}));
  }
  loadtest::CountBadInputs(tables.size());
}

// --- Big and bad message texts ---------------------------------------------------

TEST_F(HostFaultTest, MegabyteFieldsReachEveryTargetWhole) {
  // A title and a first data text of a megabyte each, with a two-byte
  // character inside.
  const auto title = [](const std::string& tag) {
    return tag + std::string(1 << 19, 'z') + "长" + std::string((1 << 19) / 2, 'y');
  };
  const auto fieldsOf = [](const std::string& t) {
    return t + "::" + std::string(1 << 20, 'd') + "::二::A,B::https://a/1,https://a/2::看过::2::0";
  };
  {
    FaultCase fault;
    Mode(kPlainMode);
    auto books = std::make_shared<BroadcastBooks>(1);
    books->Install();
    const std::string tag = books->NewTag();
    const std::string fields = fieldsOf(title(tag));
    books->Expect(tag, {"g1", "g2"});
    const std::uint64_t mark = Record().LastSequence();
    EXPECT_EQ(plugin_.GroupMessage(kGroup, kOwner, "发群聊" + fields), 0);
    ExpectBooksBalance(*books);
    for (const HostCall& call : Only(Record().CallsSince(mark), abi::kSendGroupMessage)) {
      if (call.arguments[0] == "g1" || call.arguments[0] == "g2") {
        EXPECT_TRUE(call.arguments[1] == fields);
      }
    }
  }
  {
    FaultCase fault;
    Mode(kMarkdownMode);
    auto books = std::make_shared<BroadcastBooks>(1);
    books->Install();
    const std::string tag = books->NewTag();
    books->Expect(tag, {"u1", "u2"});
    const std::uint64_t mark = Record().LastSequence();
    EXPECT_EQ(plugin_.GroupMessage(kGroup, kOwner, "发好友" + fieldsOf(title(tag))), 0);
    ExpectBooksBalance(*books);
    for (const HostCall& call : Only(Record().CallsSince(mark), abi::kSendPrivateMarkdown)) {
      const broadcasttest::Json params = broadcasttest::ParseStrict(call.arguments.at(3));
      ASSERT_FALSE(params.is_discarded());
      EXPECT_TRUE(params[0]["value"] == broadcasttest::Utf8(title(tag) + "\r\n "));
      EXPECT_EQ(params[1]["value"].get<std::string>().size(), (1u << 20) + 3);
    }
  }
  {
    FaultCase fault;
    EXPECT_EQ(Only(Master("返回" + fieldsOf(title("RT"))), abi::kSendGroupMarkdown).size(), 1u);
  }
}

TEST_F(HostFaultTest, AKeyboardOfThousandsOfButtonsIsStrictJson) {
  const int buttons = loadtest::Sized(3000, 30000);
  std::string layout;
  std::string data;
  for (int i = 0; i < buttons; ++i) {
    layout += (i == 0 ? "" : (i % 5 == 0 ? "\\n" : ",")) + ("键" + std::to_string(i));
    data += (i == 0 ? "" : ",") + ("https://a/" + std::to_string(i));
  }
  FaultCase fault;
  Mode(kMarkdownMode);
  Record().SetCachedGroups(GroupList({"g1"}));
  const double start = loadtest::Seconds();
  EXPECT_EQ(plugin_.GroupMessage(kGroup, kOwner, "发群聊LT1::一::二::" + layout + "::" + data + "::看过::2::0"), 0);
  const double seconds = loadtest::Seconds() - start;
  ASSERT_TRUE(Record().WaitForAnswers(abi::kSendGroupMarkdown, 1, 30000));
  const broadcasttest::Json keyboard =
      broadcasttest::ParseStrict(Only(Record().Calls(), abi::kSendGroupMarkdown).at(0).arguments.at(4));
  ASSERT_FALSE(keyboard.is_discarded());
  const broadcasttest::Json& rows = keyboard["content"]["rows"];
  ASSERT_EQ(rows.size(), static_cast<std::size_t>((buttons + 4) / 5));
  EXPECT_TRUE(rows.back()["buttons"].back()["render_data"]["label"] ==
              broadcasttest::Utf8("键" + std::to_string(buttons - 1)));
  char line[160];
  std::snprintf(line, sizeof line, "a keyboard of %d buttons composed and its broadcast started in %.2f s", buttons,
                seconds);
  loadtest::Report(line);
}

TEST_F(HostFaultTest, BytesThatAreNoGbkInEveryFieldAndId) {
  // Lone lead bytes, a lead byte before the separator, bytes GBK lacks.
  const Texts odd = {"\x81", "a\x81", "\xFF\xFE", "\x80", "\x81\x39", "\xA1", "\xFE\xFE\xFE"};
  const std::string weirdGroups = "[\"\x81\",\"g\xFF\",\"\xA1\xA1\"]";
  std::size_t tried = 0;
  for (const char* mode : {kPlainMode, kMarkdownMode}) {
    Mode(mode);
    Record().SetCachedGroups(weirdGroups);
    for (const std::string& b : odd) {
      SCOPED_TRACE(std::string(mode) + ": bytes " + host::Shown(b));
      FaultCase fault;
      const std::string fields = "LT1" + b + "::" + b + "::" + b + "::" + b + "," + b + "\\n" + b + "::" + b + "," + b +
                                 "," + b + "::" + b + "::" + b + "::" + b;
      for (const char* word : {"发群聊", "发好友", "返回"}) {
        plugin_.GroupMessage(kGroup, kOwner, word + fields);
        plugin_.GroupMessage(b, kOwner, word + fields, b);  // from a group whose ID is no GBK
        tried += 2;
      }
      plugin_.GroupMessage(b, b, "#设置主人" + b, b);
      plugin_.FriendMessage(b, "取缓存全部群" + b, b);
      tried += 2;
    }
  }
  Record().WaitForQuiet(400, 30000);
  // Whatever the plug-in made of them, the texts it built are strict JSON.
  std::size_t templates = 0;
  for (const HostCall& call : Record().Calls()) {
    if (call.function != abi::kSendGroupMarkdown && call.function != abi::kSendPrivateMarkdown) continue;
    ++templates;
    EXPECT_TRUE(broadcasttest::IsStrictJson(call.arguments.at(3))) << host::Shown(call.arguments[3]);
    EXPECT_TRUE(broadcasttest::IsStrictJson(call.arguments.at(4))) << host::Shown(call.arguments[4]);
  }
  EXPECT_GT(templates, 0u);
  EXPECT_EQ(Record().NullArgumentCount(), 0u);
  loadtest::CountBadInputs(tried);
}

// --- The data folder -------------------------------------------------------------

// Under Wine running as root the read-only attribute is kept but not
// enforced (files are written and folders filled all the same): a file where
// a folder or an INI file should be is what cannot be written there.
TEST_F(HostFaultTest, ADataFolderThatCannotBeCreatedOrWritten) {
  const std::wstring root = PluginSession::DataRoot();
  const std::wstring folder = PluginSession::DataFolder();
  enum class Obstacle { kFileForTheDataRoot, kFileForThePluginFolder, kFoldersForTheIniFiles };
  const std::vector<std::pair<Obstacle, const char*>> obstacles = {
      {Obstacle::kFileForTheDataRoot, "a file named like the host's data folder"},
      {Obstacle::kFileForThePluginFolder, "a file named like the plug-in's folder"},
      {Obstacle::kFoldersForTheIniFiles, "folders named like the master file and config.ini"},
  };
  const auto makeFile = [](const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  };
  int askers = 0;  // a reload right after an unload may find the same DLL: one sender per case
  for (const auto& [obstacle, what] : obstacles) {
    SCOPED_TRACE(what);
    const std::string asker = "2008" + std::to_string(++askers);
    FaultCase fault;
    plugin_.Unload();
    testsupport::RemoveTree(root);
    switch (obstacle) {
      case Obstacle::kFileForTheDataRoot: makeFile(root); break;
      case Obstacle::kFileForThePluginFolder:
        CreateDirectoryW(root.c_str(), nullptr);
        makeFile(folder.substr(0, folder.size() - 1));
        break;
      case Obstacle::kFoldersForTheIniFiles:
        CreateDirectoryW(root.c_str(), nullptr);
        CreateDirectoryW(folder.c_str(), nullptr);
        CreateDirectoryW((folder + L"主人.ini").c_str(), nullptr);
        CreateDirectoryW((folder + L"config.ini").c_str(), nullptr);
        break;
    }
    std::string error;
    ASSERT_TRUE(plugin_.Load(dll_, error)) << error;
    ASSERT_EQ(plugin_.InitWithHostFunctions(), 1);
    plugin_.Enable();
    Record().Reset();
    Record().SetCachedGroups(GroupList({"g1", "g2"}));

    // No master can be kept: no code is shown (the log says why), and no
    // code binds (there is nowhere to keep it).
    EXPECT_EQ(plugin_.GroupMessage(kGroup, asker, "#设置主人"), 1);
    const std::vector<HostCall> logs = Only(Record().Calls(), abi::kLog);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(CodeOf(logs[0].arguments[0]), "") << logs[0].arguments[0];
    EXPECT_EQ(plugin_.GroupMessage(kGroup, asker, "#设置主人 0123456789"), 1);
    EXPECT_EQ(Only(Record().Calls(), abi::kSendPrivateMessage).at(0).arguments.at(1), "验证码错误");
    // Nobody is master, so every master command is ignored; nothing breaks.
    const std::uint64_t mark = Record().LastSequence();
    plugin_.GroupMessage(kGroup, kOwner, std::string("发群聊LT1") + kRest);
    plugin_.GroupMessage(kGroup, kOwner, "取缓存全部群");
    plugin_.Disable();
    plugin_.Enable();
    EXPECT_TRUE(Record().CallsSince(mark).empty());
    plugin_.Unload();

    // Once the obstacle is gone, the next Enable makes the folder and binding works.
    testsupport::RemoveTree(root);
    DeleteFileW(root.c_str());
    ASSERT_TRUE(plugin_.Load(dll_, error)) << error;
    ASSERT_EQ(plugin_.InitWithHostFunctions(), 1);
    plugin_.Enable();
    EXPECT_TRUE(testsupport::IsDirectory(folder));
    Record().Reset();
    EXPECT_EQ(plugin_.GroupMessage(kGroup, kOwner, "#设置主人"), 1);
    const std::string again = CodeOf(Only(Record().Calls(), abi::kLog).at(0).arguments[0]);
    EXPECT_EQ(plugin_.GroupMessage(kGroup, kOwner, "#设置主人" + again), 1);
    EXPECT_EQ(Only(Record().Calls(), abi::kSendGroupMessage).back().arguments.at(1), "设置主人成功");
  }
}

// --- Reading replies ------------------------------------------------------------

// A hundred thousand rate-limit replies read in a row, as a long rate limit
// makes the broadcasts read them: no script engine is made for any of them,
// so memory stays where it was (the figures of time are printed, not held).
TEST(ReplyReadingTest, AHundredThousandRateLimitRepliesInARowKeepNothing) {
  constexpr int kReplies = 100000;
  const std::string reply = host::RateLimitReply();
  tovrel::ReadSendReply(reply);  // whatever a first call sets up once
  const loadtest::ProcessFigures before = loadtest::Measure();
  const double start = loadtest::Seconds();
  int rateLimited = 0;
  for (int i = 0; i < kReplies; ++i) rateLimited += tovrel::ReadSendReply(reply).rateLimited ? 1 : 0;
  const double seconds = loadtest::Seconds() - start;
  const loadtest::ProcessFigures after = loadtest::Measure();
  EXPECT_EQ(rateLimited, kReplies);
  const long long heapGrowth =
      static_cast<long long>(after.heapBytesInUse) - static_cast<long long>(before.heapBytesInUse);
  const long long privateGrowth =
      static_cast<long long>(after.privateBytes) - static_cast<long long>(before.privateBytes);
  char line[200];
  std::snprintf(line, sizeof line,
                "%d rate-limit replies read in a row: %.2f us per reply, heap in use %+lld bytes, private %+lld bytes",
                kReplies, seconds * 1e6 / kReplies, heapGrowth, privateGrowth);
  loadtest::Report(line);
  EXPECT_LT(heapGrowth, 1 << 20);
  EXPECT_LT(privateGrowth, 1 << 20);
}

}  // namespace
