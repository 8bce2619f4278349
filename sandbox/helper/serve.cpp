/*
 * Answers the program's requests on the channel: a ready message carrying the layers held, then
 * one reply per request, chosen by its first byte, until the channel ends or serving stops.
 */
#include "sandbox/helper/helper.h"

#include "sandbox/protocol.h"

#include <sys/resource.h>

namespace kesmora::sandbox {
namespace {

bool CpuTimeNearlySpent() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Integer halving: with kHelperCpuSeconds of 20, 11 seconds spent ends serving, well before
    // RLIMIT_CPU's limit.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec > kHelperCpuSeconds / 2;
}

std::string Answer(const std::string& request) {
    const std::string_view body = std::string_view(request).substr(1);
    if (request[0] == kRecordRequest)
        return EncodeRecordReply(ReadRecordValues(Text(body)));
    // Any other tag here is a picture request; Serve has already rejected the rest.
    return EncodePictureReply(DecodeTilePicture(Bytes(body.data(), body.size())));
}

} // namespace

int Serve(char layers) {
    const std::string ready{kReady, layers};
    if (!SendMessage(1, ready, Clock::time_point::max()))
        return 1;
    std::string request;
    while (ReceiveMessage(0, &request, kMaxRequest, Clock::time_point::max())) {
        if (request.empty() || (request[0] != kRecordRequest && request[0] != kPictureRequest))
            return 2;
        if (!SendMessage(1, Answer(request), Clock::time_point::max()))
            return 1;
        if (CpuTimeNearlySpent())
            return 0;
    }
    return 0;
}

} // namespace kesmora::sandbox
