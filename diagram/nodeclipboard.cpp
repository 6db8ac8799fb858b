/*
 * Puts a node on the clipboard as its compact JSON record under a private MIME type, plus its
 * text. The record is read back only from that format.
 */
#include "nodeclipboard.h"

#include <QJsonDocument>
#include <QMimeData>

const QString kNodeMimeType = QStringLiteral("application/x-lumoradraw-node");

QMimeData* nodeMimeData(const DiagramNode& node)
{
    auto* data = new QMimeData;
    data->setData(kNodeMimeType, QJsonDocument(node.record()).toJson(QJsonDocument::Compact));
    data->setText(node.text());
    return data;
}

std::optional<QJsonObject> nodeFromMimeData(const QMimeData* data)
{
    if (!data || !data->hasFormat(kNodeMimeType))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(data->data(kNodeMimeType));
    // Malformed bytes or a top-level array read as nothing.
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}
