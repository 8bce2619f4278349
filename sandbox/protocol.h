// The messages between the program and the sandbox helper, used by both sides. Each
// message is a 32-bit length (host order: both ends are one machine) and that many
// bytes; a length above the receiver's bound ends the exchange unread.
//
//   request  'R' record text | 'P' picture bytes
//   reply    record:  u32 n, picture text; u32 n, site text
//            picture: i32 loopCount; u32 frames; per frame u32 width, u32 height,
//                     u32 delayMs, width * height u32 pixels
//   ready    'K' and one byte of kConfined* bits (the layers that hold besides the
//            filter), sent once by a helper that has confined itself
//
// Every reply is read as hostile input: anything out of bounds or left over fails it.
#pragma once

#include "sandbox/sandbox.h"

#include <chrono>
#include <string>
#include <string_view>

namespace kesmora::sandbox {

using Clock = std::chrono::steady_clock;

inline constexpr char kRecordRequest = 'R';
inline constexpr char kPictureRequest = 'P';
inline constexpr char kReady = 'K';
inline constexpr char kConfinedByNamespaces = 1;
inline constexpr char kConfinedByLandlock = 2;
inline constexpr char kConfinedByEmptyRoot = 4; // with kConfinedByNamespaces

inline constexpr std::size_t kMaxRequest = kMaxSandboxItem + 1;
inline constexpr std::size_t kMaxFrameBytes = std::size_t{kTileWidth} * kTileHeight * 4;
inline constexpr std::size_t kMaxReply = 8 + kMaxTileFrames * (12 + kMaxFrameBytes);

// Whole message out or in before `deadline` (Clock::time_point::max(): no deadline).
// False on a closed channel, an error, a passed deadline, or a length above `maxSize`.
bool SendMessage(int fd, std::string_view payload, Clock::time_point deadline);
bool ReceiveMessage(int fd, std::string* payload, std::size_t maxSize, Clock::time_point deadline);

std::string EncodeRecordReply(const AdRecordValues& values);
bool DecodeRecordReply(std::string_view reply, AdRecordValues* values);

std::string EncodePictureReply(const TilePicture& picture);
bool DecodePictureReply(std::string_view reply, TilePicture* picture);

} // namespace kesmora::sandbox
