#include "Zephlet/Voice/VoiceTexts.h"

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Text/LanguageOptions.h"

namespace VoiceTexts {

namespace {

// l10n-calls: Voice t
QString t(const char* key, const char* chinese) { return tr_("Voice", key, chinese); }

// The default text has ⟨…⟩ marks where the key or the name go.
QString fill(QString text, const QString& key, const QString& name) {
    return text.replace(QStringLiteral("{key}"), key).replace(QStringLiteral("{name}"), name);
}

} // namespace

QString text(Message message, const QString& key, const QString& language) {
    const QString name = language.isEmpty() ? QString() : LanguageOptions::displayName(language);
    switch (message) {
    case Message::listening: return t("voice.listening", "正在听… 松开填入");
    case Message::ready: return fill(t("voice.ready", "语音输入可以用了：按住 {key} 说话，松开填入译文"), key, name);
    case Message::noField: return fill(t("voice.noField", "先点进输入框，再按住 {key} 说话"), key, name);
    case Message::noMicrophone: return t("voice.noMicrophone", "没找到能用的麦克风");
    case Message::empty: return fill(t("voice.empty", "没听清，再按住 {key} 说一次"), key, name);
    case Message::failed: return fill(t("voice.failed", "语音识别出错了，再按住 {key} 试一次"), key, name);
    case Message::barGone: return t("voice.barGone", "输入条收起了，刚才说的没有填");
    case Message::editing:
        return fill(t("voice.editing", "先按回车填入改过的译文，或按 Esc 清掉，再按住 {key} 说话"), key, name);
    case Message::microphoneDenied:
        return t("voice.microphoneDenied.linux", "语音输入要用麦克风：声音服务器拒绝了 Zephlet 录音，请在声音设置里检查");
    case Message::speechDenied:
        return t("voice.speechDenied.linux", "语音输入要用语音识别（在本机认，不上传），现在用不了");
    case Message::dictationOff: return t("voice.dictationOff", "语音输入要先打开系统的听写：系统设置 › 键盘 › 听写");
    case Message::downloadFailed:
        return fill(t("voice.downloadFailed", "语音识别模型没下载成功，过会儿再按住 {key} 试试"), key, name);
    case Message::downloading:
        return fill(t("voice.downloading", "第一次用{name}语音：正在下载本机识别模型，好了会告诉你"), key, name);
    case Message::unsupported: return fill(t("voice.unsupported.linux", "这台电脑还不能在本机认{name}的语音"), key, name);
    }
    return {};
}

QString standIn(const QString& language, const QString& usedLocale) {
    QString used = usedLocale;
    used.replace(QLatin1Char('_'), QLatin1Char('-'));
    return fill(t("voice.standIn", "这台电脑没有{name}的语音识别模型，先用{other}的"), {},
                LanguageOptions::displayName(language))
        .replace(QStringLiteral("{other}"), LanguageOptions::displayName(used));
}

QString unavailable(const QString& language) {
    return fill(t("voice.settings.unavailable.linux",
                  "这台电脑现在还不能在本机认{name}的语音（可以把这门语言的识别模型放进 ~/.local/share/zephlet/speech "
                  "再试）。Zephlet 只在本机认语音、不上传，所以这里先用不了。"),
                {}, LanguageOptions::displayName(language));
}

} // namespace VoiceTexts
