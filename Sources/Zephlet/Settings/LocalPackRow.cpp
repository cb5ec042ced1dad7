#include "Zephlet/Settings/LocalPackRow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Platform/PackageInstaller.h"
#include "Platform/Pasteboard.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Settings/LocalPackModel.h"
#include "Zephlet/Settings/SettingsForm.h"

namespace {
QProgressBar* busy(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(48, 8);
    return bar;
}
} // namespace

LocalPackRow::LocalPackRow(LocalPackModel* model, QWidget* parent)
    : QWidget(parent), m_model(model), m_content(new QStackedWidget(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    auto* title = new QLabel(tr_("Settings", "settings.localPack", "本机语言包"), this);
    line->addWidget(title, 1);
    line->addWidget(m_content, 0, Qt::AlignVCenter);
    column->addLayout(line);

    m_checking = new QWidget(m_content);
    (new QHBoxLayout(m_checking))->addWidget(busy(m_checking), 0, Qt::AlignRight);
    m_installed = SettingsForm::secondaryLabel(tr_("Settings", "settings.localPack.installed", "已下载"), m_content, false);
    m_downloading = new QWidget(m_content);
    auto* downloading = new QHBoxLayout(m_downloading);
    downloading->setSpacing(6);
    downloading->addWidget(busy(m_downloading));
    downloading->addWidget(
        SettingsForm::secondaryLabel(tr_("Settings", "settings.localPack.downloading", "正在下载…"), m_downloading, false));
    m_download = new QPushButton(tr_("Settings", "settings.localPack.download", "下载"), m_content);
    // The copy button beside the title, the command on a line of its own
    // below: beside the title, a long command squeezed the button's text.
    m_manual = new QWidget(m_content);
    auto* manual = new QHBoxLayout(m_manual);
    manual->setContentsMargins(0, 0, 0, 0);
    auto* copy = new QPushButton(tr_("Settings", "settings.localPack.copyCommand", "复制"), m_manual);
    manual->addWidget(copy);
    m_command = new QLabel(this);
    m_command->setTextFormat(Qt::PlainText);
    m_command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_command->setWordWrap(true);
    // A command reads left to right in every interface.
    m_command->setLayoutDirection(Qt::LeftToRight);
    m_command->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(11);
    m_command->setFont(mono);
    m_unsupported =
        SettingsForm::secondaryLabel(tr_("Settings", "settings.localPack.unsupported", "本机不支持这对语言"), m_content, false);
    for (QWidget* page : {m_checking, static_cast<QWidget*>(m_installed), m_downloading,
                          static_cast<QWidget*>(m_download), m_manual, static_cast<QWidget*>(m_unsupported)})
        m_content->addWidget(page);
    column->addWidget(m_command);
    m_note = SettingsForm::secondaryLabel({}, this);
    column->addWidget(m_note);

    connect(m_download, &QPushButton::clicked, this, [this] { m_model->download(); });
    connect(copy, &QPushButton::clicked, this, [this] {
        Platform::Pasteboard& board = Platform::pasteboards().general();
        board.clearContents();
        board.setString(command());
    });
    connect(model, &LocalPackModel::changed, this, [this] { follow(); });
    follow();
}

QString LocalPackRow::command() const { return Platform::PackageInstaller::command(m_model->missingPackages()); }

void LocalPackRow::follow() {
    using State = LocalPackModel::State;
    const State state = m_model->state();
    QWidget* page = m_checking;
    switch (state) {
    case State::checking: page = m_checking; break;
    case State::installed: page = m_installed; break;
    case State::unsupported: page = m_unsupported; break;
    case State::needsDownload:
        if (m_model->downloading()) page = m_downloading;
        else if (!m_model->installerAvailable() && !m_model->missingPackages().isEmpty()) page = m_manual;
        else page = m_download;
        break;
    }
    m_command->setText(command());
    m_command->setVisible(page == m_manual);
    m_content->setCurrentWidget(page);
    m_content->setFixedSize(page->sizeHint());
    // What will happen: the package system asks, or the user runs the
    // command; never both.
    m_note->setText(page == m_manual
                        ? tr_("Settings", "settings.localPack.note.manual",
                              "下载后没网也能翻。这里没有能自动安装的软件包服务：复制下面的命令，在终端里运行。")
                        : tr_("Settings", "settings.localPack.note", "下载后没网也能翻。系统会先问你，再在后台下载。"));
    m_note->setVisible(state == State::needsDownload);
}

QString LocalPackRow::shown() const {
    QWidget* page = m_content->currentWidget();
    if (page == m_installed) return QStringLiteral("installed");
    if (page == m_downloading) return QStringLiteral("downloading");
    if (page == m_download) return QStringLiteral("download");
    if (page == m_manual) return QStringLiteral("command");
    if (page == m_unsupported) return QStringLiteral("unsupported");
    return QStringLiteral("checking");
}
