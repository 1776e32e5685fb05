#pragma once

// The state of the device server's main listener at the top of the tray
// panel: a small spinner while it starts, a green dot ("Ready") while it
// runs, an orange warning sign whose tooltip says what went wrong when it
// failed.

#include "server/KeypadServer.h"

#include <QTimer>
#include <QWidget>

namespace vostrel {

class ListenerStatus final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int side = 16;
    static constexpr int dotSide = 8;

    explicit ListenerStatus(QWidget* parent = nullptr);

    void setState(const KeypadServer::ListenerState& state);
    const KeypadServer::ListenerState& state() const { return m_state; }
    // The spinner turns while the listener starts and the status is shown.
    bool isSpinning() const { return m_spin.isActive(); }

    QSize sizeHint() const override { return {side, side}; }

    static QColor readyColor();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateSpinner();

    KeypadServer::ListenerState m_state;
    QTimer m_spin;
    int m_angle = 0;
};

} // namespace vostrel
