/*
 * A one-pixel plain horizontal rule drawn in the palette's mid colour.
 */
#include "ui/Divider.h"

namespace vostrel {

Divider::Divider(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::HLine);
    setFrameShadow(QFrame::Plain);
    setForegroundRole(QPalette::Mid);
    setFixedHeight(1);
}

} // namespace vostrel
