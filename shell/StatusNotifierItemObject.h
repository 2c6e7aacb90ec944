// The status item's object on the bus: the methods of org.kde.StatusNotifierItem under the interface's own
// names, for the adaptor generated from shell/interfaces/org.kde.StatusNotifierItem.xml. It hands the hosts'
// calls back to its StatusItem, which keeps the properties through DBusObject.
//
// Threading: the main thread. Owned by its StatusItem, which outlives it; not copyable.
#pragma once

#include "shell/StatusItemProperties.h" // the types the adaptor declares

#include <QObject>
#include <QString>

namespace tessary {

class StatusItem;

class StatusNotifierItemObject : public QObject {
    Q_OBJECT
public:
    explicit StatusNotifierItemObject(StatusItem& item) : item_(item) {}

public Q_SLOTS:
    // NOLINTBEGIN(readability-identifier-naming): the interface's method names
    void Activate(int x, int y);
    void ContextMenu(int x, int y);
    void SecondaryActivate(int x, int y);
    void Scroll(int delta, const QString& orientation);
    void ProvideXdgActivationToken(const QString& token);
    void XAyatanaSecondaryActivate(uint timestamp);
    // NOLINTEND(readability-identifier-naming)

private:
    StatusItem& item_;
};

} // namespace tessary
