#pragma once

#include <QAbstractButton>
#include <QString>

// The face of one language of a pair: the name, a chevron when it can be
// changed, a light rounded background; 120 x 24 px. Pressed, it fades.
class LanguageChip : public QAbstractButton {
public:
    static constexpr int kWidth = 120;
    static constexpr int kHeight = 24;

    explicit LanguageChip(QWidget* parent = nullptr);

    void setName(const QString& name);
    QString name() const { return text(); }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
