#include "shell/StatusHost.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

// Watchers whose hosts were seen drawing the item without a label.
bool isLabelFreeWatcher(const QString& process) {
    // kded5 (Plasma 5) and kded6 (Plasma 6) hold the watcher; plasmashell only draws. Xfce's tray plugin runs
    // in the panel's plugin wrapper, which names itself after the plugin ("panel-6-systray").
    return process == u"kded5"_s || process == u"kded6"_s || process == u"plasmashell"_s ||
           process == u"xfce4-panel"_s || process == u"wrapper-2.0"_s ||
           (process.startsWith(u"panel-"_s) && process.endsWith(u"-systray"_s));
}

} // namespace

LabelVisibility labelVisibility(const StatusHostEvidence& evidence) {
    if (evidence.watcherProcess == u"gnome-shell"_s) {
        return LabelVisibility::shown;
    }
    if (isLabelFreeWatcher(evidence.watcherProcess)) {
        return LabelVisibility::hidden;
    }
    const QStringList desktops = evidence.currentDesktop.split(u':', Qt::SkipEmptyParts);
    return desktops.contains(u"GNOME"_s, Qt::CaseInsensitive) ? LabelVisibility::shown
                                                              : LabelVisibility::hidden;
}

} // namespace tessary
