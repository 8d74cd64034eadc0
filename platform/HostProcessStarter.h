#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "platform/Host.h"
#include "platform/HostFileSystem.h"

namespace platform {

// Starts programs given in Windows form on the host. The program and every
// argument of the form X:\... are turned into host paths (a wildcard last
// component is kept as the pattern, its folder resolved); the others are
// passed as they are. Never through a shell: each argument stays one argument.
// A program ...\Name.exe runs the file Name in the same folder when no file
// Name.exe exists. The started process outlives this program.
class HostProcessStarter : public ProcessStarter {
  public:
    // resolver must outlive this object.
    explicit HostProcessStarter(const HostFileSystem& resolver);

    // nullptr when the program or a path argument has no host form, the
    // program is not an executable file, or the start fails.
    std::unique_ptr<RunningProcess> start(const WindowsPath& program,
                                          const QStringList& arguments) override;

  private:
    const HostFileSystem& resolver_;
};

}  // namespace platform
