// Descriptor of one field of a library dataset, made when the dataset first opens.
#pragma once

#include <QObject>
#include <QString>

#include <vector>

namespace zk {

class DataSet;
class Field;

/// Process-wide table of (key, value) entries that gives descriptors their
/// ValorCampo; nothing in the wizard adds entries, so every descriptor keeps 4.
struct FieldValueEntry {
    QString key;
    int value = 0;
};
using FieldValueTable = std::vector<FieldValueEntry>;
/// The table in force; empty at run time.
const FieldValueTable* currentFieldValueTable();
void setCurrentFieldValueTable(const FieldValueTable* table);

class TzkCampo : public QObject {
    Q_OBJECT
public:
    TzkCampo(QObject* owner, DataSet* dataSet, Field* campo);

    /// The field described, or null once the dataset has dropped that field.
    Field* Campo() const;
    int ValorCampo = 4;

    // Attributes kept with their fixed initial values; the wizard reads none of them.
    int Orden = 0;
    QString Mascara = QStringLiteral("*");
    int Longitud = 0;
    int Decimales = 0;
    int Tipo = 0;
    bool Visible = true;
    QString Titulo, Formato, Descripcion;
    bool Obligatorio = false;

private:
    DataSet* m_dataSet;
    Field* m_campo;
};

} // namespace zk
