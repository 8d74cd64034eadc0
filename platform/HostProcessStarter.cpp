#include "platform/HostProcessStarter.h"

#include <QFileInfo>

#include "platform/PosixProcess.h"
#include "platform/Wildcard.h"

namespace platform {
namespace {

// X:\... : the only arguments that are paths.
bool isWindowsPath(const QString& text) {
    return text.size() >= 3 && text.at(0).isLetter() && text.at(0).unicode() < 128 &&
           text.at(1) == QLatin1Char(':') && text.at(2) == QLatin1Char('\\');
}

bool isExecutableFile(const QString& hostPath) {
    const QFileInfo file(hostPath);
    return file.isFile() && file.isExecutable();
}

}  // namespace

HostProcessStarter::HostProcessStarter(const HostFileSystem& resolver) : resolver_(resolver) {}

std::unique_ptr<RunningProcess> HostProcessStarter::start(const WindowsPath& programPath,
                                                          const QStringList& arguments) {
    const QString& program = programPath.text();
    if (!isWindowsPath(program)) {
        return nullptr;  // no search along PATH: only a program given by its full path
    }
    std::optional<QString> executable = resolver_.resolve(programPath);
    if (executable && !QFileInfo::exists(*executable) &&
        program.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive)) {
        executable = resolver_.resolve(WindowsPath(program.chopped(4)));
    }
    if (!executable || !isExecutableFile(*executable)) {
        return nullptr;
    }

    QStringList hostArguments;
    hostArguments.reserve(arguments.size());
    for (const QString& argument : arguments) {
        // The arguments that read X:\... are the Windows paths among them.
        if (!isWindowsPath(argument)) {
            hostArguments.append(argument);
            continue;
        }
        const qsizetype cut = argument.lastIndexOf(QLatin1Char('\\'));
        const QString last = argument.mid(cut + 1);
        std::optional<QString> host;
        if (hasWildcard(last)) {
            // The pattern is the converter's to match; only its folder is a path.
            host = resolver_.resolve(WindowsPath(argument.left(cut + 1)));
            if (host) {
                host = (host->endsWith(QLatin1Char('/')) ? *host : *host + QLatin1Char('/')) + last;
            }
        } else {
            host = resolver_.resolve(WindowsPath(argument));
        }
        if (!host) {
            return nullptr;
        }
        hostArguments.append(*host);
    }
    return startDetachedProcess(*executable, hostArguments);
}

}  // namespace platform
