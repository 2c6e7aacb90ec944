// Cancellation: a job's scope carries its cancelled flag and the reactions of the leaves it is waiting in. A
// sleep registers "stop my timer and wake me", an HTTP exchange "abort my reply"; cancelling the job fires
// them, and the leaf then ends with the one cancellation error, `Cancelled`.
//
// Threading: main thread only. Lifetime: shared by the job and its handle; registrations hold it weakly.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace tessary {

// The cancellation error: the operation ended because its job was cancelled. Says nothing about any peer, so
// it is passed on unchanged and never logged as a failure.
struct Cancelled {
    bool operator==(const Cancelled&) const = default;
};

class CancellationScope : public std::enable_shared_from_this<CancellationScope> {
public:
    // Removes its callback when destroyed, so a leaf that finished normally is not woken by a later cancel.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();

        void reset();

    private:
        friend class CancellationScope;
        Registration(std::weak_ptr<CancellationScope> scope, std::uint64_t id)
            : scope_(std::move(scope)), id_(id) {}
        std::weak_ptr<CancellationScope> scope_;
        std::uint64_t id_ = 0;
    };

    static std::shared_ptr<CancellationScope> create() {
        return std::shared_ptr<CancellationScope>(new CancellationScope);
    }

    bool isCancelled() const { return cancelled_; }

    // Sets the flag and runs every registered callback once, in order of registration. Later calls do
    // nothing.
    void cancel();

    // Registers a reaction to cancel(). Returns an empty registration without calling fn when the scope is
    // already cancelled: callers check isCancelled() before they start waiting.
    [[nodiscard]] Registration onCancel(std::function<void()> fn);

private:
    CancellationScope() = default;
    void remove(std::uint64_t id) { callbacks_.erase(id); }

    std::map<std::uint64_t, std::function<void()>> callbacks_;
    std::uint64_t nextId_ = 1;
    bool cancelled_ = false;
};

} // namespace tessary
