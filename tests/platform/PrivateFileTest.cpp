// The user's own files: only a regular file of this user, within its size cap, is read, without blocking or
// following a link; writes replace the file whole, private to the user.
#include "platform/PrivateFile.h"

#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

// Each test gets a fresh temporary folder; SetUp stops the test if the folder could not be made.
class PrivateFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString path(const QString& name) const { return folder.filePath(name); }

    // Writes bytes with a plain Qt open, not through the code under test, replacing whatever file
    // was there.
    void put(const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Gives the permission bits of path with the file type masked off; stat follows links, and a
    // failed stat is reported and yields 0 from the zeroed struct.
    static mode_t mode(const QString& path) {
        struct stat status {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
        return status.st_mode & 07777;
    }

    QTemporaryDir folder;
};

TEST_F(PrivateFileTest, OnlyTheUsersOwnRegularFileWithinTheCapIsRead) {
    // A small cap, so the rows at the cap and one byte over it are 16 and 17 bytes.
    constexpr qint64 cap = 16;
    struct Row {
        const char* name;
        std::function<void()> make; // makes path("f")
        // The expected result: the bytes read, or nullopt for a refusal.
        std::optional<QByteArray> read;
    };
    // An empty file reads as an empty QByteArray, which is not nullopt; a link is refused even
    // when it leads to a regular file.
    const Row rows[] = {
        {"a regular file", [&] { put(u"f"_s, "0123456789"); }, QByteArray("0123456789")},
        {"an empty file", [&] { put(u"f"_s, ""); }, QByteArray()},
        {"exactly the cap", [&] { put(u"f"_s, QByteArray(cap, 'x')); }, QByteArray(cap, 'x')},
        {"one byte over the cap", [&] { put(u"f"_s, QByteArray(cap + 1, 'x')); }, std::nullopt},
        {"missing", [] {}, std::nullopt},
        {"a folder", [&] { QDir(folder.path()).mkdir(u"f"_s); }, std::nullopt},
        {"a link to a regular file",
         [&] {
             put(u"target"_s, "linked");
             QFile::link(path(u"target"_s), path(u"f"_s));
         },
         std::nullopt},
        // A pipe nobody writes to would block a plain open for ever.
        {"a pipe", [&] { ::mkfifo(QFile::encodeName(path(u"f"_s)).constData(), 0600); }, std::nullopt},
    };
    for (const auto& row : rows) {
        // Rows reuse the name f, so whatever the last row left there, whether a file, link, pipe
        // or folder, is removed first.
        QFile::remove(path(u"f"_s));
        QDir(folder.path()).rmdir(u"f"_s);
        row.make();
        // The pipe row passes only if the read returns instead of waiting for a writer.
        EXPECT_EQ(readOwnRegularFile(path(u"f"_s), cap), row.read) << row.name;
    }
}

TEST_F(PrivateFileTest, AnotherUsersFileIsNotRead) {
    if (::geteuid() != 0) {
        GTEST_SKIP()
            << "giving a file to another user needs root (the private network's user namespace has it)";
    }
    put(u"f"_s, "theirs");
    // uid + 1 only has to differ from the reader's own uid; making a file owned by another user
    // needs root.
    ASSERT_EQ(::chown(QFile::encodeName(path(u"f"_s)).constData(), ::geteuid() + 1, ::getegid()), 0);
    EXPECT_EQ(readOwnRegularFile(path(u"f"_s), 1024), std::nullopt);
}

TEST_F(PrivateFileTest, AWriteReplacesTheFileWholeAndKeepsItPrivate) {
    // Two folders that do not exist yet, so the write must create new and new/deeper itself.
    const QString file = path(u"new/deeper/f.json"_s);
    QString error;
    ASSERT_TRUE(writePrivateFile(file, "first", &error)) << error.toStdString();
    // The file is 0600 and each folder the write created is 0700, so only the owner can read them.
    EXPECT_EQ(mode(file), mode_t(0600));
    EXPECT_EQ(mode(path(u"new"_s)), mode_t(0700));
    EXPECT_EQ(mode(path(u"new/deeper"_s)), mode_t(0700));

    // An existing file that others could read is replaced by a private one; nothing is left beside it.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    ASSERT_TRUE(writePrivateFile(file, "second", &error)) << error.toStdString();
    EXPECT_EQ(readOwnRegularFile(file, 1024), QByteArray("second"));
    EXPECT_EQ(mode(file), mode_t(0600));
    // Hidden entries are listed too, so any temporary file used for the replacement would show up
    // beside f.json.
    EXPECT_EQ(QDir(path(u"new/deeper"_s)).entryList(QDir::Files | QDir::Hidden), QStringList{u"f.json"_s});

    // A folder that cannot be made: false and why; nothing written.
    put(u"plain"_s, "a file, not a folder");
    error.clear();
    EXPECT_FALSE(writePrivateFile(path(u"plain/f.json"_s), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(CacheHome, TheXDGRule) {
    // The variable's earlier state is saved and put back at the end, including whether it was set
    // at all.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    const auto saved = qgetenv("XDG_CACHE_HOME");
    // An absolute value is used as given; an empty or relative one falls back to .cache in the
    // home folder, which is the XDG base directory rule.
    const struct {
        const char* value;
        QString expected;
    } cases[] = {
        {"/var/cache/me", u"/var/cache/me"_s},
        {"", QDir::homePath() + u"/.cache"_s},
        {"relative/cache", QDir::homePath() + u"/.cache"_s},
    };
    for (const auto& c : cases) {
        qputenv("XDG_CACHE_HOME", c.value);
        EXPECT_EQ(cacheHome(), c.expected) << c.value;
    }
    // Unset behaves like empty and gives the home folder's .cache.
    qunsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(cacheHome(), QDir::homePath() + u"/.cache"_s);
    if (wasSet) {
        qputenv("XDG_CACHE_HOME", saved);
    }
}

} // namespace
} // namespace tessary
