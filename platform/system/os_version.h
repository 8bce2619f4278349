// The running system's version and the packed word the request routines compare.
#pragma once

#include <cstdint>

namespace kesmora {

struct OsVersionInfo {
    std::uint32_t major = 0; // 0 when the query failed
    std::uint32_t minor = 0;
    bool succeeded = false;
};

// The running system's version: on Linux the kernel release ("6.1.0-..." gives 6.1).
OsVersionInfo ProbeOsVersion();

// (major & 0xFF) << 8 | (minor & 0xFF), as a signed 16-bit word: 6.1 gives 0x0601, a
// major of 0x80 or more makes it negative.
std::int16_t PackOsVersion(std::uint32_t major, std::uint32_t minor);

// The version word the request routines compare with 0x0602; 0 (an old system) until
// InitOsVersion sets it once at start-up.
extern std::int16_t OsVersion;
void InitOsVersion();

} // namespace kesmora
