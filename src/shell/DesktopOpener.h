#pragma once

#include <QString>

namespace morv {

// Hands a folder or a document to the system's own program for it: the file manager, a text
// viewer. Tests put their own in, so that no file manager opens.
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // False when the system has nothing that opens it.
    virtual bool open(const QString& path) = 0;
};

class SystemDesktopOpener : public DesktopOpener {
public:
    bool open(const QString& path) override;
};

} // namespace morv
