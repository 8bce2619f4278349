/*
 * Reads the kernel release and packs its major and minor numbers into the OsVersion word, which
 * stays 0 until InitOsVersion runs.
 */
#include "platform/system/os_version.h"

#include "platform/system/system.h"

namespace kesmora {

std::int16_t OsVersion = 0;

OsVersionInfo ProbeOsVersion() {
    const platform::OsRelease release = platform::QueryOsRelease();
    OsVersionInfo info;
    if (!release.ok)
        return info;
    info.major = release.major;
    info.minor = release.minor;
    info.succeeded = true;
    return info;
}

std::int16_t PackOsVersion(std::uint32_t major, std::uint32_t minor) {
    // Each part keeps only its low eight bits: major 6 and minor 10 give 0x060A, and a failed
    // probe packs 0 and 0 into 0.
    const auto word = static_cast<std::uint16_t>((major & 0xFFu) << 8 | (minor & 0xFFu));
    return static_cast<std::int16_t>(word);
}

void InitOsVersion() {
    const OsVersionInfo info = ProbeOsVersion();
    OsVersion = PackOsVersion(info.major, info.minor);
}

} // namespace kesmora
