/*
 * Checks the autostart entry that XDGAutostart keeps for one program path in one folder. status()
 * is read back from whatever sits at the entry path. registerItem() writes the entry and
 * unregisterItem() removes it; each returns a result that carries an error message when it
 * refuses. Every test gets a fresh temporary directory whose autostart subfolder holds a single
 * entry file, so table-driven tests clear or overwrite that one path before each row. writeItem
 * and readItem plant and inspect the raw bytes, which lets each test compare the disk before and
 * after a call.
 */
#include "app/XDGAutostart.h"

#include "tests/core/Printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

// The program path most rows hand to XDGAutostart; entries meant to count as this program's carry
// the same string in Exec=.
constexpr auto kProgram = "/usr/bin/tessary2";

// Owns the temporary directory; folder() and itemPath() derive every path from it, so tests never
// touch the real config home.
class XDGAutostartTest : public ::testing::Test {
protected:
    // Not created here: writeItem or registerItem makes it on demand, so a test that writes
    // nothing leaves it absent.
    QString folder() const { return dir_.filePath(u"autostart"_s); }
    // The error messages checked below must contain this exact path, so XDGAutostart is expected
    // to use this file name inside the folder it is given.
    QString itemPath() const { return folder() + u"/org.tessary.Tessary2.desktop"_s; }

    // Truncates, so appending a line means passing readItem() plus the line, as the round-trip
    // test does.
    void writeItem(const QByteArray& text) {
        ASSERT_TRUE(QDir().mkpath(folder()));
        QFile file(itemPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // A file that cannot be opened reads as an empty array, so a missing entry and an empty one
    // compare the same.
    QByteArray readItem() const {
        QFile file(itemPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Removed with everything in it when the fixture goes, which is why the permission test
    // restores write access at its end.
    QTemporaryDir dir_;
};

// The status rules, row by row. An entry is enabled when it carries the X-Tessary-Autostart=true
// marker in [Desktop Entry] or its Exec is the program. It is switched off by Hidden=true (spaces
// around '=' allowed) or X-GNOME-Autostart-enabled=false, but only inside [Desktop Entry]. An
// empty program path gives notFound even over a valid entry.
TEST_F(XDGAutostartTest, StatusFollowsTheFileOnDisk) {
    // Carries both the marker and an Exec equal to kProgram, so rows that append keys to it test
    // only the disabling keys.
    const QByteArray ours = "[Desktop Entry]\nType=Application\nName=Tessary2\nExec=/usr/bin/tessary2\n"
                            "X-Tessary-Autostart=true\n";
    // A file of nullopt means nothing exists at the path; an empty programPath is passed on as an
    // empty QString.
    struct Row {
        const char* name;
        std::optional<QByteArray> file;
        const char* programPath;
        LoginItemStatus status;
    };
    for (const auto& row : std::initializer_list<Row>{
             {"no file", std::nullopt, kProgram, LoginItemStatus::notRegistered},
             {"ours", ours, kProgram, LoginItemStatus::enabled},
             {"ours, hidden", ours + "Hidden=true\n", kProgram, LoginItemStatus::notRegistered},
             {"ours, hidden with spaces", ours + "Hidden = true\n", kProgram, LoginItemStatus::notRegistered},
             {"ours, not hidden", ours + "Hidden=false\n", kProgram, LoginItemStatus::enabled},
             {"ours, GNOME off", ours + "X-GNOME-Autostart-enabled=false\n", kProgram,
              LoginItemStatus::notRegistered},
             {"ours, GNOME on", ours + "X-GNOME-Autostart-enabled=true\n", kProgram,
              LoginItemStatus::enabled},
             {"disabling key in another group", ours + "[Desktop Action x]\nHidden=true\n", kProgram,
              LoginItemStatus::enabled},
             {"someone else's", "[Desktop Entry]\nType=Application\nName=Tessary2\nExec=/opt/other\n",
              kProgram, LoginItemStatus::notRegistered},
             {"someone else's that starts this program",
              "[Desktop Entry]\nType=Application\nName=Tessary2\nExec=/usr/bin/tessary2\n", kProgram,
              LoginItemStatus::enabled},
             {"marker off", "[Desktop Entry]\nX-Tessary-Autostart=false\n", kProgram,
              LoginItemStatus::notRegistered},
             {"marker outside the main group", "[Other]\nX-Tessary-Autostart=true\n", kProgram,
              LoginItemStatus::notRegistered},
             {"no program path", ours, "", LoginItemStatus::notFound},
         }) {
        // Rows share one path, and the nullopt row needs the file gone; writeItem alone would only
        // overwrite it.
        QFile::remove(itemPath());
        if (row.file) {
            writeItem(*row.file);
        }
        // A new object per row, so nothing from the previous row can carry over; the streamed name
        // identifies the failing row.
        EXPECT_EQ(XDGAutostart(folder(), QString::fromUtf8(row.programPath)).status(), row.status)
            << row.name;
    }
}

// How Exec is escaped. A plain path is written bare, and '%' becomes '%%' without quotes. A space
// or apostrophe puts the whole path in double quotes. Inside the quotes, '"', '$', '\' and '`' get
// a backslash, and then every backslash is doubled for the key file. So '"' ends up as '\\"' and
// '\' as '\\\\'.
TEST_F(XDGAutostartTest, RegisterWritesTheEntryWithTheProgramQuoted) {
    struct Row {
        const char* program;
        const char* exec;
    };
    for (const auto& row : std::initializer_list<Row>{
             {"/usr/bin/tessary2", "/usr/bin/tessary2"},
             {"/opt/my apps/tessary2", R"("/opt/my apps/tessary2")"},
             // Escaped inside the quotes, then each backslash doubled for the key file.
             {R"(/opt/a"b$c\d`e/tessary2)", R"("/opt/a\\"b\\$c\\\\d\\`e/tessary2")"},
             {"/opt/it's/tessary2", R"("/opt/it's/tessary2")"},
             {"/opt/100%/tessary2", "/opt/100%%/tessary2"},
         }) {
        QFile::remove(itemPath());
        XDGAutostart item(folder(), QString::fromUtf8(row.program));
        const auto result = item.registerItem();
        // error() is read only inside the failure message, where the result is known to hold one.
        ASSERT_TRUE(result) << row.program << ": " << result.error().toStdString();
        // The exact bytes, so key order, the Icon line and the absence of any other key are all
        // part of what register must produce.
        EXPECT_EQ(readItem(), QByteArray("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Tessary2\n"
                                         "Exec=") +
                                  row.exec +
                                  "\n"
                                  "Icon=org.tessary.Tessary2\n"
                                  "X-Tessary-Autostart=true\n")
            << row.program;
        // The same object reports enabled straight after writing, so status() reads the disk each
        // time rather than a cached flag.
        EXPECT_EQ(item.status(), LoginItemStatus::enabled) << row.program;
    }
}

// Hands the written entry to desktop-file-validate when it is on PATH; without it the test is
// skipped, not failed.
TEST_F(XDGAutostartTest, TheWrittenEntryValidates) {
    const QString validator = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    if (validator.isEmpty()) {
        GTEST_SKIP() << "desktop-file-validate is not installed";
    }
    // A path with a space, double quotes, '$' and a backslash, so one file goes through every
    // escaping rule at once.
    ASSERT_TRUE(XDGAutostart(folder(), QStringLiteral(R"(/opt/my "apps"/$x\tessary2)")).registerItem());
    QProcess validate;
    validate.start(validator, {itemPath()});
    ASSERT_TRUE(validate.waitForFinished());
    // The validator may report on either stream; joining them lets one emptiness check cover both.
    const QByteArray output = validate.readAll() + validate.readAllStandardError();
    EXPECT_EQ(validate.exitCode(), 0) << output.toStdString();
    // Warnings and hints count too: the file should be clean.
    EXPECT_TRUE(output.isEmpty()) << output.toStdString();
}

// register, outside switch-off, register again, unregister twice, all on one object, checking
// status after each step.
TEST_F(XDGAutostartTest, RegisterAndUnregisterRoundTrip) {
    XDGAutostart item(folder(), QString::fromUtf8(kProgram));
    ASSERT_TRUE(item.registerItem());
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);

    // A session that switched our entry off is switched back on by registering again.
    writeItem(readItem() + "Hidden=true\n");
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    // Registering rewrites the whole entry, which drops the Hidden line the previous step added.
    ASSERT_TRUE(item.registerItem());
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);

    ASSERT_TRUE(item.unregisterItem());
    EXPECT_FALSE(QFile::exists(itemPath()));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    // A second unregister finds no file and still succeeds.
    EXPECT_TRUE(item.unregisterItem()) << "nothing to remove is no failure";
}

// The entry has neither the marker nor this program's Exec, so register and unregister both
// refuse, name the path in their error, and leave the bytes as they were.
TEST_F(XDGAutostartTest, SomeoneElsesFileIsNeverTouched) {
    const QByteArray theirs = "[Desktop Entry]\nType=Application\nName=Tessary2\nExec=/opt/other\n";
    writeItem(theirs);
    XDGAutostart item(folder(), QString::fromUtf8(kProgram));

    const auto registered = item.registerItem();
    ASSERT_FALSE(registered);
    EXPECT_TRUE(registered.error().contains(itemPath())) << registered.error().toStdString();
    const auto unregistered = item.unregisterItem();
    ASSERT_FALSE(unregistered);
    EXPECT_TRUE(unregistered.error().contains(itemPath())) << unregistered.error().toStdString();

    EXPECT_EQ(readItem(), theirs);
}

// Restores PATH when it goes.
class PathGuard {
public:
    // Puts `first` ahead of the saved PATH, so lookups of a bare Exec name find the test's
    // programs before any installed ones.
    explicit PathGuard(const QString& first) : saved_(qgetenv("PATH")) {
        qputenv("PATH", QFile::encodeName(first) + ':' + saved_);
    }
    // Writes back the bytes saved at construction, so tests that run later see the PATH as it was.
    ~PathGuard() { qputenv("PATH", saved_); }
    PathGuard(const PathGuard&) = delete;
    PathGuard& operator=(const PathGuard&) = delete;

private:
    QByteArray saved_;
};

// What the desktops' own settings write when the user adds us to the session there: a copy of the installed
// entry (Exec=tessary2, found on PATH) or an entry with our path. It starts us, so launch at login shows as
// on; it is not ours, so switching it off (or on again) leaves it as it is and says why.
TEST_F(XDGAutostartTest, TheDesktopsOwnEntryForThisProgramCountsAsOnAndIsNeverTouched) {
    // Two executables on PATH. A bare Exec name is resolved through it: "tessary2" must resolve to
    // program and "other" to something else.
    const QString bin = dir_.filePath(u"bin"_s);
    ASSERT_TRUE(QDir().mkpath(bin));
    // Each script only needs to exist and be executable for a PATH lookup to find it.
    const auto installProgram = [&](const QString& name) {
        QFile file(bin + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        ASSERT_TRUE(
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    };
    installProgram(u"tessary2"_s);
    installProgram(u"other"_s);
    const QString program = bin + u"/tessary2"_s;
    // A symlink to program. The row that names it counts as enabled, so the Exec target is
    // compared after following links.
    const QString linked = dir_.filePath(u"linked-tessary2"_s);
    ASSERT_TRUE(QFile::link(program, linked));
    // Lives to the end of the test, so every row below sees bin first on PATH.
    const PathGuard path(bin);

    const QByteArray copy = "[Desktop Entry]\nType=Application\nName=Tessary2\nExec=tessary2\n"
                            "Icon=org.tessary.Tessary2\nStartupNotify=false\n";
    struct Row {
        const char* name;
        QByteArray file;
        LoginItemStatus status;
    };
    // The rows show that field codes such as %U after the program are ignored, that a quoted
    // absolute path matches, and that only Exec in [Desktop Entry] counts. A name not found on
    // PATH, or an absolute path elsewhere with the same file name, does not match.
    for (const auto& row : std::initializer_list<Row>{
             {"a copy of the installed entry", copy, LoginItemStatus::enabled},
             {"with a field code", "[Desktop Entry]\nExec=tessary2 %U\n", LoginItemStatus::enabled},
             {"our path, quoted", "[Desktop Entry]\nExec=\"" + program.toUtf8() + "\"\n",
              LoginItemStatus::enabled},
             {"a link to our program", "[Desktop Entry]\nExec=" + linked.toUtf8() + "\n",
              LoginItemStatus::enabled},
             {"switched off by Plasma", copy + "Hidden=true\n", LoginItemStatus::notRegistered},
             {"switched off by GNOME", copy + "X-GNOME-Autostart-enabled=false\n",
              LoginItemStatus::notRegistered},
             {"another program on PATH", "[Desktop Entry]\nExec=other\n", LoginItemStatus::notRegistered},
             {"a name not on PATH", "[Desktop Entry]\nExec=tessary3\n", LoginItemStatus::notRegistered},
             {"a program of our name elsewhere", "[Desktop Entry]\nExec=/opt/tessary2\n",
              LoginItemStatus::notRegistered},
             {"our name only in another group",
              "[Desktop Entry]\nExec=other\n[Desktop Action a]\nExec=tessary2\n",
              LoginItemStatus::notRegistered},
             {"no Exec", "[Desktop Entry]\nName=Tessary2\n", LoginItemStatus::notRegistered},
         }) {
        // Names the row in every failure below, including those inside helper lambdas.
        SCOPED_TRACE(row.name);
        // Every row has a file, so overwriting is enough and no removal is needed between rows.
        writeItem(row.file);
        // bin/tessary2, not kProgram, so the PATH lookup and the link both resolve to the program
        // under test.
        XDGAutostart item(folder(), program);
        EXPECT_EQ(item.status(), row.status);
        // None of these entries carries the marker, so even the enabled ones are not ours.
        // Unregister must refuse and name the path, register must refuse too, and the file must
        // keep its bytes.
        const auto off = item.unregisterItem();
        ASSERT_FALSE(off);
        EXPECT_TRUE(off.error().contains(itemPath())) << off.error().toStdString();
        EXPECT_FALSE(item.registerItem());
        EXPECT_EQ(readItem(), row.file);
    }
}

// Nothing at the path is read unless it is a regular file of modest size, and nothing there is changed: a
// device or a FIFO would hang the menu or run the memory out, and writing through a link would write
// wherever it points.
TEST_F(XDGAutostartTest, WhatIsNoSmallRegularFileIsLeftAloneUnread) {
    // A real entry in a sibling folder, written by register itself, serves as the target of the
    // last row's link.
    ASSERT_TRUE(XDGAutostart(dir_.filePath(u"kept"_s), QString::fromUtf8(kProgram)).registerItem());
    const QString oursElsewhere = dir_.filePath(u"kept/org.tessary.Tessary2.desktop"_s);
    const QString target = dir_.filePath(u"never-created"_s);
    // A local byte path for the POSIX calls below, which take char paths rather than QString.
    const QByteArray entryPath = QFile::encodeName(itemPath());
    const auto linkTo = [&](const QString& to) {
        // Puts a symlink at the entry path itself; an ASSERT failing inside the lambda ends only
        // the lambda.
        ASSERT_EQ(::symlink(QFile::encodeName(to).constData(), entryPath.constData()), 0);
    };
    struct Row {
        const char* name;
        std::function<void()> arrange;
        LoginItemStatus status;
    };
    // Each row leaves something at the entry path that is not a small regular file. Status may
    // still be enabled only when the link leads to this program's own entry; register and
    // unregister must refuse every time.
    const Row rows[] = {
        {"a link to /dev/zero", [&] { linkTo(u"/dev/zero"_s); }, LoginItemStatus::notRegistered},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(entryPath.constData(), 0600), 0); },
         LoginItemStatus::notRegistered},
        {"our entry padded over a megabyte",
         [&] {
             // The content would count as this program's entry (marker and Exec), but the comment
             // line pushes it past 1 MiB, so notRegistered shows the size is checked before the
             // text is parsed.
             writeItem("[Desktop Entry]\nExec=/usr/bin/tessary2\nX-Tessary-Autostart=true\n#" +
                       QByteArray(1024 * 1024, 'x') + '\n');
         },
         LoginItemStatus::notRegistered},
        {"a link to nowhere", [&] { linkTo(target); }, LoginItemStatus::notRegistered},
        // It starts us, but the link is not ours to replace or remove.
        {"a link to our entry elsewhere", [&] { linkTo(oursElsewhere); }, LoginItemStatus::enabled},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The folder may not exist yet for the first row, since only "kept" was created so far.
        ASSERT_TRUE(QDir().mkpath(folder()));
        ::unlink(entryPath.constData());
        row.arrange();
        // lstat describes the link or FIFO itself, not what it points to, so the comparison below
        // sees any replacement of the entry path.
        struct stat before {};
        ASSERT_EQ(::lstat(entryPath.constData(), &before), 0);

        XDGAutostart item(folder(), QString::fromUtf8(kProgram));
        EXPECT_EQ(item.status(), row.status);
        EXPECT_FALSE(item.registerItem());
        EXPECT_FALSE(item.unregisterItem());

        struct stat after {};
        ASSERT_EQ(::lstat(entryPath.constData(), &after), 0);
        // An unchanged inode means nothing replaced or removed the path; an unchanged size means
        // nothing rewrote it; the missing target means nothing wrote through the dangling link.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

// Three ways register can fail. In each it must return an error and leave no file at the path it
// would have written.
TEST_F(XDGAutostartTest, RegisterFailsWhereNothingCanBeWritten) {
    // A file standing where a parent folder should be stops everyone, root included.
    const QString blocker = dir_.filePath(u"blocker"_s);
    QFile blockerFile(blocker);
    ASSERT_TRUE(blockerFile.open(QIODevice::WriteOnly));
    blockerFile.close();
    const QString readOnly = dir_.filePath(u"read-only"_s);
    ASSERT_TRUE(QDir().mkpath(readOnly));
    // Owner read and execute only, so no entry can be created inside for anyone but root.
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    struct Row {
        const char* name;
        QString folder;
        QString programPath;
        bool needsPermissions;
    };
    const QString path = QString::fromUtf8(kProgram);
    for (const auto& row : std::initializer_list<Row>{
             {"folder cannot be created", blocker + u"/autostart"_s, path, false},
             {"folder is read-only", readOnly, path, true},
             {"no program path", folder(), QString(), false},
         }) {
        // Root ignores the permission bits, so this row would succeed and is skipped rather than
        // failed.
        if (row.needsPermissions && geteuid() == 0) {
            continue; // root writes anyway
        }
        XDGAutostart item(row.folder, row.programPath);
        EXPECT_FALSE(item.registerItem()) << row.name;
        // filePath() rather than itemPath(), because each row uses a different folder.
        EXPECT_FALSE(QFile::exists(item.filePath())) << row.name;
    }
    // Gives the owner write access again so the temporary directory can delete the folder's
    // contents.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// standardFolder() follows XDG_CONFIG_HOME when it is set and falls back to ~/.config when it is
// unset.
TEST(XDGAutostartFolder, IsUnderTheConfigHome) {
    // isNull tells an unset variable from one set to empty, so only a variable that was set is put
    // back.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(XDGAutostart::standardFolder(), u"/tmp/cfg/autostart"_s);
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(XDGAutostart::standardFolder(), QDir::homePath() + u"/.config/autostart"_s);
    if (!saved.isNull()) {
        qputenv("XDG_CONFIG_HOME", saved);
    }
}

} // namespace
} // namespace tessary
