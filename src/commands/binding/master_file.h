// 主人.ini in the data folder: the bound master and the pending verification
// codes. The binding command writes it; the plug-in's Enable reads the master.
#pragma once

namespace tovrel {

inline constexpr const char* kMasterFile = "主人.ini";
inline constexpr const char* kMasterSection = "主人";
inline constexpr const char* kMasterKey = "主人";
// The pending codes, one per sender who asked (pending_codes.h).
inline constexpr const char* kPendingCodesSection = "待用验证码";
// The one pending code of the 1.1 format, stored as a salted hash and bound
// to nobody; empty when none is pending. Read, used up, never issued.
inline constexpr const char* kCodeSection = "验证码";
inline constexpr const char* kCodeKey = "验证码";

}  // namespace tovrel
