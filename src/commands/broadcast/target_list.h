// TargetList: the ordered target IDs of a broadcast, group IDs for "发群聊"
// and user IDs for "发好友" (GBK texts, as the host and the friend file give
// them). A plain value.
#pragma once

#include <string>
#include <vector>

namespace tovrel {

using TargetList = std::vector<std::string>;

}  // namespace tovrel
