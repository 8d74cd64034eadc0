#pragma once

#include <QString>
#include <ostream>
#include <utility>

namespace platform {

// A path in Windows form: C:\Windows\Temp\Tempo\A.BMP, or a folder followed by
// a wildcard pattern (C:\X\*.bmp). The logic works in these and every host
// interface takes them; only DriveMap makes one from a host path, and only the
// platform turns one into a host path. A host path handed where a Windows one
// is wanted does not compile without saying so.
class WindowsPath {
  public:
    WindowsPath() = default;
    explicit WindowsPath(QString text) : text_(std::move(text)) {}

    const QString& text() const { return text_; }
    bool isEmpty() const { return text_.isEmpty(); }

    // As written: C:\A and c:\a are two values (the host decides what they name).
    friend bool operator==(const WindowsPath&, const WindowsPath&) = default;

  private:
    QString text_;
};

// Readable test failures.
inline void PrintTo(const WindowsPath& path, std::ostream* os) {
    *os << "WindowsPath(\"" << path.text().toStdString() << "\")";
}

}  // namespace platform
