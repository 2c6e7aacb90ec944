/*
 * Tests readRegularFile, which returns either the file's bytes or a RegularFileError with a kind
 * and a description. The shown rows expect links to be followed and judged by what they lead to,
 * where readOwnRegularFile refuses any link. Each row sets up one thing at a path in a fresh
 * temporary folder and names the content or the kind of refusal expected, and the read must
 * neither block nor go past the cap.
 */
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

// The rows probe 100 and 101 bytes around this cap.
constexpr qsizetype kCap = 100;

// Each kind of thing that can stand at a path, and what reading it gives. None of them may block or read
// past the cap.
TEST(RegularFile, ReadsOnlyARegularFileWithinTheCap) {
    QTemporaryDir dir;
    const auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(at(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const auto link = [&](const char* target, const char* name) {
        // symlink stores the target as given, and a relative target resolves against the link's
        // own folder, so "target" names the file written beside it.
        ASSERT_EQ(::symlink(target, QFile::encodeName(at(name)).constData()), 0);
    };
    const auto fifo = [&](const char* name) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(at(name)).constData(), 0600), 0);
    };
    using Kind = RegularFileError::Kind;
    struct Row {
        const char* name;
        std::function<void()> arrange;
        std::optional<QByteArray> content; // or the refusal below
        // Checked only when content is nullopt; it defaults to absent.
        Kind refusal = Kind::absent;
        const char* path = nullptr; // the name when not given
    };
    const Row rows[] = {
        {"nothing there", [] {}, std::nullopt, Kind::absent},
        {"an empty file", [&] { write("an empty file", ""); }, QByteArray()},
        {"a file of the cap's size", [&] { write("a file of the cap's size", QByteArray(kCap, 'a')); },
         QByteArray(kCap, 'a')},
        {"a byte over the cap", [&] { write("a byte over the cap", QByteArray(kCap + 1, 'a')); },
         std::nullopt, Kind::tooLarge},
        {"a link to a file",
         [&] {
             write("target", "linked");
             link("target", "a link to a file");
         },
         QByteArray("linked")},
        {"a dangling link", [&] { link("nowhere", "a dangling link"); }, std::nullopt, Kind::absent},
        {"under a file, not a folder", [&] { write("plain", "x"); }, std::nullopt, Kind::absent,
         "plain/file"},
        {"a folder", [&] { ASSERT_TRUE(QDir(dir.path()).mkdir(u"a folder"_s)); }, std::nullopt,
         Kind::directory},
        {"a FIFO", [&] { fifo("a FIFO"); }, std::nullopt, Kind::notRegular},
        {"a link to a FIFO",
         [&] {
             fifo("fifo");
             link("fifo", "a link to a FIFO");
         },
         std::nullopt, Kind::notRegular},
        {"a link to the zero device", [&] { link("/dev/zero", "a link to the zero device"); }, std::nullopt,
         Kind::notRegular},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        const QString path = at(row.path ? row.path : row.name);
        const auto read = readRegularFile(path, kCap);
        if (row.content) {
            // On an unexpected failure the error's description explains why.
            ASSERT_TRUE(read) << read.error().description.toStdString();
            EXPECT_EQ(read.value(), *row.content);
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().kind, row.refusal) << read.error().description.toStdString();
            // Every refusal must carry a description, not just a kind.
            EXPECT_FALSE(read.error().description.isEmpty());
        }
    }
}

TEST(RegularFile, AFileThatCannotBeOpenedIsUnreadable) {
    // Root can open a file without read permission, so the check could not fail for root.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads any file";
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(u"locked"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Write-only for the owner: the file exists and is regular, so only the open can fail, and
    // that must come out as unreadable.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const auto read = readRegularFile(path, kCap);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, RegularFileError::Kind::unreadable);
}

} // namespace
} // namespace tessary
