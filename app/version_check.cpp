/*
 * Takes the published version text from its address, URL-decodes it and compares it with the text
 * in the version box at that moment. The resulting message is shown in a self-closing box.
 */
#include "app/version_check.h"

#include "app/build_config.h"
#include "app/shell_services.h"
#include "app/timed_message_box.h"
#include "platform/text/gbk.h"
#include "winhttp/url_decode.h"
#include "winhttp/winhttp.h"

#include <QLineEdit>
#include <QPointer>

namespace kesmora {

Text VersionMessage(const Text& local, const Text& published) {
    if (Compare(local, published) < 0)
        return Gbk("有新版本请到官方下载覆盖安装即可");
    return Gbk("当前为最新版本");
}

Text PublishedVersionAddress() {
    return Concat({GetBuildConfig().adHost, "/bb/1.txt"});
}

void CheckVersionAt(const Text& address, QLineEdit* versionBox) {
    // The fetch lets other handlers run; the window may be gone when it returns.
    const QPointer<QLineEdit> box(versionBox);
    const Text fetched = WinHttpFetch(address);
    // The fetched body is decoded before the comparison, so a failed, empty fetch compares as an
    // empty published text.
    const Text published = UrlDecode(fetched, true);
    // This check must come after the fetch returns, because the box may have been destroyed while
    // the fetch was running.
    if (box.isNull())
        return;
    const Text local = ToGbk(box->text());
    TimedMessageBox(VersionMessage(local, published));
}

void CheckVersion(QLineEdit* versionBox) {
    CheckVersionAt(PublishedVersionAddress(), versionBox);
}

} // namespace kesmora
