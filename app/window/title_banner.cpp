#include "app/window/title_banner.h"

#include "app/core/build_config.h"
#include "platform/text/gbk.h"

#include <string>

namespace kesmora {
namespace {

Text Spaces(int n) {
    return Text(std::string(static_cast<std::size_t>(n), ' '));
}

} // namespace

// The contact number and home page are the build's values as configured, in UTF-8:
// they become GBK here like every literal.
Text TitleBanner() {
    return Concat({
        "Kesmora",
        Spaces(14),
        Gbk("订制版请联系QQ："),
        Gbk(GetBuildConfig().contactNumber.view()),
        Spaces(3),
        Gbk("订制版无广告"),
        Spaces(4),
        Gbk("官方主页："),
        Gbk(GetBuildConfig().homePage.view()),
        Spaces(8),
        Gbk("当前版本：1.0"),
        Spaces(22),
    });
}

} // namespace kesmora
