/*
 * Tests SettingsStore over a UserDefaults backed by a JSON file in a temporary folder. It covers
 * what loads when there is no file, round trips through a fresh store, the shape of the written
 * file, and how values of unexpected types are read. The fixture writes and reads the raw file
 * directly, so a test can set up exactly what the store will find or inspect exactly what it left.
 */
#include "app/SettingsStore.h"

#include "platform/UserDefaults.h"
#include "tests/core/Printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    // The tessary subfolder does not exist in a fresh temporary folder. Only writeFile creates it;
    // the store tests rely on UserDefaults to do so.
    QString path() const { return dir_.filePath(u"tessary/settings.json"_s); }

    // The file as another program (or an older version) left it.
    void writeFile(const QByteArray& json) {
        // The folder must exist before the file can be opened. ASSERT in a void helper returns
        // only from the helper, and gtest still marks the test failed.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
        QFile file(path());
        // Truncate matters because the rows of one test rewrite the same file. Without it, a short
        // JSON text would leave the tail of a longer earlier one behind it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
    }

    QJsonObject readFile() const {
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // Unreadable content yields an empty object, so the key checks then fail instead of
        // crashing.
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Removed with its contents when the fixture is destroyed, so each test starts with no file.
    QTemporaryDir dir_;
};

TEST_F(SettingsStoreTest, AFreshStoreLoadsTheDefaultsAndWritesNothing) {
    UserDefaults defaults(path());
    const SettingsStore store(defaults);
    EXPECT_EQ(store.load(), Settings());
    EXPECT_EQ(Settings().mediaKeys, true);
    EXPECT_EQ(Settings().defaultTargetID, std::nullopt);
    EXPECT_FALSE(QFile::exists(path())) << "loading must not write";
}

TEST_F(SettingsStoreTest, SavedSettingsLoadBackEqualAfterARestart) {
    Settings everything;
    everything.defaultTargetID = u"group:RINCON_000E58A0123401400"_s;
    everything.showSpeakerName = true;
    everything.showVolume = true;
    everything.showSource = true;
    everything.showTitle = true;
    everything.showArtist = true;
    everything.invertScroll = true;
    everything.mediaKeys = false;

    Settings onlyMediaKeysOff;
    onlyMediaKeysOff.mediaKeys = false;

    // Three cases: every field set away from its default, a single flag changed, and all defaults.
    for (const Settings& settings : {everything, onlyMediaKeysOff, Settings()}) {
        {
            UserDefaults defaults(path());
            SettingsStore store(defaults);
            store.save(settings);
            EXPECT_EQ(store.load(), settings);
        }
        UserDefaults reopened(path());
        EXPECT_EQ(SettingsStore(reopened).load(), settings) << "after reading the file again";
    }
}

TEST_F(SettingsStoreTest, SaveWritesEveryFlagAsABooleanAndRemovesAnAbsentTarget) {
    UserDefaults defaults(path());
    SettingsStore store(defaults);
    Settings withTarget;
    withTarget.defaultTargetID = u"speaker:RINCON_1"_s;
    store.save(withTarget);
    // The second save has no target. It must remove the key written by the first save rather than
    // leave it behind.
    store.save(Settings());

    const QJsonObject file = readFile();
    EXPECT_FALSE(file.contains(u"defaultTargetID"_s));
    for (const char* key : {"showSpeakerName", "showVolume", "showSource", "showTitle", "showArtist",
                            "invertScroll", "mediaKeys"}) {
        const QJsonValue value = file.value(QString::fromLatin1(key));
        EXPECT_TRUE(value.isBool()) << key << " is written even when it equals its default";
    }
    EXPECT_EQ(file.value(u"mediaKeys"_s), QJsonValue(true));
}

TEST_F(SettingsStoreTest, ReadsValuesOfOtherTypesByTheBooleanReading) {
    struct Row {
        const char* name;
        QByteArray json;
        Settings expected;
    };
    Settings titleOn;
    titleOn.showTitle = true;
    Settings artistOn;
    artistOn.showArtist = true;
    Settings mediaKeysOff;
    mediaKeysOff.mediaKeys = false;
    Settings target;
    target.defaultTargetID = u"speaker:RINCON_1"_s;
    // mediaKeys defaults to true and turns off only for a real JSON false. The text "NO" and the
    // number 0 leave it at its default, unlike the other flags, which accept numbers and yes/no
    // texts.
    const std::vector<Row> rows = {
        {"the number 1 is true", R"({"showTitle": 1})", titleOn},
        {"the number 0 is false", R"({"showTitle": 0})", Settings()},
        {"a fraction is not zero", R"({"showTitle": 0.5})", titleOn},
        {"a text that reads as yes", R"({"showArtist": "YES"})", artistOn},
        {"a text that reads as a number", R"({"showArtist": " -007"})", artistOn},
        {"a text that reads as no", R"({"showArtist": "no"})", Settings()},
        {"null, arrays and objects are false",
         R"({"showTitle": null, "showArtist": [1], "showSource": {"a": 1}})", Settings()},
        {"mediaKeys counts only as a boolean: a text", R"({"mediaKeys": "NO"})", Settings()},
        {"mediaKeys counts only as a boolean: a zero", R"({"mediaKeys": 0})", Settings()},
        {"mediaKeys false", R"({"mediaKeys": false})", mediaKeysOff},
        {"a target id that is not text counts as missing", R"({"defaultTargetID": 42})", Settings()},
        {"a target id", R"({"defaultTargetID": "speaker:RINCON_1"})", target},
        {"unknown keys are ignored", R"({"somethingElse": true})", Settings()},
    };
    // Each row rewrites the file and opens a fresh UserDefaults, so no value from an earlier row
    // can carry over.
    for (const auto& row : rows) {
        writeFile(row.json);
        UserDefaults defaults(path());
        EXPECT_EQ(SettingsStore(defaults).load(), row.expected) << row.name;
    }
}

} // namespace
} // namespace tessary
