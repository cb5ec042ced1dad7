#include "Zephlet/Core/ToneOff.h"

#include "Zephlet/Core/Localized.h"

const QList<ToneOff>& ToneOff::allCases() {
    static const QList<ToneOff> cases = {ToneOff::offline, ToneOff::quota,         ToneOff::tooLong,   ToneOff::slow,
                                         ToneOff::error,   ToneOff::alreadyTarget, ToneOff::listening, ToneOff::direct};
    return cases;
}

QString ToneOff::message() const {
    switch (m_value) {
    case offline: return tr_("Tone", "tone.off.offline", "没网，这句用的是本机翻译，语气不生效");
    case quota: return tr_("Tone", "tone.off.quota", "联网额度用完了，这句用的是本机翻译，语气不生效");
    case tooLong: return tr_("Tone", "tone.off.tooLong", "这句太长，用的是本机翻译，语气不生效");
    case slow: return tr_("Tone", "tone.off.slow", "联网太慢，这句用的是本机翻译，语气不生效");
    case error: return tr_("Tone", "tone.off.error", "联网出错，这句用的是本机翻译，语气不生效");
    case alreadyTarget: return tr_("Tone", "tone.off.alreadyTarget", "这句已经是目标语言，原样填入，语气不生效");
    case listening: return tr_("Tone", "tone.off.listening", "正在听写，先用本机翻译，语气不生效");
    case direct: return tr_("Tone", "tone.off.direct", "直连模式不支持语气");
    }
    return {};
}
