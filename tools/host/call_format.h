// How the substitute host shows the plug-in's calls: one readable line per
// call for the terminal, one JSON line per call for a record file.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host_record.h"

namespace host {

// A call as one UTF-8 line without a line break, for example
//   发送群消息("10001", "设置主人成功", "", "m3")
// with control characters escaped (Shown) and null arguments as null.
std::string DescribeCall(const HostCall& call);

// A JSON text (GBK) laid out for reading, as UTF-8: one member or element per
// line, two spaces per level, each line prefixed with `margin`; no line
// break at the end. Empty containers stay "{}" and "[]". Text that is not
// JSON is laid out as far as its brackets go.
std::string IndentedJson(std::string_view gbkJson, const std::string& margin);

// A call as one line of JSON (UTF-8): sequence, thread, function, arguments,
// the positions of null arguments, and the reply (null for a null pointer).
std::string CallAsJsonLine(const HostCall& call);

// The record file written as the calls come, a line each (CallAsJsonLine),
// each line one write of its own: what the host received survives a kill.
class RecordJournal {
 public:
  RecordJournal() = default;
  ~RecordJournal();
  RecordJournal(const RecordJournal&) = delete;
  RecordJournal& operator=(const RecordJournal&) = delete;

  bool Open(const std::wstring& path);  // a new file (an old one is replaced)
  void Write(const HostCall& call);     // thread-safe: one write of one line
  bool ok() const { return !failed_; }

 private:
  void* file_ = reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));
  std::atomic<bool> failed_{false};
};

}  // namespace host
