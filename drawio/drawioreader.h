#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>

struct DrawioPage {
    QString name;
    QJsonArray nodes;
    QJsonArray edges;
};

struct DrawioReadResult {
    enum class Status {
        Ok,
        NotDrawio, // not XML, or XML that is no draw.io document
        TooLarge, // more than the limits allow
        BrokenContent, // a draw.io document whose pages cannot be read as diagrams
        LabelTooLong // a label longer than a record's text may be
    };
    Status status = Status::Ok;
    QString detail; // what is wrong, for the user; empty when Ok
    QList<DrawioPage> pages; // in document order

    bool ok() const { return status == Status::Ok; }
};

struct DrawioLimits {
    qint64 maxInflatedBytes = 64 * 1024 * 1024; // all compressed pages together, unpacked
    int maxCells = 100000; // in the whole file
    int maxNesting = 256; // XML elements, and cells inside cells
    // Characters of one label, its placeholders filled in: the most a record's text holds.
    qint64 maxLabelLength = 1024 * 1024;
};

// Reads a .drawio file (or a bare mxGraphModel) into diagrams, one per page: plain and
// compressed pages, groups and containers flattened, styles turned into shape keys and
// colours, placeholders filled in, HTML labels into plain text. Never trusts the input: every bound above
// holds and every failure comes back as a status with a detail.
DrawioReadResult readDrawio(const QByteArray& data, const DrawioLimits& limits = {});
