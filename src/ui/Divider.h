#pragma once

// A thin horizontal line between parts of a column.

#include <QFrame>

namespace vostrel {

class Divider final : public QFrame
{
    Q_OBJECT

public:
    explicit Divider(QWidget* parent = nullptr);
};

} // namespace vostrel
