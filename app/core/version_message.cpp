/*
 * Chooses the update message by comparing the local version text with the published one.
 */
#include "app/core/version_message.h"

#include "platform/text/gbk.h"

namespace kesmora {

Text VersionMessage(const Text& local, const Text& published) {
    if (Compare(local, published) < 0)
        return Gbk("有新版本请到官方下载覆盖安装即可");
    return Gbk("当前为最新版本");
}

} // namespace kesmora
