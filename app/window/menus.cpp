/*
 * Builds the main window's two menus from lists of caption and address pairs. The function menu's
 * addresses are the build configuration's service host followed by fixed paths; the recommended
 * list takes its first two addresses from the build configuration's exit pages and the rest are
 * fixed. BuildMenuBar turns each pair into an action that opens its address in the browser, and
 * appends the version check after the function links.
 */
#include "app/window/menus.h"

#include "app/core/build_config.h"
#include "app/platform_hooks/desktop_opener.h"
#include "platform/automation/qstring_convert.h"
#include "platform/text/gbk.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace kesmora {

std::vector<LinkItem> FunctionMenuLinks() {
    const Text host = GetBuildConfig().serviceHost;
    return {
        {Gbk("注册使用"), host + "/service/login/reg"},
        {Gbk("管理后台"), host + "/service/login/index"},
        {Gbk("版本下载"), host + "/download/"},
        {Gbk("官方客服"), host + "/index/index/home?visiter_id=&visiter_name=&avatar="
                                 "&business_id=2&groupid=1&special=2"},
    };
}

std::vector<LinkItem> RecommendedServices() {
    return {
        {Gbk("合作推荐一"), GetBuildConfig().exitPage1},
        {Gbk("合作推荐二"), GetBuildConfig().exitPage2},
        {Gbk("云服务器"), "https://cloud.kesmora.example"},
        {Gbk("短信服务"), "https://sms.kesmora.example"},
        {Gbk("域名注册"), "https://domains.kesmora.example"},
        {Gbk("企业邮箱"), "https://mail.kesmora.example"},
        {Gbk("内容分发"), "https://cdn.kesmora.example"},
        {Gbk("网站证书"), "https://certificates.kesmora.example"},
    };
}

namespace {

void AddLinks(QMenu* menu, const std::vector<LinkItem>& links) {
    for (const LinkItem& link : links) {
        QAction* action = menu->addAction(ToQString(link.caption));
        const Text address = link.address;
        // The address is captured by value, so each action keeps its own copy after the links
        // vector is gone; the menu as context object ends the connection when the menu is
        // destroyed.
        QObject::connect(action, &QAction::triggered, menu, [address] { OpenInBrowser(address); });
    }
}

} // namespace

void BuildMenuBar(QMenuBar* bar, std::function<void()> checkVersion) {
    QMenu* functions = bar->addMenu(QString::fromUtf8("功能菜单"));
    functions->setObjectName(QStringLiteral("FunctionMenu"));
    AddLinks(functions, FunctionMenuLinks());
    QAction* check = functions->addAction(QString::fromUtf8("检测版本"));
    // The handler is captured by value and tested on each trigger, so an empty one makes the item
    // do nothing.
    QObject::connect(check, &QAction::triggered, functions, [checkVersion] {
        if (checkVersion)
            checkVersion();
    });

    QMenu* recommended = bar->addMenu(QString::fromUtf8("业务推荐"));
    recommended->setObjectName(QStringLiteral("RecommendedMenu"));
    AddLinks(recommended, RecommendedServices());
}

} // namespace kesmora
