// The portable pieces of the broadcasts: command fields, the keyboard
// builder and composer, jobs, the friend-file scan, the reply reader, random
// letters, the cached-group list. Keyboards are checked as text where the exact form
// matters and through a strict JSON parser where validity does.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands/broadcast/cached_groups.h"
#include "commands/broadcast/friend_targets.h"
#include "commands/broadcast/send_reply.h"
#include "commands/template/fields.h"
#include "commands/template/keyboard_builder.h"
#include "commands/template/keyboard_composer.h"
#include "commands/template/random_letters.h"
#include "commands/text_rules.h"
#include "hostapi/host_abi.h"
#include "hostapi/host_api.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/env.h"
#include "platform/threads.h"
#include "send_reply_cases.h"

namespace tovrel {
namespace {

using Texts = std::vector<std::string>;
using Json = nlohmann::json;

// GBK (as every literal here is) to UTF-8, for the strict parser.
std::string Utf8(std::string_view gbk) { return WideToUtf8(GbkToWide(gbk)); }

// The keyboard through a strict (RFC 8259) parser; a parse error fails the test.
Json Strict(const std::string& gbkJson) {
  // With exceptions switched off, bad JSON comes back as a discarded value, so the failure message
  // can still show the GBK text that was refused.
  Json parsed = Json::parse(Utf8(gbkJson), nullptr, false);
  EXPECT_FALSE(parsed.is_discarded()) << "not valid JSON: " << gbkJson;
  return parsed;
}

// Counts byte matches. The search resumes one byte after each hit, so overlapping matches count
// too: "aa" occurs twice in "aaa".
std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// --- Command fields -------------------------------------------------------------

TEST(BroadcastCommandTest, FieldsAfterTheWordSplitAtDoubleColons) {
  struct Case {
    const char* text;
    std::size_t count;
  };
  // The word is removed first and the rest is split by the rules tested above: a trailing
  // separator adds no part, and the bare word leaves an empty text with no parts.
  const Case cases[] = {
      {"发群聊a::b::c::d::e::f::g", 7},    {"发群聊a::b::c::d::e::f::g::", 7},  // an empty eighth field adds no part
      {"发群聊a::b::c::d::e::f::g::h", 8}, {"发群聊a::b::c::d::e::f::g::h::i", 9}, {"发群聊", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(BroadcastCommand(c.text, "发群聊").size(), c.count) << c.text;

  // The separator directly follows the word here, so the first field is empty but keeps its place;
  // dropping it would shift b and c to the wrong positions.
  EXPECT_EQ(BroadcastCommand("返回::b::c", "返回"), Texts({"", "b", "c"}));
  // Only the first occurrence of the word goes.
  EXPECT_EQ(BroadcastCommand("发好友发好友::x", "发好友"), Texts({"发好友", "x"}));
}

TEST(BroadcastCommandTest, TemplateParametersEndInLineBreakAndSpace) {
  // The result is a flat list of name and value in turn. The empty second argument still yields
  // the line break and space, so its pair is neither dropped nor left blank.
  EXPECT_EQ(MarkdownParams("T", "", "二"), Texts({"title", "T\r\n ", "data1", "\r\n ", "data2", "二\r\n "}));
}

// --- Keyboard builder -----------------------------------------------------------

TEST(KeyboardBuilderTest, ANewBuilderIsAnEmptyObject) {
  KeyboardBuilder builder;
  EXPECT_EQ(builder.ToText(), "{}");
  // A builder without a row limit reports 0 remaining, so 0 does not mean here that the row is
  // full.
  EXPECT_EQ(builder.RemainingInRow(), 0);
}

TEST(KeyboardBuilderTest, OneButtonHasEveryMemberInOrderWithDefaults) {
  KeyboardBuilder builder;
  ButtonOptions options;
  options.id = "abc";
  builder.AddButton("L", "https://x/y", options);
  // Compared as text because the member order matters, which a parsed object would not show.
  // Without user IDs the permission holds its type alone, with no specify_user_ids member.
  EXPECT_EQ(builder.ToText(),
            "{\"content\":{\"rows\":[{\"buttons\":[{\"id\":\"abc\",\"render_data\":{\"label\":\"L\","
            "\"visited_label\":\"visited\",\"style\":0},\"action\":{\"type\":2,\"permission\":{\"type\":2},"
            "\"data\":\"https://x/y\",\"enter\":false,\"reply\":false,\"unsupport_tips\":\"不支持此操作\"}}]}]}}");

  // Without an id: twelve random lower-case letters, a different one each time.
  KeyboardBuilder other;
  other.AddButton("L", "D");
  // AddButton writes at the current position and leaves it there; NextButton moves on. The two
  // buttons therefore land in row 0 at places 0 and 1.
  other.NextButton();
  other.AddButton("L", "D");
  const Json parsed = Strict(other.ToText());
  const std::string id0 = parsed["content"]["rows"][0]["buttons"][0]["id"];
  const std::string id1 = parsed["content"]["rows"][0]["buttons"][1]["id"];
  EXPECT_EQ(id0.size(), 12u);
  EXPECT_EQ(id0.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << id0;
  // With 12 letters there are 26^12, about 9.5e16, possible ids, so two equal ones point to a
  // broken generator rather than to chance.
  EXPECT_NE(id0, id1);
  const std::string text = other.ToText();
  EXPECT_EQ(Occurrences(text, "\"style\":0"), 2u);
  // Two per button: the type of the action and the type of its permission, both 2 by default.
  EXPECT_EQ(Occurrences(text, "\"type\":2"), 4u);
  EXPECT_EQ(Occurrences(text, "\"visited_label\":\"visited\""), 2u);
}

TEST(KeyboardBuilderTest, GivenOptionsAndUserIdsLandInTheirMembers) {
  KeyboardBuilder builder;
  ButtonOptions options;
  options.id = "id1";
  options.actionType = 1;
  options.enter = 1;
  options.reply = 2;                            // only 1 is true
  options.style = (std::int64_t{1} << 32) + 4;  // the low 32 bits count
  options.permissionType = 0;
  // The trailing comma must not add an empty third user ID; the array checked below ends after u2.
  options.userIds = "u1,u2,";
  options.visitedLabel = "done";
  options.unsupportedTips = "tips";
  builder.AddButton("L", "D", options);
  const std::string text = builder.ToText();
  // Checked in the raw text since the parser's objects sort their members by name: the IDs must
  // follow the type inside permission, and data must come right after it.
  EXPECT_NE(text.find("\"permission\":{\"type\":0,\"specify_user_ids\":[\"u1\",\"u2\"]},\"data\":\"D\""),
            std::string::npos)
      << text;
  // Held by value: the parsed keyboard is a temporary that ends with this statement, so a
  // reference into it would dangle.
  const Json button = Strict(text)["content"]["rows"][0]["buttons"][0];
  EXPECT_EQ(button["render_data"]["style"], 4);
  EXPECT_EQ(button["render_data"]["visited_label"], "done");
  EXPECT_EQ(button["action"]["type"], 1);
  EXPECT_EQ(button["action"]["enter"], true);
  EXPECT_EQ(button["action"]["reply"], false);
  EXPECT_EQ(button["action"]["unsupport_tips"], "tips");
}

TEST(KeyboardBuilderTest, RowsWrapAtTheLimitAndNewRowSkipsOnlyWhenAsked) {
  // Row and button of the next write, both counted from 0.
  auto position = [](const KeyboardBuilder& b) { return std::make_pair(b.row(), b.button()); };
  KeyboardBuilder two;
  two.SetButtonsPerRow(2);
  EXPECT_EQ(two.RemainingInRow(), 2);
  std::vector<std::pair<int, int>> at;
  std::vector<bool> wrapped;
  // With two buttons a row, the second NextButton moves from (0,1) to (1,0) and returns true for
  // the wrap. The third moves to (1,1) and returns false, which leaves room for one more button.
  for (int i = 0; i < 3; ++i) {
    at.push_back(position(two));
    two.AddButton("b" + std::to_string(i), "d");
    wrapped.push_back(two.NextButton());
  }
  EXPECT_EQ(at, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}}));
  EXPECT_EQ(wrapped, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(two.RemainingInRow(), 1);
  // Right after a wrap, and at the start, onlyIfUsed does nothing.
  KeyboardBuilder wrap;
  wrap.SetButtonsPerRow(1);
  // NewRow returns true when it stays where it is because the row is still unused; the calls with
  // false further down do open a row and return false.
  EXPECT_TRUE(wrap.NewRow(true));
  wrap.AddButton("a", "d");
  EXPECT_TRUE(wrap.NextButton());
  EXPECT_TRUE(wrap.NewRow(true));
  EXPECT_EQ(position(wrap), std::make_pair(1, 0));

  KeyboardBuilder none;  // no limit: all in row 0
  // The position moves even though no button was added, so places can be left open; SkipButton
  // below moves it by one in the same way.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(none.NextButton());
  EXPECT_EQ(position(none), std::make_pair(0, 5));
  none.SkipButton();
  EXPECT_EQ(position(none), std::make_pair(0, 6));

  // NewRow(false) twice, then a button: the skipped row is null.
  KeyboardBuilder rows;
  rows.AddButton("a", "d");
  EXPECT_FALSE(rows.NewRow(false));
  EXPECT_FALSE(rows.NewRow(false));
  rows.AddButton("c", "d");
  const Json parsed = Strict(rows.ToText());
  // Fatal on a mismatch, because reading a const array of this parser beyond its end is undefined.
  // Button a is in row 0, the first NewRow opens row 1, the second row 2, and c lands there.
  ASSERT_EQ(parsed["content"]["rows"].size(), 3u);
  EXPECT_TRUE(parsed["content"]["rows"][1].is_null());
  EXPECT_EQ(parsed["content"]["rows"][2]["buttons"][0]["render_data"]["label"], "c");
}

TEST(KeyboardBuilderTest, HostileTextsStayInsideTheirStrings) {
  KeyboardBuilder builder;
  ButtonOptions options;
  options.id = "i\"d";
  options.userIds = "u\"1,u\\2";
  options.unsupportedTips = "t\r\nips";
  // Unescaped, this label would close its own string and add the members style and x. The texts in
  // this test are ASCII, the same bytes in GBK and UTF-8, so they are compared without conversion.
  const std::string label = "\",\"style\":9,\"x\":\"";
  const std::string data = "a\\\"b/c\x01";
  builder.AddButton(label, data, options);
  const Json button = Strict(builder.ToText())["content"]["rows"][0]["buttons"][0];
  EXPECT_EQ(button["id"], "i\"d");
  EXPECT_EQ(button["render_data"]["label"], label);
  // The count is what catches an escaped-out label: label, visited_label and style make three, and
  // an injected x would make four. The style check alone could miss it, as the builder's own style
  // comes later in the text and the parser keeps the last of equal names.
  EXPECT_EQ(button["render_data"].size(), 3u);  // no member was added
  EXPECT_EQ(button["render_data"]["style"], 0);
  EXPECT_EQ(button["action"]["data"], data);
  EXPECT_EQ(button["action"]["permission"]["specify_user_ids"], Json::array({"u\"1", "u\\2"}));
  EXPECT_EQ(button["action"]["unsupport_tips"], "t\r\nips");
}

// --- Keyboard composer ----------------------------------------------------------

std::vector<Texts> Labels(const Json& keyboard) {
  std::vector<Texts> rows;
  // A keyboard without buttons is "{}", and looking up a missing member of a const object is not
  // allowed, so it is answered here with no rows.
  if (!keyboard.contains("content")) return rows;
  // Each row must be an object with a buttons array. A row skipped by the builder is null and
  // would make the lookup throw, so this helper suits composed keyboards, not those with skipped
  // rows.
  for (const Json& row : keyboard["content"]["rows"]) {
    Texts labels;
    for (const Json& button : row["buttons"]) labels.push_back(button["render_data"]["label"]);
    rows.push_back(labels);
  }
  return rows;
}

TEST(KeyboardComposerTest, LayoutRowsTakeTheDataEntriesInOrder) {
  struct Case {
    const char* layout;
    const char* data;
    std::vector<Texts> rows;
  };
  // In the layout a backslash and n separate rows and commas separate buttons; the data is one
  // comma-separated list that runs on across the rows. When Z finds no entry left, its row
  // disappears as well instead of staying empty.
  const Case cases[] = {
      {"X,Y\\nZ", "d1,d2,d3", {{"X", "Y"}, {"Z"}}},
      {"X,Y\\nZ", "d1,d2", {{"X", "Y"}}},        // Z has no data: dropped
      {"X\\n\\nY", "d1,d2,d3", {{"X"}, {"Y"}}},  // an empty row opens no row
      {"X", "d1,d2", {{"X"}}},                   // surplus data unused
  };
  for (const Case& c : cases) {
    const std::string text = ComposeKeyboard(c.layout, c.data, "1");
    const Json parsed = Strict(text);
    EXPECT_EQ(Labels(parsed), c.rows) << c.layout << " / " << c.data;
  }
  const Json parsed = Strict(ComposeKeyboard("X,Y\\nZ", "d1,d2,d3", "1"));
  // A reference into parsed, which has to outlive it. Z is the third button of the layout, so it
  // takes the third entry although it opens a new row.
  const Json& z = parsed["content"]["rows"][1]["buttons"][0];
  EXPECT_EQ(z["action"]["data"], "d3");
  // Only the first button enters; every button replies.
  EXPECT_EQ(parsed["content"]["rows"][0]["buttons"][0]["action"]["enter"], true);
  EXPECT_EQ(parsed["content"]["rows"][0]["buttons"][1]["action"]["enter"], false);
  EXPECT_EQ(z["action"]["enter"], false);
  for (const Json& row : parsed["content"]["rows"]) {
    for (const Json& button : row["buttons"]) EXPECT_EQ(button["action"]["reply"], true);
  }
  // No data entries: no buttons at all, whatever the layout.
  for (const char* layout : {"X,Y\\nZ", "", "\\n"}) EXPECT_EQ(ComposeKeyboard(layout, "", "1"), "{}") << layout;
}

TEST(KeyboardComposerTest, OverridesChangeOnlyTheFirstButton) {
  // Three buttons, so that an override spreading to the neighbour in the same row (B) or to the
  // next row (C) would show.
  const std::string keyboard = ComposeKeyboard("A,B\\nC", "a,b,c", "1");
  struct Case {
    const char* visited;
    const char* type;
    const char* style;
    std::int64_t wantType;
    std::int64_t wantStyle;
  };
  const Case cases[] = {
      {"已报名", "1", "3", 1, 3},
      {"v", "abc", "x", 0, 0},  // not numbers: 0
      {"v", "２", "－1", 2, -1},
      {"say \"\\\"", "0", "0", 0, 0},  // the inserted label is escaped too
  };
  // Each case starts again from the same unchanged keyboard, so no override carries over into the
  // next one.
  for (const Case& c : cases) {
    const Json parsed = Strict(ApplyButtonOverrides(keyboard, c.visited, c.type, c.style));
    const Json& rows = parsed["content"]["rows"];
    const Json& first = rows[0]["buttons"][0];
    // The parser returns UTF-8 while the table holds GBK, hence the conversion of the expected
    // label.
    EXPECT_EQ(first["render_data"]["visited_label"], Utf8(c.visited));
    EXPECT_EQ(first["action"]["type"], c.wantType);
    EXPECT_EQ(first["render_data"]["style"], c.wantStyle);
    // The permission has a member named type with the same default 2. It must keep its value when
    // the type of the action is replaced.
    EXPECT_EQ(first["action"]["permission"]["type"], 2);
    for (const Json& other : {rows[0]["buttons"][1], rows[1]["buttons"][0]}) {
      EXPECT_EQ(other["render_data"]["visited_label"], "visited");
      EXPECT_EQ(other["render_data"]["style"], 0);
      EXPECT_EQ(other["action"]["type"], 2);
    }
  }
  // Without a button there is nothing to override, and the text comes back unchanged.
  EXPECT_EQ(ApplyButtonOverrides("{}", "v", "1", "1"), "{}");

  // A first label that spells the patterns cannot take the overrides.
  const std::string tricky = ComposeKeyboard("\"style\":0 \"type\":2 \"visited_label\":\"visited\",B", "a,b", "1");
  const Json parsed = Strict(ApplyButtonOverrides(tricky, "v", "5", "6"));
  // Inside the label the quotes are escaped, so a backslash stands before the closing quote of
  // each name there. That makes the label's text differ from the real members, and these take the
  // values 6, 5 and v.
  const Json& first = parsed["content"]["rows"][0]["buttons"][0];
  EXPECT_EQ(first["render_data"]["label"], "\"style\":0 \"type\":2 \"visited_label\":\"visited\"");
  EXPECT_EQ(first["render_data"]["style"], 6);
  EXPECT_EQ(first["action"]["type"], 5);
  EXPECT_EQ(first["render_data"]["visited_label"], "v");
}

// --- Friend targets -------------------------------------------------------------

TEST(FriendTargetsTest, KeysOfTheSectionInFileOrder) {
  struct Case {
    const char* what;
    const char* file;
    Texts keys;
  };
  const Case cases[] = {
      {"last section", "[修仙ID]\r\na=1\r\nb=2\r\nc=3\r\n", {"a", "b", "c"}},
      {"section followed by another", "[x]\r\nq=1\r\n[修仙ID]\r\na=1\r\nb=2\r\nc=3\r\n[y]\r\nz=9\r\n", {"a", "b", "c"}},
      {"blank lines and lines without =", "[修仙ID]\r\n\r\nnoise\r\na=1\r\n\r\njunk\r\nb=2\r\n", {"a", "b"}},
      {"empty value", "[修仙ID]\r\na=\r\nb=2\r\n", {"a", "b"}},
      {"line beginning with = gives no ID", "[修仙ID]\r\na=1\r\n=5\r\nb=2\r\n", {"a", "b"}},
      {"| in a key is part of it", "[修仙ID]\r\na|b=1\r\nc=2\r\n", {"a|b", "c"}},
      {"[ in a value is text", "[修仙ID]\r\na=1\r\nb=x[y\r\nc=3\r\n", {"a", "b", "c"}},
      {"[ and ] in a nickname", "[修仙ID]\r\n30001=张[三]\r\n30002=李四\r\n", {"30001", "30002"}},
      {"a key holding brackets", "[修仙ID]\r\nx[1]=a\r\ny=b\r\n", {"x[1]", "y"}},
      {"spaces around = and the line", "[修仙ID]\r\n  30001 = 青云子\r\n\t30002\t=\t紫霞\r\n", {"30001", "30002"}},
      {"a header with spaces around it", "  [修仙ID]  \r\na=1\r\n", {"a"}},
      {"an ID given twice", "[修仙ID]\r\na=1\r\nb=2\r\na=3\r\n", {"a", "b"}},
      {"the first section of the name", "[修仙ID]\r\na=1\r\n[x]\r\n[修仙ID]\r\nb=2\r\n", {"a"}},
      {"wrong case", "[修仙id]\r\na=1\r\n", {}},
      {"no section", "[other]\r\na=1\r\n", {}},
      {"no =", "[修仙ID]\r\nabc\r\n", {}},
      {"empty file", "", {}},
      {"no final line break", "[修仙ID]\r\na=1\r\nb=22", {"a", "b"}},
      {"last key with an empty value, no line break", "[修仙ID]\r\na=1\r\nc=", {"a", "c"}},
      {"a value holding =", "[修仙ID]\r\na=x=y\r\nb=2\r\n", {"a", "b"}},
      {"bare LF line ends", "[修仙ID]\na=1\nb=2\n", {"a", "b"}},
      {"Chinese values with 5B and 5D trail bytes", "[修仙ID]\r\na=乕乕\r\nb=2\r\n", {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SectionKeysOfText(c.file, kFriendSection), c.keys) << c.what;
}

TEST(FriendTargetsTest, TheFileLivesUnderTheHostsDirectory) {
  EXPECT_EQ(FriendIdFilePath("D:\\host"), "D:\\host\\插件数据\\Ombrisk\\修仙ID.ini");
  EXPECT_EQ(FriendIdFilePath(""), "");  // before Init nothing is read
  EXPECT_TRUE(ListSectionKeys(SystemEnv(), "", kFriendSection).empty());
  EXPECT_TRUE(ListSectionKeys(SystemEnv(), "/nonexistent/修仙ID.ini", kFriendSection).empty());
}

// --- Rate-limit replies, random letters, the platform's pauses and threads -----

TEST(SendReplyTest, VerdictsAndMessagesAreTheScriptEnginesReading) {
  // The cases come from a table in send_reply_cases.h; what names the failing one.
  for (const replycases::ReplyCase& c : replycases::kReplyCases) {
    const SendReply reply = ReadSendReply(c.reply);
    EXPECT_EQ(reply.rateLimited, c.rateLimited) << c.what;
    EXPECT_EQ(reply.message, c.message) << c.what;
  }
  // A megabyte of nesting is read without recursion.
  const std::string deep =
      "{\"message\":" + std::string(500000, '[') + "\"接口调用超过频率限制\"" + std::string(500000, ']') + "}";
  // The value of message is an array nested 500,000 deep, not a string, and the phrase at its core
  // must still be found. A reader that used a stack frame per level would risk running out of
  // stack here.
  EXPECT_TRUE(ReadSendReply(deep).rateLimited);
}

TEST(RandomLettersTest, LettersAndValuesStayInTheirRanges) {
  auto all = [](const std::string& s, const char* set) { return s.find_first_not_of(set) == std::string::npos; };
  const char* lower = "abcdefghijklmnopqrstuvwxyz";
  const char* upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string l = RandomLetters(200, LetterCase::kLower);
  const std::string u = RandomLetters(200, LetterCase::kUpper);
  // 7 is neither of the two cases used above; such a value gives letters of both, as the checks on
  // m below expect.
  const std::string m = RandomLetters(200, static_cast<LetterCase>(7));
  EXPECT_EQ(l.size(), 200u);
  EXPECT_TRUE(all(l, lower)) << l;
  EXPECT_TRUE(all(u, upper)) << u;
  EXPECT_TRUE(all(m, (std::string(lower) + upper).c_str()));
  // Among 200 letters drawn evenly from both cases, the chance that one case is absent is about 2
  // in 2^200, so these two checks do not fail by bad luck.
  EXPECT_NE(m.find_first_of(lower), std::string::npos);
  EXPECT_NE(m.find_first_of(upper), std::string::npos);
  EXPECT_EQ(RandomLetters(0, LetterCase::kLower), "");
  std::set<std::int32_t> seen;
  // Both limits can be drawn, so -2 to 2 has five values. With even draws the chance that 400 of
  // them miss one is far below 1e-30, which makes the exact count of seen values a stable check.
  for (int i = 0; i < 400; ++i) {
    const std::int32_t v = RandomInRange(-2, 2);
    EXPECT_GE(v, -2);
    EXPECT_LE(v, 2);
    seen.insert(v);
    EXPECT_GE(RandomInRange(5, 0), 5);  // a high of 0 is the largest value
  }
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(RandomInRange(7, 7), 7);
}

TEST(PlatformPauseTest, PausesLastAtLeastTheirLengthAndThreadsRun) {
  for (std::uint32_t ms : {0u, 1u, 20u}) {
    const std::int64_t start = MonotonicMicroseconds();
    PauseMilliseconds(ms);
    // The clock counts microseconds. ms is widened to 64 bits before it is multiplied, so the
    // product cannot wrap.
    EXPECT_GE(MonotonicMicroseconds() - start, std::int64_t{ms} * 1000) << ms;
  }
  // One start serves both waits: after at least 5 ms in WaitProcessingMessages, the deadline at 8
  // ms leaves 3 ms or less to pause.
  const std::int64_t start = MonotonicMicroseconds();
  WaitProcessingMessages(5);
  EXPECT_GE(MonotonicMicroseconds() - start, 5000);
  PauseUntil(start + 8000);  // a deadline, not a length
  EXPECT_GE(MonotonicMicroseconds() - start, 8000);
  const std::int64_t before = MonotonicMicroseconds();
  PauseUntil(start);  // already past: at once
  // The bound of a second is loose on purpose, to tolerate a busy machine while still catching a
  // long wait for a deadline that has passed.
  EXPECT_LT(MonotonicMicroseconds() - before, 1000000);

  // The flag lives in this test's frame and is written by a thread that cannot be joined. It is
  // atomic because both threads use it at once, and the loop below keeps the frame in place while
  // it waits for the write.
  struct Flag {
    std::atomic<bool> done{false};
  } flag;
  // The lambda captures nothing; the thread reaches the flag through the pointer handed over as
  // its argument.
  ASSERT_TRUE(StartDetachedThread([](void* p) { static_cast<Flag*>(p)->done = true; }, &flag));
  // Polls up to 2000 times with pauses of 1 ms, so a slow start has at least two seconds and a
  // quick one ends the wait early.
  for (int i = 0; i < 2000 && !flag.done; ++i) PauseMilliseconds(1);
  EXPECT_TRUE(flag.done);
  PauseMilliseconds(50);  // lets the thread end before the program does
}

// --- The cached-group list, read through a native host function ---------------

const char* g_groups = "";
const char* CachedGroups() { return g_groups; }

TEST(CachedGroupsTest, TheHostsArrayIsReadAsJson) {
  HostApi host;
  ASSERT_TRUE(host.LoadApiTable(std::string("{\"") + hostabi::kGetCachedGroups +
                                "\":" + std::to_string(reinterpret_cast<std::uintptr_t>(&CachedGroups)) + "}"));
  struct Case {
    const char* reply;
    std::optional<Texts> ids;  // nothing: no array of IDs
  };
  const Case cases[] = {
      {"[\"1\",\"2\",\"3\"]", Texts{"1", "2", "3"}},
      {"[\"1\", \"2\"]", Texts{"1", "2"}},  // white space between elements is JSON's, not the IDs'
      {" [ \" 1 \" ] ", Texts{" 1 "}},      // inside a string it is the ID's
      {"[1,2]", Texts{"1", "2"}},
      {"[144115218677563309,-5,1e3]", Texts{"144115218677563309", "-5", "1e3"}},  // literals as written
      {"[\"1\",\"1\",1,\"2\"]", Texts{"1", "2"}},                                 // each once, where it first stood
      {"[\"\",\"a\",\"\"]", Texts{"a"}},                                          // empty IDs skipped
      {"[\"a[b]\",\"c,d\",\"e\\\"f\",\"\\u4e00\"]", Texts{"a[b]", "c,d", "e\"f", "一"}},
      {"[\"123:\",\":456\"]", Texts{"123:", ":456"}},
      {"[]", Texts{}},
      {"", std::nullopt},
      {"[,,,]", std::nullopt},
      {"{\"a\":1}", std::nullopt},
      {"[\"1\",null]", std::nullopt},
      {"[[\"1\"]]", std::nullopt},
      {"[\"1\",true]", std::nullopt},
      {"[\"1\",]", std::nullopt},
      {"\"1\"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CachedGroupIds(c.reply), c.ids) << c.reply;
    g_groups = c.reply;
    EXPECT_EQ(ParseCachedGroups(host), c.ids.value_or(Texts{})) << c.reply;
  }
  EXPECT_EQ(ParseCachedGroups(HostApi()), Texts{});  // no table: no host call, no groups
}

}  // namespace
}  // namespace tovrel
