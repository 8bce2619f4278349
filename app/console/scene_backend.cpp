#include "app/console/scene_backend.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstdlib>

namespace kesmora {

// The console is text, forms and small pictures. Drawing its frames through OpenGL costs
// each start a GL driver and its first frames' shaders: on a desktop without a GPU (a
// virtual desktop, a thin client) a software rasteriser with a code generator. On a
// two-core desktop of that kind that was about half a second before the console's load
// event, and 80 MB held all day. The software scene blits the same frames with the
// window's own painter.
bool ChooseSceneBackend() {
    const char* asked = std::getenv("QT_QUICK_BACKEND");
    if (asked != nullptr && *asked != '\0') {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return false;
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // The engine makes an OpenGL context to share as the application object starts,
    // whatever the scene: without a GPU path it serves nothing, and making it loads the
    // GL driver. On X11 the window system then offers no OpenGL, and the context is
    // simply not made; a desktop that names its own GL integration keeps it.
    if (std::getenv("QT_XCB_GL_INTEGRATION") == nullptr)
        setenv("QT_XCB_GL_INTEGRATION", "none", 0);
    return true;
}

} // namespace kesmora
