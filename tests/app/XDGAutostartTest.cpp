#include "app/XDGAutostart.h"

#include "tests/core/Printers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

constexpr auto kProgram = "/usr/bin/tessary2";

class XDGAutostartTest : public ::testing::Test {
protected:
    QString folder() const { return dir_.filePath(u"autostart"_s); }
    QString itemPath() const { return folder() + u"/org.tessary.Tessary2.desktop"_s; }

    void writeItem(const QByteArray& text) {
        ASSERT_TRUE(QDir().mkpath(folder()));
        QFile file(itemPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QByteArray readItem() const {
        QFile file(itemPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
};

TEST_F(XDGAutostartTest, StatusFollowsTheFileOnDisk) {
    const QByteArray ours = "[Desktop Entry]\nType=Application\nName=Tessary2\nExec=/usr/bin/tessary2\n"
                            "X-Tessary-Autostart=true\n";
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
             {"someone else's", "[Desktop Entry]\nType=Application\nName=Tessary2\nExec=/usr/bin/tessary2\n",
              kProgram, LoginItemStatus::notRegistered},
             {"marker off", "[Desktop Entry]\nX-Tessary-Autostart=false\n", kProgram,
              LoginItemStatus::notRegistered},
             {"marker outside the main group", "[Other]\nX-Tessary-Autostart=true\n", kProgram,
              LoginItemStatus::notRegistered},
             {"no program path", ours, "", LoginItemStatus::notFound},
         }) {
        QFile::remove(itemPath());
        if (row.file) {
            writeItem(*row.file);
        }
        EXPECT_EQ(XDGAutostart(folder(), QString::fromUtf8(row.programPath)).status(), row.status)
            << row.name;
    }
}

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
        ASSERT_TRUE(result) << row.program << ": " << result.error().toStdString();
        EXPECT_EQ(readItem(), QByteArray("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Tessary2\n"
                                         "Exec=") +
                                  row.exec +
                                  "\n"
                                  "Icon=org.tessary.Tessary2\n"
                                  "X-Tessary-Autostart=true\n")
            << row.program;
        EXPECT_EQ(item.status(), LoginItemStatus::enabled) << row.program;
    }
}

TEST_F(XDGAutostartTest, TheWrittenEntryValidates) {
    const QString validator = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    if (validator.isEmpty()) {
        GTEST_SKIP() << "desktop-file-validate is not installed";
    }
    ASSERT_TRUE(XDGAutostart(folder(), QStringLiteral(R"(/opt/my "apps"/$x\tessary2)")).registerItem());
    QProcess validate;
    validate.start(validator, {itemPath()});
    ASSERT_TRUE(validate.waitForFinished());
    const QByteArray output = validate.readAll() + validate.readAllStandardError();
    EXPECT_EQ(validate.exitCode(), 0) << output.toStdString();
    // Warnings and hints count too: the file should be clean.
    EXPECT_TRUE(output.isEmpty()) << output.toStdString();
}

TEST_F(XDGAutostartTest, RegisterAndUnregisterRoundTrip) {
    XDGAutostart item(folder(), QString::fromUtf8(kProgram));
    ASSERT_TRUE(item.registerItem());
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);

    // A session that switched our entry off is switched back on by registering again.
    writeItem(readItem() + "Hidden=true\n");
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    ASSERT_TRUE(item.registerItem());
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);

    ASSERT_TRUE(item.unregisterItem());
    EXPECT_FALSE(QFile::exists(itemPath()));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(item.unregisterItem()) << "nothing to remove is no failure";
}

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

TEST_F(XDGAutostartTest, RegisterFailsWhereNothingCanBeWritten) {
    // A file standing where a parent folder should be stops everyone, root included.
    const QString blocker = dir_.filePath(u"blocker"_s);
    QFile blockerFile(blocker);
    ASSERT_TRUE(blockerFile.open(QIODevice::WriteOnly));
    blockerFile.close();
    const QString readOnly = dir_.filePath(u"read-only"_s);
    ASSERT_TRUE(QDir().mkpath(readOnly));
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
        if (row.needsPermissions && geteuid() == 0) {
            continue; // root writes anyway
        }
        XDGAutostart item(row.folder, row.programPath);
        EXPECT_FALSE(item.registerItem()) << row.name;
        EXPECT_FALSE(QFile::exists(item.filePath())) << row.name;
    }
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(XDGAutostartFolder, IsUnderTheConfigHome) {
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
