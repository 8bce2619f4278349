/*
 * Builds test images by hand, runs programs under chosen user-namespace limits, moves the calling
 * process into a root of its own, and inspects /proc. MakeZeroPng deflates zero rows with zlib and
 * frames them as chunks through PutChunk and PutU32; MakeAnimatedGif writes GIF blocks with PutU16
 * and LzwPixels. RunToEnd forks, applies LimitUserNamespaces in the child before execv, and
 * gathers stdout with ReadAvailable before reaping. ThreadsOfTree, StatusField, ChildProcesses and
 * WaitUntilEnded only read /proc, the last two through ReadStat.
 */
#include "tests/sandbox/sandbox_fixture.h"

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <zlib.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace kesmora::test {
namespace {

// Big-endian, as PNG lengths and CRCs are: 13 becomes 00 00 00 0D.
void PutU32(std::string* out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The length counts only data, while the CRC covers the four type bytes and the data.
void PutChunk(std::string* png, const char* type, const std::string& data) {
    PutU32(png, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    *png += body;
    PutU32(png, static_cast<std::uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// Field 3 of /proc/<pid>/stat (after the command in parentheses) and field 4.
bool ReadStat(const std::string& pid, char* state, pid_t* parent) {
    std::ifstream file("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return false;
    // The command may itself hold spaces or ')', so the last ')' marks its end; skipping two
    // characters passes ") " to reach the state letter.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream rest(line.substr(close + 2));
    return static_cast<bool>(rest >> *state >> *parent);
}

// Little-endian, as GIF sizes and delays are: 300 becomes 2C 01.
void PutU16(std::string* out, int v) {
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

// LZW with a clear code before every two pixels, so that every code stays 3 bits wide
// (2-bit pixels: clear is 4, end is 5).
std::string LzwPixels(int count, int index) {
    std::string bytes;
    unsigned buffer = 0;
    int bits = 0;
    // Codes are packed from the low bit up. Example: count 2, index 1 emits 4, 1, 1, 5; after
    // three codes bits is 9 and byte 0x4C goes out leaving one bit, and the end code plus the
    // final flush give 0x0A.
    auto put = [&](unsigned code) {
        buffer |= code << bits;
        for (bits += 3; bits >= 8; bits -= 8, buffer >>= 8)
            bytes.push_back(static_cast<char>(buffer & 0xFF));
    };
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0)
            put(4);
        put(static_cast<unsigned>(index));
    }
    put(5);
    if (bits > 0)
        bytes.push_back(static_cast<char>(buffer & 0xFF));
    std::string blocks;
    // The data is split into sub-blocks of at most 255 bytes, each after its length byte; the
    // zero-length block appended below closes it.
    for (std::size_t at = 0; at < bytes.size(); at += 255) {
        const std::string block = bytes.substr(at, 255);
        blocks.push_back(static_cast<char>(block.size()));
        blocks += block;
    }
    return blocks + std::string(1, '\0');
}

// unshare fails with EPERM; everything else is allowed.
bool DenyUnshare() {
    // Jump offsets count from the next instruction: a match falls through to the EPERM return,
    // anything else skips it with jf 1.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_unshare, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    // Without no_new_privs an unprivileged process may not install a filter; once installed it
    // stays on this process and on whatever it forks or executes.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

std::string ReadAvailable(int fd, int limitMs) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    char buffer[4096];
    // Polling in 100 ms slices keeps the deadline checked while nothing arrives; a read of 0 means
    // every write end has closed.
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 100};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

bool BindIn(const std::string& root, const char* name) {
    const std::string from = std::string("/") + name;
    const std::string to = root + from;
    char target[256] = {};
    const ssize_t length = ::readlink(from.c_str(), target, sizeof target - 1);
    // A link such as /bin into usr is recreated with the same target, which resolves inside the
    // new root once it is the root; a real folder is bound in recursively.
    if (length > 0)
        return ::symlink(target, to.c_str()) == 0;
    return ::mkdir(to.c_str(), 0755) == 0 &&
           ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
}

bool CopyExecutable(const std::string& from, const std::string& to) {
    const std::string bytes = ReadFile(from);
    return !bytes.empty() && WriteFile(to, bytes) && ::chmod(to.c_str(), 0755) == 0;
}

} // namespace

bool EnterRootWithoutTmpFolder(const std::string& scratch, const std::string& program) {
    // Making every mount private first keeps the tmpfs and binds below from propagating back to
    // the machine's namespace.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", scratch.c_str(), "tmpfs", 0, "mode=0755") != 0)
        return false;
    for (const char* name : {"usr", "etc", "dev", "proc", "bin", "sbin", "lib", "lib64"})
        if (::access((std::string("/") + name).c_str(), F_OK) == 0 && !BindIn(scratch, name))
            return false;
    const std::string old = scratch + "/old";
    // With the working folder at scratch, pivot_root(".", "old") makes it the root and moves the
    // machine's root to /old, which must exist first; chdir("/") then leaves the old root.
    if (!WriteFile(scratch + "/tmp", "") ||
        !CopyExecutable(program, scratch + "/kesmora-sandbox") || ::mkdir(old.c_str(), 0700) != 0 ||
        ::chdir(scratch.c_str()) != 0 || ::syscall(SYS_pivot_root, ".", "old") != 0 ||
        ::chdir("/") != 0)
        return false;
    // Detaching and removing /old leaves this root no path to the machine's file system.
    return ::umount2("/old", MNT_DETACH) == 0 && ::rmdir("/old") == 0;
}

bool LimitUserNamespaces(UserNamespaces userNamespaces) {
    switch (userNamespaces) {
    case UserNamespaces::kAsTheMachine:
        return true;
    case UserNamespaces::kNone:
        return DenyUnshare();
    case UserNamespaces::kMapRefused:
        // A program run as root gets the bounding set's capabilities, and a user
        // namespace whose creator lacked CAP_SETFCAP may not map root.
        return ::geteuid() == 0 && ::prctl(PR_CAPBSET_DROP, CAP_SETFCAP, 0, 0, 0) == 0;
    }
    return false;
}

Finished RunToEnd(const std::vector<std::string>& argv, UserNamespaces userNamespaces,
                  int limitMs) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int out[2];
    Finished finished;
    // O_CLOEXEC keeps the pipe ends out of the executed program; dup2 gives stdout a copy without
    // that flag, so only fd 1 stays open there.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return finished;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        // Exit 126 tells a failed limit apart from a failed execv (127) in the status.
        if (!LimitUserNamespaces(userNamespaces))
            ::_exit(126);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The deadline is fixed before reading, so reading and waiting share the one limitMs.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    finished.output = ReadAvailable(out[0], limitMs);
    ::close(out[0]);
    if (pid <= 0)
        return finished;
    // Its output may close before it has ended.
    while (::waitpid(pid, &finished.status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &finished.status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return finished;
}

std::vector<std::string> ThreadsOfTree(pid_t pid) {
    std::vector<std::string> threads;
    const std::string process = "/proc/" + std::to_string(pid);
    DIR* dir = ::opendir((process + "/task").c_str());
    if (dir == nullptr)
        return threads;
    std::vector<pid_t> children;
    // Children are gathered per thread from task/<tid>/children and walked after the folder is
    // closed; a process already gone gives no threads.
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = std::to_string(pid) + "/task/" + entry->d_name;
        threads.push_back(task);
        std::istringstream list(ReadFile("/proc/" + task + "/children"));
        for (pid_t child = 0; list >> child;)
            children.push_back(child);
    }
    ::closedir(dir);
    for (pid_t child : children)
        for (const std::string& thread : ThreadsOfTree(child))
            threads.push_back(thread);
    return threads;
}

std::string StatusField(const std::string& thread, const std::string& field) {
    std::istringstream status(ReadFile("/proc/" + thread + "/status"));
    for (std::string line; std::getline(status, line);) {
        // Matching the name with its colon keeps "Seccomp" from matching a longer field such as
        // "Seccomp_filters".
        if (line.compare(0, field.size() + 1, field + ":") != 0)
            continue;
        const std::size_t value = line.find_first_not_of(" \t", field.size() + 1);
        return value == std::string::npos ? std::string() : line.substr(value);
    }
    return std::string();
}

Bytes MakeAnimatedGif(int width, int height, int frames, int delayCs) {
    std::string gif = "GIF89a";
    PutU16(&gif, width);
    PutU16(&gif, height);
    gif += std::string("\xF1\x00\x00", 3); // global table of 4 colours
    gif += std::string("\xFF\x00\x00\x00\x00\xFF\x00\x00\x00\x00\x00\x00", 12);
    gif += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    // Each frame covers the whole screen with pixels all of index f % 2, so successive frames
    // alternate between colour indexes 0 and 1.
    for (int f = 0; f < frames; ++f) {
        gif += std::string("\x21\xF9\x04\x00", 4);
        PutU16(&gif, delayCs);
        gif += std::string("\x00\x00\x2C\x00\x00\x00\x00", 7);
        PutU16(&gif, width);
        PutU16(&gif, height);
        gif += std::string("\x00\x02", 2);
        gif += LzwPixels(width * height, f % 2);
    }
    return Bytes(gif + ";");
}

Bytes Convert(const std::string& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"convert"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The output file, named by the last argument, is read back only when convert exits with 0
    // within two minutes.
    if (RunCommand(argv, folder + "/convert.log", 120000) != 0)
        return Bytes();
    return Bytes(ReadFile(arguments.back()));
}

Bytes MakeZeroPng(int width, int height) {
    std::string ihdr;
    PutU32(&ihdr, static_cast<std::uint32_t>(width));
    PutU32(&ihdr, static_cast<std::uint32_t>(height));
    ihdr += std::string("\x01\x00\x00\x00\x00", 5); // 1 bit grey, no interlace
    // Each row is a filter-type byte plus one bit per pixel rounded up to whole bytes: width
    // 100000 gives 1 + 12500 = 12501 bytes.
    const std::size_t row = 1 + (static_cast<std::size_t>(width) + 7) / 8;
    z_stream z{};
    deflateInit(&z, 9);
    const std::string zeros(row, '\0');
    std::string idat(1 << 16, '\0');
    std::string compressed;
    // The loop runs height + 1 times: each pass feeds one zero row, and the extra pass feeds
    // nothing with Z_FINISH to end the stream.
    for (int y = 0; y <= height; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = y < height ? static_cast<uInt>(row) : 0;
        // Output is drained while deflate fills the whole 64 KiB buffer, since a full buffer may
        // mean more is waiting.
        do {
            z.next_out = reinterpret_cast<Bytef*>(idat.data());
            z.avail_out = static_cast<uInt>(idat.size());
            deflate(&z, y < height ? Z_NO_FLUSH : Z_FINISH);
            compressed.append(idat.data(), idat.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    PutChunk(&png, "IHDR", ihdr);
    PutChunk(&png, "IDAT", compressed);
    PutChunk(&png, "IEND", std::string());
    return Bytes(png);
}

int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir))
            count += entry->d_name[0] != '.';
        ::closedir(dir);
    }
    return count - 1; // the folder's own
}

std::vector<pid_t> ChildProcesses() {
    std::vector<pid_t> children;
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr)
        return children;
    while (const dirent* entry = ::readdir(dir)) {
        char state = 0;
        pid_t parent = 0;
        // Names starting with 1 to 9 are processes; one that vanishes before its stat is read is
        // skipped when ReadStat fails.
        if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9' &&
            ReadStat(entry->d_name, &state, &parent) && parent == ::getpid())
            children.push_back(static_cast<pid_t>(std::stol(entry->d_name)));
    }
    ::closedir(dir);
    return children;
}

bool WaitUntilEnded(pid_t pid, int limitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end) {
        char state = 0;
        pid_t parent = 0;
        // A stat that cannot be read means the process has been reaped; 'Z' means it has ended but
        // is not yet reaped.
        if (!ReadStat(std::to_string(pid), &state, &parent) || state == 'Z')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace kesmora::test
