// The start-up baseline: a bare Qt WebEngine view of the window's size loading one page,
// nothing else (no tiles, no menus, no requests of its own).
//   bench_bare_view [--profile DIR] <url>
// With --profile the view keeps cookies, local storage and its disk cache in DIR from run
// to run, as the console does (the fair floor); without it the engine's default profile
// keeps nothing.
#include <QApplication>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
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
