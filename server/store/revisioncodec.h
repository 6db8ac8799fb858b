#pragma once

#include <QByteArray>

namespace lumora {

// How one kept revision's document is written down. Values are stored in the database:
// never renumber them.
enum class RevisionEncoding {
    Plain = 0, // the document text itself, as a new diagram starts
    Snapshot = 1, // the document compressed on its own
    Delta = 2, // the document compressed against the document of the revision kept before it
};

// zstd with the neighbouring revision as a prefix dictionary: a one-shape edit of a large
// diagram costs a few hundred bytes instead of the whole document.
namespace RevisionCodec {

QByteArray snapshot(const QByteArray& document);
QByteArray delta(const QByteArray& document, const QByteArray& previous);
// Rebuilds a document; previous is the document of the revision kept before (Delta only).
// False when content is damaged or does not belong to previous.
bool decode(
    RevisionEncoding encoding, const QByteArray& content, const QByteArray& previous, QByteArray* document);

} // namespace RevisionCodec

} // namespace lumora
