// One plug-in driven the way the host framework drives it: loaded, given the
// host's API table at Init, enabled, then fed chat messages.
//
// The plug-in keeps its files in the folder 插件数据\Tovrel under the directory
// of this program (it derives the folder from the host program's path), so a
// test that needs a fresh data folder runs from a directory of its own and
// clears it.
//
// Not thread-safe: one thread drives a session (the plug-in's own threads
// call the host functions, which are).
#pragma once

#include <cstdint>
#include <string>

#include "plugin_module.h"

namespace host {

class PluginSession {
 public:
  // Loads the DLL and finds its exports; on failure `error` says why.
  bool Load(const std::wstring& dllPath, std::string& error);
  void Unload() { module_.Unload(); }
  bool loaded() const { return module_.loaded(); }
  const PluginExports& exports() const { return module_.exports(); }

  // Init with this API table text (GBK); keeps the name and description the
  // plug-in wrote.
  std::int32_t Init(const std::string& apiTable);
  // Init with the substitute host's table of all its functions.
  std::int32_t InitWithHostFunctions();
  void Enable() { module_.exports().Enable(); }
  void Disable() { module_.exports().Disable(); }
  void Uninit() { module_.exports().Uninit(); }
  void Setting() { module_.exports().Setting(); }

  // A group message: onGroupMsg("", group, user, message ID, text, "", "", "").
  // Without a message ID the session makes one ("m1", "m2", ...).
  std::int32_t GroupMessage(const std::string& groupId, const std::string& userId, const std::string& text,
                            const std::string& messageId = {});
  // A one-to-one message: onFriendMsg("", user, message ID, text, "", "", "").
  std::int32_t FriendMessage(const std::string& userId, const std::string& text, const std::string& messageId = {});
  // The message ID used by the last message.
  const std::string& lastMessageId() const { return lastMessageId_; }

  const std::string& name() const { return name_; }
  const std::string& description() const { return description_; }

  // <directory of this program>\插件数据 and its Tovrel\ folder.
  static std::wstring DataRoot();
  static std::wstring DataFolder();

 private:
  std::string NextMessageId(const std::string& given);

  PluginModule module_;
  std::string name_;
  std::string description_;
  std::string lastMessageId_;
  unsigned messageCounter_ = 0;
};

}  // namespace host
