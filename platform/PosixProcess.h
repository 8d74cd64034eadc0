#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "platform/Host.h"

namespace platform {

// Starts a host program with host arguments, detached: no shell, and the
// process goes on after this program ends. nullptr when it does not start.
std::unique_ptr<RunningProcess> startDetachedProcess(const QString& program,
                                                     const QStringList& arguments);

}  // namespace platform
