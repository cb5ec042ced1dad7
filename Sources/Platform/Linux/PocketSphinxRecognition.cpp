#include "Platform/Linux/PocketSphinxRecognition.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <pocketsphinx.h>

#include "Platform/PackageInstaller.h"
#include "Platform/Platform.h"

namespace Platform::Linux {

namespace {

// The Debian packages that bring a model, by locale.
const QMap<QString, QStringList>& packageCatalogue() {
    static const QMap<QString, QStringList> catalogue = {
        {QStringLiteral("en_US"), {QStringLiteral("pocketsphinx-en-us")}},
    };
    return catalogue;
}

bool readableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

class SphinxDecoder final : public SpeechDecoder {
public:
    SphinxDecoder(cmd_ln_t* config, ps_decoder_t* decoder) : m_config(config), m_decoder(decoder) {}
    ~SphinxDecoder() override {
        ps_free(m_decoder);
        cmd_ln_free_r(m_config);
    }
    bool startUtterance() override { return ps_start_utt(m_decoder) >= 0; }
    bool process(const std::int16_t* samples, std::size_t count) override {
        return ps_process_raw(m_decoder, samples, count, FALSE, FALSE) >= 0;
    }
    QString hypothesis() override {
        std::int32_t score = 0;
        const char* text = ps_get_hyp(m_decoder, &score);
        return text ? QString::fromUtf8(text) : QString();
    }
    bool inSpeech() override { return ps_get_in_speech(m_decoder) != 0; }
    bool endUtterance() override { return ps_end_utt(m_decoder) >= 0; }

private:
    cmd_ln_t* m_config;
    ps_decoder_t* m_decoder;
};

} // namespace

PocketSphinxRecognition::PocketSphinxRecognition(QString systemFolder, QString userFolder)
    : m_systemFolder(systemFolder.isEmpty() ? QStringLiteral("/usr/share/pocketsphinx/model") : std::move(systemFolder)),
      m_userFolder(userFolder.isEmpty()
                       ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QStringLiteral("/zephlet/speech")
                       : std::move(userFolder)),
      m_pool([this](const QString& locale) -> std::unique_ptr<SpeechDecoder> {
          const std::optional<ModelFiles> files = model(locale);
          if (!files) return nullptr;
          // A user's folder is loaded here only once a process of its own
          // loaded it: damaged model files end the process that loads them.
          if (files->acoustic.startsWith(m_userFolder + QLatin1Char('/')) && !checked(*files)) return nullptr;
          return load(*files);
      }) {}

bool PocketSphinxRecognition::checked(const ModelFiles& files) {
    QString stamp;
    for (const QString& path : {files.acoustic + QStringLiteral("/mdef"), files.languageModel, files.dictionary}) {
        const QFileInfo info(path);
        stamp += path + QLatin1Char(':') + QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char(':') +
                 QString::number(info.size()) + QLatin1Char(';');
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_loadable.contains(stamp)) return true;
    }
    const QString folder = m_userFolder + QLatin1Char('/') + files.acoustic.mid(m_userFolder.size() + 1).section(QLatin1Char('/'), 0, 0);
    const std::optional<QString> refusal = checkInOwnProcess(files);
    if (refusal) {
        skip(folder, *refusal);
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_loadable.insert(stamp);
    return true;
}

QString PocketSphinxRecognition::checkProgram() {
    const QString given = qEnvironmentVariable("ZL_SPEECH_CHECK");
    if (!given.isEmpty()) return given;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/zephlet-speech-check");
}

std::optional<QString> PocketSphinxRecognition::checkInOwnProcess(const ModelFiles& files) {
    const QString program = checkProgram();
    if (!QFileInfo(program).isExecutable()) return QStringLiteral("the model checker %1 is missing").arg(program);
    QProcess check;
    check.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    check.setStandardOutputFile(QProcess::nullDevice());
    check.start(program, {files.acoustic, files.languageModel, files.dictionary});
    // A large model takes a few seconds to load; one that takes minutes is
    // no use for dictation either.
    if (!check.waitForFinished(60000)) {
        check.kill();
        check.waitForFinished(1000);
        return QStringLiteral("the recogniser did not load it within a minute");
    }
    if (check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0)
        return QStringLiteral("the recogniser cannot load it");
    return std::nullopt;
}

std::optional<PocketSphinxRecognition::ModelFiles> PocketSphinxRecognition::model(const QString& locale) {
    if (std::optional<ModelFiles> user = userModel(locale)) return user;
    if (locale != QStringLiteral("en_US")) return std::nullopt;
    const QString root = m_systemFolder + QStringLiteral("/en-us");
    ModelFiles files{root + QStringLiteral("/en-us"), root + QStringLiteral("/en-us.lm.bin"),
                     root + QStringLiteral("/cmudict-en-us.dict")};
    if (!readableFile(files.acoustic + QStringLiteral("/mdef")) || !readableFile(files.languageModel) ||
        !readableFile(files.dictionary))
        return std::nullopt;
    return files;
}

std::optional<PocketSphinxRecognition::ModelFiles> PocketSphinxRecognition::userModel(const QString& locale) {
    // Every folder is looked at, so that a broken one is told even when
    // another locale is asked for.
    static const QRegularExpression localeName(QStringLiteral("^[a-z]{2,3}(_[A-Z]{2}|_[0-9]{3})?$"));
    std::optional<ModelFiles> found;
    const QDir root(m_userFolder);
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = root.filePath(name);
        if (!localeName.match(name).hasMatch()) {
            skip(folder, QStringLiteral("not a locale"));
            continue;
        }
        QFile json(folder + QStringLiteral("/model.json"));
        if (!json.open(QIODevice::ReadOnly)) {
            skip(folder, QStringLiteral("no model.json"));
            continue;
        }
        const std::optional<ModelFiles> parsed = modelFiles(folder, json.read(64 * 1024));
        if (!parsed) {
            skip(folder, QStringLiteral("malformed model.json"));
            continue;
        }
        const ModelFiles& files = *parsed;
        if (!readableFile(files.acoustic + QStringLiteral("/mdef")) || !readableFile(files.languageModel) ||
            !readableFile(files.dictionary)) {
            skip(folder, QStringLiteral("missing or unreadable files"));
            continue;
        }
        if (name == locale && !found) found = files;
    }
    return found;
}

std::optional<PocketSphinxRecognition::ModelFiles> PocketSphinxRecognition::modelFiles(const QString& folder,
                                                                                     const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    const QJsonObject o = doc.object();
    const auto part = [&](const char* key) {
        const QString value = o.value(QLatin1String(key)).toString();
        // Parts stay inside the model's folder.
        if (value.isEmpty() || value.contains(QStringLiteral("..")) || value.startsWith(QLatin1Char('/')))
            return QString();
        return folder + QLatin1Char('/') + value;
    };
    const ModelFiles files{part("acoustic"), part("languageModel"), part("dictionary")};
    if (error.error != QJsonParseError::NoError || !doc.isObject() || files.acoustic.isEmpty() ||
        files.languageModel.isEmpty() || files.dictionary.isEmpty())
        return std::nullopt;
    return files;
}

void PocketSphinxRecognition::skip(const QString& folder, const QString& reason) {
    std::lock_guard lock(m_mutex);
    if (m_told.contains(folder)) return;
    m_told.insert(folder);
    m_skipped.append(folder + QStringLiteral(": ") + reason);
}

QStringList PocketSphinxRecognition::takeSkipped() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_skipped, {});
}

SpeechModelStatus PocketSphinxRecognition::status(const QString& locale) {
    if (model(locale)) return {SpeechModelStatus::Kind::installed, {}};
    const QStringList packages = packageCatalogue().value(locale);
    if (!packages.isEmpty()) return {SpeechModelStatus::Kind::installable, packages};
    return {};
}

Task<void> PocketSphinxRecognition::install(const QString& locale) {
    const QStringList packages = packageCatalogue().value(locale);
    if (packages.isEmpty()) throw PackageInstallFailure(PackageInstallError::failed);
    co_await Platform::packageInstaller().install(packages);
}

std::unique_ptr<SpeechDecoder> PocketSphinxRecognition::load(const ModelFiles& files) {
    const QByteArray hmm = QFile::encodeName(files.acoustic);
    const QByteArray lm = QFile::encodeName(files.languageModel);
    const QByteArray dict = QFile::encodeName(files.dictionary);
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                   dict.constData(), "-logfn", "/dev/null", nullptr);
    if (!config) return nullptr;
    ps_decoder_t* decoder = ps_init(config);
    if (!decoder) {
        cmd_ln_free_r(config);
        return nullptr;
    }
    return std::make_unique<SphinxDecoder>(config, decoder);
}

} // namespace Platform::Linux
