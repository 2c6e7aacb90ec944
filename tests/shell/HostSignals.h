// What a panel host hears of the menu exporter: its two signals, recorded in order. Main thread; owned by the
// test that connects it.
#pragma once

#include "shell/DBusMenuTypes.h"

#include <QList>
#include <QObject>

#include <utility>
#include <vector>

namespace tessary {

class HostSignals : public QObject {
    Q_OBJECT
public:
    std::vector<std::pair<uint, int>> layoutUpdates;
    std::vector<std::pair<DBusMenuItemList, DBusMenuItemKeysList>> propertyUpdates;

public Q_SLOTS:
    void layoutUpdated(uint revision, int parent) { layoutUpdates.emplace_back(revision, parent); }
    // Lists spelled out: QtDBus finds a slot's parameter types by name.
    void itemsPropertiesUpdated(const QList<tessary::DBusMenuItem>& updated,
                                const QList<tessary::DBusMenuItemKeys>& removed) {
        propertyUpdates.emplace_back(updated, removed);
    }
};

} // namespace tessary
