// LoginItemService: whether the program starts when the user logs in, and the switch for it. The controller
// reads the status each time the menu opens and the launch-at-login toggle registers or unregisters. On Linux
// the item is the XDG autostart file; tests use a fake.
//
// Threading: main thread only. Ownership: shared by the controller and whoever built it.
#pragma once

#include "platform/Result.h"

#include <QString>

namespace tessary {

enum class LoginItemStatus {
    enabled,       // the program starts at login
    notRegistered, // it could, but the user has not asked for it
    notFound,      // there is nothing to register (no program path, no writable place for the item)
};

class LoginItemService {
public:
    LoginItemService() = default;
    virtual ~LoginItemService() = default;
    LoginItemService(const LoginItemService&) = delete;
    LoginItemService& operator=(const LoginItemService&) = delete;

    virtual LoginItemStatus status() const = 0;
    // The error is a description for the log.
    virtual Result<void, QString> registerItem() = 0;
    virtual Result<void, QString> unregisterItem() = 0;
};

} // namespace tessary
