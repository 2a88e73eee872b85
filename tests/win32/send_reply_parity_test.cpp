// The plug-in's reply reader against the script engine that used to read the
// replies: for every reply of the table, the engine's verdict (its "message"
// read as text is the rate-limit answer) is the table's, and the reader's.
#include <gtest/gtest.h>

#include "commands/broadcast/send_reply.h"
#include "scriptjson/script_json.h"
#include "send_reply_cases.h"

namespace {

TEST(SendReplyParity, TheReaderKeepsTheScriptEnginesVerdicts) {
  for (const replycases::ReplyCase& c : replycases::kReplyCases) {
    auto doc = tovrel::NewScriptJson();
    ASSERT_FALSE(doc->GetEngine().empty());
    doc->Parse(c.reply);
    const bool engine = doc->GetText("message") == tovrel::kRateLimitMessage;
    EXPECT_EQ(engine, c.rateLimited) << c.what;
    EXPECT_EQ(tovrel::ReadSendReply(c.reply).rateLimited, engine) << c.what;
  }
}

}  // namespace
