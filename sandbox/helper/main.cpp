// kesmora-sandbox: reads advertisement records and pictures for the program, confined.
// Started by the program (ContentSandbox) with the channel as stdin and stdout:
//   kesmora-sandbox --serve
// It ends when the channel closes, which it does when the program ends. (A parent-death
// signal would strike when the program's starting thread ends, not the program.)
// `kesmora-sandbox --self-check` confines itself and prints what it may still do.
#include "sandbox/helper/helper.h"
#include "sandbox/protocol.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace kesmora;
using namespace kesmora::sandbox;

bool CpuTimeNearlySpent() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec > kHelperCpuSeconds / 2;
}

std::string Answer(const std::string& request) {
    const std::string_view body = std::string_view(request).substr(1);
    if (request[0] == kRecordRequest)
        return EncodeRecordReply(ReadRecordValues(Text(body)));
    return EncodePictureReply(DecodeTilePicture(Bytes(body.data(), body.size())));
}

int Serve() {
    const std::string ready(1, kReady);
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

} // namespace

int main(int argc, char** argv) {
    ::close_range(3, ~0U, 0);
    ::setsid();
    const bool selfCheck = argc == 2 && std::strcmp(argv[1], "--self-check") == 0;
    if (!selfCheck && (argc != 2 || std::strcmp(argv[1], "--serve") != 0))
        return 1;
    QCoreApplication application(argc, argv); // the script engine needs one
    WarmUp();
    if (!Confine())
        return 3;
    // Once confined, the helper ends without exit handlers: they may need calls the
    // filter refuses (a sanitizer build's leak check stops the world with ptrace).
    int status = 0;
    if (selfCheck)
        std::printf("%s\n", DescribeConfinement().c_str());
    else
        status = Serve();
    std::fflush(stdout);
    ::_exit(status);
}
