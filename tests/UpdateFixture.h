// What the update process tests share: the demo database after a full process 1 for
// 2026 (every outgoing series of company 1 duplicated, wizard-run rows of the same
// shape), rows of company 2 and of another year that no process may touch, a switch
// that makes the database refuse chosen writes part-way, and the ERP administrator
// database reached through the settings store.
#pragma once

#include "SeriesFixture.h"

#include "opening/AdminConnections.h"
#include "opening/StartUp.h"
#include "opening/SettingsStore.h"
#include "db/Schema.h"
#include "opening/UpdateProcesses.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace update_testing {

using series_testing::Row;
using series_testing::toInt;
using testing_support::TestDatabase;
using zk::Value;

/// Progress that only counts, as a window-less caller would keep it.
struct CountingProgress : UpdateProgress {
    int maximum = -1;
    int steps = 0;
    int repaints = 0;
    QList<int> done;
    void setMaximum(int rows) override { maximum = rows; steps = 0; }
    void step() override { ++steps; }
    void repaint() override { ++repaints; }
    void rowDone(int id) override { done << id; }
};

/// One wizard-run row as the duplications write it.
struct RunRow {
    int id;
    std::optional<int> document, documentN1;
    std::optional<int> invoice, invoiceN1;
    int company = 1;
    int year = 2026;
};

class UpdateFixture : public series_testing::SeriesFixture {
protected:
    void SetUp() override {
        database = TestDatabase::fromTemplate("demo.fdb");
        installRefusals();
        module = std::make_unique<TFormPrincipal>();
        ASSERT_TRUE(start_up::startUp(*module, {"1", "1", database->path(), "7", testing_support::kUser,
                                     testing_support::kPassword, "x"}));
        module->prepareRun(key);
    }

    // --- the duplicated year --------------------------------------------------------

    void copyInvoiceSeries(int from, int id, const QString& code) {
        copySeries(schema::seriesFacturas(), "IDSERIESFACTURAS", from, id, code);
    }
    void copyDocumentSeries(int from, int id, const QString& code) {
        copySeries(schema::seriesDocumentos(), "IDSERIESDOCUMENTOS", from, id, code);
    }
    void addRun(const RunRow& r) {
        auto v = [](const std::optional<int>& x) { return x ? QString::number(*x) : QStringLiteral("NULL"); };
        exec(QStringLiteral("INSERT INTO ASISTENTESERIES (IDASISTENTESERIES, IDSERIEDOCUMENTO, IDSERIEDOCUMENTO_N1, "
                            "IDSERIEFACTURAVENTA, IDSERIEFACTURAVENTA_N1, IDSERIEFACTURACOMPRA, IDSERIEFACTURACOMPRA_N1, "
                            "EJERCICIO, EMPRESA, SERIESFACTURAS_SN, SERIESDOCUMENTOS_SN, SERIESACTIVIDAD_SN, "
                            "SERIESFILTROS_SN, ENLACECONTABLE_SN, SERIESPREFERENCIAS_SN, SERIESPRODUCCION_SN) "
                            "VALUES (%1, %2, %3, %4, %5, %4, %5, %6, %7, 1, %8, 0, 0, 0, 0, 0)")
                 .arg(r.id)
                 .arg(v(r.document), v(r.documentN1), v(r.invoice), v(r.invoiceN1))
                 .arg(r.year)
                 .arg(r.company)
                 .arg(r.document ? 1 : 0));
    }

    /// Every series of company 1's outgoing year duplicated for 2026, as process 1 leaves
    /// it: invoice series n becomes 100 + n, document series n becomes 100 + n, and one
    /// wizard-run row per document series on the row of its sales invoice series (rows 11
    /// to 18), plus the invoice series P26 without a document series (row 19). Besides:
    /// a row of company 2 (row 20) and one of company 1 for 2025 (row 21).
    void duplicateDemo() {
        const std::pair<int, const char*> invoices[] = {{1, "A26"}, {2, "R26"}, {3, "P26"}, {4, "E26"}};
        for (auto [from, code] : invoices)
            copyInvoiceSeries(from, 100 + from, code);
        const std::pair<int, const char*> documents[] = {{1, "A26"}, {2, "B26"}, {3, "P26"}, {4, "E26"},
                                                         {5, "R26"}, {6, "T26"}, {7, "F26"}, {8, "FC26"}};
        for (auto [from, code] : documents)
            copyDocumentSeries(from, 100 + from, code);
        // The sales invoice series each outgoing document series is linked to.
        const int linked[] = {0, 1, 1, 1, 4, 2, 1, 1, 1};
        for (int d = 1; d <= 8; ++d)
            addRun({10 + d, 100 + d, d, 100 + linked[d], linked[d]});
        addRun({19, std::nullopt, std::nullopt, 103, 3});
        addRun({20, 12, 11, 11, 11, 2, 2026});
        addRun({21, 1, 9, 1, 5, 1, 2025});
    }

    /// Sets a done flag on wizard-run rows beforehand.
    void markBefore(const QString& flag, const QList<int>& ids) {
        for (int id : ids)
            exec(QStringLiteral("UPDATE ASISTENTESERIES SET %1 = 1 WHERE IDASISTENTESERIES = %2").arg(flag).arg(id));
    }
    /// The done flag of the wizard-run rows, by id.
    std::map<int, int> flags(const QString& flag) {
        std::map<int, int> out;
        for (const Row& r : rows(QStringLiteral("SELECT IDASISTENTESERIES, %1 AS F FROM ASISTENTESERIES").arg(flag)))
            out[toInt(r, "IDASISTENTESERIES")] = toInt(r, "F");
        return out;
    }
    /// The ids of the wizard-run rows whose flag is set.
    QList<int> marked(const QString& flag) {
        QList<int> out;
        for (auto [id, f] : flags(flag))
            if (f == 1)
                out << id;
        return out;
    }

    // --- refusals part-way ------------------------------------------------------------

    /// The database refuses the write whose key text (see installRefusals) is `key`, until
    /// allowAll().
    void refuse(const QString& key) {
        exec(QStringLiteral("INSERT INTO RECHAZOS_PRUEBA (CLAVE) VALUES ('%1')").arg(QString(key).replace("'", "''")));
    }
    void allowAll() { exec(QStringLiteral("DELETE FROM RECHAZOS_PRUEBA")); }
    static inline const QString kRefusalText = QStringLiteral("Escritura rechazada por la prueba");

    // --- the ERP administrator database ----------------------------------------------

    /// Points the settings store at a file whose values name a copy of the ERP
    /// administrator database as the local one; keeps only the access rows given (user id,
    /// database id), in that order, when `access` is set.
    void useErpAdministrator(std::optional<QList<std::pair<int, int>>> access = std::nullopt) {
        adminQ7 = TestDatabase::fromTemplate("admq7.fdb");
        settingsDir = std::make_unique<QTemporaryDir>();
        settingsOverride = std::make_unique<settings::SettingsFileOverride>(settingsDir->filePath("settings.ini"));
        settings::writeValue(settings::kMorvekKey, "UltimoRecursoCompartido", settings::Value(QString("C")));
        settings::writeValue(settings::kMorvekKey, "UltimoServidor", settings::Value(QString("Mi PC (C:)")));
        settings::writeValue(settings::kMorvekKey, "BDAdministradorQ7SQL", settings::Value(adminQ7->path()));
        if (access) {
            auto s = adminQ7->open();
            s->exec("DELETE FROM USUARIOSACCESO");
            // Inserted in the order the users query is to return them.
            for (auto [user, base] : *access)
                s->exec(QStringLiteral("INSERT INTO USUARIOSACCESO (USUARIO, BASEDEDATOS) VALUES (%1, %2)").arg(user).arg(base));
            s->transaction.commit();
        }
    }

    /// The accounting administrator opened as the wizard loop opens it before process 4,
    /// on a copy of its demo database, with its company and year lists read: the accounting
    /// link is set only with them. Without `readLists` the lists stay closed, as when the
    /// administrator is reached and they cannot be read.
    void openAccountingAdministrator(bool readLists = true) {
        if (!adminZ4)
            adminZ4 = TestDatabase::fromTemplate("admz4.fdb");
        db::Connection& c = module->IBDAdministrador;
        c.disconnect();
        c.params().clear();
        c.setDatabaseName(adminZ4->path());
        c.params() << QStringLiteral("user_name=") + testing_support::kUser
                   << QStringLiteral("password=") + testing_support::kPassword;
        c.connect();
        module->IBTAdministrador.start();
        if (readLists)
            admin::readAccountingLists(*module);
    }

    std::unique_ptr<TestDatabase> adminQ7;
    std::unique_ptr<TestDatabase> adminZ4;
    std::unique_ptr<QTemporaryDir> settingsDir;
    std::unique_ptr<settings::SettingsFileOverride> settingsOverride;

private:
    void copySeries(const schema::Table& t, const char* key, int from, int id, const QString& code) {
        QStringList values;
        for (const QString& c : t.columns)
            values << (c == QLatin1String(key) ? QString::number(id)
                       : c == QLatin1String("CODIGO") ? QStringLiteral("'%1'").arg(code)
                       : c == QLatin1String("EJERCICIO") ? QStringLiteral("2026")
                                                         : c);
        exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE %4 = %5")
                 .arg(QLatin1String(t.name), t.columns.join(", "), values.join(", "), QLatin1String(key))
                 .arg(from));
    }

    /// A refusal switch on every table the processes write: a write is refused while the
    /// switch table holds its key text.
    void installRefusals() {
        auto s = database->open();
        s->exec("CREATE TABLE RECHAZOS_PRUEBA (CLAVE VARCHAR(300))");
        s->exec("CREATE EXCEPTION E_RECHAZO_PRUEBA '" + kRefusalText + "'");
        struct Switch { const char* table; const char* when; const char* key; };
        const Switch switches[] = {
            // activity/series of a new activity row
            {"ACTIVIDADSERIE", "BEFORE INSERT", "NEW.SERIE || '/' || NEW.ACTIVIDAD"},
            // list/filter name of a new filter
            {"FILTROSBUSQUEDAS", "BEFORE INSERT", "NEW.NOMBREQUERY || '/' || NEW.NOMBREFILTRO"},
            // preference/value of an updated preference
            {"PREFERENCIASUSUARIOS", "BEFORE UPDATE", "NEW.PREFERENCIAS || '/' || NEW.VALOR"},
            // the production settings' two series after an update
            {"CONFPROD", "BEFORE UPDATE", "NEW.SERIEPARABIERTO || '/' || NEW.SERIEPARCERRADO"},
            // id of an updated wizard-run row
            {"ASISTENTESERIES", "BEFORE UPDATE", "'ASISTENTESERIES/' || NEW.IDASISTENTESERIES"},
            // id of an updated company
            {"EMPRESAS", "BEFORE UPDATE", "'EMPRESAS/' || NEW.IDEMPRESAS"},
        };
        for (const Switch& sw : switches)
            s->exec(QStringLiteral("CREATE TRIGGER RECHAZO_%1 FOR %1 %2 AS BEGIN "
                                   "IF (EXISTS (SELECT 1 FROM RECHAZOS_PRUEBA WHERE CLAVE = %3)) "
                                   "THEN EXCEPTION E_RECHAZO_PRUEBA; END")
                        .arg(QLatin1String(sw.table), QLatin1String(sw.when), QLatin1String(sw.key)));
        s->transaction.commit();
    }
};

} // namespace update_testing
