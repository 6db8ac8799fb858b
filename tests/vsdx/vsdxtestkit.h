#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// Diagrams and helpers shared by the .vsdx tests.
namespace vsdxtest {

QJsonObject node(const QString& id, const QString& shape, double x, double y, double w = 120, double h = 64,
    const QString& text = {});
QJsonObject edge(const QString& id, const QString& from, const QString& to);

// One node for every catalogue key, laid out in a grid, each with a text naming it, and
// edges between neighbours covering every dash, arrow and a label each.
struct Diagram {
    QJsonArray nodes;
    QJsonArray edges;
};
Diagram allShapesDiagram();

// Runs a libvisio tool on the file; its standard output, or a null array when the tool
// failed (the reason goes to the test log).
QByteArray runTool(const QString& program, const QString& file);

// A package holding exactly these files, for crafting broken input.
QByteArray package(const QList<std::pair<QString, QByteArray>>& files);
// The files of a minimal Visio package whose one page holds this PageContents body.
QList<std::pair<QString, QByteArray>> visioFiles(
    const QByteArray& pageBody, const QByteArray& documentBody = {});
// The same, zipped.
QByteArray packageWithPage(const QByteArray& pageBody, const QByteArray& documentBody = {});

} // namespace vsdxtest
