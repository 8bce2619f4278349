// Shared by the console tests: a console page in a view of its own, as the main window
// holds it, on the demo site's login page.
#pragma once

#include "app/console/console_page.h"

#include <QUrl>
#include <QWebEngineView>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kesmora::test {

inline constexpr char kLoginPath[] = "/service/login/index";

struct ConsoleView {
    explicit ConsoleView(const QUrl& start) : view(std::make_unique<QWebEngineView>()) {
        view->resize(800, 600);
        view->show();
        page = AttachConsole(view.get(), start);
    }
    std::unique_ptr<QWebEngineView> view;
    ConsolePage* page = nullptr;
};

// How often `target` is among the request targets a site logged.
inline long Count(const std::vector<std::string>& targets, const std::string& target) {
    return std::count(targets.begin(), targets.end(), target);
}

} // namespace kesmora::test
