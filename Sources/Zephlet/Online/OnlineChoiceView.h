#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

// The pieces of the online-or-on-device question, shared by the choice
// window and the first-run window.

// The round mark of a card: an accent dot with a white centre when on, a
// thin ring when off. 16 × 16; hidden from assistive technology.
class RadioDot final : public QWidget {
public:
    explicit RadioDot(bool on, QWidget* parent = nullptr);
    bool on() const { return m_on; }
    void setOn(bool on);
    // The increased-contrast look (heavier ring).
    bool highContrast = false;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_on;
};

// One option card: radio dot and title over the detail, on a rounded
// rectangle whose border marks the chosen card.
class ChoiceCard final : public QAbstractButton {
public:
    ChoiceCard(const QString& title, const QString& detail, bool selected, QWidget* parent = nullptr);
    bool selected() const { return m_selected; }
    bool highContrast = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A click chooses; it never unmarks the chosen card.
    void nextCheckState() override {}

private:
    bool m_selected;
    RadioDot* m_dot;
};

// The privacy page link: "了解更多".
class LearnMoreLink final : public QAbstractButton {
public:
    // `about`: what the link is about, read by assistive technology.
    LearnMoreLink(const QString& section, const QString& about, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_section;
    bool m_hover = false;
};

// A notice followed by the learn-more link: on one row when the notice
// fits on one line beside the link, else the wrapped notice over the link
// (centred when `center`).
class NoticeWithLearnMore final : public QWidget {
public:
    NoticeWithLearnMore(const QString& text, const QString& section, const QString& about, bool center,
                        QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Whether the one-row layout fits the width.
    bool fitsOnOneRow(int width) const;
    LearnMoreLink* link() const { return m_link; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void place();
    int textWidth() const;
    QString m_text;
    bool m_center;
    QLabel* m_label;
    LearnMoreLink* m_link;
};

// The two cards with the notice under them. `selected` marks a card as
// chosen (none: neither); `choose` gets true for online. With no service
// name the online card is disabled and recommends nothing.
class OnlineChoiceCards final : public QWidget {
public:
    OnlineChoiceCards(const QString& serviceName, std::optional<bool> selected, std::function<void(bool)> choose,
                      QWidget* parent = nullptr);

    // The notice for a service: the relay's service ("Cloudflare") also
    // says that nothing is stored or used for training; no service (a
    // build without a relay) says that online translation is not available.
    static QString noticeText(const QString& serviceName);

    ChoiceCard* onlineCard() const { return m_online; }
    ChoiceCard* localCard() const { return m_local; }
    NoticeWithLearnMore* notice() const { return m_notice; }

private:
    ChoiceCard* m_online;
    ChoiceCard* m_local;
    NoticeWithLearnMore* m_notice;
};

// The choice window's content: the question over the cards, 520 wide.
class OnlineChoiceView final : public QWidget {
public:
    OnlineChoiceView(const QString& serviceName, std::function<void(bool)> choose, QWidget* parent = nullptr);
    OnlineChoiceCards* cards() const { return m_cards; }

private:
    OnlineChoiceCards* m_cards;
};
