// The demo as tools/run-demo makes it and starts it: the demo company's accounting link
// reaches the demo folder's own accounting administrator through the embedded engine, with
// no server and whatever a server on the machine declares, so that all six processes work
// on the demo and its report shows nothing pending.
#include "TestMessages.h"

#include "opening/AdminConnections.h"
#include "opening/OpeningReport.h"
#include "opening/Principal.h"
#include "opening/SeriesDuplication.h"
#include "opening/SettingsStore.h"
#include "opening/StartUp.h"
#include "opening/UpdatePreview.h"
#include "opening/UpdateProcesses.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <map>

namespace {

struct QuietProgress : UpdateProgress {
    void setMaximum(int) override {}
    void step() override {}
    void repaint() override {}
};

/// Ticks in process 1's selection the outgoing series the map names, with their new code.
void tickListed(TFormPrincipal& m, const std::map<QString, QString>& codes) {
    zk::DataSet& rx = m.RxSeries;
    for (rx.first(); !rx.eof(); rx.next()) {
        const auto it = codes.find(rx.fieldByName("Codigo").asString());
        if (it == codes.end())
            continue;
        rx.edit();
        rx.fieldByName("Seleccionar").setAsInteger(1);
        rx.fieldByName("CodigoNuevo").setAsString(it->second);
        rx.fieldByName("DescripcionNueva").setAsString("Serie " + it->second);
        rx.post();
    }
}

class DemoLink : public testing::Test {
protected:
    void SetUp() override {
        QProcess make;
        make.start(QStringLiteral(ASISTENTE_SOURCE_DIR "/tools/make-demo-db"),
                   {demo.path(), QStringLiteral("--force"), QStringLiteral("--local-link")});
        ASSERT_TRUE(make.waitForFinished(300000));
        ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
        // The settings run-demo writes: the ERP administrator is the folder's own.
        settingsFile = std::make_unique<settings::SettingsFileOverride>(demo.filePath("settings.ini"));
        settings::writeValue(settings::kMorvekKey, admin::kLastShareValue, settings::Value(QString("C")));
        settings::writeValue(settings::kMorvekKey, admin::kLastServerValue, settings::Value(QString("Mi PC (C:)")));
        settings::writeValue(settings::kMorvekKey, admin::kErpAdminDatabaseValue,
                             settings::Value(demo.filePath("admq7.fdb")));
        // run-demo starts the program in the demo folder.
        QDir::setCurrent(demo.path());
    }
    void TearDown() override { QDir::setCurrent(before); }

    const QString before = QDir::currentPath();
    QTemporaryDir demo;
    std::unique_ptr<settings::SettingsFileOverride> settingsFile;
};

} // namespace

TEST_F(DemoLink, TheAccountingLinkWorksEmbeddedAndTheReportShowsNothingPendingAfterTheSixProcesses) {
    testing_support::Messages messages;
    TFormPrincipal m;
    // As run-demo starts it: company 1, group 1, the demo database, user 1 and SYSDBA.
    ASSERT_TRUE(start_up::startUp(m, {"1", "1", demo.filePath("demo.fdb"), "1", "SYSDBA", "masterkey", "0"}));
    const RunKey key{1, 1, 2026};
    m.prepareRun(key);

    // Process 1: every series of 2025 carried over.
    {
        SeriesDuplication duplication(m, key, DuplicationHooks{[](const QString&, int) {}, [](const QString&) {}});
        const series_selection::Opening opening = series_selection::openingStage(m, key);
        ASSERT_EQ(opening.stage, series_selection::Stage::Invoices);
        series_selection::loadRows(m, key, false, opening.onlyPending);
        tickListed(m, {{"A25", "A26"}, {"R25", "R26"}, {"P25", "P26"}, {"E25", "E26"}});
        duplication.duplicateInvoiceSeries();
        duplication.resetProgress(key);
        series_selection::loadRows(m, key, true, m.journal.processOneState(key).open);
        tickListed(m, {{"A25", "A26"}, {"B25", "B26"}, {"P25", "P26"}, {"E25", "E26"}, {"R25", "R26"},
                       {"T25", "T26"}, {"F25", "F26"}, {"FC25", "FC26"}});
        duplication.duplicateDocumentSeries();
    }

    QuietProgress progress;
    for (int process = 2; process <= 6; ++process) {
        SCOPED_TRACE(process);
        if (process == 4) {
            // As the wizard loop enters process 4: the record in edit mode, the
            // administrator reached under the name the demo company's record gives it.
            m.tEmpresas.edit();
            m.values.accountingLinkFlag = true;
            ASSERT_TRUE(admin::runAccountingConnect(m)) << messages.shown.join("|").toStdString();
            EXPECT_EQ(m.values.adminDatabasePath, "./" + admin::kAccountingAdminFile);
            EXPECT_TRUE(updates::accountingListsRead(m));
            EXPECT_EQ(m.qEmpresas.fieldByName("NOMBRE").asString(),
                      m.tEmpresas.fieldByName("NOMBREEJERCICIOZ4").asString());
            EXPECT_FALSE(updates::preview(m, key, 4).linkPending);
            m.tEmpresas.fieldByName("EJERCICIOZ4").setAsString("2026");
        }
        updates::runUpdateProcess(m, key, process, progress);
        EXPECT_FALSE(m.journal.runState(key, process).open);
    }
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join("|").toStdString();
    EXPECT_FALSE(m.IBDAdministrador.connected());

    const report::OpeningReport r = report::build(m, key);
    EXPECT_TRUE(r.pending.isEmpty()) << r.pending.join("|").toStdString();
    ASSERT_EQ(r.accountingLink.size(), 1u);
    EXPECT_EQ(r.accountingLink[0].before, "2025");
    EXPECT_EQ(r.accountingLink[0].after, "2026");
    m.closeBusinessConnection();
}
