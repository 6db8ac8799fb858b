#pragma once

#include "vsdxreader.h"
#include "zipreader.h"

#include <QList>

struct Relationship {
    QString id;
    QString type;
    QString target; // resolved part name inside the package; empty for external targets
};

// The parts and relationships of an OPC package, with the first failure kept as the
// reader's answer.
class OpcPackage {
public:
    explicit OpcPackage(const QByteArray& data);

    bool open();
    // The part's bytes; empty when missing (not an error: real files carry dangling
    // relationships) or when reading failed (then failed() is true).
    QByteArray part(const QString& name);
    bool hasPart(const QString& name) const { return m_zip.contains(name); }
    // Relationships of a part, targets resolved against its folder.
    QList<Relationship> relationships(const QString& partName);
    static QList<Relationship> ofType(const QList<Relationship>& rels, const QString& type);

    void fail(VsdxReadResult::Status status, const QString& detail);
    bool failed() const { return m_status != VsdxReadResult::Status::Ok; }
    VsdxReadResult::Status status() const { return m_status; }
    QString detail() const { return m_detail; }

private:
    ZipReader m_zip;
    VsdxReadResult::Status m_status = VsdxReadResult::Status::Ok;
    QString m_detail;
};
