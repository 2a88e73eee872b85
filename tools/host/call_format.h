// How the substitute host shows the plug-in's calls: one readable line per
// call for the terminal, one JSON line per call for a record file.
#pragma once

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

// A call as one line of JSON (UTF-8): sequence, thread, function, arguments
// and the positions of null arguments.
std::string CallAsJsonLine(const HostCall& call);

// Writes every call as JSON lines to a file (UTF-8 path); false when it
// cannot be written.
bool WriteRecordFile(const std::wstring& path, const std::vector<HostCall>& calls);

}  // namespace host
