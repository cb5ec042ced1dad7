#include "Zephlet/Bar/SegmentTracking.h"

namespace {

QString without(const QString& value, const SegmentTracking::Range& range) {
    QString out = value;
    out.remove(range.location, range.length);
    return out;
}

} // namespace

void SegmentTracking::start(const std::optional<Field>& field) {
    m_baseline = field ? field->value : QString();
    m_anchor = field ? std::clamp<qsizetype>(field->caret, 0, field->value.size()) : 0;
}

void SegmentTracking::startWith(const QString& value, const Range& taken) {
    m_baseline = without(value, taken);
    m_anchor = taken.location;
}

bool SegmentTracking::consistent(const QString& value) const {
    const qsizetype delta = value.size() - m_baseline.size();
    if (m_anchor < 0 || m_anchor > m_baseline.size() || delta < 0) return false;
    return QStringView(value).left(m_anchor) == QStringView(m_baseline).left(m_anchor) &&
           QStringView(value).mid(m_anchor + delta) == QStringView(m_baseline).mid(m_anchor);
}

std::optional<SegmentTracking::Range> SegmentTracking::rebaseRange(const QString& value, const QString& baseline,
                                                                   qsizetype caret) {
    const Range changed = SingleLayer::changedRange(value, baseline);
    const Range trimmed = SingleLayer::trimmingBlank(value, changed);
    if (trimmed.length == 0 || caret < trimmed.end() || caret > changed.end()) return std::nullopt;
    return trimmed;
}

SegmentTracking::Read SegmentTracking::read(const Field& field) {
    const QString& value = field.value;
    Read result;
    if (!consistent(value)) {
        if (const auto found = rebaseRange(value, m_baseline, field.caret)) {
            m_baseline = without(value, *found);
            m_anchor = found->location;
            result.change = Change::rebased;
        }
    }
    if (!consistent(value)) {
        start(field);
        result.change = Change::reanchored;
        return result;
    }
    Range range{m_anchor, value.size() - m_baseline.size()};
    const SingleLayer::Absorbed absorbed = SingleLayer::absorbLeadingNewlines(value, range);
    if (absorbed.anchor != m_anchor) {
        m_baseline = absorbed.baseline;
        m_anchor = absorbed.anchor;
        range = absorbed.range;
    }
    result.segment = Segment{range, value.mid(range.location, range.length)};
    return result;
}

std::optional<QString> SegmentTracking::peek(const Field& field) const {
    if (consistent(field.value))
        return field.value.mid(m_anchor, field.value.size() - m_baseline.size());
    if (const auto found = rebaseRange(field.value, m_baseline, field.caret))
        return field.value.mid(found->location, found->length);
    return std::nullopt;
}
