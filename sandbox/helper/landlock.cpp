// Landlock, where the kernel has no user namespaces for us: file rights taken away
// thread by thread (a ruleset binds the thread that applies it and the threads it
// starts afterwards).
#include "sandbox/helper/helper.h"

#include <cstdint>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kesmora::sandbox {
namespace {

// Every file right of the first Landlock version, which every kernel with Landlock has.
constexpr std::uint64_t kAllFileRights =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE |
    LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
    LANDLOCK_ACCESS_FS_MAKE_SYM;
constexpr std::uint64_t kReadRights =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;

// Reading (and mapping libraries) stays allowed beneath the root.
bool AllowReading(int ruleset) {
    const int root = ::open("/", O_PATH | O_CLOEXEC);
    if (root < 0)
        return false;
    landlock_path_beneath_attr beneath{};
    beneath.allowed_access = kReadRights;
    beneath.parent_fd = root;
    const long added =
        ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0);
    ::close(root);
    return added == 0;
}

} // namespace

bool RestrictFiles(bool readOnly) {
    landlock_ruleset_attr attr{};
    attr.handled_access_fs = kAllFileRights;
    const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0);
    if (ruleset < 0)
        return false;
    const int fd = static_cast<int>(ruleset);
    const bool restricted = (!readOnly || AllowReading(fd)) &&
                            ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                            ::syscall(SYS_landlock_restrict_self, fd, 0) == 0;
    ::close(fd);
    return restricted;
}

} // namespace kesmora::sandbox
