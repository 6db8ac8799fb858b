#pragma once

#include "diagramrecords.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>

// The diagram as a Visio drawing (.vsdx): one page, every node drawn from its shape
// artwork, every edge a connector glued to its two nodes. Edges whose ends name no node
// are left out, as the canvas does not draw them either.
QByteArray writeVsdx(const QString& title, const DiagramRecords& records);
// The same for records as stored.
QByteArray writeVsdx(const QString& title, const QJsonArray& nodes, const QJsonArray& edges);
