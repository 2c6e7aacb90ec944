// NameLookup: the one item a person named in words, by its id or else by its exact label (a target's label,
// a favorite's title). An id always wins over a label; a label that several items share is refused rather
// than guessed, with the ids that tell them apart. Comparison is exact. Pure, header-only; main thread.
#pragma once

#include "platform/Result.h"

#include <QString>
#include <QStringList>

namespace tessary {

// Why a name found no single item.
struct NameMismatch {
    QStringList candidateIDs; // empty: nothing has that id or label; else every item with the label, in order

    bool ambiguous() const { return !candidateIDs.isEmpty(); }
    bool operator==(const NameMismatch&) const = default;
};

template <typename T>
using NameLookup = Result<T, NameMismatch>;

template <typename Range, typename T>
NameLookup<T> lookUpName(const Range& items, const QString& name, QString T::*id, QString T::*label) {
    for (const T& item : items) {
        if (item.*id == name) {
            return item;
        }
    }
    const T* first = nullptr;
    QStringList labelled;
    for (const T& item : items) {
        if (item.*label == name) {
            first = first ? first : &item;
            labelled << item.*id;
        }
    }
    if (labelled.size() == 1) {
        return *first;
    }
    return Failure{NameMismatch{labelled}};
}

} // namespace tessary
