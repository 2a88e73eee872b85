// The system's services behind Env: the same on every platform, as each
// function it forwards to has an implementation per platform.
#include "platform/codepage.h"
#include "platform/env.h"
#include "platform/event.h"
#include "platform/random.h"

namespace tovrel {
namespace {

class SystemEnvironment final : public Env {
 public:
  std::int64_t NowMicroseconds() override { return MonotonicMicroseconds(); }
  LocalDateTime LocalNow() override { return tovrel::LocalNow(); }
  void PauseUntil(std::int64_t deadline) override { tovrel::PauseUntil(deadline); }
  bool Wait(std::uint32_t milliseconds, const Event& interrupt, bool dispatchMessages) override {
    return dispatchMessages ? WaitProcessingMessages(milliseconds, interrupt) : interrupt.WaitFor(milliseconds);
  }

  bool StartThread(ThreadRoutine routine, void* argument, ThreadHandle* handle) override {
    return StartDetachedThread(routine, argument, handle);
  }
  ModulePin PinModule() override { return tovrel::PinModule(); }

  bool FillRandom(void* buffer, std::size_t size) override { return FillRandomBytes(buffer, size); }

  std::optional<std::string> ReadFile(const std::string& path) override { return ReadWholeFile(path); }
  std::vector<std::string> ListFiles(const std::string& folder) override { return ListFilesIn(folder); }
  void MakeDirectory(const std::string& path) override { MakeDirectoryWide(GbkToWide(path)); }
  AppendFile::Created CreateNewFile(const std::string& path, AppendFile& file) override { return file.CreateNew(path); }
  bool WriteFileAtomically(const std::string& path, std::string_view bytes) override {
    return WriteWholeFile(path, bytes);
  }
  bool SetHiddenAttributeOnly(const std::string& path) override { return tovrel::SetHiddenAttributeOnly(path); }
};

}  // namespace

Env& SystemEnv() {
  // Nothing to destroy: the object may be used until the module goes.
  static SystemEnvironment env;
  return env;
}

}  // namespace tovrel
