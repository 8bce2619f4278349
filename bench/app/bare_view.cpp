// The start-up baseline: a bare Qt WebEngine view of the window's size loading one page,
// nothing else (no tiles, no menus, no requests of its own).
//   bench_bare_view [--software] [--profile DIR] <url>
// With --profile the view keeps cookies, local storage and its disk cache in DIR from run
// to run, as the console does (the fair floor); without it the engine's default profile
// keeps nothing. With --software it draws as the console does by default: the software
// scene graph, and no OpenGL offered by the window system (Qt's defaults otherwise).
#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdlib>
#include <cstring>

int main(int argc, char* argv[]) {
    const bool software = argc > 1 && std::strcmp(argv[1], "--software") == 0;
    if (software) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        setenv("QT_XCB_GL_INTEGRATION", "none", 0);
    } else {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(software ? 2 : 1);
    const bool kept = args.size() == 3 && args[0] == QStringLiteral("--profile");
    if (args.size() != 1 && !kept)
        return 2;
    QWebEngineView view;
    if (kept) {
        auto* profile = new QWebEngineProfile(QStringLiteral("bare"), &app);
        profile->setPersistentStoragePath(args[1] + QStringLiteral("/data"));
        profile->setCachePath(args[1] + QStringLiteral("/cache"));
        profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        view.setPage(new QWebEnginePage(profile, &view));
    }
    view.setWindowTitle(QStringLiteral("bare view"));
    view.resize(1390, 953);
    view.setUrl(QUrl(args.last()));
    view.show();
    return app.exec();
}
