#pragma once
// The core's safe file writer (core/files/replacingfile.h) as a QIODevice, for the Qt writers
// (QPdfWriter, QSvgGenerator, QImage): what they write streams into the temporary file beside the
// target, which takes the target's place only at commit(). Shared by the desktop program and
// yavlo-cli.

#include <QFile>
#include <QIODevice>
#include <QString>
#include <string_view>

#include "core/files/replacingfile.h"

namespace yavlo::app {

class ReplacingDevice final : public QIODevice {
public:
    // Open for writing when the target can be written or made; else errorText() says why.
    explicit ReplacingDevice(const QString& path) {
        if (file_.open(QFile::encodeName(path).toStdString())) QIODevice::open(WriteOnly);
    }
    // Puts the complete file in place; false (errorText()) when anything failed on the way.
    bool commit() {
        if (!isOpen()) return false;
        QIODevice::close();
        return file_.commit();
    }
    // The system's reason of the first failure.
    QString errorText() const { return QString::fromLocal8Bit(file_.error()); }

    // Written front to back: nobody seeks back into a file that is being replaced.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        return file_.write(std::string_view(data, static_cast<std::size_t>(size))) ? size : -1;
    }

private:
    files::ReplacingFile file_;
};

} // namespace yavlo::app
