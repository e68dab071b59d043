// A list of statement parameters (name, data type, value) that a form fills before
// a query runs: the lookup edit's ParametrosSQL and the search window's copy of it.
#pragma once

#include "db/Error.h"
#include "db/Statement.h"
#include "db/Value.h"

#include <QString>

#include <vector>

namespace zk {

struct Param {
    QString Name;
    db::FieldType DataType = db::FieldType::Unknown;
    db::Value Value;

    void setAsInteger(int v) { Value = db::Value(int32_t(v)); }
    void setAsString(const QString& v) { Value = db::Value(v); }
    int asInteger() const { return Value.toInt(); }
    QString asString() const { return Value.toString(); }
    void clear() { Value = db::Value(); }
};

class Params {
public:
    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    Param& at(int i) { return m_items.at(size_t(i)); }
    const Param& at(int i) const { return m_items.at(size_t(i)); }

    /// Adds a parameter with no value; a name already present is refused.
    Param& createParam(db::FieldType type, const QString& name);
    /// The parameter of that name (letter case ignored), or null.
    Param* findParam(const QString& name);
    const Param* findParam(const QString& name) const;
    /// The parameter of that name; throws db::Error when there is none.
    Param& paramByName(const QString& name);
    void clear() { m_items.clear(); }

    bool operator==(const Params& other) const;
    bool operator!=(const Params& other) const { return !(*this == other); }

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<Param> m_items;
};

} // namespace zk
