/*
 * Turns an action error into text for the user: a System error gives its own description,
 * Cancelled a fixed translated sentence, and every other alternative its own userText().
 */
#include "services/ActionError.h"

#include <QCoreApplication>

namespace vostrel {

QString ActionError::userText() const
{
    return std::visit(
        [](const auto& error) -> QString {
            using E = std::decay_t<decltype(error)>;
            if constexpr (std::is_same_v<E, System>)
                return error.description;
            else if constexpr (std::is_same_v<E, Cancelled>)
                return QCoreApplication::translate("Vostrel", "The action was stopped.");
            else
                return error.userText();
        },
        m_error);
}

} // namespace vostrel
