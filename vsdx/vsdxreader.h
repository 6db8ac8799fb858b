#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>

struct VsdxPage {
    QString name;
    QJsonArray nodes;
    QJsonArray edges;
};

struct VsdxReadResult {
    enum class Status {
        Ok,
        NotVisio, // not a ZIP package, or a package without a Visio document
        BrokenContent // a Visio package whose parts cannot be read as a drawing
    };
    Status status = Status::Ok;
    QString detail; // what is wrong, for the user; empty when Ok
    QList<VsdxPage> pages; // foreground pages in document order

    bool ok() const { return status == Status::Ok; }
};

// Each page becomes a diagram of its own: a drawing with more is refused whole.
constexpr int kMaxVsdxPages = 200;

// Reads a .vsdx file into diagrams, one per foreground page. Never throws and never
// trusts the input: sizes, counts and nesting are bounded and every failure comes
// back as a status with a detail.
VsdxReadResult readVsdx(const QByteArray& data);
