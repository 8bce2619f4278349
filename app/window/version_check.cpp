#include "app/window/version_check.h"

#include "app/core/build_config.h"
#include "app/core/timed_message_box.h"
#include "app/platform_hooks/event_pump.h"
#include "app/window/content_worker.h"
#include "platform/automation/qstring_convert.h"
#include "platform/text/gbk.h"
#include "winhttp/url_decode.h"
#include "winhttp/winhttp.h"

#include <QLineEdit>
#include <QPointer>

#include <memory>

namespace kesmora {

Text PublishedVersionAddress() {
    return Concat({GetBuildConfig().adHost, "/bb/1.txt"});
}

namespace {
// Window thread only.
bool g_checking = false;
} // namespace

bool VersionCheckInFlight() {
    return g_checking;
}

void CheckVersionAt(const Text& address, QLineEdit* versionBox) {
    if (g_checking)
        return;
    g_checking = true;
    // The box is looked at on the window thread only, when the answer is back; the
    // window may be gone by then.
    auto box = std::make_shared<const QPointer<QLineEdit>>(versionBox);
    ContentWorker& worker = ContentWorker::Instance();
    worker.Post([address, box, &worker] {
        const Text published = UrlDecode(WinHttpFetch(address), true);
        worker.Deliver([box, published] {
            g_checking = false;
            if (box->isNull())
                return;
            const Text local = ToGbk((*box)->text());
            TimedMessageBox(VersionMessage(local, published));
        });
    });
}

void CheckVersion(QLineEdit* versionBox) {
    CheckVersionAt(PublishedVersionAddress(), versionBox);
}

} // namespace kesmora
