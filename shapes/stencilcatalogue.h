#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

struct StencilCategory {
    QString name;
    QList<std::pair<QString, QString>> items; // shape key, palette label
};

// The palette's categories in palette order; built once, the same object on every call.
const QList<StencilCategory>& stencilCategories();

// Every shape key of the catalogue, in palette order.
QStringList stencilKeys();
