#include "app/console/console_recovery.h"

#include "app/console/console_page.h"

#include <algorithm>
#include <csignal>
#include <utility>

namespace kesmora {
namespace {

constexpr int kTimedOut = -7; // the engine's own time-out, outside the connection range
// The connection closed before any answer; the engine counts it among the HTTP errors.
constexpr int kEmptyResponse = -324;
constexpr int kLongestPauseSeconds = 60;

// The pages are short and self-contained: they must show when the host cannot.
const char kPageFrame[] = R"(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>%1</title>
<style>
body { font-family: "Noto Sans CJK SC", "WenQuanYi Micro Hei", sans-serif; background: #f3f6fa;
       color: #223; margin: 0; }
main { max-width: 560px; margin: 96px auto; background: #fff; padding: 24px 32px;
       border-radius: 8px; box-shadow: 0 1px 4px rgba(0,0,0,.15); }
h1 { font-size: 20px; margin-top: 0; }
a.button { display: inline-block; margin-top: 12px; padding: 8px 28px; background: #1565c0;
           color: #fff; border-radius: 4px; text-decoration: none; }
</style></head>
<body><main id="kesmora-%2"><h1>%1</h1>%3</main></body></html>
)";

QString Page(const char* title, const char* id, const QString& body) {
    return QString::fromUtf8(kPageFrame).arg(QString::fromUtf8(title), QString::fromUtf8(id), body);
}

QString ReloadLink(const char* label, const QUrl& target) {
    return QStringLiteral("<a class=\"button\" id=\"reload\" href=\"%1\">%2</a>")
        .arg(target.toString(QUrl::FullyEncoded).toHtmlEscaped(), QString::fromUtf8(label));
}

QString RetryPage(const QUrl& target, int seconds) {
    const QString body =
        QString::fromUtf8(
            "<p>暂时无法连接到客服系统，请检查网络或稍后再试。</p>"
            "<p><span id=\"countdown\">%1</span> 秒后自动重试，连接恢复后将自动打开。</p>")
            .arg(seconds) +
        ReloadLink("立即重试", target) +
        QStringLiteral("<script>var s=%1;setInterval(function(){if(s>0)"
                       "document.getElementById('countdown').textContent=--s;},1000);</script>")
            .arg(seconds);
    return Page("无法连接客服系统", "retry", body);
}

QString CertificatePage(const QUrl& target) {
    const QString body = QString::fromUtf8("<p>%1 的安全证书无效（不受信任、已过期或与网址不符），"
                                           "为保护您的账号，已拒绝连接。</p>"
                                           "<p>请联系系统管理员处理后再重新启动本程序。</p>")
                             .arg(target.host().toHtmlEscaped());
    return Page("连接不安全", "certificate", body);
}

QString CrashPage(const QUrl& target) {
    const QString body =
        QString::fromUtf8("<p>页面在一分钟内多次意外停止，已暂停自动重新加载。</p>") +
        ReloadLink("重新加载", target);
    return Page("页面已停止运行", "crashed", body);
}

bool IsWeb(const QUrl& url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

} // namespace

LoadFailure ClassifyLoadFailure(QWebEngineLoadingInfo::ErrorDomain domain, int errorCode) {
    switch (domain) {
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::DnsErrorDomain:
        return LoadFailure::Retry;
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return LoadFailure::Certificate;
    case QWebEngineLoadingInfo::InternalErrorDomain:
        return errorCode == kTimedOut ? LoadFailure::Retry : LoadFailure::Other;
    case QWebEngineLoadingInfo::HttpErrorDomain:
        return errorCode == kEmptyResponse ? LoadFailure::Retry : LoadFailure::Other;
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        // Bad gateway, unavailable, gateway time-out: what stands in front of a host that
        // is down or in maintenance. Other statuses are the server's own answer.
        return errorCode == 502 || errorCode == 503 || errorCode == 504 ? LoadFailure::Retry
                                                                        : LoadFailure::Other;
    default:
        return LoadFailure::Other;
    }
}

QString ProxyLoginPage(const QUrl& target, const QString& proxyHost) {
    const QString body =
        QString::fromUtf8(
            "<p>代理服务器 %1 要求输入用户名和密码，未登录代理服务器，无法连接客服系统。</p>"
            "<p>如需登录代理服务器，请重新启动本程序。</p>")
            .arg(proxyHost.toHtmlEscaped()) +
        ReloadLink("重试", target);
    return Page("代理服务器需要登录", "proxy-login", body);
}

int RetryDelaySeconds(int attempt) {
    const int shift = std::clamp(attempt, 0, 6);
    return std::min(2 << shift, kLongestPauseSeconds);
}

ConsoleRecovery::ConsoleRecovery(QWebEnginePage* page, const QUrl& home)
    : QObject(page), page_(page), home_(home), lastWebUrl_(home) {
    clock_.start();
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &ConsoleRecovery::Retry);
    silentTimer_.setSingleShot(true);
    connect(&silentTimer_, &QTimer::timeout, this, &ConsoleRecovery::OnSilent);
    // The engine's progress leaves 0 with the first answer of the main frame.
    connect(page_, &QWebEnginePage::loadProgress, this, [this](int progress) {
        if (progress > 0)
            silentTimer_.stop();
    });
    connect(page_, &QWebEnginePage::loadingChanged, this, &ConsoleRecovery::OnLoading);
    connect(page_, &QWebEnginePage::renderProcessTerminated, this,
            &ConsoleRecovery::OnRendererGone);
}

void ConsoleRecovery::OnLoading(const QWebEngineLoadingInfo& info) {
    // Our own pages arrive as data: addresses and change nothing here.
    if (!IsWeb(info.url()))
        return;
    silentTimer_.stop();
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus &&
        OnServiceOrigin(info.url(), home_)) {
        loading_ = info.url();
        silentTimer_.start(kSilentMs);
        return;
    }
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
        lastWebUrl_ = info.url();
        retryTimer_.stop();
        retryAttempt_ = 0;
        return;
    }
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
        return;
    // Our page replaces the engine's error page once that navigation is over.
    const QUrl target = info.url();
    switch (ClassifyLoadFailure(info.errorDomain(), info.errorCode())) {
    case LoadFailure::Retry:
        if (OnServiceOrigin(target, home_))
            QTimer::singleShot(0, this, [this, target] { ShowRetryPage(target); });
        break;
    case LoadFailure::Certificate:
        QTimer::singleShot(0, this, [this, target] { ShowCertificatePage(target); });
        break;
    case LoadFailure::Other:
        break;
    }
}

void ConsoleRecovery::ShowRetryPage(const QUrl& target) {
    retryTarget_ = target;
    pendingSeconds_ = RetryDelaySeconds(retryAttempt_++);
    page_->setHtml(RetryPage(target, pendingSeconds_));
    retryTimer_.start(pendingSeconds_ * 1000);
    emit retryScheduled(target, pendingSeconds_);
}

void ConsoleRecovery::OnSilent() {
    // Stopped, the load ends without a failure of its own; the retry page takes over.
    page_->triggerAction(QWebEnginePage::Stop);
    QTimer::singleShot(0, this, [this, target = loading_] { ShowRetryPage(target); });
}

void ConsoleRecovery::Retry() {
    page_->load(retryTarget_);
}

void ConsoleRecovery::ShowCertificatePage(const QUrl& target) {
    retryTimer_.stop();
    page_->setHtml(CertificatePage(target));
}

// A GET of the address shown: reloading the result of a form would send it again.
QUrl ConsoleRecovery::ReloadTarget() const {
    const QUrl shown = page_->url();
    return IsWeb(shown) ? shown : lastWebUrl_;
}

bool ConsoleRecovery::EndHungRenderer(bool giveUp) {
    const qint64 pid = page_->renderProcessPid();
    if (pid <= 0)
        return false;
    giveUpOnDeath_ = giveUp;
    // The renderer's main thread is stuck: only a signal it cannot catch ends it.
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

void ConsoleRecovery::OnRendererGone(QWebEnginePage::RenderProcessTerminationStatus, int) {
    const qint64 now = clock_.elapsed();
    crashes_.push_back(now);
    while (!crashes_.empty() && now - crashes_.front() > kCrashWindowMs)
        crashes_.pop_front();
    const bool giveUp = std::exchange(giveUpOnDeath_, false);
    if (giveUp || static_cast<int>(crashes_.size()) > kCrashLimit) {
        ShowCrashPage();
        return;
    }
    // Once the engine has finished with the dead renderer: not from inside its signal.
    QTimer::singleShot(0, this, [this] {
        // A retry under way already brings a page back.
        if (!retryTimer_.isActive())
            page_->load(ReloadTarget());
    });
}

void ConsoleRecovery::ShowCrashPage() {
    retryTimer_.stop();
    page_->setHtml(CrashPage(ReloadTarget()));
    emit crashLimitReached();
}

} // namespace kesmora
