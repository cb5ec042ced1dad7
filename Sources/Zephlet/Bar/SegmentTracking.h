#pragma once

#include <QString>

#include <optional>

#include "Zephlet/Bar/SingleLayerSupport.h"

// Where the text the user is typing into another application's field
// starts, and how to find it again after the field changed. The field is
// compared with a baseline: its text when the segment started, less the
// segment. Offsets are UTF-16 units of the field's value. Pure; the single-
// line mode keeps one and feeds it what it reads from the field.
class SegmentTracking {
public:
    using Range = SingleLayer::Range;

    // The field as read at one moment.
    struct Field {
        QString value;
        qsizetype caret = 0;
    };
    struct Segment {
        Range range;
        QString text;
        bool operator==(const Segment&) const = default;
    };
    // What reading the segment had to do to the tracking.
    enum class Change {
        none,
        rebased,    // the field changed around the segment: found again in the changed text
        reanchored, // lost: a new, empty segment starts at the caret
    };
    struct Read {
        std::optional<Segment> segment;
        Change change = Change::none;
    };

    // A new segment at the caret; an unreadable field starts an empty
    // baseline at offset 0.
    void start(const std::optional<Field>& field);
    // A new segment made of `taken`, text already in the field (a failed
    // replacement's text the user may retry).
    void startWith(const QString& value, const Range& taken);

    // The segment now, repairing baseline and anchor when the field changed
    // behind the segment's back. Line breaks that open the segment move
    // into the baseline.
    Read read(const Field& field);
    // The segment's text without changing anything: the consistent
    // segment's text, else the changed text when the caret stands at its
    // end.
    std::optional<QString> peek(const Field& field) const;

    const QString& baseline() const { return m_baseline; }
    qsizetype anchor() const { return m_anchor; }

private:
    bool consistent(const QString& value) const;
    // The changed text, trimmed of blank units, when the caret stands at
    // or after its end and no later than the end of the whole change.
    static std::optional<Range> rebaseRange(const QString& value, const QString& baseline, qsizetype caret);

    QString m_baseline;
    qsizetype m_anchor = 0;
};
