// XDGAutostart: launch at login on Linux, as the XDG autostart file org.tessary.Tessary2.desktop in the
// user's autostart folder. The file carries a marker key so that a file of the same name written by someone
// else (a packager, the user, the desktop's own settings) is recognised and never overwritten or removed.
// Such a file still counts as launching at login when it starts this program and is not switched off: that
// is what the desktop's settings write when the user adds us there. Only a regular file of modest size is
// read, and a link at the path is never written through.
//
// Threading: main thread only; every call touches the file system synchronously. Ownership: built by the
// shell and shared with the controller as its LoginItemService.
#pragma once

#include "app/LoginItem.h"

#include <QString>

#include <memory>

namespace tessary {

class XDGAutostart final : public LoginItemService {
public:
    // The item lives in `folder` and starts `programPath` (absolute); an empty path means nothing to start.
    XDGAutostart(QString folder, QString programPath);

    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
    static QString standardFolder();
    // The item for the running program in the standard folder. Needs a QCoreApplication.
    static std::shared_ptr<XDGAutostart> forRunningProgram();

    static constexpr auto fileName = "org.tessary.Tessary2.desktop";
    QString filePath() const;

    LoginItemStatus status() const override;
    Result<void, QString> registerItem() override;
    Result<void, QString> unregisterItem() override;

private:
    // Whether an Exec line's program, a path or a name looked up on PATH, is the program of this item.
    bool startsThisProgram(const QString& program) const;

    QString folder_;
    QString programPath_;
};

} // namespace tessary
