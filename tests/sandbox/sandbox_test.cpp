// Records and pictures through the real helper program: hostile items cost only their
// own result (and at most the helper, which is replaced), honest ones give what the
// tiles show, and nothing leaks.
#include "sandbox/sandbox.h"

#include "sandbox/helper_path.h"
#include "tests/sandbox/filter_reader.h"
#include "tests/sandbox/sandbox_fixture.h"
#include "tests/support/missing_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_printer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/seccomp.h>
#include <memory>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kesmora {
namespace {

using test::Convert;

// Set in the environment of a stand-in helper (this program started again): it says it
// is ready, then its main thread ends while another thread runs on.
constexpr const char* kMainThreadEnds = "KESMORA_TEST_MAIN_THREAD_ENDS";

// Runs as a namespace-scope initializer, so it acts before gtest's main starts. Without the
// variable it returns false and the program runs as a normal test binary. With the variable, the
// process writes one ready frame and starts a detached thread that pauses forever. Then it ends
// only its main thread with pthread_exit, so the process lives on with that thread gone.
const bool g_standIn = [] {
    if (std::getenv(kMainThreadEnds) == nullptr)
        return false;
    // The frame is a four-byte length in native byte order, here 2, followed by the two payload
    // bytes. It matches the struct.pack('=I', 2) + b'K\x05' that the Python scripts below write.
    const std::uint32_t length = 2;
    char ready[6] = {0, 0, 0, 0, 'K', 5};
    std::memcpy(ready, &length, sizeof length);
    // A short or failed write would leave the sandbox waiting for a ready message that never
    // comes, so the process ends instead.
    if (::write(1, ready, sizeof ready) != static_cast<ssize_t>(sizeof ready))
        ::_exit(1);
    // Detached, this thread is what keeps the process running once the main thread has exited
    // below.
    std::thread([] {
        for (;;)
            ::pause();
    }).detach();
    ::pthread_exit(nullptr);
}();

// One temporary folder that lives for the whole suite. Make copies the converter arguments,
// appends the output file's path in that folder as the last argument, and returns the bytes
// Convert produced there.
struct Pictures {
    test::TempDir dir;
    // Returns whatever Convert gives back; the picture test asserts it is not empty before using
    // it.
    Bytes Make(const std::vector<std::string>& arguments, const char* file) {
        std::vector<std::string> all = arguments;
        all.push_back(dir.File(file));
        return Convert(dir.path(), all);
    }
};

class SandboxTest : public ::testing::Test {
protected:
    // Created once for the suite, so every test that makes pictures shares one temporary folder.
    // TearDownTestSuite deletes it and resets the pointer.
    static void SetUpTestSuite() { pictures_ = new Pictures; }
    static void TearDownTestSuite() {
        delete pictures_;
        pictures_ = nullptr;
    }
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against an empty
    // helper path.
    void SetUp() override {
        if (SandboxHelperPath().empty())
            GTEST_FAIL() << "the helper was not built";
    }

    // An honest record still reads after whatever came before.
    void ExpectHonestRecord(ContentSandbox& sandbox) {
        // Reads a fixed JSON record through the same sandbox the caller used. Callers run it after
        // a hostile item, so it checks that a killed or failed helper was replaced and the sandbox
        // still serves.
        const AdRecordValues values = sandbox.ReadRecord(R"({"picture": "p.png", "site": "s"})");
        EXPECT_EQ(values.picture, Text("p.png")) << "the next record reads";
        EXPECT_EQ(values.site, Text("s"));
    }

    static Pictures* pictures_;
};
Pictures* SandboxTest::pictures_ = nullptr;

TEST_F(SandboxTest, RecordsGiveTheirValuesOrNothing) {
    // 100,000 opening brackets followed by as many closing ones, deep enough that a recursive
    // parser would exhaust its stack.
    const std::string nested = std::string(100000, '[') + std::string(100000, ']');
    // 5 << 20 is 5,242,880 brackets on each side, 10,485,760 bytes in all, which is the 10 MiB the
    // case's name gives.
    const std::string huge = std::string(5 << 20, '[') + std::string(5 << 20, ']');
    // 200,000 unary operators in front of one literal make an expression nested as deep as the
    // operator count.
    const std::string unary = std::string(200000, '!') + "1";
    struct Case {
        const char* name;
        std::string record;
        Text picture;
        Text site;
    } const cases[] = {
        {"JSON record", R"({"picture": "http://127.0.0.1/p.png", "site": "http://127.0.0.1/s"})",
         "http://127.0.0.1/p.png", "http://127.0.0.1/s"},
        {"script expression", "(function () { return {picture: 'a' + 'b', site: 1 + 2}; })()", "ab",
         "3"},
        {"GBK text", "{\"picture\": \"\xC4\xE3\", \"site\": \"\"}", "\xC4\xE3", ""},
        {"no such members", "[1, 2]", "", ""},
        {"HTML error page", "<html><body>502</body></html>", "", ""},
        // A native stack overflow in the compiler: the helper dies.
        {"deep regular expression",
         R"JS((function(){ new RegExp("(".repeat(40000) + ")".repeat(40000)); return {}; })())JS",
         "", ""},
        {"thrown object whose string form never ends",
         "(function(){ throw {toString: function(){ for(;;){} }} })()", "", ""},
        {"JSON of a huge sparse array",
         "(function(){ var a = []; a.length = 1e8; return {picture: JSON.stringify(a), site: "
         "'s'}; })()",
         "", ""},
        {"endless loop", "(function(){ while(1){} })()", "", ""},
        // The engine's memory guard, or else the address-space limit, ends it.
        {"memory-eating loop",
         "(function(){ var a = []; for (;;) a.push(new Array(1e5).fill(a.length)); })()", "", ""},
        {"endless loop as a statement", "while(1){}", "", ""},
        {"deep nesting", nested, "", ""},
        {"deep expression", unary, "", ""},
        {"10 MiB of nesting", huge, "", ""},
    };
    // One sandbox is reused for every case. A case that ends its helper must therefore leave the
    // next case, and the honest record after it, working.
    ContentSandbox sandbox;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hostile cases expect both values empty: the item fails alone instead of failing the test
        // run.
        const AdRecordValues values = sandbox.ReadRecord(Text(c.record));
        EXPECT_EQ(values.picture, c.picture);
        EXPECT_EQ(values.site, c.site);
        // Runs after every case, not just once, so any case that broke the sandbox shows up under
        // that case's trace name.
        ExpectHonestRecord(sandbox);
    }
}

TEST_F(SandboxTest, PicturesGiveTheTileOrNothing) {
    Pictures& p = *pictures_;
    // In the cases below, the last argument shows up as a delay ten times larger in milliseconds:
    // 20 becomes 200, 5 becomes 50, 3 becomes 30. This GIF is expected to give 3 frames of 12x8.
    const Bytes animation = test::MakeAnimatedGif(12, 8, 3, 20);
    Bytes ico = p.Make({"-size", "16x16", "xc:#FFFF00"}, "icon.ico");
    Bytes cur = ico;
    // The size guard keeps a too-short converter output from being indexed out of range. The case
    // would then fail on its own expectations.
    if (cur.size() > 2)
        cur.str()[2] = 2; // the same file as a cursor
    struct Case {
        const char* name;
        Bytes bytes;
        int minFrames, maxFrames;
        // delayMs of 0 leaves the delay unchecked, just as pixel 0 leaves the colour unchecked.
        int width = 0, height = 0, delayMs = 0;
        // Expected as 0xAARRGGBB: the colour #336699 fully opaque is 0xFF336699.
        std::uint32_t pixel = 0; // top-left pixel, 0: not looked at
    } const cases[] = {
        {"PNG larger than a tile", p.Make({"-size", "400x150", "xc:#336699"}, "large.png"), 1, 1,
         345, 100, 0, 0xFF336699},
        {"small PNG", p.Make({"-size", "20x10", "xc:#FF0000"}, "small.png"), 1, 1, 20, 10, 0,
         0xFFFF0000},
        {"JPEG", p.Make({"-size", "30x20", "xc:#00FF00"}, "j.jpg"), 1, 1, 30, 20},
        {"BMP", p.Make({"-size", "30x20", "xc:#0000FF"}, "b.bmp"), 1, 1, 30, 20, 0, 0xFF0000FF},
        {"icon", ico, 1, 1, 16, 16, 0, 0xFFFFFF00},
        {"cursor", cur, 1, 1, 16, 16, 0, 0xFFFFFF00},
        {"PCX", p.Make({"-size", "30x20", "xc:#FF00FF"}, "x.pcx"), 1, 1, 30, 20, 0, 0xFFFF00FF},
        {"animated GIF", animation, 3, 3, 12, 8, 200, 0xFFFF0000},
        {"animated GIF larger than a tile", test::MakeAnimatedGif(400, 120, 2, 5), 2, 2, 345, 100,
         50, 0xFFFF0000},
        {"not a picture", Bytes(std::string("hello, this is no picture at all")), 0, 0},
        {"decompression bomb", test::MakeZeroPng(30000, 30000), 0, 0},
        // Cut in the second frame: the frames before the cut play, as a movie would play them.
        {"GIF cut short", Bytes(animation.str().substr(0, animation.size() / 2)), 1, 2, 12, 8},
        {"GIF with many frames", test::MakeAnimatedGif(4, 4, 300, 3), kMaxTileFrames,
         kMaxTileFrames, 4, 4, 30},
        // Decodes for seconds: either within the deadline, clipped, or not at all.
        {"large progressive JPEG",
         p.Make({"-size", "4000x4000", "xc:", "+noise", "Random", "-quality", "95", "-interlace",
                 "Plane"},
                "progressive.jpg"),
         0, 1, 345, 100},
    };
    // As with records, one sandbox serves all pictures. A decoder crash or timeout on one case
    // must not spoil the later ones or the honest record after each.
    ContentSandbox sandbox;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops the test at once if conversion failed, rather than sending empty bytes that would
        // look like a picture that decodes to nothing.
        ASSERT_FALSE(c.bytes.empty()) << "convert made no picture";
        const TilePicture picture = sandbox.DecodePicture(c.bytes);
        const int frames = static_cast<int>(picture.frames.size());
        // A range rather than one count lets the cut GIF give 1 or 2 frames, and the slow
        // progressive JPEG give 0 or 1.
        EXPECT_GE(frames, c.minFrames);
        EXPECT_LE(frames, c.maxFrames);
        for (const TileFrame& frame : picture.frames) {
            EXPECT_EQ(frame.width, c.width);
            EXPECT_EQ(frame.height, c.height);
            // Each frame holds one 32-bit pixel per position. The 345x100 cases expect 34,500
            // pixels whatever the size of the input.
            EXPECT_EQ(frame.pixels.size(), static_cast<std::size_t>(c.width * c.height));
            // Delays are checked only on animations and only where the case names one, because a
            // single frame's delay means nothing here.
            if (frames > 1 && c.delayMs > 0) {
                EXPECT_EQ(frame.delayMs, c.delayMs);
            }
        }
        // Skipped for cases that expect no frames, and for the progressive JPEG when it gave none,
        // since frames[0] does not exist then.
        if (c.pixel != 0 && !picture.empty()) {
            EXPECT_EQ(picture.frames[0].pixels[0], c.pixel);
        }
        ExpectHonestRecord(sandbox);
    }
}

// Spawn hands back a helper that is still warming up; one that never gets ready is
// waited for, and given up, only by the first item.
TEST_F(SandboxTest, SpawnDoesNotWaitForTheHelper) {
    // The script replaces itself with a long sleep, so it never writes a ready message. The 300 ms
    // given to the sandbox is how long an item would wait for it.
    test::TempDir dir;
    const std::string never = dir.File("never-ready");
    test::WriteFile(never, "#!/bin/sh\nexec /bin/sleep 600\n");
    ASSERT_EQ(::chmod(never.c_str(), 0700), 0);
    ContentSandbox stuck(never, std::chrono::milliseconds(300));
    // Spawn returns true at once, though this helper will never be ready.
    ASSERT_TRUE(stuck.Spawn());
    const pid_t waiting = stuck.HelperPid();
    EXPECT_GT(waiting, 0) << "a helper that never says it is ready was not kept";
    // Signal 0 only checks that the process exists, so success shows Spawn left the unready helper
    // running.
    EXPECT_EQ(::kill(waiting, 0), 0) << "the helper was given up by Spawn";

    ContentSandbox sandbox;
    ASSERT_TRUE(sandbox.Spawn());
    ExpectHonestRecord(sandbox);
    // A count of 1 shows the first record used the helper Spawn started, rather than starting
    // another.
    EXPECT_EQ(sandbox.HelpersStarted(), 1) << "the spawned helper served the first record";
}

TEST_F(SandboxTest, AHelperKilledFromOutsideIsReplaced) {
    ContentSandbox sandbox;
    ASSERT_TRUE(sandbox.Start());
    const pid_t first = sandbox.HelperPid();
    ASSERT_GT(first, 0);
    ::kill(first, SIGKILL);
    // Waits for the kill to take effect, so the record below meets a dead helper rather than
    // racing it.
    ASSERT_TRUE(test::WaitUntilEnded(first, 5000));
    ExpectHonestRecord(sandbox);
    EXPECT_NE(sandbox.HelperPid(), first);
    // Exactly two starts: the original and one replacement, with no spare, because no item failed.
    EXPECT_EQ(sandbox.HelpersStarted(), 2);
}

// A helper killed for an item is followed by one that was already warming: the next
// item costs no helper's start, and while items keep failing a spare stays ready. A
// healthy run keeps no spare.
TEST_F(SandboxTest, AKilledHelperIsFollowedByAWarmSpare) {
    // With 300 ms per item, the endless loop below runs past the limit and its helper is killed.
    ContentSandbox sandbox(SandboxHelperPath(), std::chrono::milliseconds(300));
    ExpectHonestRecord(sandbox);
    ExpectHonestRecord(sandbox);
    EXPECT_EQ(sandbox.HelpersStarted(), 1) << "no spare while all is well";
    const pid_t first = sandbox.HelperPid();

    // HelperPid is -1 right after the kill: the failed helper is gone and the spare has not yet
    // been taken.
    EXPECT_TRUE(sandbox.ReadRecord("(function(){ while(1){} })()").site.empty());
    EXPECT_EQ(sandbox.HelperPid(), -1);
    EXPECT_EQ(sandbox.HelpersStarted(), 2) << "the spare starts with the kill";
    ExpectHonestRecord(sandbox);
    EXPECT_NE(sandbox.HelperPid(), first);
    // The count rises again after the spare is taken. That shows a new spare is started while the
    // run counts as failing.
    EXPECT_EQ(sandbox.HelpersStarted(), 3) << "the spare taken, the next one warming";
}

// An idle sandbox ends its helpers, the spare included; the next item starts a fresh one
// and is served, without a spare beside it.
TEST_F(SandboxTest, StopEndsTheHelperAndTheSpare) {
    ContentSandbox sandbox(SandboxHelperPath(), std::chrono::milliseconds(300));
    ExpectHonestRecord(sandbox);
    const pid_t first = sandbox.HelperPid();
    // Stop ends the helper; the check below also needs it reaped, since signal 0 still succeeds on
    // an unreaped zombie.
    sandbox.Stop();
    EXPECT_EQ(sandbox.HelperPid(), -1);
    EXPECT_NE(::kill(first, 0), 0) << "the stopped helper still runs";
    ExpectHonestRecord(sandbox);
    // The first record after Stop starts one fresh helper, making two starts in all.
    EXPECT_EQ(sandbox.HelpersStarted(), 2);

    EXPECT_TRUE(sandbox.ReadRecord("(function(){ while(1){} })()").site.empty());
    // The kill starts a spare, the third helper.
    EXPECT_EQ(sandbox.HelpersStarted(), 3) << "the spare starts with the kill";
    sandbox.Stop();
    ExpectHonestRecord(sandbox);
    // The record after the second Stop needs a fourth start. That means the spare did not survive
    // Stop.
    EXPECT_EQ(sandbox.HelpersStarted(), 4) << "the spare outlived Stop, or a new one was made";
}

// A user namespace whose map is refused needs root (see test::UserNamespaces): without
// it the case is left out, which under CI fails the test.
bool RootOrSaid() {
    // Root can build the refused-map namespace, so the case runs.
    if (::geteuid() == 0)
        return true;
    // Outside CI the case is skipped quietly. Under CI a non-fatal failure is recorded but the
    // caller still skips the case.
    if (test::InCi())
        ADD_FAILURE() << "a user namespace whose map is refused needs root";
    return false;
}

// The calls the self-check must find refused on every thread of the helper.
constexpr const char* kRefusedCalls[] = {"socket",
                                         "connect",
                                         "openat",
                                         "execve",
                                         "fork",
                                         "clone3",
                                         "tgkill",
                                         "tkill",
                                         "kill",
                                         "rt_sigqueueinfo",
                                         "pidfd_open",
                                         "pidfd_getfd",
                                         "ptrace",
                                         "process_vm_readv",
                                         "setpriority",
                                         "prlimit64",
                                         "fchmodat2",
                                         "setxattr",
                                         "utimensat",
                                         "shmget",
                                         "io_uring_setup",
                                         "bpf",
                                         "userfaultfd",
                                         "unshare",
                                         "mount",
                                         "fcntl-setown",
                                         "fcntl-setown-ex",
                                         "fcntl-setsig",
                                         "fcntl-async",
                                         "fcntl-setlease",
                                         "fcntl-notify",
                                         "memfd-1gib",
                                         "mmap-exec",
                                         "mprotect-exec",
                                         "newfstatat-path"};

TEST_F(SandboxTest, SelfCheckFindsEveryCallRefusedOnEveryThread) {
    // The first report line expected when user namespaces work: every layer held except Landlock.
    const char* const namespaces = "layers: namespaces=held pid-namespace=held empty-root=held "
                                   "landlock=absent limits=held filter=held";
    // The first line expected without usable user namespaces: Landlock stands in the place of the
    // namespace layers.
    const char* const landlock = "layers: namespaces=absent pid-namespace=absent "
                                 "empty-root=absent landlock=held limits=held filter=held";
    using test::UserNamespaces;
    struct Case {
        const char* name;
        UserNamespaces userNamespaces;
        const char* layers;
        // "unknown" adds no argument to the helper's command line. Any other value is passed as
        // the last call to try, which the filter must answer by killing the helper.
        const char* lastCall; // a call that kills
    } const cases[] = {
        {"namespaces", UserNamespaces::kAsTheMachine, namespaces, "unknown"},
        {"no user namespaces", UserNamespaces::kNone, landlock, "unknown"},
        {"user namespace map refused", UserNamespaces::kMapRefused, landlock, "unknown"},
        {"x32 entry point", UserNamespaces::kAsTheMachine, namespaces, "x32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The refused-map case needs root to set up; RootOrSaid decides whether it is skipped
        // quietly or counted as a failure.
        if (c.userNamespaces == UserNamespaces::kMapRefused && !RootOrSaid())
            continue;
        std::vector<std::string> argv{SandboxHelperPath(), "--self-check"};
        if (std::string(c.lastCall) != "unknown")
            argv.push_back(c.lastCall);
        const test::Finished run = test::RunToEnd(argv, c.userNamespaces, 30000);
        std::istringstream lines(run.output);
        std::string line;
        // The report's first line is the layers line. Thread lines follow, then the line naming
        // the last call.
        std::getline(lines, line);
        EXPECT_EQ(line, c.layers);
        int threads = 0;
        // rfind(prefix, 0) == 0 tests that the line starts with "thread ". When the loop ends,
        // line holds the first line that does not, which is checked below.
        while (std::getline(lines, line) && line.rfind("thread ", 0) == 0) {
            // A sanitizer runtime's own threads take no signal; the running helper's
            // threads are all looked at from outside in the next test.
            if (line.find("not probed (blocks signals)") != std::string::npos)
                continue;
            // Only probed threads count. The threads skipped above neither count toward the
            // minimum nor need their calls refused.
            ++threads;
            for (const char* call : kRefusedCalls)
                EXPECT_NE(line.find(std::string(" ") + call + "=refused"), std::string::npos)
                    << call << " on " << line;
            // No call may be reported allowed, not even one missing from kRefusedCalls.
            EXPECT_EQ(line.find("=allowed"), std::string::npos) << line;
        }
        EXPECT_GE(threads, 2) << "the engine's watchdog thread is probed too";
        EXPECT_EQ(line, std::string("last call ") + c.lastCall + ":") << "the last call ends it";
        // Either the kernel's SIGSYS ended the helper directly, or something between reported it
        // as exit status 128 plus the signal number. On x86-64, where SIGSYS is 31, that is 159.
        const bool killedByFilter =
            (WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSYS) ||
            (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 128 + SIGSYS);
        EXPECT_TRUE(killedByFilter) << "wait status " << run.status;
    }
}

TEST_F(SandboxTest, EveryThreadOfARunningHelperIsFilteredInNamespacesOfItsOwn) {
    ContentSandbox sandbox;
    ExpectHonestRecord(sandbox);
    // Entries read as "pid/tid" here and below: the part before the slash names a process of the
    // helper's tree, the part after names a thread.
    const std::vector<std::string> threads = test::ThreadsOfTree(sandbox.HelperPid());
    EXPECT_GE(threads.size(), 3u) << "the keeper, the serving thread and the engine's watchdog";
    for (const std::string& thread : threads) {
        // In /proc status, Seccomp 2 means a filter is installed and NoNewPrivs 1 means the thread
        // can no longer gain privileges through exec.
        EXPECT_EQ(test::StatusField(thread, "Seccomp"), "2") << thread;
        EXPECT_EQ(test::StatusField(thread, "NoNewPrivs"), "1") << thread;
    }
    ASSERT_FALSE(threads.empty());
    // The serving process is the last one of the tree.
    const std::string serving = "/proc/" + threads.back().substr(0, threads.back().find('/'));
    for (const char* ns : {"user", "net", "ipc", "mnt", "pid"}) {
        // readlink writes no terminating zero. The zeroed buffers and the size minus one keep each
        // name a valid C string.
        char ours[128] = {}, its[128] = {};
        const std::string name = std::string("/ns/") + ns;
        ASSERT_GT(::readlink(("/proc/self" + name).c_str(), ours, sizeof ours - 1), 0);
        ASSERT_GT(::readlink((serving + name).c_str(), its, sizeof its - 1), 0) << serving;
        // Link text like ns:[number] names the namespace, so different text means the helper's
        // process is not in this test's namespace of that kind.
        EXPECT_STRNE(ours, its) << ns << " namespace of " << serving;
    }
}

// The filter as the kernel holds it on each thread, read from outside and run on the
// calls a helper taken over would make to reach beyond itself: every one is refused
// on every thread, while the calls the helper lives on still pass.
TEST_F(SandboxTest, TheFilterReadFromOutsideRefusesWhatReachesOut) {
    if (::geteuid() != 0)
        MISSING_PEER() << "reading a filter with ptrace needs root";
    ContentSandbox sandbox;
    ExpectHonestRecord(sandbox);
    // For F_SETOWN, a negative owner means a process group. 0u - parent gives, in the low 32 bits
    // the kernel reads, the negated PID of this process.
    const auto parent = static_cast<std::uint64_t>(::getpid());
    constexpr std::uint64_t kSomewhere = 0x10000; // a pointer: the filter cannot read it
    struct Case {
        const char* name;
        test::FilterCall call;
        bool allowed;
    } const cases[] = {
        {"fcntl F_GETFL", {SYS_fcntl, {0, F_GETFL}}, true},
        {"fcntl F_SETFL O_NONBLOCK", {SYS_fcntl, {0, F_SETFL, O_RDWR | O_NONBLOCK}}, true},
        {"fcntl F_DUPFD_CLOEXEC", {SYS_fcntl, {0, F_DUPFD_CLOEXEC, 0}}, true},
        {"fcntl F_SETOWN", {SYS_fcntl, {0, F_SETOWN, parent}}, false},
        {"fcntl F_SETOWN process group", {SYS_fcntl, {0, F_SETOWN, 0u - parent}}, false},
        {"fcntl F_SETOWN_EX", {SYS_fcntl, {0, F_SETOWN_EX, kSomewhere}}, false},
        {"fcntl F_SETSIG SIGKILL", {SYS_fcntl, {0, F_SETSIG, SIGKILL}}, false},
        {"fcntl F_SETFL O_ASYNC", {SYS_fcntl, {0, F_SETFL, O_RDWR | O_ASYNC}}, false},
        {"fcntl F_SETLEASE", {SYS_fcntl, {0, F_SETLEASE, F_WRLCK}}, false},
        {"fcntl F_NOTIFY", {SYS_fcntl, {0, F_NOTIFY, DN_MODIFY}}, false},
        {"newfstatat without a path", {SYS_newfstatat, {0, 0, kSomewhere, AT_EMPTY_PATH}}, true},
        {"newfstatat with a path",
         {SYS_newfstatat, {0, kSomewhere, kSomewhere, AT_EMPTY_PATH}},
         false},
        {"memfd_create", {SYS_memfd_create, {kSomewhere, MFD_CLOEXEC}}, false},
        {"mmap readable and writable",
         {SYS_mmap, {0, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, ~0ull}},
         true},
        {"mmap executable",
         {SYS_mmap, {0, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, ~0ull}},
         false},
        {"mprotect executable", {SYS_mprotect, {kSomewhere, 4096, PROT_READ | PROT_EXEC}}, false},
    };
    // Read after the honest record, so every thread the helper starts for serving exists and is
    // listed.
    const std::vector<std::string> threads = test::ThreadsOfTree(sandbox.HelperPid());
    ASSERT_FALSE(threads.empty());
    // The serving process is the last one of the tree; the keeper before it may do less.
    const std::string serving = threads.back().substr(0, threads.back().find('/'));
    for (const std::string& thread : threads) {
        std::string error;
        // The thread id is the part after the slash.
        const pid_t tid = std::stoi(thread.substr(thread.rfind('/') + 1));
        const std::vector<test::FilterProgram> filters = test::ReadFilters(tid, &error);
        ASSERT_FALSE(filters.empty()) << thread << ": " << error;
        const bool servingThread = thread.substr(0, thread.find('/')) == serving;
        for (const Case& c : cases) {
            // Refused calls are checked on every thread. Allowed ones only on threads of the
            // serving process, because the keeper's filter may refuse more.
            if (c.allowed && !servingThread)
                continue;
            // Runs the kernel's own filter programs for the thread on the described call and
            // compares the resulting action with SECCOMP_RET_ALLOW.
            const std::uint32_t action = test::RunFilters(filters, c.call, &error);
            EXPECT_EQ(action == SECCOMP_RET_ALLOW, c.allowed)
                << c.name << " on " << thread << ": action " << std::hex << action << " " << error;
        }
    }
}

// In a child process whose user namespaces are as `userNamespaces` says: 0 when an
// honest record read through a fresh helper gave its values.
int HonestRecordIn(test::UserNamespaces userNamespaces) {
    // Forked so that limiting user namespaces changes only the child, not the test process.
    const pid_t child = ::fork();
    if (child == 0) {
        // Exit status 2 tells the caller the namespace limit could not be set up, as opposed to 1
        // for a record that did not read.
        if (!test::LimitUserNamespaces(userNamespaces))
            ::_exit(2);
        bool read = false;
        {
            // The inner scope destroys the sandbox before _exit, which runs no destructors, so its
            // helpers are ended by the sandbox itself.
            ContentSandbox sandbox;
            const AdRecordValues values =
                sandbox.ReadRecord(R"({"picture": "p.png", "site": "s"})");
            read = values.picture == Text("p.png") && values.site == Text("s");
        }
        ::_exit(read ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    // Exit codes pass through. A signal becomes 128 plus its number, and a failed fork or wait
    // gives -1, so only 0 means success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(SandboxTest, AnHonestRecordReadsWhereUserNamespacesAreMissingOrTheirMapRefused) {
    using test::UserNamespaces;
    struct Case {
        const char* name;
        UserNamespaces userNamespaces;
    } const cases[] = {
        {"as the machine", UserNamespaces::kAsTheMachine},
        {"no user namespaces", UserNamespaces::kNone},
        {"user namespace map refused", UserNamespaces::kMapRefused},
    };
    for (const Case& c : cases) {
        // Skips the refused-map case unless RootOrSaid allows it.
        if (c.userNamespaces == UserNamespaces::kMapRefused && !RootOrSaid())
            continue;
        EXPECT_EQ(HonestRecordIn(c.userNamespaces), 0)
            << c.name << " (1: no values, 2: could not be set up)";
    }
}

// In a root whose /tmp no file system can be mounted on: 0 when the helper still
// serves an honest record there and says, on stderr and in its layers, that it has no
// empty root.
int EmptyRootMissingIsSaid(const std::string& scratch) {
    // The return codes of 10 and up mark set-up failures, kept apart from the 1 to 3 that judge
    // the helper.
    if (!test::EnterRootWithoutTmpFolder(scratch, SandboxHelperPath()))
        return 10;
    // dup2 does not carry the descriptor's close-on-exec flag over to 2. Processes started from
    // here therefore inherit a stderr that writes into /stderr.log.
    const int log = ::open("/stderr.log", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log < 0 || ::dup2(log, 2) != 2)
        return 11;
    bool read = false;
    {
        // The helper path is given inside the new root, since the test's own paths may not exist
        // there.
        ContentSandbox sandbox("/kesmora-sandbox");
        const AdRecordValues values = sandbox.ReadRecord(R"({"picture": "p.png", "site": "s"})");
        read = values.picture == Text("p.png") && values.site == Text("s");
    }
    // The self-check runs after the sandbox's scope has closed, and the checks below come in a
    // fixed order. Each exit code therefore names the first thing that went wrong.
    const test::Finished run = test::RunToEnd({"/kesmora-sandbox", "--self-check"},
                                              test::UserNamespaces::kAsTheMachine, 30000);
    if (!read)
        return 1;
    if (test::ReadFile("/stderr.log").find("kesmora-sandbox: no empty root") == std::string::npos)
        return 2;
    // Only the start of the layers line is checked: namespaces held but the empty root absent.
    return run.output.rfind("layers: namespaces=held pid-namespace=held empty-root=absent", 0) == 0
               ? 0
               : 3;
}

TEST_F(SandboxTest, AHelperWithoutItsEmptyRootSaysSo) {
    if (::geteuid() != 0)
        MISSING_PEER() << "a root of the test's own needs root";
    test::TempDir dir;
    const std::string scratch = dir.File("root");
    ASSERT_EQ(::mkdir(scratch.c_str(), 0755), 0);
    // The child changes its root and stderr, so it is forked to leave the test process untouched.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(EmptyRootMissingIsSaid(scratch));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    // A plain exit is asserted first, so a crash in the child reports its raw status instead of an
    // exit code.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no values; 2: not said on stderr; 3: layers wrong; "
                                         "10 and up: the set-up failed";
}

TEST_F(SandboxTest, AHelperEndsWithTheProgram) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    // The forked child plays the program: it starts a helper, reports its PID through the pipe,
    // then waits forever.
    const pid_t program = ::fork();
    if (program == 0) {
        ContentSandbox sandbox;
        // -1 is sent if Start failed, and the parent's ASSERT_GT then stops the test.
        const pid_t helper = sandbox.Start() ? sandbox.HelperPid() : -1;
        if (::write(pipe[1], &helper, sizeof helper) != sizeof helper)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(pipe[1]);
    pid_t helper = -1;
    ASSERT_EQ(::read(pipe[0], &helper, sizeof helper), static_cast<ssize_t>(sizeof helper));
    ::close(pipe[0]);
    ASSERT_GT(helper, 0);
    // The helper's processes are listed while the program lives. After the kill, the tree could no
    // longer be found from the helper's PID.
    const std::vector<std::string> threads = test::ThreadsOfTree(helper);
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    for (const std::string& thread : threads) {
        const pid_t process = std::stoi(thread.substr(0, thread.find('/')));
        // Every process of the helper's tree must end once the program is gone.
        EXPECT_TRUE(test::WaitUntilEnded(process, 5000)) << "helper process " << process;
    }
}

TEST_F(SandboxTest, AHelperWhoseMainThreadEndedIsKilledAndReaped) {
    char self[4096] = {};
    // The path of this test binary, which the script runs again with the variable set so g_standIn
    // acts.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // The helper's environment is not ours: the stand-in sets its own.
    test::TempDir dir;
    const std::string standIn = dir.File("stand-in");
    // The variable is set on the exec line because, as the comment above says, the helper does not
    // get the test's environment.
    test::WriteFile(standIn,
                    std::string("#!/bin/sh\n") + kMainThreadEnds + "=1 exec '" + self + "'\n");
    ASSERT_EQ(::chmod(standIn.c_str(), 0700), 0);
    ContentSandbox sandbox(standIn, std::chrono::milliseconds(300));
    ASSERT_TRUE(sandbox.Start());
    const pid_t first = sandbox.HelperPid();
    // WaitUntilEnded succeeds once the main thread has ended, even though the detached thread
    // keeps the process running.
    ASSERT_TRUE(test::WaitUntilEnded(first, 5000)) << "its main thread ends";
    // The reply is ignored. The call only gives the sandbox an item to serve, during which it
    // deals with the broken helper.
    sandbox.ReadRecord("{}");
    errno = 0;
    // kill with signal 0 still succeeds on an unreaped zombie, so ESRCH shows the helper was both
    // killed and reaped.
    EXPECT_EQ(::kill(first, 0), -1) << "the helper is still there";
    EXPECT_EQ(errno, ESRCH);
}

// The helper reads hostile input: of the program's environment it gets what decides
// how a record reads (locale, time zone) and nothing else.
TEST_F(SandboxTest, AHelperGetsOnlyTheLocaleAndTimeZoneOfTheEnvironment) {
    test::TempDir dir;
    const std::string seen = dir.File("environment");
    const std::string helper = dir.File("helper.py");
    // The script writes the name of each variable it received, one per line, before its ready
    // message. When Start returns, the file is complete and closed.
    ASSERT_TRUE(test::WriteFile(helper, "#!/usr/bin/env python3\n"
                                        "import os, struct, time\n"
                                        "with open('" +
                                            seen +
                                            "', 'w') as f:\n"
                                            "    f.write(''.join(k + '\\n' for k in os.environ))\n"
                                            "os.write(1, struct.pack('=I', 2) + b'K\\x05')\n"
                                            "time.sleep(30)\n"));
    ::chmod(helper.c_str(), 0755);
    struct Case {
        const char* variable;
        bool passed;
    } const cases[] = {
        {"KESMORA_TEST_TOKEN", false},
        {"HOME", false},
        {"http_proxy", false},
        {"LD_PRELOAD_TEST", false},
        {"LANG", true},
        {"LC_ALL", true},
        {"LC_TIME", true},
        {"TZ", true},
    };
    std::vector<const char*> added;
    // Only variables not already set get a value, and only those are remembered. Unsetting them
    // afterwards restores the test's environment without touching values it already had.
    for (const Case& c : cases)
        if (std::getenv(c.variable) == nullptr) {
            ::setenv(c.variable, "x", 0);
            added.push_back(c.variable);
        }
    {
        // The sandbox is destroyed before the variables are removed and the file is read.
        ContentSandbox sandbox(helper);
        EXPECT_TRUE(sandbox.Start());
    }
    for (const char* variable : added)
        ::unsetenv(variable);
    // The leading newline lets every name, including the first, be matched as a whole line. "TZ"
    // must not match inside a longer name, and "LC_ALL" inside "LC_ALL_X".
    const std::string names = "\n" + test::ReadFile(seen);
    for (const Case& c : cases)
        EXPECT_EQ(names.find(std::string("\n") + c.variable + "\n") != std::string::npos, c.passed)
            << c.variable << " in " << names;
}

// Something else in the program may reap any child of it. A helper reaped that way
// frees its number for the next process, which stopping the sandbox must leave alone.
// In a PID namespace of the test's own, the freed number is handed out at once.
int ReusedNumberSurvives(const std::string& standIn) {
    // Making mounts private keeps the new proc mount from spreading outside this mount namespace.
    // Mounting proc here makes ns_last_pid below refer to the test's own PID namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("proc", "/proc", "proc", 0, nullptr) != 0)
        return 10;
    ContentSandbox sandbox(standIn);
    if (!sandbox.Start())
        return 11;
    const pid_t helper = sandbox.HelperPid();
    // The helper script exits right after its ready message; reaping it here plays the other code
    // that reaps children.
    if (::waitpid(helper, nullptr, 0) != helper)
        return 12;
    {
        // Writing one less than the helper's number makes the next fork in this namespace receive
        // exactly that number.
        std::ofstream last("/proc/sys/kernel/ns_last_pid");
        last << helper - 1;
    }
    const pid_t next = ::fork();
    if (next == 0) {
        for (;;)
            ::pause();
    }
    // Any other number means the set-up did not work, and the outcome would prove nothing.
    if (next != helper) {
        ::kill(next, SIGKILL);
        return 13;
    }
    sandbox.Stop();
    // With WNOHANG, waitpid returns 0 only while the child still runs, so Stop must have left it
    // alone.
    const bool alive = ::waitpid(next, nullptr, WNOHANG) == 0;
    ::kill(next, SIGKILL);
    ::waitpid(next, nullptr, 0);
    return alive ? 0 : 1;
}

TEST_F(SandboxTest, AHelperReapedElsewhereLeavesTheNextProcessOfItsNumberAlone) {
    if (::geteuid() != 0)
        MISSING_PEER() << "a PID namespace of the test's own needs root";
    test::TempDir dir;
    const std::string standIn = dir.File("helper.py");
    ASSERT_TRUE(test::WriteFile(standIn, "#!/usr/bin/env python3\n"
                                         "import os, struct\n"
                                         "os.write(1, struct.pack('=I', 2) + b'K\\x05')\n"));
    ::chmod(standIn.c_str(), 0755);
    const pid_t outer = ::fork();
    if (outer == 0) {
        // unshare of the PID namespace affects only children created afterwards, which is why the
        // process forked next is the first one inside it.
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0)
            ::_exit(20);
        const pid_t first = ::fork(); // the first process of the new namespace
        if (first == 0)
            ::_exit(ReusedNumberSurvives(standIn));
        int status = 0;
        ::waitpid(first, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 21);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(outer, &status, 0), outer);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the process that took the helper's number was killed; "
                                         "10 and up: the set-up failed";
}

TEST_F(SandboxTest, AProgramRunsTheHelperOfItsOwnInstallOrBuildTreeOnly) {
    test::TempDir dir;
    const std::string root = dir.path();
    // A fake install tree, a fake build tree with a sibling folder whose name starts the same, and
    // an unrelated /opt. Each is created under the temporary root.
    for (const char* folder : {"/usr", "/usr/bin", "/usr/libexec", "/usr/libexec/kesmora", "/build",
                               "/build/tests", "/build/tests/sandbox", "/build/libexec",
                               "/build/libexec/kesmora", "/build-other", "/opt", "/opt/bin"})
        ASSERT_EQ(::mkdir((root + folder).c_str(), 0755), 0) << folder;
    const std::string installed = root + "/usr/libexec/kesmora/kesmora-sandbox";
    const std::string built = root + "/build/libexec/kesmora/kesmora-sandbox";
    // Both helper files exist and are executable, so the cases differ only in where the program
    // lives and which build helper it names.
    for (const std::string& helper : {installed, built}) {
        ASSERT_TRUE(test::WriteFile(helper, "#!/bin/sh\n"));
        ::chmod(helper.c_str(), 0755);
    }
    struct Case {
        const char* name;
        std::string ownFolder;
        std::string buildHelper;
        std::string chosen;
    } const cases[] = {
        {"installed", root + "/usr/bin", built,
         root + "/usr/bin/../libexec/kesmora/kesmora-sandbox"},
        {"in the build tree", root + "/build/tests/sandbox", built, built},
        {"installed elsewhere", root + "/opt/bin", built, ""},
        {"in a folder that only starts like the build tree", root + "/build-other", built, ""},
        {"in the build tree, helper not built", root + "/build/tests/sandbox",
         root + "/build/libexec/none", ""},
    };
    // The second argument is the build tree's root. The cases show a path counts as inside it only
    // below that folder, and only when the build helper exists.
    for (const Case& c : cases)
        EXPECT_EQ(sandbox::ChooseHelperPath(c.ownFolder, root + "/build", c.buildHelper), c.chosen)
            << c.name;
}

TEST_F(SandboxTest, RepliesOutOfBoundsFailTheItem) {
    // A stand-in helper that says it is ready, then gives one reply to every request.
    struct Case {
        const char* name;
        const char* reply; // Python bytes expression
    } const cases[] = {
        {"frame wider than a tile", "struct.pack('=iiIII', 0, 1, 346, 1, 0) + b'\\0' * 346 * 4"},
        {"too many frames", "struct.pack('=iI', 0, 101) + struct.pack('=III', 1, 1, 0) * 101 + "
                            "b'\\0' * 4 * 101"},
        {"delay too long", "struct.pack('=iiIII', 0, 1, 1, 1, 655351) + b'\\0' * 4"},
        {"bytes left over", "struct.pack('=iiIII', 0, 1, 1, 1, 0) + b'\\0' * 5"},
        {"cut frame", "struct.pack('=iiIII', 0, 1, 2, 2, 0) + b'\\0' * 4"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is rewritten for every case, and each case builds its own sandbox, which
        // starts its own helper.
        const std::string helper = dir.File("helper.py");
        test::WriteFile(helper,
                        std::string("#!/usr/bin/env python3\n"
                                    "import os, struct, sys\n"
                                    "def send(b): os.write(1, struct.pack('=I', len(b)) + b)\n"
                                    "send(b'K\\x05')\n"
                                    "while True:\n"
                                    "    n = os.read(0, 4)\n"
                                    "    if len(n) < 4: break\n"
                                    "    left = struct.unpack('=I', n)[0]\n"
                                    "    while left: left -= len(os.read(0, left))\n"
                                    "    send(") +
                            c.reply + ")\n");
        ::chmod(helper.c_str(), 0755);
        ContentSandbox sandbox(helper);
        // The bytes only need to reach the script, which ignores them and sends the case's reply.
        const TilePicture picture = sandbox.DecodePicture(Bytes(std::string("GIF89a..")));
        EXPECT_TRUE(picture.empty());
        // Beyond an empty picture, the sandbox must not keep a helper that gave such a reply.
        EXPECT_EQ(sandbox.HelperPid(), -1) << "a helper out of bounds is not kept";
    }
}

// A helper that confines itself with less than it should says so in its ready
// message; the program says it once on stderr.
TEST_F(SandboxTest, AWeakerConfinementIsSaidOnceOnStderr) {
    struct Case {
        const char* name;
        const char* layers; // the ready message's byte, as Python writes it
        const char* said;
    } const cases[] = {
        {"no user namespaces", "\\x02",
         "kesmora: no user namespaces; the content sandbox is confined by Landlock"},
        {"no empty root", "\\x01", "kesmora: the content sandbox could not make its empty root"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string helper = dir.File("helper.py");
        // The second byte of the ready payload is replaced with the case's value; the script then
        // sleeps so it stays running during Start.
        ASSERT_TRUE(test::WriteFile(helper, std::string("#!/usr/bin/env python3\n"
                                                        "import os, struct, time\n"
                                                        "os.write(1, struct.pack('=I', 2) + b'K") +
                                                c.layers + "')\ntime.sleep(30)\n"));
        ::chmod(helper.c_str(), 0755);
        const std::string log = dir.File("stderr.log");
        // stderr is saved, pointed at the log for the two sandboxes, then restored. The test's own
        // output goes back to where it was.
        const int saved = ::dup(2);
        const int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        ::dup2(file, 2);
        ::close(file);
        // Two sandboxes in one process both start with the weaker helper, so the message must not
        // be repeated.
        for (int i = 0; i < 2; ++i) {
            ContentSandbox sandbox(helper);
            EXPECT_TRUE(sandbox.Start()) << "helper " << i;
        }
        ::dup2(saved, 2);
        ::close(saved);
        const std::string said = test::ReadFile(log);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // The first and last occurrence coincide only when there is one, given the check above
        // that it is there at all.
        EXPECT_EQ(said.find("kesmora:"), said.rfind("kesmora:")) << "said once: " << said;
    }
}

TEST_F(SandboxTest, ALongRunOfHostileItemsLeaksNothing) {
    // Descriptors and child processes are counted first, so the final checks compare with this
    // test's starting state.
    const int descriptors = test::OpenDescriptors();
    const std::size_t children = test::ChildProcesses().size();
    {
        // 300 ms per item makes every looping record cost one helper kill, twelve in all.
        ContentSandbox sandbox(SandboxHelperPath(), std::chrono::milliseconds(300));
        for (int i = 0; i < 12; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(sandbox.ReadRecord("(function(){ while(1){} })()").site.empty());
            // Truncated GIF bytes that the decoder must fail on, giving an empty picture.
            EXPECT_TRUE(sandbox.DecodePicture(Bytes(std::string("GIF89a\x01"))).empty());
            // The helper, and the spare kept warm while items fail.
            EXPECT_LE(test::ChildProcesses().size(), children + 2);
        }
        // Each looping record ends its helper, so at least twelve have been started.
        EXPECT_GE(sandbox.HelpersStarted(), 12);
    }
    // Checked after the sandbox's destruction: every helper, spare and pipe it held must be gone.
    EXPECT_EQ(test::OpenDescriptors(), descriptors);
    EXPECT_EQ(test::ChildProcesses().size(), children);
}

TEST_F(SandboxTest, ItemsFromSeveralThreadsKeepTheirOwnReplies) {
    // A small 7x5 picture, so a reply meant for the record thread cannot pass the width check by
    // chance.
    const Bytes png = pictures_->Make({"-size", "7x5", "xc:#102030"}, "threads.png");
    ContentSandbox sandbox;
    // Each counter is written by one thread only, and both are read only after the joins.
    int wrongRecords = 0, wrongPictures = 0;
    std::thread records([&] {
        for (int i = 0; i < 20; ++i) {
            const std::string n = std::to_string(i);
            const AdRecordValues v =
                sandbox.ReadRecord(Text("{\"picture\": \"p" + n + "\", \"site\": \"s" + n + "\"}"));
            // Each record carries its loop index, so a reply swapped with another item would show
            // as a mismatch.
            wrongRecords += v.picture != Text("p" + n) || v.site != Text("s" + n);
        }
    });
    std::thread decodes([&] {
        for (int i = 0; i < 20; ++i) {
            const TilePicture picture = sandbox.DecodePicture(png);
            // The short-circuit keeps frames[0] from being read when no frame came back.
            wrongPictures += picture.frames.size() != 1 || picture.frames[0].width != 7;
        }
    });
    records.join();
    decodes.join();
    EXPECT_EQ(wrongRecords, 0);
    EXPECT_EQ(wrongPictures, 0);
    // No item failed, so the one helper served every item from both threads.
    EXPECT_EQ(sandbox.HelpersStarted(), 1);
}

} // namespace
} // namespace kesmora
