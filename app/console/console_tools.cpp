/*
 * Gives each console view its keyboard tools. AttachConsoleTools makes the view's find bar, then
 * creates one window-wide QShortcut for each row of ConsoleToolKeys; every shortcut's handler
 * calls Run with its own tool. FindBarOf finds a bar already made, so a view is set up only once.
 */
#include "app/console/console_tools.h"

#include "app/console/console_find.h"
#include "app/console/console_print.h"

#include <QShortcut>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

namespace kesmora {
namespace {

void Run(ConsoleTool tool, QWebEngineView* view, ConsoleFindBar* bar, QWidget* window,
         const QString& printFolder) {
    switch (tool) {
    case ConsoleTool::Find:
        bar->Open();
        break;
    case ConsoleTool::Reload:
        view->page()->triggerAction(QWebEnginePage::Reload);
        break;
    case ConsoleTool::ReloadBypassingCache:
        view->page()->triggerAction(QWebEnginePage::ReloadAndBypassCache);
        break;
    case ConsoleTool::Print:
        PrintConsole(view, window, printFolder);
        break;
    }
}

} // namespace

std::vector<ConsoleToolKey> ConsoleToolKeys() {
    return {
        {QKeySequence(Qt::CTRL | Qt::Key_F), ConsoleTool::Find},
        {QKeySequence(Qt::Key_F5), ConsoleTool::Reload},
        {QKeySequence(Qt::CTRL | Qt::Key_R), ConsoleTool::Reload},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), ConsoleTool::ReloadBypassingCache},
        {QKeySequence(Qt::CTRL | Qt::Key_P), ConsoleTool::Print},
    };
}

// Only looks among the direct children of the view's parent widget, matched by the view each bar
// serves. A view with no parent widget always gives null.
ConsoleFindBar* FindBarOf(const QWebEngineView* view) {
    if (view->parentWidget() == nullptr)
        return nullptr;
    const auto bars =
        view->parentWidget()->findChildren<ConsoleFindBar*>(QString(), Qt::FindDirectChildrenOnly);
    for (ConsoleFindBar* bar : bars)
        if (bar->View() == view)
            return bar;
    return nullptr;
}

ConsoleFindBar* AttachConsoleTools(QWebEngineView* view, QWidget* window,
                                   const QString& printFolder) {
    // A second call on the same view returns here, so the window never gets a second set of
    // shortcuts firing the same tool twice.
    if (ConsoleFindBar* existing = FindBarOf(view))
        return existing;
    auto* bar = new ConsoleFindBar(view);
    for (const ConsoleToolKey& key : ConsoleToolKeys()) {
        // The shortcut belongs to the window. The bar is the connection's context, so once the bar
        // is destroyed the key does nothing.
        auto* shortcut = new QShortcut(key.keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        // Copied out of the loop variable so that each lambda keeps its own tool.
        const ConsoleTool tool = key.tool;
        QObject::connect(shortcut, &QShortcut::activated, bar,
                         [=] { Run(tool, view, bar, window, printFolder); });
    }
    return bar;
}

} // namespace kesmora
