#pragma once

#include <QLayout>
#include <QList>

// Children side by side in equal columns: it asks for as many columns as
// the widest child would like, and stretches or squeezes all of them alike
// in the room it is given. Spacing counts only between children.
class EqualWidthHStack final : public QLayout {
public:
    explicit EqualWidthHStack(double spacing, QWidget* parent = nullptr);
    ~EqualWidthHStack() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override { return sizeHint(); }
    void setGeometry(const QRect& rect) override;

    double gap() const { return m_spacing; }

private:
    double m_spacing;
    QList<QLayoutItem*> m_items;
};
