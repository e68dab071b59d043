// The ordered list of a dataset's field descriptors; it owns them.
#pragma once

#include "components/data/zkCampo.h"

#include <memory>
#include <vector>

namespace zk {

class TzkListaCampos {
public:
    TzkListaCampos() = default;
    /// Destroys every descriptor, first to last.
    ~TzkListaCampos() { clear(); }
    TzkListaCampos(const TzkListaCampos&) = delete;
    TzkListaCampos& operator=(const TzkListaCampos&) = delete;

    void add(TzkCampo* campo) { m_items.push_back(campo); }
    int count() const { return int(m_items.size()); }
    TzkCampo* at(int i) const { return m_items.at(size_t(i)); }
    void clear() {
        for (TzkCampo* c : m_items)
            delete c;
        m_items.clear();
    }

    /// Builds the list for a dataset: one descriptor per field in field order, its
    /// ValorCampo looked up in the table under the dataset's name followed by the
    /// field's name, upper case, compared without letter case.
    static std::unique_ptr<TzkListaCampos> build(DataSet& dataSet, const FieldValueTable* table);

private:
    std::vector<TzkCampo*> m_items;
};

} // namespace zk
