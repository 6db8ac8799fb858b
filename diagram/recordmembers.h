#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QtGlobal>
#include <cstddef>

// A member of a record that a typed field reads: its key and the JSON type the reader takes.
struct TypedMember {
    QLatin1String key;
    QJsonValue::Type type;
};

// How a record keeps the JSON it was read from without holding every member twice: the
// members its typed fields give back exactly are only flagged (bit i for member i of the
// record's list), and the rest is kept verbatim: members no code knows, values of
// another type, numbers a double would not give back digit for digit. Most records have
// no rest, and an empty QJsonObject allocates nothing.
struct RecordMembers {
    quint32 typed = 0;
    QJsonObject rest;

    template<std::size_t N>
    static RecordMembers split(const QJsonObject& record, const TypedMember (&members)[N])
    {
        static_assert(N <= 32);
        return split(record, members, int(N));
    }
    // The record again: the rest with the flagged members put back, values[i] for member i.
    template<std::size_t N>
    QJsonObject joined(const TypedMember (&members)[N], const QJsonValue (&values)[N]) const
    {
        return joined(members, values, int(N));
    }
    bool has(int member) const { return typed & (1u << member); }
    // Member i now holds what its typed field gives back: flagged, and no longer kept
    // verbatim (a value of another type it had goes).
    template<std::size_t N> void setTyped(const TypedMember (&members)[N], int member)
    {
        typed |= 1u << member;
        rest.remove(members[member].key);
    }

private:
    static RecordMembers split(const QJsonObject& record, const TypedMember* members, int count);
    QJsonObject joined(const TypedMember* members, const QJsonValue* values, int count) const;
};

// Whether a number survives being read into a double and written back: the same integer
// or the same double the parser made, so a save writes the digits that were loaded.
bool exactAsDouble(const QJsonValue& number);
