#pragma once

#include "diagramrecords.h"

#include <QJsonArray>
#include <QString>

// The diagram as a draw.io document (an mxfile on one line, no XML declaration), ready to be
// written to a .drawio file as UTF-8. Never fails: missing record members take their defaults.
QString toDrawio(const QString& title, const DiagramRecords& records);
// The same for records as stored.
QString toDrawio(const QString& title, const QJsonArray& nodes, const QJsonArray& edges);
