// runToEnd: runs one task as a job on a fresh ManualExecutor until nothing is left to do and returns its
// result, for tests of asynchronous code that needs no real time.
#pragma once

#include "platform/Job.h"
#include "platform/ManualExecutor.h"

#include <optional>

namespace tessary::test {

template <typename T>
T runToEnd(Task<T> task) {
    ManualExecutor executor;
    std::optional<T> result;
    spawn(executor, [](Task<T> task, std::optional<T>& result) -> Task<void> {
        result.emplace(co_await std::move(task));
    }(std::move(task), result));
    executor.runUntilIdle();
    return std::move(result).value();
}

} // namespace tessary::test
