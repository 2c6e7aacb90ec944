#include "platform/JobScope.h"

#include <algorithm>
#include <utility>

namespace tessary {

void JobScope::spawn(Task<void> task) {
    std::erase_if(jobs_, [](const auto& job) { return job->root == nullptr; });
    jobs_.push_back(detail::startJob(executor_, std::move(task)));
}

void JobScope::cancel() {
    // A destroyed job's destructors may spawn into this scope again; those jobs end too.
    while (!jobs_.empty()) {
        const auto jobs = std::exchange(jobs_, {});
        for (const auto& job : jobs) {
            detail::destroyJob(*job);
        }
    }
}

std::size_t JobScope::count() const {
    return static_cast<std::size_t>(
        std::count_if(jobs_.begin(), jobs_.end(), [](const auto& job) { return job->root != nullptr; }));
}

} // namespace tessary
