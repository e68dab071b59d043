// What the series tests share: a started data module on a copy of the demo database
// (company 1, incoming year 2026), rows ticked in the selection table as the grid and
// its panel leave them, and reads through a second attachment.
#pragma once

#include "TestDatabase.h"
#include "TestMessages.h"

#include "opening/StartUp.h"
#include "opening/Journal.h"
#include "opening/NewSeries.h"
#include "opening/Principal.h"
#include "components/Dialogs.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace series_testing {

using testing_support::TestDatabase;
using zk::Value;

using testing_support::Messages;

/// One stored row, by column name.
using Row = std::map<QString, Value>;

class SeriesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        database = TestDatabase::fromTemplate("demo.fdb");
        module = std::make_unique<TFormPrincipal>();
        ASSERT_TRUE(start_up::startUp(*module, {"1", "1", database->path(), "7", testing_support::kUser,
                                     testing_support::kPassword, "x"}));
        module->prepareRun(key);
    }
    void TearDown() override { module.reset(); }

    /// The run the tests open: company 1, group 1, incoming year 2026.
    RunKey key{1, 1, 2026};

    /// Ticks the selection row of an outgoing code and gives it its new data.
    void tick(const QString& code, const QString& newCode, const QString& newDescription) {
        zk::DataSet& rx = module->RxSeries;
        ASSERT_TRUE(rx.locate("Codigo", Value(code))) << code.toStdString();
        rx.edit();
        rx.fieldByName("Seleccionar").setAsInteger(1);
        rx.fieldByName("CodigoNuevo").setAsString(newCode);
        rx.fieldByName("DescripcionNueva").setAsString(newDescription);
        rx.post();
    }
    /// Changes the new code of a selection row.
    void renameRow(const QString& code, const QString& newCode) {
        zk::DataSet& rx = module->RxSeries;
        ASSERT_TRUE(rx.locate("Codigo", Value(code)));
        rx.edit();
        rx.fieldByName("CodigoNuevo").setAsString(newCode);
        rx.post();
    }

    void exec(const QString& sql) {
        auto s = database->open();
        s->exec(sql);
        s->transaction.commit();
    }
    std::vector<Row> rows(const QString& sql) {
        auto s = database->open();
        db::Statement st(&s->connection, &s->transaction);
        st.setSql(sql);
        st.open();
        std::vector<Row> out;
        while (st.fetch()) {
            Row r;
            for (int i = 0; i < st.columnCount(); ++i)
                r[st.column(i).name] = st.value(i);
            out.push_back(r);
        }
        return out;
    }
    Row row(const QString& sql) {
        auto all = rows(sql);
        EXPECT_EQ(all.size(), 1u) << sql.toStdString();
        return all.empty() ? Row{} : all.front();
    }
    int scalar(const QString& sql) {
        auto s = database->open();
        return s->scalar(sql).toInt();
    }
    /// A table's rows as text, to show them untouched.
    QStringList dump(const QString& sql) {
        QStringList out;
        for (const Row& r : rows(sql)) {
            QStringList cells;
            for (const auto& [name, value] : r)
                cells << name + "=" + (value.isNull() ? QString("<null>") : value.toString());
            out << cells.join(";");
        }
        return out;
    }
    /// Everything of company 2, as text, to show it untouched.
    QStringList companyTwo() {
        QStringList out;
        for (const char* sql : {"SELECT * FROM SERIESFACTURAS WHERE EMPRESA = 2 ORDER BY 1",
                                "SELECT * FROM SERIESDOCUMENTOS WHERE EMPRESA = 2 ORDER BY 1",
                                "SELECT * FROM ASISTENTESERIES WHERE EMPRESA IS DISTINCT FROM 1 ORDER BY 1"})
            out << dump(sql);
        return out;
    }
    /// A series of the incoming year stored as the new invoice series dialog stores it,
    /// and its ticked row at the end of the selection table.
    int addInvoiceSeriesAsTheDialogDoes(const QString& code, const QString& name, int privado = 0) {
        zk::TzkIBDataSet& ds = module->tSeriesFacturas;
        ds.close();
        ds.setParam("ParIdEmpresa", Value(int32_t(1)));
        ds.open();
        ds.append();
        ds.fieldByName("CODIGO").setAsString(code);
        ds.fieldByName("NOMBRE").setAsString(name);
        ds.fieldByName("PRIVADOSN").setAsInteger(privado);
        ds.fieldByName("FACTURAVENTA").setAsInteger(1);
        ds.fieldByName("FACTURACOMPRA").setAsInteger(1);
        ds.fieldByName("EJERCICIO").setAsInteger(2026);
        ds.fieldByName("EMPRESA").setAsInteger(1);
        return new_series::store(*module, key, new_series::Kind::Invoice);
    }
    /// The same for a document series of the new document series dialog.
    int addDocumentSeriesAsTheDialogDoes(const QString& code, const QString& name, int sales, int purchase,
                                         int interno = 0) {
        zk::TzkIBDataSet& ds = module->tSeriesDocumentos;
        ds.close();
        ds.setParam("ParIdEmpresa", Value(int32_t(1)));
        ds.open();
        ds.append();
        ds.fieldByName("CODIGO").setAsString(code);
        ds.fieldByName("NOMBRE").setAsString(name);
        ds.fieldByName("DOCUMENTOINTERNO").setAsInteger(interno);
        for (const char* c : {"SERIEFACTURAOFICIAL", "SERIEFACTURAPRIVADO"})
            ds.fieldByName(c).setAsInteger(sales);
        for (const char* c : {"SERIEFACTURACOMPRAOFICIAL", "SERIEFACTURACOMPRAPRIVADO"})
            ds.fieldByName(c).setAsInteger(purchase);
        return new_series::store(*module, key, new_series::Kind::Document);
    }
    void appendAddedRow(const char* idField, int id, const QString& code, const QString& name) {
        new_series::appendRow(*module,
                              QString(idField) == "IdNuevaSerieFactura" ? new_series::Kind::Invoice
                                                                        : new_series::Kind::Document,
                              id, code, name);
    }

    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<TFormPrincipal> module;
};

inline int toInt(const Row& r, const char* column) {
    auto it = r.find(QString::fromLatin1(column));
    EXPECT_TRUE(it != r.end()) << column;
    return it == r.end() ? -999 : it->second.toInt();
}
inline bool isNull(const Row& r, const char* column) {
    auto it = r.find(QString::fromLatin1(column));
    EXPECT_TRUE(it != r.end()) << column;
    return it == r.end() || it->second.isNull();
}

} // namespace series_testing
