/*
 * Checks lookUpName on five fixed items, one table row per case. An exact id match is taken first,
 * then a single exact label match. A label held by several items is refused with their ids in list
 * order, and anything else gives an empty NameMismatch.
 */
#include "core/NameLookup.h"

#include "tests/core/Printers.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessary {
namespace {

struct Named {
    QString id;
    QString label;

    bool operator==(const Named&) const = default;
};

// Turns a UTF-16 literal into a QString so the table entries stay short.
QString q(const char16_t* text) {
    return QString::fromUtf16(text);
}

TEST(LookUpName, AnIdWinsThenOneExactLabelAndASharedLabelIsRefusedWithItsIds) {
    // Item C's label equals item A's id, which the "an id wins" row relies on; D and E share
    // "Bedroom", which makes that label ambiguous.
    const std::vector<Named> items = {
        {q(u"speaker:A"), q(u"Den")},       {q(u"speaker:B"), q(u"Kitchen")},
        {q(u"speaker:C"), q(u"speaker:A")}, {q(u"speaker:D"), q(u"Bedroom")},
        {q(u"speaker:E"), q(u"Bedroom")},
    };
    struct Row {
        const char* name;
        QString wanted;
        // Absent when the lookup is expected to fail.
        std::optional<QString> foundID;
        QStringList candidates; // when nothing is found
    };
    const Row rows[] = {
        {"by id", q(u"speaker:B"), q(u"speaker:B"), {}},
        {"by its one label", q(u"Kitchen"), q(u"speaker:B"), {}},
        {"an id wins over another item's label", q(u"speaker:A"), q(u"speaker:A"), {}},
        {"a shared label gives the ids in order",
         q(u"Bedroom"),
         std::nullopt,
         {q(u"speaker:D"), q(u"speaker:E")}},
        {"labels compare exactly", q(u"kitchen"), std::nullopt, {}},
        {"no near matches", q(u"Kitchen "), std::nullopt, {}},
        {"nothing", q(u"Office"), std::nullopt, {}},
    };
    for (const auto& row : rows) {
        const auto found = lookUpName(items, row.wanted, &Named::id, &Named::label);
        // ASSERT stops this row's checks on a mismatch, so value() or error() is never read from
        // the side that is not there.
        ASSERT_EQ(found.hasValue(), row.foundID.has_value()) << row.name;
        if (found) {
            EXPECT_EQ(found.value().id, *row.foundID) << row.name;
        } else {
            EXPECT_EQ(found.error(), NameMismatch{row.candidates}) << row.name;
            // ambiguous() should be true exactly when candidate ids were listed: "Bedroom" gives
            // two ids, while "kitchen", "Kitchen " and "Office" give none.
            EXPECT_EQ(found.error().ambiguous(), !row.candidates.isEmpty()) << row.name;
        }
    }
}

} // namespace
} // namespace tessary
