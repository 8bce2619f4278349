// The sandbox helper without its confinement, for the bench only (never installed):
// what the confinement costs is the difference between the two helpers' figures.
#include "sandbox/helper/helper.h"

#include <QCoreApplication>

#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    kesmora::sandbox::WarmUp();
    ::_exit(kesmora::sandbox::Serve(0));
}
