/*
 * Builds a locked-folder notice above an Allow Access button. A click goes through allowAccess()
 * to the request callback of the FolderAccess given at construction, with the banner as the
 * panel's parent.
 */
#include "ui/FolderAccessBanner.h"

#include "ui/ProminentButton.h"
#include "ui/SymbolLabel.h"
#include "ui/TextStyle.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace vostrel {

FolderAccessBanner::FolderAccessBanner(FolderAccess access, QWidget* parent)
    : QWidget(parent), m_access(std::move(access))
{
    setObjectName(QStringLiteral("folderAccessBanner"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_notice = new SymbolLabel(QStringLiteral("lock.fill"),
                               tr("Recent folders need access to the folders with your "
                                  "documents, such as your home folder or an external drive."),
                               this);
    applyTextStyle(m_notice, TextStyle::callout);
    m_notice->setColor(noticeColor());
    layout->addWidget(m_notice);
    m_allow = new ProminentButton(tr("Allow Access…"), this);
    applyTextStyle(m_allow, TextStyle::subheadline);
    connect(m_allow, &QPushButton::clicked, this, &FolderAccessBanner::allowAccess);
    layout->addWidget(m_allow, 0, Qt::AlignLeft);
    // Screen readers announce the banner by the notice's own wording.
    setAccessibleName(m_notice->text());
}

void FolderAccessBanner::allowAccess()
{
    // A FolderAccess without a request callback leaves the button doing nothing.
    if (m_access.allowAccess)
        m_access.allowAccess(this);
}

} // namespace vostrel
