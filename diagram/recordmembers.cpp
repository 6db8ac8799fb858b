/*
 * Splits a parsed record into flags for members the typed fields give back and a verbatim rest,
 * and joins them again. exactAsDouble decides whether a number counts as given back, by sending it
 * through a double and comparing CBOR forms.
 */
#include "recordmembers.h"

#include <QCborValue>
#include <cstring>

RecordMembers RecordMembers::split(const QJsonObject& record, const TypedMember* members, int count)
{
    RecordMembers split;
    qsizetype kept = 0;
    for (int i = 0; i < count; ++i) {
        const QJsonValue value = record.value(members[i].key);
        // An absent key reads as Undefined and is never flagged. A number passes only if it
        // survives a double exactly.
        if (value.type() == members[i].type && (value.type() != QJsonValue::Double || exactAsDouble(value))) {
            split.typed |= 1u << i;
            ++kept;
        }
    }
    // Only a record with members beyond its typed fields pays for a copy.
    if (kept == record.size())
        return split;
    split.rest = record;
    for (int i = 0; i < count; ++i)
        if (split.has(i))
            split.rest.remove(members[i].key);
    return split;
}

QJsonObject RecordMembers::joined(const TypedMember* members, const QJsonValue* values, int count) const
{
    QJsonObject record = rest;
    for (int i = 0; i < count; ++i)
        if (has(i))
            record.insert(members[i].key, values[i]);
    return record;
}

bool exactAsDouble(const QJsonValue& number)
{
    const QCborValue loaded = QCborValue::fromJsonValue(number);
    const QCborValue again = QCborValue::fromJsonValue(QJsonValue(number.toDouble()));
    if (loaded.isInteger())
        return again.isInteger() && again.toInteger() == loaded.toInteger();
    const double before = loaded.toDouble();
    const double after = again.toDouble();
    // Comparing bytes tells -0.0 from 0.0, which == would call equal.
    return again.isDouble() && std::memcmp(&before, &after, sizeof before) == 0;
}
