// Names of the business database that the wizard reads and writes: the column
// lists of its datasets, in dataset order, and the generators of their keys.
#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace schema {

/// A table as a dataset of the data module sees it.
struct Table {
    const char* name;
    QStringList keyColumns;  ///< the columns of the key, matched by OLD_ parameters
    QStringList columns;     ///< every column the dataset reads and writes, in order
};

const Table& asistenteSeries();   ///< ASISTENTESERIES, 16 columns
const Table& seriesFacturas();    ///< SERIESFACTURAS, 14 columns
const Table& seriesDocumentos();  ///< SERIESDOCUMENTOS, 56 columns
const Table& actividadSerie();    ///< ACTIVIDADSERIE, 7 columns, key (ACTIVIDAD, SERIE)
const Table& filtrosBusquedas();  ///< FILTROSBUSQUEDAS, 14 columns
const Table& confProd();          ///< CONFPROD, 21 columns, key EMPRESA
const Table& empresas();          ///< EMPRESAS, 163 columns

/// "INSERT INTO T (c1, ...) VALUES (:c1, ...)" over every column of the table.
QStringList insertStatement(const Table& t);
/// "UPDATE T SET c = :c, ... WHERE k = :OLD_k": every column but the key, or every
/// column when `setKeyToo` (tables whose key columns the user may change).
QStringList modifyStatement(const Table& t, bool setKeyToo = false, const QString& alias = {});
/// "DELETE FROM T WHERE k = :OLD_k".
QStringList deleteStatement(const Table& t);

// Flags of a wizard-run row (ASISTENTESERIES), 0 or 1, only ever set to 1 by the wizard.
/// The invoice series of the row exists in the incoming year.
inline const QString kInvoiceSeriesFlag = QStringLiteral("SERIESFACTURAS_SN");
/// A document series has been duplicated and linked to the row.
inline const QString kDocumentSeriesFlag = QStringLiteral("SERIESDOCUMENTOS_SN");
// The done flags of the update processes 2 to 6.
inline const QString kActivityFlag = QStringLiteral("SERIESACTIVIDAD_SN");
inline const QString kFiltersFlag = QStringLiteral("SERIESFILTROS_SN");
inline const QString kAccountingLinkFlag = QStringLiteral("ENLACECONTABLE_SN");
inline const QString kPreferencesFlag = QStringLiteral("SERIESPREFERENCIAS_SN");
inline const QString kProductionFlag = QStringLiteral("SERIESPRODUCCION_SN");
/// The done flags of the update processes, in process order (2 to 6).
inline const std::array<QString, 5> kUpdateFlags{kActivityFlag, kFiltersFlag, kAccountingLinkFlag, kPreferencesFlag,
                                                 kProductionFlag};

// Generators of the generator-keyed tables.
inline const QString kGenAsistenteSeries = QStringLiteral("GENIDASISTENTESERIES");
inline const QString kGenSeriesFacturas = QStringLiteral("GENIDSERIESFACTURAS");
inline const QString kGenSeriesDocumentos = QStringLiteral("GENIDSERIESDOCUMENTOS");
inline const QString kGenFiltrosBusquedas = QStringLiteral("GENIDFILTROSBUSQUEDAS");
inline const QString kGenEmpresas = QStringLiteral("GENIDEMPRESAS");

/// The statement run at start-up to bring the wizard-run table up to date.
inline const QString kAddEmpresaToAsistenteSeries = QStringLiteral("ALTER TABLE ASISTENTESERIES ADD EMPRESA TZKID;");

/// The indices an earlier version of the wizard made on the ERP's tables (activity rows by
/// series, preferences by user, filters by name). The wizard adds nothing to the ERP's
/// tables but the company column of its run table: start-up drops them where found.
inline constexpr const char* kFormerLookupIndices[] = {"IX_ASISTENTE_ACTIVIDADSERIE", "IX_ASISTENTE_PREFUSUARIOS",
                                                       "IX_ASISTENTE_FILTROSNOMBRE"};

} // namespace schema
