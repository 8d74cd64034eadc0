/*
 * Looks a status up in kStatusTexts and sets the argument between that row's head and tail.
 */
#include "frontend/core/StatusTexts.h"

namespace frontend {

QString statusText(Status status, const QString& argument) {
    for (const StatusRow& row : kStatusTexts) {
        if (row.status == status) {
            return QString::fromUtf16(row.head) + argument + QString::fromUtf16(row.tail);
        }
    }
    return argument;
}

}  // namespace frontend
