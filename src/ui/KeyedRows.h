#pragma once

// The rows of an editable list whose elements carry identifiers (header
// rows, macro steps): one row per identifier, in the order of the first
// element with it. Bringing the rows in line with the list keeps every row
// whose identifier stays, so a field being typed in keeps focus and caret;
// rows whose identifier went are removed on a later turn, since their own
// button may be what removed them. `Row` has a `QWidget* row` member.

#include <QBoxLayout>
#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>

namespace vostrel {

template <typename Row>
class KeyedRows
{
public:
    // The identifiers of `elements`, each once, in order.
    template <typename List>
    static QList<QUuid> identifiers(const List& elements)
    {
        QList<QUuid> ids;
        for (const auto& element : elements) {
            if (!ids.contains(element.id))
                ids << element.id;
        }
        return ids;
    }

    // Makes the rows those of `order`; `make(id)` builds a missing row.
    template <typename Make>
    void sync(const QList<QUuid>& order, QBoxLayout* layout, Make make)
    {
        if (order == m_order)
            return;
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            if (!order.contains(it.key())) {
                it->row->hide();
                it->row->deleteLater();
                it = m_rows.erase(it);
            } else {
                ++it;
            }
        }
        for (const QUuid& id : order) {
            if (!m_rows.contains(id))
                m_rows.insert(id, make(id));
            layout->removeWidget(m_rows[id].row);
        }
        for (const QUuid& id : order) {
            layout->addWidget(m_rows[id].row);
            m_rows[id].row->show();
        }
        m_order = order;
    }

    const Row& operator[](const QUuid& id) const { return m_rows.find(id).value(); }
    const QList<QUuid>& order() const { return m_order; }
    QList<Row> inOrder() const
    {
        QList<Row> rows;
        for (const QUuid& id : m_order)
            rows << m_rows.value(id);
        return rows;
    }
    QList<Row> all() const { return m_rows.values(); }

private:
    QList<QUuid> m_order;
    QHash<QUuid, Row> m_rows;
};

} // namespace vostrel
