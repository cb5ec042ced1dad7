#pragma once

#include <QMap>

#include <deque>
#include <mutex>
#include <vector>

#include "Platform/SpeechDecoderPool.h"
#include "Platform/SpeechRecognition.h"

namespace Platform::Sim {

// A recogniser whose models and results tests set: each locale has a
// status, and its decoder answers a scripted step for every processed
// buffer (the hypothesis and whether it hears speech then).
class SimSpeechRecognition final : public SpeechRecognition {
public:
    struct Step {
        QString hypothesis;
        bool inSpeech = true;
    };

    SimSpeechRecognition();

    SpeechModelStatus status(const QString& locale) override;
    Task<void> install(const QString& locale) override;
    std::shared_ptr<SpeechDecoder> borrow(const QString& locale) override { return m_pool.borrow(locale); }

    void setStatus(const QString& locale, SpeechModelStatus status);
    // The steps the locale's decoders answer from now on, one per processed
    // buffer; after the last one the decoder keeps its state.
    void setScript(const QString& locale, std::vector<Step> steps);
    // The next installs fail (or succeed again); an install takes this
    // long on the scheduler.
    void setInstallFails(bool fails) { m_installFails = fails; }
    void setInstallSeconds(double seconds) { m_installSeconds = seconds; }
    int installs() const { return m_installs; }
    int loads() const { return m_pool.loads(); }

private:
    std::mutex m_mutex;
    QMap<QString, SpeechModelStatus> m_statuses;
    QMap<QString, std::deque<Step>> m_scripts;
    bool m_installFails = false;
    double m_installSeconds = 1;
    int m_installs = 0;
    SpeechDecoderPool m_pool;
};

} // namespace Platform::Sim
