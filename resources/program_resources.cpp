#include "resources/program_resources.h"

#include <QtGlobal>

// The macro declares a function of the global namespace: it cannot stand inside ours.
static void InitImages() {
    Q_INIT_RESOURCE(images);
}

namespace kesmora {

void LoadProgramResources() {
    static const bool loaded = (InitImages(), true);
    (void)loaded;
}

} // namespace kesmora
