#pragma once

#include <QString>

// The text a reader sees in a draw.io HTML label (html=1): tags dropped, line breaks where
// <br> and block elements put them, entities decoded, runs of spaces made one and each
// line trimmed. A "<" that starts no tag stays text.
QString plainTextOfHtmlLabel(const QString& html);
