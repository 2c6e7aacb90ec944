/*
 * The first report never counts, because last_ is still empty then.
 */
#include "core/NetworkPath.h"

namespace tessary {

bool NetworkPathTracker::update(NetworkPath path) {
    const bool counts =
        last_ && path.isSatisfied && (!last_->isSatisfied || last_->interfaces != path.interfaces);
    last_ = std::move(path);
    return counts;
}

} // namespace tessary
