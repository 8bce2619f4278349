// Hostile and broken servers: every exchange ends within the lowered limits, with the
// failure class the front ends map to their own results, and nothing partial where the
// bound forbids it.
#include "platform/net/http_exchange.h"
#include "tests/platform/net/exchange_test_support.h"
#include "tests/support/free_port.h"
#include "tests/support/loopback_server.h"

#include <thread>

namespace kesmora::test {
namespace {

using platform::ExchangeFailure;
using platform::ExchangeRequest;
using platform::HttpExchange;

// Builds a 200 reply with a two-byte body "ok" after `count` Set-Cookie lines. Each line is 18 to
// 21 bytes ("Set-Cookie: c0=v\r\n" up to "Set-Cookie: c9999=v\r\n"), so 10000 lines make 10*18 +
// 90*19 + 900*20 + 9000*21 = 208890 bytes of headers. The case table still expects no failure for
// that block.
std::string SetCookieLines(int count) {
    std::string block = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
    for (int i = 0; i < count; ++i)
        block += "Set-Cookie: c" + std::to_string(i) + "=v\r\n";
    return block + "\r\nok";
}

// Each filler line is "X-Filler-N: " plus 40 'f' plus CRLF, 54 to 58 bytes. That gives 10*54 +
// 90*55 + 900*56 + 9000*57 + 30000*58 = 2308890 bytes, more than twice the 1 MiB maxBody of
// LowLimits. The block is closed by the empty line, so only its size leads the case to expect
// TooLarge.
std::string EndlessHeaders() {
    std::string block = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 40000; ++i)
        block += "X-Filler-" + std::to_string(i) + ": " + std::string(40, 'f') + "\r\n";
    return block + "\r\n";
}

// One scripted server behaviour together with the result the exchange must end with.
struct HostileCase {
    const char* name;
    Reply reply;
    ExchangeFailure failure;
    // Whether the result must count a response as received; when false, the loop also requires
    // empty rawHeaders.
    bool responded;
    // A nullopt body is checked only to be shorter than the 100 bytes the head promised.
    std::optional<std::string> body; // what is kept of the body; nullopt: some of it
};

class ExchangeHostile : public ExchangeTest {};

TEST_F(ExchangeHostile, EveryBehaviourEndsWithItsFailureClass) {
    // Promises 100 body bytes, so every case that sends less and then closes, resets or stalls
    // leaves the body short of its declared length.
    const std::string head100 = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
    // The drip case expects Timeout with an unknown part of its 100 bytes kept, hence nullopt. The
    // garbage status line and the oversized declared length both expect responded false: nothing
    // of those replies is kept.
    const HostileCase cases[] = {
        {"silent after the request", Reply::Silent(), ExchangeFailure::Timeout, false, ""},
        {"closes without answering", Reply::CloseWithoutAnswer(), ExchangeFailure::NoResponse,
         false, ""},
        {"garbage status line", Reply::RawThenClose("SPAM SPAM SPAM\r\n\r\nbody"),
         ExchangeFailure::NoResponse, false, ""},
        {"reset mid-body keeps what came", Reply::ResetAfter(head100 + "first part"),
         ExchangeFailure::Read, true, "first part"},
        {"closed before the promised length", Reply::RawThenClose(head100 + "short"),
         ExchangeFailure::Read, true, "short"},
        {"stalls mid-body", Reply::Raw(head100 + "stalled"), ExchangeFailure::Timeout, true,
         "stalled"},
        {"drips past the total bound",
         Reply::Drip(head100 + std::string(100, 'd'), std::chrono::milliseconds(50),
                     head100.size()),
         ExchangeFailure::Timeout, true, std::nullopt},
        {"endless body", Reply::EndlessBody(), ExchangeFailure::TooLarge, false, ""},
        {"declared length past the bound",
         Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n"),
         ExchangeFailure::TooLarge, false, ""},
        {"header block without end", Reply::Raw(EndlessHeaders()), ExchangeFailure::TooLarge, false,
         ""},
        {"ten thousand Set-Cookie lines", Reply::Raw(SetCookieLines(10000)), ExchangeFailure::None,
         true, "ok"},
    };
    // Set once for all cases; ExchangeTest::TearDown restores the defaults afterwards.
    platform::SetHttpLimitsForTesting(LowLimits());
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case, so no queued reply or open connection carries over into the
        // next case.
        LoopbackServer server;
        server.Enqueue(c.reply);
        auto start = std::chrono::steady_clock::now();
        ExchangeRequest request = RequestTo(server);
        // Keeps the ten thousand cookies of the Set-Cookie case out of the process store.
        request.cookies = platform::CookieMode::PerExchange;
        platform::ExchangeResult result = HttpExchange().Run(request);
        // 15 s is five times the 3 s total of LowLimits, so a pass shows a lowered limit ended the
        // exchange.
        EXPECT_LT(SecondsSince(start), 15.0); // the defaults would take minutes
        EXPECT_EQ(result.failure, c.failure) << result.detail;
        EXPECT_EQ(result.responded, c.responded);
        // Every case reaches a listening server that accepts the request, so not even Timeout or
        // NoResponse may be classed as failing before sending.
        EXPECT_FALSE(result.FailedBeforeSending());
        if (c.body) {
            EXPECT_EQ(result.body, *c.body);
        } else {
            EXPECT_LT(result.body.size(), 100u);
        }
        // A refused head, as in the 2000000-byte length case, must leave no headers behind.
        if (!c.responded) {
            EXPECT_EQ(result.rawHeaders, "");
        }
    }
}

// Two ways to fail before any request is written: a refused connection, and a TLS handshake that
// never completes.
TEST_F(ExchangeHostile, UnreachableAndHandshakeStallFailBeforeSending) {
    platform::SetHttpLimitsForTesting(LowLimits());
    ExchangeRequest refused;
    refused.host = "127.0.0.1";
    // A port nothing listens on, so the expected failure is Connect rather than Timeout.
    refused.port = static_cast<std::uint16_t>(FreeLoopbackPort());
    platform::ExchangeResult result = HttpExchange().Run(refused);
    EXPECT_EQ(result.failure, ExchangeFailure::Connect) << result.detail;
    EXPECT_TRUE(result.FailedBeforeSending());

    // The server accepts TCP but holds the connection, so the handshake never finishes. The result
    // must be Timeout, not Tls, and still count as failing before sending.
    LoopbackServer stalled(TestCertificates::Get().Good());
    stalled.HoldAtAccept(true);
    auto start = std::chrono::steady_clock::now();
    result = HttpExchange().Run(RequestTo(stalled));
    EXPECT_LT(SecondsSince(start), 15.0);
    EXPECT_EQ(result.failure, ExchangeFailure::Timeout) << result.detail;
    EXPECT_TRUE(result.FailedBeforeSending());
}

// No limits are lowered here: SetUp restored the defaults.
TEST_F(ExchangeHostile, PhaseLimitsOfTheCallerApply) {
    // Defaults stay long; only the caller's receive limit can end this quickly.
    LoopbackServer server;
    server.Enqueue(Reply::Silent());
    ExchangeRequest request = RequestTo(server);
    // The request's own receive limit of one second is what must end the silent wait.
    request.limits.receive = std::chrono::milliseconds(1000);
    auto start = std::chrono::steady_clock::now();
    platform::ExchangeResult result = HttpExchange().Run(request);
    EXPECT_EQ(result.failure, ExchangeFailure::Timeout) << result.detail;
    EXPECT_LT(SecondsSince(start), 15.0);
}

// Clears the stop whatever the test's outcome: the flag is the whole process's.
struct StopCleared {
    // Runs on every exit from the test, including failed ASSERTs, so a set stop cannot leak into
    // later tests.
    ~StopCleared() { platform::SetExchangesStopped(false); }
};

TEST_F(ExchangeHostile, AStopEndsADrippingExchangeWithinASecondAndRefusesNewOnes) {
    StopCleared cleared;
    // The default limits stay: only the stop can end this within minutes.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
    struct Case {
        const char* name;
        Reply reply;
    };
    const Case cases[] = {
        {"dripping body",
         Reply::Drip(head + std::string(100000, 'd'), std::chrono::milliseconds(100), head.size())},
        {"silent after the request", Reply::Silent()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left the flag set, so it is cleared before each exchange starts.
        platform::SetExchangesStopped(false);
        LoopbackServer server;
        server.Enqueue(c.reply);
        // Sets the stop half a second in, while Run blocks on this thread.
        std::thread stopper([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            platform::SetExchangesStopped(true);
        });
        const auto start = std::chrono::steady_clock::now();
        const platform::ExchangeResult result = HttpExchange().Run(RequestTo(server));
        const double took = SecondsSince(start);
        // Joined before any expectation, so the thread is finished before the next case clears the
        // flag.
        stopper.join();
        EXPECT_EQ(result.failure, ExchangeFailure::Timeout) << result.detail;
        // 0.5 s until the stop, plus the one second allowed to end, plus 0.5 s of slack gives the
        // 2 s bound.
        EXPECT_LT(took, 1.5 + 0.5) << "ended within a second of the stop";
    }
    // The flag is still set from the last case, so even a server that would answer "ok" must be
    // refused at once, well under 0.5 s.
    LoopbackServer later;
    later.Enqueue(Reply::Ok("ok"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HttpExchange().Run(RequestTo(later)).failure, ExchangeFailure::Timeout);
    EXPECT_LT(SecondsSince(start), 0.5);
    platform::SetExchangesStopped(false);
    LoopbackServer again;
    again.Enqueue(Reply::Ok("ok"));
    // Only after SetExchangesStopped(false) does the same kind of exchange succeed again.
    EXPECT_TRUE(HttpExchange().Run(RequestTo(again)).ok()) << "cleared, exchanges run again";
}

} // namespace
} // namespace kesmora::test
