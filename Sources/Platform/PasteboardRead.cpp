#include "Platform/PasteboardRead.h"

#include <map>

#include "Foundation/Scheduler.h"

namespace Platform {

namespace {
// Main thread only, like every pasteboard.
std::map<const Pasteboard*, const PasteboardReader*>& standIns() {
    static std::map<const Pasteboard*, const PasteboardReader*> readers;
    return readers;
}
} // namespace

void setReaderFor(const Pasteboard& board, const PasteboardReader* reader) {
    if (reader)
        standIns()[&board] = reader;
    else
        standIns().erase(&board);
}

void readItems(const Pasteboard& board, double deadline, ItemsRead done) {
    const auto standIn = standIns().find(&board);
    const PasteboardReader* reader =
        standIn != standIns().end() ? standIn->second : dynamic_cast<const PasteboardReader*>(&board);
    if (reader) {
        reader->readItems(deadline, std::move(done));
        return;
    }
    Platform::scheduler().post([done = std::move(done), items = board.items()] { done(items); });
}

} // namespace Platform
