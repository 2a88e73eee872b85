// Env: the system's services that the commands use beside INI files and the
// key derivation: the clock and its pauses, thread starts and the module pin,
// the random source, and files.
//
// The commands reach these only through their context, so that native tests
// can run a broadcast of minutes on a clock of their own in milliseconds,
// refuse thread starts, and read what was written without a shell. In the
// plug-in it is SystemEnv(): the functions of clock.h, threads.h and files.h
// behind one interface.
//
// Paths are GBK texts, as in files.h.
//
// Thread-safe: implementations may be called from any thread at any time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/threads.h"

namespace tovrel {

class Event;

class Env {
 public:
  virtual ~Env() = default;

  // --- Time -------------------------------------------------------------------
  // Microseconds on a monotonic clock (MonotonicMicroseconds).
  virtual std::int64_t NowMicroseconds() = 0;
  // The local date and time (LocalNow).
  virtual LocalDateTime LocalNow() = 0;
  // Blocks until NowMicroseconds() has reached `deadline` (PauseUntil).
  virtual void PauseUntil(std::int64_t deadline) = 0;
  // Waits `milliseconds`, ending early when `interrupt` is set; true when it
  // was. With dispatchMessages the thread's window messages are dispatched
  // meanwhile (WaitProcessingMessages).
  virtual bool Wait(std::uint32_t milliseconds, const Event& interrupt, bool dispatchMessages) = 0;

  // --- Threads ----------------------------------------------------------------
  // StartDetachedThread.
  virtual bool StartThread(ThreadRoutine routine, void* argument, ThreadHandle* handle) = 0;
  // PinModule.
  virtual ModulePin PinModule() = 0;

  // --- Randomness ------------------------------------------------------------------
  // FillRandomBytes (random.h).
  virtual bool FillRandom(void* buffer, std::size_t size) = 0;

  // --- Files --------------------------------------------------------------------
  // ReadWholeFile.
  virtual std::optional<std::string> ReadFile(const std::string& path) = 0;
  // ListFilesIn.
  virtual std::vector<std::string> ListFiles(const std::string& folder) = 0;
  // Creates one directory (MakeDirectoryWide); failures are ignored.
  virtual void MakeDirectory(const std::string& path) = 0;
  // file.CreateNew(path).
  virtual AppendFile::Created CreateNewFile(const std::string& path, AppendFile& file) = 0;
  // WriteWholeFile.
  virtual bool WriteFileAtomically(const std::string& path, std::string_view bytes) = 0;
  // SetHiddenAttributeOnly.
  virtual bool SetHiddenAttributeOnly(const std::string& path) = 0;
};

// The system's services behind Env; lives for the process.
Env& SystemEnv();

}  // namespace tovrel
