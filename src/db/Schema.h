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

/// An index the update processes read by, which the ERP's tables lack: the start-up makes
/// it where the table has no index that begins with the column. An index changes no
/// stored data and no rule the ERP relies on.
struct LookupIndex {
    const char* name;
    const char* table;
    const char* column;
};
// The activity rows of one series (series per activity): the key of ACTIVIDADSERIE begins
// with the activity, so without it every row is read for every series.
inline constexpr LookupIndex kActivityBySeries{"IX_ASISTENTE_ACTIVIDADSERIE", "ACTIVIDADSERIE", "SERIE"};
// The preferences of one user (user preferences): without it every preference of every
// user is read once per user.
inline constexpr LookupIndex kPreferencesByUser{"IX_ASISTENTE_PREFUSUARIOS", "PREFERENCIASUSUARIOS", "USUARIO"};
// The stored filters of the names the list-filter update gives (list filters).
inline constexpr LookupIndex kFiltersByName{"IX_ASISTENTE_FILTROSNOMBRE", "FILTROSBUSQUEDAS", "NOMBREFILTRO"};
inline constexpr LookupIndex kLookupIndices[] = {kActivityBySeries, kPreferencesByUser, kFiltersByName};

} // namespace schema
