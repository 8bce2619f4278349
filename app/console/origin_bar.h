// Where the page is from, kept in sight: a strip across the top of a console view that
// appears whenever the view shows a page of another origin than the service's (scheme,
// host and port), names that origin and offers to hand the page to the desktop's
// browser. It goes as soon as the page is back on the service. A page of another site
// in a window without an address bar could otherwise pass for the service itself.
#pragma once

#include <QUrl>
#include <QWidget>

class QLabel;
class QWebEnginePage;
class QWebEngineView;

namespace kesmora {

// The origin of a web address as shown to the operator: "https://elsewhere.example",
// with the port when the address names one, the host in its ASCII form (so that look-
// alike letters show as what they are). A blob: address gives the origin inside it.
// Empty for anything that is not http or https.
QString ShownOrigin(const QUrl& url);

class OriginBar : public QWidget {
    Q_OBJECT
public:
    // Follows `page`'s address over `view` (the bar's parent); `home` is the console's
    // start address, whose origin is the service's.
    OriginBar(QWebEngineView* view, QWebEnginePage* page, const QUrl& home);

    // The origin shown, empty while the bar is hidden.
    QString Origin() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow(const QUrl& url);
    void Place();

    QWebEngineView* view_;
    QWebEnginePage* page_;
    QUrl home_;
    QLabel* origin_ = nullptr;
};

} // namespace kesmora
