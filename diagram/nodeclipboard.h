#pragma once

#include "diagramrecords.h"

#include <QJsonObject>
#include <QString>
#include <optional>

class QMimeData;

// How a copied node travels through the system clipboard: its whole record under our own
// MIME type, for pasting into a diagram, and its text for everything else.
extern const QString kNodeMimeType;

QMimeData* nodeMimeData(const DiagramNode& node);

// The node record a clipboard holds; nothing when it holds no node of ours.
std::optional<QJsonObject> nodeFromMimeData(const QMimeData* data);
