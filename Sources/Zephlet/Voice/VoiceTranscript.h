#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The running text of the engine: results the recogniser has closed, joined
// in order, and the one still open (volatile), which a newer open result
// replaces whole.
struct VoiceTranscript {
    QString language; // the joining code
    QString committed;
    QString volatileText;

    // Takes one result; returns the whole text now (what the bar shows).
    QString add(const QString& text, bool isFinal);
    // The whole text: an open result still pending belongs to it.
    QString text() const;
};

// The transcript of the utterance form: every utterance the decoder closed,
// keyed by its start time, and the one in progress after them.
struct LegacyTranscript {
    QString language; // the joining code
    std::vector<std::pair<double, QString>> closed;
    QString open;

    // A result without a start time is the utterance in progress; with one,
    // a finished utterance (the same start again replaces its text).
    void add(const QString& text, std::optional<double> utteranceStart);
    QString text() const;
};
