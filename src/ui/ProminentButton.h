#pragma once

// A push button filled with the accent colour, for the one action a notice
// asks for ("Grant Access…", "Allow Access…").

#include <QPushButton>

namespace vostrel {

class ProminentButton final : public QPushButton
{
    Q_OBJECT

public:
    explicit ProminentButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vostrel
