#pragma once
// The numbers the protocol header shares with its users: the command and direction
// enumerations (their values are the wire's, declared in full by the program's
// message bus) and the few values the header itself must know.

#include <cstdint>

enum EnumMsgCmd : int32_t;
enum EnumDirection : int32_t;

namespace tavo {

constexpr EnumDirection kDirUnknown = static_cast<EnumDirection>(1);
constexpr EnumDirection kDirRequest = static_cast<EnumDirection>(2);
constexpr EnumDirection kDirReplyOk = static_cast<EnumDirection>(4);
constexpr EnumDirection kDirReplyError = static_cast<EnumDirection>(8);
constexpr EnumDirection kDirSingleEnded = static_cast<EnumDirection>(16);

// No command, or every command.
constexpr EnumMsgCmd kCmdAll = static_cast<EnumMsgCmd>(0xFFFF);
// What a binary-trigger element always carries ("Device_Trigger").
constexpr EnumMsgCmd kCmdTrigger = static_cast<EnumMsgCmd>(0x1015);

}  // namespace tavo
