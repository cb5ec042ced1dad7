#pragma once

#include "Foundation/Scheduler.h"
#include "Platform/PasteboardRead.h"

// The application that owns the clipboard, answering the program's reads
// of it only after `seconds` of virtual time (a busy one), or never within
// a reader's deadline (a stopped one), for as long as it lives.
class SlowClipboardOwner final : public Platform::PasteboardReader {
public:
    SlowClipboardOwner(const Platform::Pasteboard& board, double seconds) : m_board(board), m_seconds(seconds) {
        Platform::setReaderFor(board, this);
    }
    ~SlowClipboardOwner() override { Platform::setReaderFor(m_board, nullptr); }
    SlowClipboardOwner(const SlowClipboardOwner&) = delete;
    SlowClipboardOwner& operator=(const SlowClipboardOwner&) = delete;

    void readItems(double deadline, Platform::ItemsRead done) const override {
        if (m_seconds > deadline) {
            Platform::scheduler().after(deadline, [done] { done(std::nullopt); });
            return;
        }
        const Platform::Pasteboard* board = &m_board;
        Platform::scheduler().after(m_seconds, [board, done] { done(board->items()); });
    }

private:
    const Platform::Pasteboard& m_board;
    double m_seconds;
};
