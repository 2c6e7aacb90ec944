// The table of the menu's switches: every switch flips exactly its own flag, and no two share a key or a
// title (a copy-pasted row would make one line switch, store or show another's flag).
#include "core/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace tessary {
namespace {

// How many flags two values differ in.
int flagsApart(const Settings& a, const Settings& b) {
    int apart = 0;
    for (const auto& row : kSettingRows) {
        if (row.field != nullptr && a.*row.field != b.*row.field) {
            ++apart;
        }
    }
    return apart;
}

TEST(SettingsTable, EachSwitchFlipsItsOwnFlagAndNoOther) {
    for (const auto& row : kSettingRows) {
        SCOPED_TRACE(menuTitle(row.toggle).toStdString());
        EXPECT_EQ(settingRow(row.toggle).toggle, row.toggle);
        for (const Settings& from : {Settings(), toggled(toggled(Settings(), row.toggle), row.toggle)}) {
            const Settings after = toggled(from, row.toggle);
            if (row.toggle == SettingToggle::launchAtLogin) {
                EXPECT_EQ(after, from);
                EXPECT_FALSE(isOn(after, row.toggle));
                continue;
            }
            EXPECT_EQ(flagsApart(after, from), 1);
            EXPECT_NE(isOn(after, row.toggle), isOn(from, row.toggle));
            EXPECT_EQ(toggled(after, row.toggle), from);
        }
    }
}

TEST(SettingsTable, KeysAndTitlesAreDistinctAndOnlyFieldsAreStored) {
    std::set<QString> keys{kDefaultTargetKey.toString()};
    std::set<QString> titles;
    std::vector<bool Settings::*> fields;
    for (const auto& row : kSettingRows) {
        EXPECT_TRUE(titles.insert(row.title.toString()).second) << row.title.toString().toStdString();
        EXPECT_EQ(row.key.isEmpty(), row.field == nullptr) << row.title.toString().toStdString();
        if (row.field != nullptr) {
            EXPECT_TRUE(keys.insert(row.key.toString()).second) << row.key.toString().toStdString();
            EXPECT_EQ(std::find(fields.begin(), fields.end(), row.field), fields.end())
                << row.title.toString().toStdString();
            fields.push_back(row.field);
        }
    }
    EXPECT_EQ(fields.size(), kSettingRows.size() - 1);
}

} // namespace
} // namespace tessary
