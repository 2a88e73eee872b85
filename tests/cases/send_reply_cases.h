// Replies of a send and what they say, as the plug-in's reply reader must
// read them: the native tests check the reader against this table, and the
// Windows tests check the table against the script engine that used to read
// the replies, so the reader keeps the engine's verdicts.
#pragma once

#include <string>

namespace replycases {

struct ReplyCase {
  const char* what;
  std::string reply;       // GBK, as the host answers
  bool rateLimited;        // the engine's verdict: "message" reads as the rate-limit text
  std::u16string message;  // the reader's text of "message"
};

inline const ReplyCase kReplyCases[] = {
    {"the rate-limit answer", "{\"code\":22009,\"message\":\"接口调用超过频率限制\"}", true, u"接口调用超过频率限制"},
    {"spelt with escapes", "{\"message\":\"\\u63a5\\u53e3\\u8c03\\u7528\\u8d85\\u8fc7\\u9891\\u7387\\u9650\\u5236\"}",
     true, u"接口调用超过频率限制"},
    {"partly escaped", "{\"message\":\"接口调用超过频率\\u9650\\u5236\"}", true, u"接口调用超过频率限制"},
    {"an escaped member name", "{\"\\u006dessage\":\"接口调用超过频率限制\"}", true, u"接口调用超过频率限制"},
    {"white space all round", " \r\n{ \"message\" :\t\"接口调用超过频率限制\" } ", true, u"接口调用超过频率限制"},
    {"in a one-element array", "{\"message\":[\"接口调用超过频率限制\"]}", true, u"接口调用超过频率限制"},
    {"in nested one-element arrays", "{\"message\":[ [\"接口调用超过频率限制\"] ]}", true, u"接口调用超过频率限制"},
    {"the last of equal names counts", "{\"message\":\"ok\",\"message\":\"接口调用超过频率限制\"}", true,
     u"接口调用超过频率限制"},
    {"a later name replaces it", "{\"message\":\"接口调用超过频率限制\",\"message\":\"ok\"}", false, u"ok"},
    {"a normal answer", "{\"code\":0,\"message\":\"ok\"}", false, u"ok"},
    {"a two-element array", "{\"message\":[\"接口调用超过频率限制\",\"x\"]}", false,
     u"[\"接口调用超过频率限制\",\"x\"]"},
    {"one level down", "{\"data\":{\"message\":\"接口调用超过频率限制\"}}", false, u""},
    {"an object as the message", "{\"message\":{\"a\":\"接口调用超过频率限制\"}}", false,
     u"{\"a\":\"接口调用超过频率限制\"}"},
    {"a number", "{\"message\":22009}", false, u"22009"},
    {"null", "{\"message\":null}", false, u""},
    {"a top-level array", "[\"接口调用超过频率限制\"]", false, u""},
    {"a top-level string", "\"接口调用超过频率限制\"", false, u""},
    {"the text and more", "{\"message\":\"接口调用超过频率限制。\"}", false, u"接口调用超过频率限制。"},
    {"cut short", "{\"message\":\"接口调用超过频率限制\"", false, u""},
    {"trailing text", "{\"message\":\"接口调用超过频率限制\"} x", false, u""},
    {"single quotes are no JSON", "{'message':'接口调用超过频率限制'}", false, u""},
    {"no JSON at all", "message:接口调用超过频率限制", false, u""},
    {"empty", "", false, u""},
};

}  // namespace replycases
