#pragma once

#include "reply.h"

#include <QFile>
#include <QString>

#include <memory>

namespace lumora {

// A reply body read from a file one piece at a time. The body owns the file alone: its name
// leaves the directory as the body opens it, so nothing stays behind on disk however the
// connection ends.
class FileBody : public StreamedBody {
public:
    // The file at path as a body; null when it cannot be opened.
    static std::shared_ptr<FileBody> take(const QString& path);

    qint64 size() const override { return m_size; }
    bool readNext(QByteArray* piece) override;

private:
    explicit FileBody(const QString& path);

    QFile m_file;
    qint64 m_size = 0;
};

} // namespace lumora
