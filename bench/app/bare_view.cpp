// The start-up baseline: a bare Qt WebEngine view of the window's size loading one page,
// nothing else (no tiles, no menus, no requests of its own).
//   bench_bare_view <url>
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QWebEngineView view;
    view.setWindowTitle(QStringLiteral("bare view"));
    view.resize(1390, 953);
    view.setUrl(QUrl(QString::fromLocal8Bit(argv[1])));
    view.show();
    return app.exec();
}
