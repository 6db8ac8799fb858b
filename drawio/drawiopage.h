#pragma once

#include "drawiocell.h"
#include "drawioreader.h"

struct DrawioPageOptions {
    QString name;
    bool plainLabels = false; // our own files: labels are text even where the style says html
    int maxNesting = 256;
};

// Turns the cells of one page into nodes and edges. False, with a sentence in error, when
// the cells do not make a diagram (no ids, ids twice, parents missing or in a cycle, nesting
// too deep).
bool buildDrawioPage(
    const QList<DrawioCell>& cells, const DrawioPageOptions& options, DrawioPage* page, QString* error);
