// The autostart entry: on only while it is there and the desktop has not turned it off.
#include "app/startup/autostart.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <cstdlib>

namespace kesmora {
namespace {

TEST(AutostartTest, AnEntryTurnedOffByTheDesktopIsOff) {
    // The entry this program writes must itself count as enabled.
    const QByteArray own = AutostartEntry();
    struct Case {
        const char* name;
        const char* entry;
        bool enabled;
    } const cases[] = {
        {"the program's own", own.constData(), true},
        {"empty", "", true},
        {"hidden", "[Desktop Entry]\nExec=kesmora\nHidden=true\n", false},
        {"hidden with spaces", "[Desktop Entry]\nHidden = true\n", false},
        {"hidden false", "[Desktop Entry]\nHidden=false\n", true},
        {"session setting off", "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"session setting on", "[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
        {"off after on", "[Desktop Entry]\nX-GNOME-Autostart-enabled=true\nHidden=true\n", false},
        {"in another group", "[Desktop Entry]\nExec=kesmora\n[Desktop Action x]\nHidden=true\n",
         true},
        {"before any group", "Hidden=true\n[Desktop Entry]\nExec=kesmora\n", true},
        {"lookalike key", "[Desktop Entry]\nXHidden=true\nHidden[zh_CN]=true\n", true},
        {"carriage returns", "[Desktop Entry]\r\nHidden=true\r\n", false},
    };
    // Only keys in the [Desktop Entry] group count. Names must match exactly, so keys with a
    // prefix or a locale suffix are ignored. Spaces around "=" and CRLF line ends are accepted.
    // Either Hidden=true or the session key set to false turns the entry off, even after an
    // earlier "on".
    for (const Case& c : cases)
        EXPECT_EQ(EntryEnabled(c.entry), c.enabled) << c.name;
}

// The check mark's source: the file in the user's autostart folder, as the desktop
// left it.
TEST(AutostartTest, TheMarkFollowsTheEntryOnDisk) {
    test::TempDir config;
    // Points XDG_CONFIG_HOME at the temp folder, so AutostartFile resolves inside it and the
    // user's real autostart folder is left alone.
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    QString why;
    EXPECT_FALSE(StartsWithSession()) << "no entry";
    ASSERT_TRUE(SetStartWithSession(true, &why)) << why.toStdString();
    EXPECT_TRUE(StartsWithSession()) << "written";
    const std::string path = AutostartFile().toStdString();
    // Appends Hidden=true to the program's own entry, the way a desktop records turning it off.
    ASSERT_TRUE(test::WriteFile(path, AutostartEntry().toStdString() + "Hidden=true\n"));
    EXPECT_FALSE(StartsWithSession()) << "hidden by the desktop";
    // Writing the entry again makes it enabled once more, since the hidden file is replaced.
    ASSERT_TRUE(SetStartWithSession(true, &why)) << why.toStdString();
    EXPECT_TRUE(StartsWithSession()) << "turned on again";
    // Turning autostart off removes the entry, so the mark reads as off.
    ASSERT_TRUE(SetStartWithSession(false, &why)) << why.toStdString();
    EXPECT_FALSE(StartsWithSession()) << "removed";
}

} // namespace
} // namespace kesmora
