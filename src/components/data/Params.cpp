/*
 * Keeps parameters in creation order and finds them by a linear scan that ignores letter case,
 * which createParam uses to refuse duplicates and paramByName to throw on a miss.
 */
#include "components/data/Params.h"

namespace zk {

Param& Params::createParam(db::FieldType type, const QString& name) {
    if (findParam(name))
        throw db::Error(QStringLiteral("El parámetro '%1' ya existe").arg(name));
    m_items.push_back(Param{name, type, db::Value()});
    // The reference points into the vector, so a later createParam may leave it dangling.
    return m_items.back();
}

Param* Params::findParam(const QString& name) {
    for (Param& p : m_items)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const Param* Params::findParam(const QString& name) const {
    return const_cast<Params*>(this)->findParam(name);
}

Param& Params::paramByName(const QString& name) {
    if (Param* p = findParam(name))
        return *p;
    throw db::Error(QStringLiteral("Parámetro '%1' no encontrado").arg(name));
}

bool Params::operator==(const Params& other) const {
    if (m_items.size() != other.m_items.size())
        return false;
    // Compares by position and exact name: lists differing only in order or letter case are
    // unequal.
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Param& a = m_items[i];
        const Param& b = other.m_items[i];
        if (a.Name != b.Name || a.DataType != b.DataType || a.Value != b.Value)
            return false;
    }
    return true;
}

} // namespace zk
