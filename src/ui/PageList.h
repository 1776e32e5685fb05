#pragma once

// The list of the current profile's pages in the sidebar: a "Pages" section
// with the regular pages and a "Folders" section with the folder pages, each
// in stored order. A row shows its page's name in a field that renames the
// page as the user types; a click chooses the page; regular rows can be
// dragged to a new place among the regular pages. Rows are kept per page and
// updated in place when the profile changes, so a field being typed in keeps
// its focus and caret.

#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QUuid>

#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vostrel {

class PageRow;
class ProfileStore;

class PageList final : public QScrollArea
{
    Q_OBJECT

public:
    // What a dragged row carries: its offset within the "Pages" section.
    static inline const QString rowMimeType = QStringLiteral("application/x-vostrel-page-row");

    explicit PageList(ProfileStore& store, QWidget* parent = nullptr);

    // The chosen page: its row is highlighted when the profile has it.
    void setPageID(const std::optional<QUuid>& pageID);
    std::optional<QUuid> pageID() const { return m_pageID; }

    // The pages listed in a section, in order.
    QList<QUuid> listedPages(bool folders) const;
    // The row of a page, and its rename field; null when the page is not listed.
    QWidget* row(const QUuid& pageID) const;
    QLineEdit* renameField(const QUuid& pageID) const;
    // The row highlighted as chosen, if any.
    std::optional<QUuid> highlightedPage() const;

    // Moves the regular pages at `sources` (offsets within "Pages") to
    // `destination` (counted before the move, as a list move does) and puts
    // every folder page after the regular pages.
    void movePages(const QList<int>& sources, int destination);

Q_SIGNALS:
    // The user chose a row.
    void pageChosen(const QUuid& pageID);
    // The user asked to delete a row's page.
    void deleteRequested(const QUuid& pageID);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class PageRow;

    void sync();
    void rename(const QUuid& pageID, const QString& name);
    void showRowMenu(PageRow* row, const QPoint& globalPosition);
    void updateHighlight();
    // Where a row dropped at `y` (content coordinates) would go within
    // "Pages", or nothing outside that section.
    std::optional<int> dropOffset(int y) const;
    void setDropIndicator(std::optional<int> offset);

    ProfileStore& m_store;
    QWidget* m_content = nullptr;
    QLabel* m_pagesHeader = nullptr;
    QLabel* m_foldersHeader = nullptr;
    QVBoxLayout* m_pagesLayout = nullptr;
    QVBoxLayout* m_foldersLayout = nullptr;
    QWidget* m_dropIndicator = nullptr;
    QHash<QUuid, PageRow*> m_rows;
    QList<QUuid> m_regular;
    QList<QUuid> m_folders;
    std::optional<QUuid> m_pageID;
};

} // namespace vostrel
