#pragma once

#include <functional>
#include <optional>

#include "Platform/Pasteboard.h"

namespace Platform {

using ItemsRead = std::function<void(std::optional<PasteboardItems>)>;

// A pasteboard whose owner may be another application that answers late
// or never (the desktop clipboard): it reads without holding the main
// thread on that owner.
class PasteboardReader {
public:
    virtual ~PasteboardReader() = default;
    // `done` runs later on the main thread with every item, or with none
    // when the owner did not answer within `deadline` seconds.
    virtual void readItems(double deadline, ItemsRead done) const = 0;
};

// Every item of the pasteboard, read without holding the main thread on
// its owner for more than `deadline` seconds: `done` runs later on the
// main thread with the items, or with none when the owner did not answer
// in time (a stopped or hung application). A pasteboard of this process
// is read at once.
void readItems(const Pasteboard& board, double deadline, ItemsRead done);

// Lets `reader` answer the reads of a pasteboard that is no reader itself
// (the simulated desktop's clipboard, whose owner a test plays); null
// ends that.
void setReaderFor(const Pasteboard& board, const PasteboardReader* reader);

} // namespace Platform
