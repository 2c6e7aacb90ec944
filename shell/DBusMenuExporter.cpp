/*
 * Serves a menu over D-Bus in the DBusMenu protocol. The constructor pulls the entries and
 * favorite icons, encodes the icons, builds a layout with ids_, then registers the generated
 * adaptor and the exported object and starts serving. rebuild pulls again on modelChanged and
 * AboutToShow, skips the work when nothing changed, and announces either per-item property changes
 * or a new layout revision. GetLayout, GetGroupProperties and GetProperty answer from layout_;
 * Event and EventGroup go through click, which runs the chosen action.
 */
#include "shell/DBusMenuExporter.h"

#include "shell/DBusObject.h"

#include "DBusMenuAdaptor.h" // generated from shell/interfaces

#include <QDBusError>
#include <QGuiApplication>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

// The source holds a reference to `icons`, so it is only valid while that array lives; callers
// pass busIcons_.
DBusMenuIconSource DBusMenuExporter::iconsFrom(const BusIcons& icons) {
    return [&icons](FavoriteKind kind) { return icons[std::size_t(kind)]; };
}

// An image's PNG is found in three steps: reused from the previous build, else copied from an
// earlier kind in this build, else encoded. For example, if kinds 2 and 5 share an image new to
// this build, kind 5 copies kind 2's PNG.
DBusMenuExporter::BusIcons DBusMenuExporter::busIconsFor(const KindIcons& icons) const {
    BusIcons bus;
    for (std::size_t kind = 0; kind < icons.size(); ++kind) {
        const QImage& image = icons[kind].image;
        bus[kind].name = icons[kind].name;
        // Kinds may share an image, and most icons outlast a change of the others: encoding is the cost.
        const auto same = [&](const FavoriteIcon& icon) { return icon.image == image; };
        if (const auto built = std::find_if(builtIcons_.begin(), builtIcons_.end(), same);
            built != builtIcons_.end()) {
            // builtIcons_ and busIcons_ are parallel arrays indexed by kind, so the match's
            // position finds its PNG.
            bus[kind].png = busIcons_[std::size_t(built - builtIcons_.begin())].png;
        } else if (const auto earlier =
                       std::find_if(icons.begin(), icons.begin() + std::ptrdiff_t(kind), same);
                   earlier != icons.begin() + std::ptrdiff_t(kind)) {
            bus[kind].png = bus[std::size_t(earlier - icons.begin())].png;
        } else {
            bus[kind].png = iconData(image);
        }
    }
    return bus;
}

DBusMenuExporter::DBusMenuExporter(QDBusConnection connection, QString path, EntriesProvider entries,
                                   ActionHandler onAction, FavoriteIconSource favoriteIcon,
                                   QStringList iconThemePath, QObject* parent)
    : QObject(parent), connection_(std::move(connection)), path_(std::move(path)),
      entries_(std::move(entries)), onAction_(std::move(onAction)), favoriteIcon_(std::move(favoriteIcon)),
      iconThemePath_(std::move(iconThemePath)) {
    // The menu types are registered before any value of them is marshalled.
    registerDBusMenuTypes();
    builtEntries_ = entries_();
    const KindIcons icons = kindIcons();
    // Encoding runs against the previous builtIcons_, so it must happen before builtIcons_ is
    // replaced.
    busIcons_ = busIconsFor(icons);
    builtIcons_ = icons;
    layout_ = dbusMenuLayout(builtEntries_, ids_, iconsFrom(busIcons_));
    // The adaptor takes this object as its parent and lives as long as it does.
    new DBusMenuAdaptor(this);
    exported_ = std::make_unique<DBusObject>(connection_, path_, *this);
    exported_->setProperties({
        {u"Version"_s, protocolVersion},
        {u"TextDirection"_s, QGuiApplication::isRightToLeft() ? u"rtl"_s : u"ltr"_s},
        {u"Status"_s, u"normal"_s},
        {u"IconThemePath"_s, iconThemePath_},
    });
    // The interface name comes from the adaptor's own class info, so the signals below go out
    // under exactly the interface the adaptor declares.
    const auto interface = QLatin1StringView(
        DBusMenuAdaptor::staticMetaObject
            .classInfo(DBusMenuAdaptor::staticMetaObject.indexOfClassInfo("D-Bus Interface"))
            .value());
    connect(this, &DBusMenuExporter::LayoutUpdated, this, [this, interface](uint revision, int parent) {
        exported_->emitSignal(interface, u"LayoutUpdated"_s, {revision, parent});
    });
    connect(this, &DBusMenuExporter::ItemsPropertiesUpdated, this,
            [this, interface](const DBusMenuItemList& updated, const DBusMenuItemKeysList& removed) {
                exported_->emitSignal(interface, u"ItemsPropertiesUpdated"_s,
                                      {QVariant::fromValue(updated), QVariant::fromValue(removed)});
            });
    // Serving starts last, after the properties and signal forwarding are in place, so no incoming
    // call sees a half-built object.
    exported_->serve();
}

DBusMenuExporter::~DBusMenuExporter() = default;

bool DBusMenuExporter::isRegistered() const {
    return exported_->isServed();
}

void DBusMenuExporter::modelChanged() {
    rebuild();
}

DBusMenuExporter::KindIcons DBusMenuExporter::kindIcons() const {
    KindIcons icons;
    if (favoriteIcon_) {
        for (const auto kind : kAllFavoriteKinds) {
            icons[std::size_t(kind)] = favoriteIcon_(kind);
        }
    }
    return icons;
}

void DBusMenuExporter::rebuild() {
    std::vector<MenuEntry> entries = entries_();
    KindIcons icons = kindIcons();
    // Identical entries and icons mean nothing can differ, so no layout is built.
    if (entries == builtEntries_ && icons == builtIcons_) {
        return;
    }
    if (icons != builtIcons_) {
        busIcons_ = busIconsFor(icons);
        builtIcons_ = std::move(icons);
    }
    // The layout takes its PNGs from busIcons_, which by now matches the current icons.
    DBusMenuLayout next = dbusMenuLayout(entries, ids_, iconsFrom(busIcons_));
    builtEntries_ = std::move(entries);
    if (next == layout_) {
        return;
    }
    // Without a list of changes, the whole layout is announced: the revision goes up and parent 0,
    // the root, is signalled so hosts fetch it again.
    const auto changes = propertyChanges(layout_.root, next.root);
    layout_ = std::move(next);
    if (!changes) {
        ++revision_;
        Q_EMIT LayoutUpdated(revision_, 0);
        return;
    }
    DBusMenuItemList updated;
    DBusMenuItemKeysList removed;
    for (const auto& change : *changes) {
        // An item enters each list only when it has something for it, so an item that only lost
        // properties appears only in `removed`.
        if (!change.updated.isEmpty()) {
            updated.append({.id = change.id, .properties = change.updated});
        }
        if (!change.removed.isEmpty()) {
            removed.append({.id = change.id, .names = change.removed});
        }
    }
    Q_EMIT ItemsPropertiesUpdated(updated, removed);
}

// Returns false only for an id that is not in the layout; EventGroup reports those. Other events,
// and items without an action, are accepted and do nothing.
bool DBusMenuExporter::click(int id, const QString& eventId) {
    if (findNode(layout_.root, id) == nullptr) {
        return false;
    }
    const auto action = layout_.actions.find(id);
    if (eventId == u"clicked"_s && action != layout_.actions.end() && onAction_) {
        // A copy: the action may change the model, and the delegate may rebuild the layout before it returns.
        const MenuAction chosen = action->second;
        onAction_(chosen);
    }
    return true;
}

uint DBusMenuExporter::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                 DBusMenuLayoutItem& layout) {
    const DBusMenuNode* parent = findNode(layout_.root, parentId);
    if (parent == nullptr) {
        // The call is turned into an InvalidArgs error reply; the revision is returned only
        // because the signature needs a value.
        exported_->refuseCall(QDBusError::InvalidArgs, u"No menu item %1"_s.arg(parentId));
        return revision_;
    }
    layout = toDBusMenuLayoutItem(layoutSubtree(*parent, recursionDepth, propertyNames));
    return revision_;
}

DBusMenuItemList DBusMenuExporter::GetGroupProperties(const QList<int>& ids,
                                                      const QStringList& propertyNames) {
    DBusMenuItemList items;
    const auto add = [&](const DBusMenuNode& node) {
        // A depth of 0 yields just this item's own properties.
        items.append({.id = node.id, .properties = layoutSubtree(node, 0, propertyNames).properties});
    };
    if (ids.isEmpty()) {
        // No ids asks for every item.
        const std::function<void(const DBusMenuNode&)> addAll = [&](const DBusMenuNode& node) {
            add(node);
            for (const auto& child : node.children) {
                addAll(child);
            }
        };
        addAll(layout_.root);
        return items;
    }
    for (const int id : ids) {
        // Unknown ids are skipped without an error.
        if (const DBusMenuNode* node = findNode(layout_.root, id)) {
            add(*node);
        }
    }
    return items;
}

QDBusVariant DBusMenuExporter::GetProperty(int id, const QString& name) {
    const DBusMenuNode* node = findNode(layout_.root, id);
    // The default iterator is used only when the node is null, and the check below tests null
    // first, so it is never compared.
    const auto value = node != nullptr ? node->properties.constFind(name) : QVariantMap::const_iterator();
    if (node == nullptr || value == node->properties.cend()) {
        exported_->refuseCall(QDBusError::InvalidArgs, u"No property %1 on menu item %2"_s.arg(name).arg(id));
        return QDBusVariant(QVariant(0));
    }
    return QDBusVariant(*value);
}

void DBusMenuExporter::Event(int id, const QString& eventId, const QDBusVariant& /*data*/,
                             uint /*timestamp*/) {
    // The result is dropped: this call has no way to report an unknown id.
    click(id, eventId);
}

QList<int> DBusMenuExporter::EventGroup(const DBusMenuEventList& events) {
    QList<int> idErrors;
    for (const auto& event : events) {
        if (!click(event.id, event.eventId)) {
            idErrors.append(event.id);
        }
    }
    return idErrors;
}

bool DBusMenuExporter::AboutToShow(int /*id*/) {
    rebuild();
    // Always worth a fresh GetLayout: hosts that skip it would show what they cached.
    return true;
}

QList<int> DBusMenuExporter::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    // Rebuilding first checks the ids against the current layout.
    rebuild();
    idErrors.clear();
    for (const int id : ids) {
        if (findNode(layout_.root, id) == nullptr) {
            idErrors.append(id);
        }
    }
    // Lists the root as needing an update, for the same reason AboutToShow returns true.
    return {0};
}

} // namespace tessary
