#include "platform/PosixProcess.h"

#include <QFile>
#include <QProcess>
#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

// A detached process is not our child, so it cannot be waited for. A pidfd
// taken right after the start follows that very process (a recycled process
// id cannot fool it) and becomes readable when the process ends.
class PosixRunningProcess : public RunningProcess {
  public:
    explicit PosixRunningProcess(qint64 pid) : pid_(static_cast<pid_t>(pid)) {
        pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        if (pidfd_ < 0 && errno == ESRCH) {
            ended_ = true;  // gone already
        }
    }
    ~PosixRunningProcess() override {
        if (pidfd_ >= 0) {
            close(pidfd_);
        }
    }
    PosixRunningProcess(const PosixRunningProcess&) = delete;
    PosixRunningProcess& operator=(const PosixRunningProcess&) = delete;

    bool isRunning() override {
        if (ended_) {
            return false;
        }
        if (pidfd_ >= 0) {
            pollfd watch{pidfd_, POLLIN, 0};
            if (poll(&watch, 1, 0) > 0) {
                ended_ = true;
            }
        } else {
            ended_ = !aliveWithoutPidfd();
        }
        return !ended_;
    }

  private:
    // Kernels without pidfd: the id still names a process that is not a zombie.
    bool aliveWithoutPidfd() const {
        if (kill(pid_, 0) != 0 && errno == ESRCH) {
            return false;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid_));
        if (!stat.open(QIODevice::ReadOnly)) {
            return true;
        }
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close < 0 || close + 2 >= line.size() || line.at(close + 2) != 'Z';
    }

    pid_t pid_;
    int pidfd_ = -1;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<RunningProcess> startDetachedProcess(const QString& program,
                                                     const QStringList& arguments) {
    // The converter reports in its own window: the window's terminal, if it was
    // started from one, would otherwise get the converter's progress line instead.
    // The window is asked for through the environment, so that the command
    // line stays the one the window builds.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CONVERTIMG_PROGRESS"), QStringLiteral("window"));
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0) {
        return nullptr;
    }
    return std::make_unique<PosixRunningProcess>(pid);
}

}  // namespace platform
