/*
 * Tests UserDefaults, a settings store kept as one JSON object in a file, with every path placed
 * under a fresh temporary folder. A fresh instance on the same path reads back what an earlier
 * instance set. Booleans are read from every JSON type and from text, and writes leave a private
 * file with no temporary file beside it. Broken content, anything that is not a regular file, or a
 * file over maxFileBytes is renamed to a "settings.json.corrupt-*" sibling with one critical log
 * line, and the settings start empty. Failed reads and writes are logged and settings stay in
 * memory, and a file that cannot be read or moved is never written over; the file's path follows
 * XDG_CONFIG_HOME.
 */
#include "platform/UserDefaults.h"

#include "tests/support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

using ::testing::SizeIs;

// Permission tests mean nothing to root, who may write anywhere.
bool runningAsRoot() {
    // The kernel checks the effective user id for file access, so that id is tested here rather
    // than the real one.
    return ::geteuid() == 0;
}

// Each test gets its own QTemporaryDir, so paths never collide between tests. folder() sits two
// levels below it, so the store must create the missing folders itself when it first writes.
class UserDefaultsTest : public ::testing::Test {
protected:
    QString folder() const { return dir_.filePath(u"config/tessary"_s); }
    QString path() const { return folder() + u"/settings.json"_s; }

    // ASSERT_* inside a void helper returns only from the helper, and the calling test then goes
    // on. Truncate replaces earlier bytes when a loop reuses the path, and the bytes reach disk
    // when the QFile closes at the end of the scope.
    void writeFile(const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(folder()));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A file that cannot be opened reads as empty, the same as an empty file, so callers only use
    // this where the file is known to exist.
    QByteArray readFile(const QString& file) const {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The files moved aside next to the settings.
    QStringList asideFiles() const {
        // QDir::Name sorts the names, so two listings compare in a stable order. QDir::Files alone
        // leaves out FIFOs and device links, which is why the non-regular-file test lists with
        // QDir::System added.
        return QDir(folder()).entryList({u"settings.json.corrupt-*"_s}, QDir::Files, QDir::Name);
    }
    // Only critical lines count, so other messages the store logs do not disturb the "exactly one
    // error" assertions.
    std::vector<LogLine> errors(const LogCapture& capture) const {
        std::vector<LogLine> found;
        for (const auto& line : capture.lines()) {
            if (line.type == QtCriticalMsg) {
                found.push_back(line);
            }
        }
        return found;
    }

    // Created with the fixture and removed recursively with it; tests that take write permission
    // away restore it so the removal can succeed.
    QTemporaryDir dir_;
};

TEST_F(UserDefaultsTest, ValuesKeepTheirTypeAcrossARestart) {
    {
        UserDefaults defaults(path());
        defaults.set(u"flag"_s, true);
        defaults.set(u"number"_s, 42);
        defaults.set(u"fraction"_s, 0.25);
        defaults.set(u"text"_s, u"Küche"_s);
        defaults.set(u"gone"_s, u"soon"_s);
        // Removing a key after setting it must also take it out of the saved file.
        defaults.remove(u"gone"_s);
    }
    UserDefaults defaults(path());
    EXPECT_EQ(defaults.object(u"flag"), QJsonValue(true));
    EXPECT_EQ(defaults.object(u"number"), QJsonValue(42));
    EXPECT_EQ(defaults.object(u"fraction"), QJsonValue(0.25));
    EXPECT_EQ(defaults.string(u"text"), u"Küche"_s);
    EXPECT_EQ(defaults.object(u"gone"), std::nullopt);
    // string() gives no value for a non-string entry rather than turning 42 into "42".
    EXPECT_EQ(defaults.string(u"number"), std::nullopt) << "a number is no text";
}

// Numbers read as true when they are not zero, including -2 and 1e-300. Null, arrays and objects
// read as false, strings follow the text rules, and a missing key is false.
TEST_F(UserDefaultsTest, BooleanReadingOfEveryType) {
    writeFile(R"({"true": true, "false": false, "one": 1, "zero": 0, "minus": -2, "tiny": 1e-300,
                  "null": null, "array": [true], "object": {"a": true}, "yes": "yes", "empty": ""})");
    UserDefaults defaults(path());
    struct Row {
        const char16_t* key;
        bool value;
    };
    for (const auto& row : std::initializer_list<Row>{{u"true", true},
                                                      {u"false", false},
                                                      {u"one", true},
                                                      {u"zero", false},
                                                      {u"minus", true},
                                                      {u"tiny", true},
                                                      {u"null", false},
                                                      {u"array", false},
                                                      {u"object", false},
                                                      {u"yes", true},
                                                      {u"empty", false},
                                                      {u"missing", false}}) {
        // The key is converted only so that a failure names its row.
        EXPECT_EQ(defaults.boolean(row.key), row.value) << QString::fromUtf16(row.key).toStdString();
    }
}

// The rows pin one rule. Skip leading white space, including the no-break space U+00A0, then one
// optional sign, then any zeros; the result is true only if the next character is Y, y, T, t or a
// digit 1 to 9. So "-0y" and " +007" are true, while "0x1", "+-1", " 0 1" and ".5" are false. The
// Arabic-Indic digit one is false because only ASCII digits count.
TEST(UserDefaultsText, BooleanReadingOfTexts) {
    struct Row {
        const char16_t* text;
        bool value;
    };
    for (const auto& row : std::initializer_list<Row>{
             {u"", false},         {u"Y", true},     {u"yes", true},   {u"YES", true},
             {u"t", true},         {u"True", true},  {u"no", false},   {u"false", false},
             {u"N", false},        {u"1", true},     {u"9", true},     {u"0", false},
             {u"000", false},      {u"0001", true},  {u"-1", true},    {u"+5", true},
             {u"+0", false},       {u"+-1", false},  {u"--1", false},  {u"  \t\n y", true},
             {u"   ", false},      {u" 0 1", false}, {u"0x1", false},  {u"1abc", true},
             {u"abc", false},      {u".5", false},   {u"-0y", true},   {u"\u0661", false},
             {u"\u00A0yes", true}, {u"oui", false},  {u" +007", true}, {u"y-", true},
         }) {
        // fromUtf16 turns each row into real UTF-16, so the non-ASCII rows reach the parser as the
        // characters they name.
        EXPECT_EQ(UserDefaults::textBoolValue(QString::fromUtf16(row.text)), row.value)
            << '"' << QString::fromUtf16(row.text).toStdString() << '"';
    }
}

TEST_F(UserDefaultsTest, WritesAtomicallyOnlyForTheUser) {
    // Under umask 022 a plain create would give 0644, so a result of 0600 shows that the store
    // sets the mode itself.
    const mode_t savedMask = ::umask(022); // a usual umask; the file must still be private
    UserDefaults defaults(path());
    defaults.set(u"flag"_s, true);
    ::umask(savedMask);
    ASSERT_TRUE(QFile::exists(path()));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    // The 0777 mask drops the file-type bits from st_mode and leaves only the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // An existing, looser file is tightened on the next write.
    ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadOther | QFileDevice::ReadGroup));
    // The file was loosened to 0644 just above; this second write must bring it back to 0600.
    defaults.set(u"flag"_s, false);
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // QDir::Hidden is included so that a dot-named temporary file would also be listed.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{u"settings.json"_s})
        << "no temporary file is left behind";
}

TEST_F(UserDefaultsTest, ABrokenFileIsMovedAsideLoggedAndReadsAsEmpty) {
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    for (const auto& row : std::initializer_list<Row>{
             {"not JSON", "this is not json"},
             {"truncated", R"({"showTitle": tr)"},
             {"a JSON array", R"([true, false])"},
             {"a bare value", "true"},
             {"empty", ""},
             {"not UTF-8", "{\"a\": \"\xff\xfe\"}"},
         }) {
        // Each row starts without a folder, so the aside copy from the row before is not counted.
        QDir(folder()).removeRecursively();
        writeFile(row.bytes);
        // The capture starts after the file is written, so it holds only what the load logs.
        LogCapture capture;
        UserDefaults defaults(path());

        EXPECT_EQ(defaults.object(u"showTitle"), std::nullopt) << row.name;
        // The original path is empty afterwards, so the file was moved, not copied.
        EXPECT_FALSE(QFile::exists(path())) << row.name;
        const QStringList aside = asideFiles();
        ASSERT_THAT(aside, SizeIs(1)) << row.name;
        EXPECT_EQ(readFile(folder() + u'/' + aside.front()), row.bytes) << row.name << ": kept as it was";
        const auto logged = errors(capture);
        ASSERT_THAT(logged, SizeIs(1)) << row.name;
        // The log names the copy, so a user can find the old contents.
        EXPECT_TRUE(logged.front().message.contains(aside.front())) << row.name << ": the log names the copy";

        // Settings saved afterwards go to a new file; the copy stays.
        defaults.set(u"showTitle"_s, true);
        // A new instance reads the file that set() wrote, not the moved copy.
        EXPECT_EQ(UserDefaults(path()).object(u"showTitle"), QJsonValue(true)) << row.name;
        // The set list of names is unchanged, so the write neither touched nor added an aside
        // file.
        EXPECT_EQ(asideFiles(), aside) << row.name;
    }
}

// Valid settings padded to exactly `size` bytes.
QByteArray paddedSettings(qsizetype size) {
    const QByteArray head = R"({"showTitle": true, "padding": ")";
    const QByteArray tail = R"("})";
    // Head and tail take 34 bytes together, so size must be at least 34; the padding of spaces
    // makes up the rest exactly.
    return head + QByteArray(size - head.size() - tail.size(), ' ') + tail;
}

// Whatever stands at the path, the start goes on at once with empty settings: what is no regular file, or is
// too large to be settings, is moved out of the way unread, like a broken file, and the next change writes a
// regular file again. Before, a link to /dev/zero ran the memory out and a FIFO blocked the start.
TEST_F(UserDefaultsTest, WhatIsNoSmallRegularFileIsMovedAsideUnread) {
    // The FIFO sits outside folder(), so the per-row removeRecursively leaves it. That lets the
    // final check see that moving a link left its target alone.
    const QByteArray fifoElsewhere = QFile::encodeName(dir_.filePath(u"elsewhere.fifo"_s));
    ASSERT_EQ(::mkfifo(fifoElsewhere.constData(), 0600), 0);
    // symlink() fails if anything is already at the path, which the per-row removal rules out. An
    // ASSERT in the lambda ends only the lambda.
    const auto linkTo = [this](const char* target) {
        ASSERT_TRUE(QDir().mkpath(folder()));
        ASSERT_EQ(::symlink(target, QFile::encodeName(path()).constData()), 0);
    };
    struct Row {
        const char* name;
        std::function<void()> arrange;
    };
    const Row rows[] = {
        {"a link to /dev/zero", [&] { linkTo("/dev/zero"); }},
        {"a link to /dev/null", [&] { linkTo("/dev/null"); }},
        {"a FIFO",
         [&] {
             ASSERT_TRUE(QDir().mkpath(folder()));
             ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
         }},
        {"a link to a FIFO", [&] { linkTo(fifoElsewhere.constData()); }},
        {"valid settings a byte over the cap",
         [&] { writeFile(paddedSettings(UserDefaults::maxFileBytes + 1)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(folder()).removeRecursively();
        // Arranging happens after the removal and before the capture, so the folder and link setup
        // stay out of the logged lines.
        row.arrange();
        LogCapture capture;
        UserDefaults defaults(path());

        EXPECT_EQ(defaults.object(u"showTitle"), std::nullopt);
        // QFileInfo::exists follows links and is false for a dangling one, so isSymLink is checked
        // separately to catch a link left in place.
        EXPECT_FALSE(QFileInfo(path()).isSymLink() || QFileInfo::exists(path()));
        const QStringList aside =
            QDir(folder()).entryList({u"settings.json.corrupt-*"_s}, QDir::Files | QDir::System, QDir::Name);
        ASSERT_THAT(aside, SizeIs(1));
        const auto logged = errors(capture);
        ASSERT_THAT(logged, SizeIs(1));
        EXPECT_TRUE(logged.front().message.contains(aside.front()));

        defaults.set(u"showTitle"_s, true);
        const QFileInfo written(path());
        // The next write makes a regular file at the path rather than writing through to whatever
        // a link used to point at.
        EXPECT_TRUE(written.isFile() && !written.isSymLink());
        EXPECT_EQ(UserDefaults(path()).object(u"showTitle"), QJsonValue(true));
    }
    struct stat info {};
    ASSERT_EQ(::stat(fifoElsewhere.constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "what a link led to stays where it was";
}

// The counterpart of the tests above: a file of exactly maxFileBytes, one byte under the rejected
// size, is read, and so is a link to a regular file. Neither produces an aside copy or an error.
TEST_F(UserDefaultsTest, AFileOfTheCapsSizeAndALinkToARegularFileAreRead) {
    const QString kept = dir_.filePath(u"dotfiles/settings.json"_s);
    struct Row {
        const char* name;
        std::function<void()> arrange;
    };
    const Row rows[] = {
        {"a file of exactly the cap's size", [&] { writeFile(paddedSettings(UserDefaults::maxFileBytes)); }},
        {"a link to settings kept elsewhere",
         [&] {
             ASSERT_TRUE(QDir().mkpath(QFileInfo(kept).absolutePath()));
             QFile file(kept);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(R"({"showTitle": true})");
             file.close();
             ASSERT_TRUE(QDir().mkpath(folder()));
             // QFile::link makes a symbolic link at path() that points to the settings file kept
             // elsewhere.
             ASSERT_TRUE(QFile::link(kept, path()));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(folder()).removeRecursively();
        row.arrange();
        LogCapture capture;
        const UserDefaults defaults(path());
        EXPECT_EQ(defaults.object(u"showTitle"), QJsonValue(true));
        EXPECT_TRUE(errors(capture).empty());
        EXPECT_TRUE(asideFiles().isEmpty());
    }
}

// Two loads of broken files in a row must pick two different aside names.
TEST_F(UserDefaultsTest, ASecondBrokenFileDoesNotReplaceTheFirstCopy) {
    LogCapture capture;
    writeFile("first");
    { UserDefaults defaults(path()); }
    writeFile("second");
    { UserDefaults defaults(path()); }
    const QStringList aside = asideFiles();
    ASSERT_THAT(aside, SizeIs(2));
    QStringList contents;
    for (const auto& name : aside) {
        contents.append(QString::fromLatin1(readFile(folder() + u'/' + name)));
    }
    // The contents are sorted because the order of the names need not follow the order of the
    // writes.
    contents.sort();
    EXPECT_EQ(contents, (QStringList{u"first"_s, u"second"_s}));
}

TEST_F(UserDefaultsTest, AnUnwritableFolderIsLoggedAndSettingsWorkInMemory) {
    struct Row {
        const char* name;
        QString path;
    };
    // A file standing where the folder should be stops everyone, root included; so does /proc.
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(u"blocked"_s)));
    QFile blocker(dir_.filePath(u"blocked/tessary"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    std::vector<Row> rows = {
        {"the folder cannot be created", dir_.filePath(u"blocked/tessary/settings.json"_s)},
        {"the folder takes no files", u"/proc/self/tessary-settings.json"_s},
    };
    // Folder permission bits stop only non-root users, so this row runs only for them.
    if (!runningAsRoot()) {
        ASSERT_TRUE(QDir().mkpath(folder()));
        // Owner read and execute without write: files inside can be listed but not created.
        ASSERT_TRUE(QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        rows.push_back({"the folder is read-only", path()});
    }
    for (const auto& row : rows) {
        LogCapture capture;
        UserDefaults defaults(row.path);
        defaults.set(u"showTitle"_s, true);
        EXPECT_TRUE(defaults.boolean(u"showTitle")) << row.name << ": kept in memory";
        defaults.set(u"showArtist"_s, true);
        EXPECT_TRUE(defaults.boolean(u"showTitle")) << row.name;
        EXPECT_TRUE(defaults.boolean(u"showArtist")) << row.name;
        // Each set() tries to write again and logs its own failure, so two sets give two errors.
        EXPECT_THAT(errors(capture), SizeIs(2)) << row.name << ": each failed write is reported";
        EXPECT_FALSE(QFile::exists(row.path)) << row.name;
    }
    // Write permission is given back so the temporary folder can be removed. The result is ignored
    // because, for root, the folder was never made.
    QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(UserDefaultsTest, AFileThatCannotBeReadIsNeverOverwritten) {
    const QByteArray original = R"({"showTitle": true})";
    struct Row {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> restore;
    };
    std::vector<Row> rows = {
        {"a folder where the file should be", [&] { ASSERT_TRUE(QDir().mkpath(path())); },
         [&] { EXPECT_TRUE(QFileInfo(path()).isDir()); }},
    };
    if (!runningAsRoot()) {
        rows.push_back({"a file without read permission",
                        [&] {
                            writeFile(original);
                            // Write permission alone makes the open for reading fail while the
                            // file itself stays intact.
                            ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::WriteOwner));
                        },
                        [&] {
                            QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                            EXPECT_EQ(readFile(path()), original);
                        }});
    }
    for (const auto& row : rows) {
        QDir(folder()).removeRecursively();
        // The folder is recreated each row because the directory row needs a fresh parent for
        // mkpath(path()).
        ASSERT_TRUE(QDir().mkpath(folder()));
        row.arrange();
        LogCapture capture;
        {
            UserDefaults defaults(path());
            defaults.set(u"showArtist"_s, true);
            EXPECT_TRUE(defaults.boolean(u"showArtist")) << row.name;
        }
        // Only the failed read is logged. Once the load has failed, set() keeps values in memory
        // and tries no write.
        EXPECT_THAT(errors(capture), SizeIs(1)) << row.name << ": reported once, then no write is tried";
        row.restore();
        // Unlike broken content, a file that could not be read is left where it is.
        EXPECT_TRUE(asideFiles().isEmpty()) << row.name;
    }
}

TEST_F(UserDefaultsTest, ABrokenFileThatCannotBeMovedIsNeverOverwritten) {
    if (runningAsRoot()) {
        GTEST_SKIP() << "root ignores folder permissions";
    }
    writeFile("not json");
    // With the folder read-only, the rename that would move the broken file aside fails.
    ASSERT_TRUE(QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    LogCapture capture;
    {
        UserDefaults defaults(path());
        defaults.set(u"showArtist"_s, true);
        EXPECT_TRUE(defaults.boolean(u"showArtist"));
    }
    // Only the failed move is logged; set() then tries no write, so there is no second error.
    EXPECT_THAT(errors(capture), SizeIs(1));
    // Write permission comes back before the file is read and before the temporary folder is
    // removed.
    QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(readFile(path()), QByteArray("not json"));
    EXPECT_TRUE(asideFiles().isEmpty());
}

TEST(UserDefaultsPath, FollowsXDGConfigHome) {
    // qgetenv returns a null QByteArray when the variable is unset, which isNull below tells apart
    // from an empty value.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    struct Row {
        const char* value;
        QString path;
    };
    const QString home = QDir::homePath();
    // Only an absolute value is used. An empty or relative value falls back to ".config" under the
    // home folder, the same as when the variable is unset.
    for (const auto& row : std::initializer_list<Row>{
             {"/tmp/cfg", u"/tmp/cfg/tessary/settings.json"_s},
             {"", home + u"/.config/tessary/settings.json"_s},
             {"relative/cfg", home + u"/.config/tessary/settings.json"_s},
         }) {
        qputenv("XDG_CONFIG_HOME", row.value);
        EXPECT_EQ(UserDefaults::standardFilePath(), row.path) << row.value;
    }
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(UserDefaults::standardFilePath(), home + u"/.config/tessary/settings.json"_s);
    // If the variable was unset at the start it stays unset, since it was cleared just above.
    if (!saved.isNull()) {
        qputenv("XDG_CONFIG_HOME", saved);
    }
}

} // namespace
} // namespace tessary
