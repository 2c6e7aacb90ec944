// gather: runs several tasks at once from one job and waits until all have ended. Results come in order of
// completion, not of start, so "the first error in time" is simply the first error in the list. The members
// share the job's cancellation scope: cancelling the job reaches each of them.
//
// Members start in the order given, each running until its first suspension. An exception from a member is
// rethrown once all members have ended.
#pragma once

#include "platform/Task.h"

#include <vector>

namespace tessary {

namespace detail {

template <typename T>
struct GroupState {
    std::size_t remaining = 0;
    bool allStarted = false;
    std::coroutine_handle<> waiter;
    std::exception_ptr exception;
    std::conditional_t<std::is_void_v<T>, char, std::vector<T>> results{};
};

// A member's wrapper: awaits the member task, records its result, and resumes the gathering coroutine after
// the last member. Its frame is owned by the group.
template <typename T>
struct GroupMember {
    struct promise_type : PromiseBase {
        GroupState<T>* group = nullptr;
        GroupMember get_return_object() {
            return GroupMember{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        struct Finish {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> self) noexcept {
                auto* group = self.promise().group;
                if (--group->remaining == 0 && group->allStarted) {
                    return group->waiter;
                }
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        Finish final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
    };
    std::coroutine_handle<promise_type> handle;
};

template <typename T>
GroupMember<T> runMember(Task<T> task, GroupState<T>* group) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            group->results.push_back(co_await std::move(task));
        }
    } catch (...) {
        if (!group->exception) {
            group->exception = std::current_exception();
        }
    }
}

template <typename T>
class GroupAwaiter {
public:
    explicit GroupAwaiter(std::vector<Task<T>> tasks) : tasks_(std::move(tasks)) {}
    GroupAwaiter(const GroupAwaiter&) = delete;
    GroupAwaiter& operator=(const GroupAwaiter&) = delete;
    ~GroupAwaiter() {
        for (auto handle : members_) {
            handle.destroy();
        }
    }

    bool await_ready() const noexcept { return tasks_.empty(); }

    template <JobPromise P>
    bool await_suspend(std::coroutine_handle<P> self) {
        state_.waiter = self;
        state_.remaining = tasks_.size();
        if constexpr (!std::is_void_v<T>) {
            state_.results.reserve(tasks_.size());
        }
        for (auto& task : tasks_) {
            auto member = runMember<T>(std::move(task), &state_);
            member.handle.promise().group = &state_;
            member.handle.promise().context = self.promise().context;
            members_.push_back(member.handle);
        }
        tasks_.clear();
        for (auto handle : members_) {
            handle.resume();
        }
        state_.allStarted = true;
        return state_.remaining != 0;
    }

    auto await_resume() {
        if (state_.exception) {
            std::rethrow_exception(state_.exception);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(state_.results);
        }
    }

private:
    std::vector<Task<T>> tasks_;
    std::vector<std::coroutine_handle<typename GroupMember<T>::promise_type>> members_;
    GroupState<T> state_;
};

} // namespace detail

// `co_await gather(std::move(tasks))`: a std::vector<T> of the results in completion order (nothing for
// void).
template <typename T>
detail::GroupAwaiter<T> gather(std::vector<Task<T>> tasks) {
    return detail::GroupAwaiter<T>(std::move(tasks));
}

} // namespace tessary
