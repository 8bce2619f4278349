/*
 * Gives each top-level widget or widgetless QWindow an integer handle and answers the platform
 * layer's window calls through those handles. Handles come from a table that maps objects to
 * handles and back and drops an entry when its object is destroyed. An event filter on the
 * application stamps each top-level object with a rising counter whenever it is shown, activated
 * or focused. StackingOrder sorts the top-level objects by those stamps, and Next walks that order
 * one handle at a time. InstallTopLevelWindows must run once the QApplication exists, because the
 * filter is installed on it.
 */
#include "app/platform_hooks/top_level_windows.h"

#include "app/platform_hooks/event_pump.h"
#include "app/platform_hooks/message_box.h"
#include "platform/text/gbk.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <string>
#include <vector>

namespace kesmora {
namespace {

using platform::WindowHandle;

// --- handles ------------------------------------------------------------------------

// Handles are handed out once and never reused: a handle kept across dispatching whose
// window went away names no window rather than another one.
struct HandleTable {
    // Keyed by address, so an entry must go before the address can be reused by a new object;
    // Forget does that.
    QHash<const QObject*, WindowHandle> byObject;
    // QPointer turns null when its object is destroyed, so a lookup made before Forget runs still
    // finds no object.
    QHash<WindowHandle, QPointer<QObject>> byHandle;
    // Handles are taken with ++last, so the first handle is 0x10001, and 0 is never a handle.
    WindowHandle last = 0x10000;
};

HandleTable& Handles() {
    static HandleTable table;
    return table;
}

// --- stacking order -----------------------------------------------------------------

// Remembers when each top-level object was last shown or activated.
class StackingTracker : public QObject {
public:
    // Installed on the application, so it sees these events for every object; only top-level ones
    // are stamped.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Show || type == QEvent::WindowActivate || type == QEvent::FocusIn) &&
            IsTopLevel(watched))
            note(watched);
        return QObject::eventFilter(watched, event);
    }
    // Objects never stamped get 0, which sorts them after every stamped one.
    quint64 raisedAt(const QObject* object) const { return raised_.value(object, 0); }

    static bool IsTopLevel(const QObject* object) {
        if (const auto* widget = qobject_cast<const QWidget*>(object))
            return widget->isWindow();
        if (const auto* window = qobject_cast<const QWindow*>(object))
            return window->isTopLevel();
        return false;
    }

private:
    void note(QObject* object) {
        // Connects only on the first stamp, so each object gets one destroyed connection, not one
        // per show.
        if (!raised_.contains(object))
            connect(object, &QObject::destroyed, this, [this, object] { raised_.remove(object); });
        raised_[object] = ++clock_;
    }

    QHash<const QObject*, quint64> raised_;
    quint64 clock_ = 0;
};

StackingTracker* g_stacking = nullptr;

// A linear scan over the top-level widgets, repeated for each window in TopLevelObjects.
QWidget* WidgetOf(QWindow* window) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == window)
            return widget;
    return nullptr;
}

bool LeftOut(Qt::WindowFlags flags, Qt::WindowType type) {
    return flags.testFlag(Qt::BypassWindowManagerHint) || type == Qt::Desktop;
}

// Top-level widgets and widgetless top-level windows, in creation order (Qt keeps
// windows in that order; widgets that never had a window follow).
std::vector<QObject*> TopLevelObjects() {
    std::vector<QObject*> objects;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        QWidget* widget = WidgetOf(window);
        if (LeftOut(window->flags(), window->type()))
            continue;
        // A window that carries a widget is reported as the widget, so both never appear as two
        // entries.
        objects.push_back(widget != nullptr ? static_cast<QObject*>(widget) : window);
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A widget without a native window yet has no QWindow, so the first loop could not have
        // listed it.
        if (widget->windowHandle() == nullptr &&
            !LeftOut(widget->windowFlags(), widget->windowType()))
            objects.push_back(widget);
    }
    return objects;
}

QObject* ActiveTopLevel() {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    QWindow* focus = QGuiApplication::focusWindow();
    if (focus == nullptr)
        return nullptr;
    QWidget* widget = WidgetOf(focus);
    return widget != nullptr ? static_cast<QObject*>(widget) : focus;
}

std::vector<QObject*> StackingOrder() {
    std::vector<QObject*> objects = TopLevelObjects();
    const QObject* active = ActiveTopLevel();
    // The sort is stable, so ties keep creation order. For example, with A, B, C, D in creation
    // order, A active, C stamped 5, B stamped 2 and D never stamped, the result is A, C, B, D.
    std::stable_sort(objects.begin(), objects.end(), [active](QObject* a, QObject* b) {
        if ((a == active) != (b == active))
            return a == active;
        const quint64 ra = g_stacking != nullptr ? g_stacking->raisedAt(a) : 0;
        const quint64 rb = g_stacking != nullptr ? g_stacking->raisedAt(b) : 0;
        return ra > rb;
    });
    return objects;
}

// --- the window calls ---------------------------------------------------------------

WindowHandle Next(WindowHandle after) {
    const std::vector<QObject*> order = StackingOrder();
    // Handle 0 starts the enumeration; an empty order yields 0.
    if (after == 0)
        return order.empty() ? 0 : WindowHandleOf(order.front());
    const QObject* current = WindowOfHandle(after);
    const auto it = std::find(order.begin(), order.end(), current);
    // A stale or unknown handle, or the last object in the order, ends the enumeration with 0.
    if (current == nullptr || it == order.end() || it + 1 == order.end())
        return 0;
    return WindowHandleOf(*(it + 1));
}

bool Exists(WindowHandle handle) {
    return WindowOfHandle(handle) != nullptr;
}

bool Visible(WindowHandle handle) {
    QObject* object = WindowOfHandle(handle);
    if (auto* widget = qobject_cast<QWidget*>(object))
        return widget->isVisible();
    if (auto* window = qobject_cast<QWindow*>(object))
        return window->isVisible();
    return false;
}

WindowHandle Parent(WindowHandle handle) {
    QObject* object = WindowOfHandle(handle);
    // For a child widget, the parent is the top-level window holding that child; otherwise it is
    // the transient parent of the widget's own window, if there is one.
    if (auto* widget = qobject_cast<QWidget*>(object)) {
        if (QWidget* parent = widget->parentWidget())
            return WindowHandleOf(parent->window());
        const QWindow* own = widget->windowHandle();
        return own != nullptr ? WindowHandleOf(own->transientParent()) : 0;
    }
    if (auto* window = qobject_cast<QWindow*>(object)) {
        if (window->transientParent() != nullptr)
            return WindowHandleOf(window->transientParent());
        return WindowHandleOf(window->parent());
    }
    return 0;
}

std::string ClassName(WindowHandle handle) {
    const QObject* object = WindowOfHandle(handle);
    return object != nullptr ? std::string(object->metaObject()->className()) : std::string();
}

std::u16string Title(WindowHandle handle) {
    QObject* object = WindowOfHandle(handle);
    QString title;
    if (auto* widget = qobject_cast<QWidget*>(object))
        title = widget->windowTitle();
    else if (auto* window = qobject_cast<QWindow*>(object))
        title = window->title();
    return title.toStdU16String();
}

void Forget(QObject* object) {
    HandleTable& table = Handles();
    // take yields 0 for an object with no entry, and removing handle 0 from byHandle changes
    // nothing.
    const WindowHandle handle = table.byObject.take(object);
    table.byHandle.remove(handle);
}

} // namespace

WindowHandle WindowHandleOf(const QObject* window) {
    if (window == nullptr)
        return 0;
    HandleTable& table = Handles();
    const auto found = table.byObject.constFind(window);
    if (found != table.byObject.constEnd())
        return found.value();
    // connect and QPointer need a non-const object.
    auto* object = const_cast<QObject*>(window);
    const WindowHandle handle = ++table.last;
    table.byObject.insert(window, handle);
    table.byHandle.insert(handle, QPointer<QObject>(object));
    // The connection has no context object, so Forget runs whichever thread destroys the object.
    QObject::connect(object, &QObject::destroyed, [object] { Forget(object); });
    return handle;
}

QObject* WindowOfHandle(WindowHandle handle) {
    if (handle == 0)
        return nullptr;
    // value() on a missing handle gives a null QPointer, so unknown and destroyed handles both
    // give null.
    return Handles().byHandle.value(handle).data();
}

void InstallTopLevelWindows() {
    // The tracker is created once and owned by the application, but the services are registered
    // again on every call.
    if (g_stacking == nullptr && QCoreApplication::instance() != nullptr) {
        g_stacking = new StackingTracker;
        g_stacking->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(g_stacking);
    }
    platform::TopLevelWindows windows;
    windows.next = &Next;
    windows.exists = &Exists;
    windows.visible = &Visible;
    windows.parent = &Parent;
    windows.className = &ClassName;
    windows.title = &Title;
    windows.messageBox = &ShowMessageBox;
    platform::SetTopLevelWindows(windows);
}

} // namespace kesmora
