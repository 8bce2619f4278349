/*
 * Supports tests that meet modal message boxes. One shared application is registered with the
 * program's start-up services. A BoxWatcher polls the top-level widgets every 10 ms and records
 * each newly visible QMessageBox once: its caption, text, button labels, icon, owner and modality.
 * It then hands that box to the Answer chosen at construction. A dynamic property marks each
 * recorded box, so a box still open on the next poll is neither recorded nor answered again; the
 * Answer factories click a labelled or the first button, press Escape, or do nothing.
 */
#include "tests/app/version_support.h"

#include "app/platform_hooks/event_pump.h"
#include "app/platform_hooks/top_level_windows.h"
#include "tests/app/test_application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace kesmora::test {
namespace {

// The application comes with the services the program installs at start.
[[maybe_unused]] ::testing::Environment* const kApplication =
    AddTestApplication("version_test", [] {
        InstallEventPump();
        InstallTopLevelWindows();
    });

// Dynamic property set on a box once it is recorded; Poll skips any box carrying it.
const char* const kSeenMark = "versionTestSeen";

// The owner is the parent widget when there is one. Otherwise it is the top-level widget whose
// native window is the box's transient parent, and null when neither exists.
QWidget* OwnerOf(const QMessageBox& box) {
    if (box.parentWidget() != nullptr)
        return box.parentWidget();
    const QWindow* own = box.windowHandle();
    if (own == nullptr || own->transientParent() == nullptr)
        return nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == own->transientParent())
            return widget;
    return nullptr;
}

} // namespace

BoxWatcher::BoxWatcher(Answer answer) : answer_(std::move(answer)) {
    connect(&timer_, &QTimer::timeout, this, &BoxWatcher::Poll);
    // A timer keeps polling inside a nested modal exec(), whose own event loop still fires it, so
    // boxes opened by blocking calls are seen.
    timer_.start(10);
}

void BoxWatcher::Poll() {
    QMessageBox* box = nullptr;
    // When several unseen boxes are visible, the last one in the top-level list is taken; the
    // others wait for later polls.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* candidate = qobject_cast<QMessageBox*>(widget);
        if (candidate != nullptr && candidate->isVisible() &&
            !candidate->property(kSeenMark).toBool())
            box = candidate;
    }
    if (box == nullptr)
        return;
    // Marked before the answer runs, because answering can re-enter the event loop and reach Poll
    // again.
    box->setProperty(kSeenMark, true);
    SeenBox s;
    s.caption = box->windowTitle();
    s.text = box->text();
    for (QAbstractButton* b : box->buttons())
        s.buttons << b->text();
    s.icon = box->icon();
    s.owner = OwnerOf(*box);
    s.applicationModal = box->windowModality() == Qt::ApplicationModal;
    seen.push_back(s);
    answer_(*box);
}

BoxWatcher::Answer BoxWatcher::Click(const QString& label) {
    return [label](QMessageBox& box) {
        for (QAbstractButton* b : box.buttons())
            if (b->text() == label) {
                b->click();
                return;
            }
        // An absent label fails the running test instead of leaving the box open silently.
        ADD_FAILURE() << "no button " << label.toStdString();
    };
}

BoxWatcher::Answer BoxWatcher::ClickFirst() {
    return [](QMessageBox& box) {
        if (!box.buttons().isEmpty())
            box.buttons().first()->click();
    };
}

BoxWatcher::Answer BoxWatcher::PressEscape() {
    return [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); };
}

BoxWatcher::Answer BoxWatcher::LeaveAlone() {
    return [](QMessageBox&) {};
}

QMessageBox* VisibleMessageBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace kesmora::test
