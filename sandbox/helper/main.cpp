// kesmora-sandbox: reads advertisement records and pictures for the program, confined.
// Started by the program (ContentSandbox) with the channel as stdin and stdout:
//   kesmora-sandbox --serve
// It ends when the channel closes or when the program's thread that started it ends.
// `kesmora-sandbox --self-check [x32]` confines itself the same way, prints which
// layers hold and what every thread may still do, and is then killed by its own filter
// (for an unknown call number, or for a call through the x32 entry point).
#include "sandbox/helper/helper.h"
#include "sandbox/protocol.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

using namespace kesmora::sandbox;

// Before any thread starts: namespaces, or else Landlock's read-only files.
void ConfineFirst(Layers* layers) {
    layers->namespaces = EnterNamespaces();
    if (layers->namespaces) {
        layers->pidNamespace = ForkIntoPidNamespace();
        return;
    }
    std::fputs("kesmora-sandbox: no user namespaces; Landlock and the filter confine\n", stderr);
    layers->landlock = RestrictFiles(true);
    if (!layers->landlock)
        std::fputs("kesmora-sandbox: no Landlock either; the filter and limits confine\n", stderr);
}

// After warming up: the files go, the limits and the filter come.
bool ConfineLast(Layers* layers) {
    layers->limits = SetLimits();
    if (layers->namespaces) {
        layers->emptyRoot = EmptyRoot();
        if (!layers->emptyRoot)
            std::fputs("kesmora-sandbox: no empty root; the machine's files stay in view\n",
                       stderr);
    } else if (layers->landlock)
        layers->landlock = RestrictFiles(false);
    layers->filter = layers->limits && LoadSyscallPolicy();
    return layers->filter;
}

} // namespace

int main(int argc, char** argv) {
    ::close_range(3, ~0U, 0);
    ::setsid();
    const bool selfCheck = argc >= 2 && std::strcmp(argv[1], "--self-check") == 0;
    const bool x32 = selfCheck && argc == 3 && std::strcmp(argv[2], "x32") == 0;
    const bool serve = argc == 2 && std::strcmp(argv[1], "--serve") == 0;
    if (!serve && !(selfCheck && (argc == 2 || x32)))
        return 1;
    // The program holds the channel's other end for as long as it wants the helper.
    if (!DieWithParent(selfCheck ? -1 : 0))
        return 1;
    const pid_t parent = ::getppid();
    Layers layers;
    ConfineFirst(&layers);
    // Records need no compiled scripts: the engine interprets, and the filter refuses
    // executable memory. (Read once, by the first engine.)
    ::setenv("QV4_FORCE_INTERPRETER", "1", 1);
    QCoreApplication application(argc, argv); // the script engine needs one
    WarmUp();
    const std::vector<OwnThread> threads = selfCheck ? OwnThreads() : std::vector<OwnThread>();
    if (!ConfineLast(&layers))
        return 3;
    // Once confined, the helper ends without exit handlers: they may need calls the
    // filter refuses (a sanitizer build's leak check stops the world with ptrace).
    if (selfCheck)
        SelfCheck(layers, threads, parent, x32);
    const char held = static_cast<char>((layers.namespaces ? kConfinedByNamespaces : 0) |
                                        (layers.emptyRoot ? kConfinedByEmptyRoot : 0) |
                                        (layers.landlock ? kConfinedByLandlock : 0));
    ::_exit(selfCheck ? 0 : Serve(held));
}
