/*
 * Registrations erase their callback from the scope on reset, destruction or move-assignment; id 0
 * marks an empty registration, so scope ids start at 1.
 */
#include "platform/Cancellation.h"

namespace tessary {

CancellationScope::Registration::Registration(Registration&& other) noexcept
    : scope_(std::move(other.scope_)), id_(other.id_) {
    // Zeroing the id keeps the moved-from registration's destructor from erasing the callback.
    other.id_ = 0;
}

CancellationScope::Registration& CancellationScope::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        reset();
        scope_ = std::move(other.scope_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

CancellationScope::Registration::~Registration() {
    reset();
}

void CancellationScope::Registration::reset() {
    if (id_ != 0) {
        // A scope already destroyed has nothing left to erase.
        if (auto scope = scope_.lock()) {
            scope->remove(id_);
        }
        id_ = 0;
    }
    scope_.reset();
}

void CancellationScope::cancel() {
    if (cancelled_) {
        return;
    }
    cancelled_ = true;
    // Callbacks may drop other registrations while they run, so take them all out first.
    auto callbacks = std::move(callbacks_);
    // The moved-from map is cleared explicitly; the loop then runs a local copy, so a callback's
    // reset finds nothing to erase and cannot disturb iteration.
    callbacks_.clear();
    for (auto& [id, fn] : callbacks) {
        fn();
    }
}

CancellationScope::Registration CancellationScope::onCancel(std::function<void()> fn) {
    if (cancelled_) {
        return {};
    }
    const auto id = nextId_++;
    callbacks_.emplace(id, std::move(fn));
    return Registration(weak_from_this(), id);
}

} // namespace tessary
