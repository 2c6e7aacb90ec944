// What the controller benchmarks share: a controller on a simulated household, started on a given list of
// speakers instead of a search, with no login item.
#pragma once

#include "app/AppModel.h"

#include <vector>

namespace tessary::bench {

class NoLoginItem final : public LoginItemService {
public:
    LoginItemStatus status() const override { return LoginItemStatus::notRegistered; }
    Result<void, QString> registerItem() override { return {}; }
    Result<void, QString> unregisterItem() override { return {}; }
};

inline Task<std::vector<SonosDevice>> found(std::vector<SonosDevice> devices) {
    co_return devices;
}

// A discovery that finds `devices` at once.
inline DiscoverFunction listed(std::vector<SonosDevice> devices) {
    return [devices = std::move(devices)] { return found(devices); };
}

// runOnEventLoop wants a value.
inline Task<bool> startUp(AppModel& model) {
    co_await model.start();
    co_return true;
}

} // namespace tessary::bench
