// 主人.ini in the data folder: the bound master and the pending verification
// code. The binding command writes it; the plug-in's Enable reads the master.
#pragma once

namespace tovrel {

inline constexpr const char* kMasterFile = "主人.ini";
inline constexpr const char* kMasterSection = "主人";
inline constexpr const char* kMasterKey = "主人";
// The pending code, stored as a salted hash; empty when none is pending.
inline constexpr const char* kCodeSection = "验证码";
inline constexpr const char* kCodeKey = "验证码";

}  // namespace tovrel
