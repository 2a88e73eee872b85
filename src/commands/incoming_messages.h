// The texts of an incoming group or one-to-one message, in the host's order.
//
// Each is an owned copy taken by the export that received the message; a null
// pointer from the host is already the empty text here. Plain values: no
// sharing, no thread contract of their own.
#pragma once

#include <string>

namespace tovrel {

// onGroupMsg's eight texts.
struct GroupMessage {
  std::string arg1;       // not used
  std::string groupId;    // the group the message came from: target of every group reply
  std::string senderId;   // the sender: master test, stored as master
  std::string messageId;  // the incoming message, passed to the host as the one answered
  std::string text;       // command recognition
  std::string arg6;
  std::string arg7;
  std::string arg8;
};

// onFriendMsg's seven texts.
struct FriendMessage {
  std::string arg1;       // not used
  std::string senderId;   // the sender: master test and target of the reply
  std::string messageId;  // the incoming message, passed to the host as the one answered
  std::string text;       // command recognition
  std::string arg5;
  std::string arg6;
  std::string arg7;
};

}  // namespace tovrel
