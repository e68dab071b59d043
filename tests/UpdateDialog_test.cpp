// The update dialog: its look and texts per process, the bar and its caption, one run
// however often "Actualizar" is pressed, closing only after a run, an error that keeps
// it open, and the accounting link panel with its two lookup combo boxes (against the
// local Firebird server where the lists are needed).
#include "AdminServer.h"
#include "UpdateFixture.h"

#include "opening/AdminConnections.h"
#include "wizard/HelpPages.h"
#include "app/WizardLoop.h"
#include "components/zkBoton.h"
#include "components/zkDBEdit.h"
#include "components/zkDBGrid.h"
#include "components/zkDBLookupComboBox.h"
#include "wizard/Asistente1.h"
#include "wizard/Asistente2.h"
#include "wizard/Asistente3.h"
#include "wizard/Asistente4.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QSpinBox>
#include <QTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace update_testing;
using series_testing::Messages;

namespace {

class UpdateDialog : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        settingsDir = std::make_unique<QTemporaryDir>();
        settingsOverride = std::make_unique<settings::SettingsFileOverride>(settingsDir->filePath("settings.ini"));
    }
    std::unique_ptr<TFormAsistente4> open(int process) {
        auto d = std::make_unique<TFormAsistente4>(*module, key, process);
        d->show();
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d.get()));
        return d;
    }
    template <class T = QWidget> static T* child(QWidget* d, const char* name) {
        T* w = d->findChild<T*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }
    static void press(QWidget* d, const char* button) { QTest::mouseClick(child<QPushButton>(d, button), Qt::LeftButton); }
    /// A press that arrives while the dialog is busy: it waits among the window messages.
    static void pressLater(QWidget* d, const char* button) {
        QMetaObject::invokeMethod(child<QPushButton>(d, button), "click", Qt::QueuedConnection);
    }
    /// Acts while a run dispatches the window messages for the `times`-th time: each
    /// dispatch takes only what was waiting when it began, so the act waits its turn.
    static void whileRunning(QWidget* d, int times, std::function<void()> act) {
        QMetaObject::invokeMethod(
            d,
            [d, times, act] {
                if (times <= 1)
                    act();
                else
                    whileRunning(d, times - 1, act);
            },
            Qt::QueuedConnection);
    }
};

TEST_F(UpdateDialog, LookAndTextsOfEachProcess) {
    struct Case { int process; QString title; QString text; QString page; };
    const Case cases[] = {
        {2, "      Proceso Actualización de SERIES por ACTIVIDAD.",
         "Este proceso crea nuevas Series por Actividad teniendo en cuenta los datos de\t\nlas series del ejercicio "
         "saliente que han sido duplicadas.",
         "3actualizacinseriesporactividad.htm"},
        {3, "      Proceso Actualización de FILTROS Modo LISTA.",
         "Este proceso crea nuevos Filtros para las Series de Documentos y Facturas\t\ncreadas para el nuevo ejercicio "
         "entrante.",
         "3actualizacinseriesporactividad.htm"},
        {4, "      Proceso Actualización de ENLACE CONTABLE ZUBAL4 SQL.",
         "Este proceso modifica el enlace contable indicado en la ficha de empresa\t\npor el nuevo enlace que se indique.",
         "4actualizacinenlacecontable.htm"},
        {5, "      Proceso Actualización de PREFERENCIAS.",
         "Este proceso sustituye las Series de Documentos del ejercicio anterior\t\nindicadas en las Preferencias de "
         "usuario por las creadas para el nuevo\t\nejercicio entrante.",
         "3actualizacinseriesporactividad.htm"},
        {6, "      Proceso Actualización de las SERIES de PRODUCCIÓN.",
         "Este proceso sustituye las Series de Documentos del ejercicio anterior\t\nindicadas en la configuración de "
         "Producción por las creadas para el nuevo\t\nejercicio entrante.",
         "3actualizacinseriesporactividad.htm"},
    };
    std::vector<help::HelpRequest> launched;
    help::HelpLauncherOverride launcher{[&](const help::HelpRequest& r) {
        launched.push_back(r);
        return true;
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.process);
        auto d = open(c.process);
        EXPECT_EQ(d->windowTitle(), "  Asistente para la Apertura del Ejercicio");
        EXPECT_EQ(d->size(), QSize(589, 448));
        EXPECT_EQ(child<QPlainTextEdit>(d.get(), "MemoTitulo")->toPlainText(), "\n" + c.title);
        EXPECT_EQ(child<QLabel>(d.get(), "LabelTexto")->text(), c.text);
        EXPECT_EQ(child<QLabel>(d.get(), "Label2")->text(), "Proceso de Actualización.");
        EXPECT_EQ(child<QPushButton>(d.get(), "Siguiente")->text(), "Actualizar");
        EXPECT_EQ(child<QPushButton>(d.get(), "zkButton2")->text(), "&Cancelar");
        EXPECT_EQ(d->focusWidget(), child(d.get(), "Siguiente"));
        for (const char* tagged : {"Panel6", "zkBotonAyudaFicha"})
            EXPECT_EQ(child(d.get(), tagged)->property("Tag").toInt(), 9999) << tagged;
        auto* bar = child<QProgressBar>(d.get(), "QProgressBar");
        EXPECT_EQ(bar->size(), QSize(497, 20));
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(bar->text(), "0%");
        auto* panel = child(d.get(), "PanelEnlaceContable");
        EXPECT_EQ(panel->isVisible(), c.process == 4);
        EXPECT_EQ(module->tEmpresas.editing(), c.process == 4);
        QTest::mouseClick(child(d.get(), "zkBotonAyudaFicha"), Qt::LeftButton, {}, QPoint(10, 10));
        ASSERT_FALSE(launched.empty());
        EXPECT_TRUE(launched.back().pagePath.endsWith(c.page)) << launched.back().pagePath.toStdString();
        module->tEmpresas.cancel();
    }
}

TEST_F(UpdateDialog, AccountingPanelCoversTheBar) {
    auto d = open(4);
    auto* panel = child(d.get(), "PanelEnlaceContable");
    EXPECT_EQ(panel->size(), QSize(545, 121));
    EXPECT_TRUE(panel->geometry().contains(child(d.get(), "QProgressBar")->geometry()));
    EXPECT_TRUE(panel->geometry().contains(child(d.get(), "Label2")->geometry()));
    EXPECT_EQ(child<QLabel>(d.get(), "Label3")->text(),
              "1)  Debe tener creado previamente el ejercicio nuevo en contabilidad ZUBAL4 SQL.");
    EXPECT_EQ(child<QLabel>(d.get(), "Label1")->text(),
              "2)  Si actualiza al nuevo ejercicio, tenerlo presente al seleccionar los apuntes a\r\n     traspasar. "
              "Deberán pertenecer a su correspondiente ejercicio.");
    EXPECT_EQ(child<QLabel>(d.get(), "LabelEmpresa")->text(), "Empresa");
    EXPECT_EQ(child<QLabel>(d.get(), "LabelEjercicio")->text(), "Ejercicio");
    auto* company = child<TzkDBLookupComboBox>(d.get(), "DBLookupComboBoxEmpresa");
    auto* year = child<TzkDBLookupComboBox>(d.get(), "DBLookupComboBoxEjercicioZ4");
    EXPECT_EQ(company->width(), 265);
    EXPECT_EQ(company->dropDownRows(), 10);
    EXPECT_EQ(company->dropDownWidth(), 250);
    EXPECT_EQ(company->dataField(), "NOMBREEJERCICIOZ4");
    EXPECT_EQ(company->keyField(), "NOMBRE");
    EXPECT_EQ(year->width(), 80);
    EXPECT_EQ(year->dropDownRows(), 8);
    EXPECT_EQ(year->dataField(), "EJERCICIOZ4");
    EXPECT_EQ(year->keyField(), "EJERCICIO");
}

TEST_F(UpdateDialog, PercentCaption) {
    const QString sep = zk::decimalSeparator();
    const std::tuple<int, int, QString> cases[] = {
        {0, 0, "0%"}, {0, 9, "0%"}, {1, 3, "33" + sep + "33%"}, {2, 3, "66" + sep + "67%"},
        {1, 8, "12" + sep + "5%"}, {9, 9, "100%"},
    };
    for (const auto& [position, maximum, caption] : cases)
        EXPECT_EQ(TFormAsistente4::percentCaption(position, maximum), caption) << position << "/" << maximum;
}

TEST_F(UpdateDialog, ActualizarRunsOnceHoweverOftenItIsPressed) {
    duplicateDemo();
    const int before = scalar("SELECT COUNT(*) FROM FILTROSBUSQUEDAS");
    auto d = open(3);
    pressLater(d.get(), "Siguiente");
    pressLater(d.get(), "Siguiente");
    press(d.get(), "Siguiente");
    QCoreApplication::processEvents();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // One run: 8 rows of five document filters, five invoice filters.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FILTROSBUSQUEDAS"), before + 45);
    auto* bar = child<QProgressBar>(d.get(), "QProgressBar");
    EXPECT_EQ(bar->maximum(), 8);
    EXPECT_EQ(bar->value(), 8);
    EXPECT_EQ(bar->text(), "100%");
}

// "Cancelar" (or the close box) pressed during a run stops it at the next point where
// nothing is left half done: the rows gone through are whole and marked, the run stays
// open in the journal, and the dialog closes. The next run from the dialog takes up the
// rest and leaves what one uninterrupted run leaves, journal included.
TEST_F(UpdateDialog, CancelarAndTheCloseBoxDuringARunStopItBetweenTwoRows) {
    struct Case {
        int process;
        QString flag;
        bool closeBox;
        int markedAtStop;  // rows the stopped run marked
        QString line;      // the line below the bar where it stopped
        QString written;
    };
    const Case cases[] = {
        {2, schema::kActivityFlag, false, 2, "Copiando filas de actividad: 2 de 9",
         "SELECT * FROM ACTIVIDADSERIE ORDER BY SERIE, ACTIVIDAD, EMPRESA"},
        {3, schema::kFiltersFlag, true, 2, "Creando filtros: 2 de 8",
         "SELECT NOMBREQUERY, NOMBREFILTRO, CAMPOSSELECCIONADOS, CLAUSULAWHERE, PRIVADO, FILTRODEFECTO, "
         "CAMPOSORDENACION FROM FILTROSBUSQUEDAS ORDER BY 1, 2"},
        // Users first, then the marks: stopped after two users, nothing is marked yet.
        {5, schema::kPreferencesFlag, false, 0, "Cambiando preferencias de usuario: 2 de 5",
         "SELECT * FROM PREFERENCIASUSUARIOS ORDER BY 1"},
        {6, schema::kProductionFlag, true, 2, "Sustituyendo series de producción: 2 de 8",
         "SELECT * FROM CONFPROD ORDER BY 1"},
    };
    // The journal as a person reads it, without the times and the runs' start and end rows
    // (a stopped run and the one that finishes it have two starts).
    const QString journal = "SELECT PROCESO, OPERACION, TABLA, IDREGISTRO, COLUMNA, VALORANTES, VALORDESPUES "
                            "FROM ASISTENTESERIESDIARIO WHERE OPERACION NOT IN ('INICIO', 'FIN') "
                            "ORDER BY IDASISTENTESERIESDIARIO";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.process);
        auto fresh = [&] {
            TearDown();
            SetUp();
            duplicateDemo();
            useErpAdministrator();
        };
        fresh();
        {
            auto d = open(c.process);
            press(d.get(), "Siguiente");
            EXPECT_EQ(d->result(), QDialog::Accepted);
        }
        const QStringList uninterrupted = dump(c.written), journalOfOne = dump(journal);
        const QList<int> markedByOne = marked(c.flag);

        fresh();
        const int markedBefore = int(marked(c.flag).size());
        {
            auto d = open(c.process);
            // Pressed while the run dispatches its window messages for the third time: after
            // its second row (or user).
            if (c.closeBox)
                whileRunning(d.get(), 3, [w = d.get()] { w->close(); });
            else
                whileRunning(d.get(), 3, [w = d.get()] { child<QPushButton>(w, "zkButton2")->click(); });
            press(d.get(), "Siguiente");
            EXPECT_FALSE(d->isVisible());
            EXPECT_EQ(d->result(), QDialog::Rejected);
            EXPECT_EQ(child<QLabel>(d.get(), "LabelProgreso")->text(), c.line);
        }
        EXPECT_EQ(int(marked(c.flag).size()) - markedBefore, c.markedAtStop);
        EXPECT_TRUE(module->journal.runState(key, c.process).open);
        {
            auto d = open(c.process);
            press(d.get(), "Siguiente");
            EXPECT_EQ(d->result(), QDialog::Accepted);
        }
        EXPECT_FALSE(module->journal.runState(key, c.process).open);
        EXPECT_EQ(marked(c.flag), markedByOne);
        EXPECT_EQ(dump(c.written), uninterrupted);
        EXPECT_EQ(dump(journal), journalOfOne);
    }
}

TEST_F(UpdateDialog, CancelarEscAndTheCloseBoxRightAwayWriteNothing) {
    duplicateDemo();
    const auto flagsBefore = flags(schema::kActivityFlag);
    {
        auto d = open(2);
        press(d.get(), "zkButton2");
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(d->result(), QDialog::Rejected);
    }
    {
        auto d = open(2);
        QTest::keyClick(child(d.get(), "Siguiente"), Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible());
    }
    {
        auto d = open(2);
        d->close();
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(d->result(), QDialog::Rejected);
    }
    EXPECT_EQ(flags(schema::kActivityFlag), flagsBefore);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ACTIVIDADSERIE WHERE SERIE > 100"), 0);
}

TEST_F(UpdateDialog, ErrorKeepsTheDialogOpenAndASecondPressResumes) {
    duplicateDemo();
    refuse("102/2");
    auto d = open(2);
    {
        Messages messages;
        press(d.get(), "Siguiente");
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.kinds[0], zk::MessageKind::Error);
        EXPECT_TRUE(messages.shown[0].contains(kRefusalText));
    }
    EXPECT_TRUE(d->isVisible());
    auto* bar = child<QProgressBar>(d.get(), "QProgressBar");
    EXPECT_EQ(bar->maximum(), 9);
    EXPECT_EQ(bar->value(), 1);
    EXPECT_EQ(bar->text(), TFormAsistente4::percentCaption(1, 9));
    EXPECT_EQ(marked(schema::kActivityFlag), QList<int>({1, 2, 11}));

    allowAll();
    press(d.get(), "Siguiente");
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(marked(schema::kActivityFlag), QList<int>({1, 2, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ACTIVIDADSERIE WHERE SERIE > 100"), 11);
}

TEST_F(UpdateDialog, ReturnPressesOnlyTheFocusedButton) {
    duplicateDemo();
    // No button answers Return for the whole dialog: Actualizar runs when it has the
    // focus, as it has when the dialog opens.
    auto d = open(2);
    for (QPushButton* b : d->findChildren<QPushButton*>())
        EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
    ASSERT_EQ(QApplication::focusWidget(), child<QWidget>(d.get(), "Siguiente"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(marked(schema::kActivityFlag), QList<int>({1, 2}) + QList<int>({11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

TEST_F(UpdateDialog, NothingToDriveShowsZeroAndClosesAtOnce) {
    auto d = open(6);
    press(d.get(), "Siguiente");
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    auto* bar = child<QProgressBar>(d.get(), "QProgressBar");
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->text(), "0%");
}

// Before "Actualizar" the preferences dialog lists, below the bar, each user's change.
TEST_F(UpdateDialog, ThePreferencesDialogListsEachUsersChangeBeforeTheRun) {
    duplicateDemo();
    auto d = open(5);
    EXPECT_EQ(child<QLabel>(d.get(), "LabelPrevision")->text(),
              "Series por examinar: 8. Preferencias de usuario que se cambiarán: 22.");
    auto* list = child<QPlainTextEdit>(d.get(), "MemoPrevision");
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(list->isReadOnly());
    const QStringList lines = list->toPlainText().split('\n');
    EXPECT_EQ(lines.size(), 11);
    EXPECT_TRUE(lines.contains("MARÍA JOSÉ, preferencias 99 y 60: R25 → R26")) << lines.join("|").toStdString();
    EXPECT_TRUE(lines.contains("ANTONIO, preferencias 93 y 27: B25 → B26"));
    // Below the bar, inside the dialog's middle band.
    EXPECT_GT(list->geometry().top(), child(d.get(), "QProgressBar")->geometry().bottom());
    EXPECT_TRUE(child(d.get(), "PanelCuerpo")->rect().contains(list->geometry()));
    press(d.get(), "zkButton2");

    // No other process shows the list.
    auto other = open(6);
    EXPECT_FALSE(child<QPlainTextEdit>(other.get(), "MemoPrevision")->isVisible());
}

TEST_F(UpdateDialog, CompanyComboAsksForTheCentralMachineEveryTimeWithoutConnecting) {
    int connects = 0;
    module->accountingConnect = [&](TFormPrincipal&) { ++connects; return false; };
    auto d = open(4);
    module->tEmpresas.fieldByName("MAQUINACENTRALZ4").setAsString("");
    auto* company = child(d.get(), "DBLookupComboBoxEmpresa");
    Messages messages;
    for (int i = 0; i < 2; ++i) {
        child(d.get(), "Siguiente")->setFocus(Qt::TabFocusReason);
        company->setFocus(Qt::TabFocusReason);
    }
    EXPECT_EQ(messages.shown,
              QStringList(2, "Debe de seleccionar La Máquina central donde se encuentra instalado el programa "
                             "Administrador de Contabilidad. (Administrador Zubal4 SQL)."));
    EXPECT_EQ(connects, 0);

    // Cancelar leaves the record being edited, nothing stored.
    press(d.get(), "zkButton2");
    EXPECT_TRUE(module->tEmpresas.editing());
    EXPECT_EQ(row("SELECT MAQUINACENTRALZ4 FROM EMPRESAS WHERE IDEMPRESAS = 1").at("MAQUINACENTRALZ4").toString(),
              "\\\\SERVIDOR\\C");
}

// --- the accounting link against the local server ------------------------------------

class AccountingLinkDialog : public UpdateDialog {
protected:
    /// What the wizard loop does before showing the dialog for process 4.
    void enterProcessFour() {
        module->tEmpresas.edit();
        module->values.accountingLinkFlag = true;
        admin::runAccountingConnect(*module);
    }
};

TEST_F(AccountingLinkDialog, ChoicesInTheCombosAreStoredAndTheYearMarked) {
    REQUIRE_TEST_SERVER();
    duplicateDemo();
    enterProcessFour();
    auto d = open(4);
    auto* company = child<TzkDBLookupComboBox>(d.get(), "DBLookupComboBoxEmpresa");
    auto* year = child<TzkDBLookupComboBox>(d.get(), "DBLookupComboBoxEjercicioZ4");
    EXPECT_EQ(company->count(), 3);
    EXPECT_EQ(company->currentText(), "Distribuciones Ibéricas, S.L.");
    EXPECT_EQ(year->currentText(), "2025");

    // Closing the company list without choosing: the latest year of the company it stands on.
    company->setFocus(Qt::TabFocusReason);
    company->showPopup();
    company->hidePopup();
    QCoreApplication::processEvents();
    EXPECT_EQ(module->tEmpresas.fieldByName("EJERCICIOZ4").asString(), "2026");
    EXPECT_EQ(year->currentText(), "2026");

    // Another company, chosen with the mouse in the open list.
    company->showPopup();
    QAbstractItemView* view = company->view();
    const QModelIndex second = view->model()->index(1, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(second).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(module->tEmpresas.fieldByName("NOMBREEJERCICIOZ4").asString(), "Sucursal Norte Ibérica, S.L.");
    EXPECT_EQ(module->qEmpresas.fieldByName("NOMBRE").asString(), "Sucursal Norte Ibérica, S.L.");
    EXPECT_EQ(module->values.accountingCompanyName, "Sucursal Norte Ibérica, S.L.");
    EXPECT_EQ(module->tEmpresas.fieldByName("EJERCICIOZ4").asString(), "2026");

    // An earlier year.
    year->chooseRow(0);
    year->closeUp();
    EXPECT_EQ(module->tEmpresas.fieldByName("EJERCICIOZ4").asString(), "2025");
    EXPECT_EQ(module->values.accountingYear, "2025");

    press(d.get(), "Siguiente");
    EXPECT_FALSE(d->isVisible());
    const Row stored = row("SELECT NOMBREEJERCICIOZ4, EJERCICIOZ4 FROM EMPRESAS WHERE IDEMPRESAS = 1");
    EXPECT_EQ(stored.at("NOMBREEJERCICIOZ4").toString(), "Sucursal Norte Ibérica, S.L.");
    EXPECT_EQ(stored.at("EJERCICIOZ4").toString(), "2025");
    EXPECT_EQ(marked(schema::kAccountingLinkFlag), QList<int>({1, 2, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_FALSE(module->IBDAdministrador.connected());
}

TEST_F(AccountingLinkDialog, EnteringWithoutACompanyConnectsAndStandsOnTheLastCompany) {
    REQUIRE_TEST_SERVER();
    module->tEmpresas.edit();
    module->tEmpresas.fieldByName("NOMBREEJERCICIOZ4").clear();
    auto d = open(4);  // the connection is not open yet
    auto* preview = child<QLabel>(d.get(), "LabelPrevision");
    EXPECT_TRUE(preview->text().startsWith("El enlace contable quedará pendiente")) << preview->text().toStdString();
    auto* company = child<TzkDBLookupComboBox>(d.get(), "DBLookupComboBoxEmpresa");
    company->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(module->IBDAdministrador.connected());
    // Opened now: the line says what "Actualizar" will do.
    EXPECT_TRUE(preview->text().startsWith("Se guardará el enlace contable")) << preview->text().toStdString();
    EXPECT_EQ(module->qEmpresas.fieldByName("NOMBRE").asString(), "Ñandú Importaciones, S.A.");
    // That company has no year of its own: the year is left empty.
    company->closeUp();
    EXPECT_TRUE(module->tEmpresas.fieldByName("EJERCICIOZ4").asString().isEmpty());
    // The Delete key clears the company.
    company->chooseRow(0);
    EXPECT_EQ(company->currentText(), "Distribuciones Ibéricas, S.L.");
    QTest::keyClick(company, Qt::Key_Delete);
    EXPECT_TRUE(module->tEmpresas.fieldByName("NOMBREEJERCICIOZ4").isNull());
    EXPECT_EQ(company->currentIndex(), -1);
    press(d.get(), "zkButton2");
    EXPECT_TRUE(module->IBDAdministrador.connected());  // left open by Cancelar
}

// Reached, and its year list cannot be read: the connect still counts as usable, but
// nothing can be chosen, so the line before "Actualizar" says the link stays pending and
// the run stores and marks nothing.
TEST_F(AccountingLinkDialog, ListsThatCannotBeReadLeaveTheLinkPending) {
    REQUIRE_TEST_SERVER();
    admin_server::exec(admin_server::kAccountingAlias, {"DROP TABLE EJERCICIOS"});
    duplicateDemo();
    markBefore(schema::kAccountingLinkFlag, {11});
    const QStringList companyBefore = dump("SELECT * FROM EMPRESAS ORDER BY 1");
    {
        Messages connecting;  // the list's own error, as the library shows it
        enterProcessFour();
    }
    EXPECT_TRUE(module->IBDAdministrador.connected());
    EXPECT_TRUE(module->values.accountingLinkFlag);
    EXPECT_FALSE(module->qEjercicios.active());
    Messages messages;
    auto d = open(4);
    EXPECT_EQ(child<QLabel>(d.get(), "LabelPrevision")->text(),
              "El enlace contable quedará pendiente: no se puede leer el Administrador de Zubal4 SQL. Quedan 8 registros "
              "del ejercicio sin marcar.");
    press(d.get(), "Siguiente");
    EXPECT_EQ(messages.shown, QStringList{updates::kAccountingListsUnread});
    EXPECT_EQ(dump("SELECT * FROM EMPRESAS ORDER BY 1"), companyBefore);
    EXPECT_EQ(marked(schema::kAccountingLinkFlag), QList<int>({1, 2, 11}));
    module->tEmpresas.cancel();
}

// A first visit left with "Cancelar" keeps the administrator open; a second one whose
// connect fails shows none of the first visit's lists and leaves the link pending.
TEST_F(AccountingLinkDialog, ASecondVisitDoesNotShowTheFirstVisitsLists) {
    REQUIRE_TEST_SERVER();
    duplicateDemo();
    enterProcessFour();
    {
        auto first = open(4);
        EXPECT_EQ(child<TzkDBLookupComboBox>(first.get(), "DBLookupComboBoxEmpresa")->count(), 3);
        press(first.get(), "zkButton2");
    }
    ASSERT_TRUE(module->IBDAdministrador.connected());
    const QStringList companyBefore = dump("SELECT * FROM EMPRESAS ORDER BY 1");
    module->commandLine.password = "Clave-Equivocada-42";
    Messages messages;
    enterProcessFour();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_FALSE(module->qEmpresas.active());
    EXPECT_FALSE(module->qEjercicios.active());
    auto second = open(4);
    EXPECT_EQ(child<TzkDBLookupComboBox>(second.get(), "DBLookupComboBoxEmpresa")->count(), 0);
    EXPECT_EQ(child<TzkDBLookupComboBox>(second.get(), "DBLookupComboBoxEjercicioZ4")->count(), 0);
    EXPECT_TRUE(child<QLabel>(second.get(), "LabelPrevision")->text().startsWith("El enlace contable quedará pendiente"));
    press(second.get(), "Siguiente");
    EXPECT_EQ(messages.shown.last(), updates::kAccountingLinkPending);
    EXPECT_EQ(dump("SELECT * FROM EMPRESAS ORDER BY 1"), companyBefore);
    EXPECT_EQ(marked(schema::kAccountingLinkFlag), QList<int>({1, 2}));
    module->tEmpresas.cancel();
}

// --- the whole wizard ------------------------------------------------------------------

namespace wizard_run {

/// Types a text key by key into the focused edit.
void typeText(QWidget* widget, const QString& text) {
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
    }
}

/// Ticks a row of the series selection with the space bar and types its new data.
void tick(TFormAsistente3& d, const QString& oldCode, const QString& newCode) {
    auto* grid = d.findChild<TzkDBGrid*>("zkDBGridSeries");
    int row = -1;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (grid->model()->index(r, 0).data().toString() == oldCode)
            row = r;
    ASSERT_GE(row, 0) << oldCode.toStdString();
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(row, 2));
    QTest::keyClick(grid, Qt::Key_Space);
    auto* code = d.findChild<TzkDBEdit*>("zkDBEditCodigoSerie");
    auto* description = d.findChild<TzkDBEdit*>("zkDBEditNombreSerie");
    typeText(code, newCode);
    QTest::keyClick(code, Qt::Key_Return);
    typeText(description, "Serie " + newCode);
    QTest::keyClick(description, Qt::Key_Return);
}

} // namespace wizard_run

class WholeWizard : public UpdateDialog {
protected:
    /// Whether the accounting administrator database answers under the name the demo
    /// company gives it, as process 4 connects to it.
    static bool accountingAdministratorReachable() {
        db::Connection probe;
        probe.setDatabaseName(QStringLiteral("SERVIDOR:") + admin_server::kAccountingAlias);
        probe.params() = QStringList{QStringLiteral("user_name=") + testing_support::kUser,
                                     QStringLiteral("password=") + testing_support::kPassword};
        try {
            probe.connect();
            probe.disconnect();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    /// Runs `act` on a dialog once its modal loop has started, then lets exec() run.
    template <class D> static void execActing(D& d, std::function<void(D&)> act) {
        QTimer::singleShot(0, &d, [&d, act] {
            QApplication::setActiveWindow(&d);
            act(d);
        });
        d.exec();
    }
    static void clickBoton(QWidget* d, const char* name) {
        QTest::mouseClick(child(d, name), Qt::LeftButton, {}, QPoint(10, 10));
    }
    /// The menu's six processes, "C" ticked or "-".
    static QString ticks(QWidget* menu) {
        QString out;
        for (const char* box : {"CheckBoxCrearSeries", "CheckBoxActividadSerie", "CheckBoxFiltros",
                                "CheckBoxEnlaceContable", "CheckBoxPreferencias", "CheckBoxProduccion"})
            out += child<QCheckBox>(menu, box)->isChecked() ? "C" : "-";
        return out;
    }
    QStringList everything() {
        QStringList out;
        for (const char* sql : {"SELECT * FROM ASISTENTESERIES ORDER BY 1", "SELECT * FROM SERIESFACTURAS ORDER BY 1",
                                "SELECT * FROM SERIESDOCUMENTOS ORDER BY 1",
                                "SELECT * FROM ACTIVIDADSERIE ORDER BY 1, 2",
                                "SELECT * FROM FILTROSBUSQUEDAS ORDER BY 1",
                                "SELECT * FROM PREFERENCIASUSUARIOS ORDER BY 1", "SELECT * FROM CONFPROD ORDER BY 1",
                                "SELECT * FROM EMPRESAS ORDER BY 1"})
            out += dump(sql);
        return out;
    }
    QStringList arguments() const {
        return {"1", "1", database->path(), "7", testing_support::kUser, testing_support::kPassword, "x"};
    }
    void openingStepFor2026() {
        wizard.showOpeningStep = [](TFormPrincipal& m) {
            TFormAsistente1 d(m);
            execActing<TFormAsistente1>(d, [](TFormAsistente1& d) {
                child<QSpinBox>(&d, "RxSpinEditEjercicio")->setValue(2026);
                press(&d, "Siguiente");
            });
            return d.choice();
        };
    }

    WizardLoop wizard;
};

TEST_F(WholeWizard, ProcessesOneToSixInTurnThenASecondPassChangesNothing) {
    useErpAdministrator();
    const bool server = admin_server::prepare().isEmpty();
    // Without the server, process 4 says it cannot reach the accounting administrator; the
    // report offered at the end is declined.
    Messages messages(false);
    openingStepFor2026();

    // First pass: the menu's buttons in turn, then Finalizar.
    QStringList menus;
    QStringList choices{"zkBotonSeries",         "zkBotonSeriesActividad", "zkBotonFiltros", "zkBotonEnlaceContable",
                        "zkBotonPreferencias",   "zkBotonProduccion",      "zkButton1"};
    wizard.showProcessMenu = [&](TFormPrincipal& m, const RunKey& key) {
        TFormAsistente2 d(m, key);
        execActing<TFormAsistente2>(d, [&](TFormAsistente2& d) {
            menus << ticks(&d);
            const QString next = choices.takeFirst();
            if (next == "zkButton1")
                press(&d, "zkButton1");
            else
                clickBoton(&d, next.toLatin1().constData());
        });
        return d.choice();
    };
    wizard.showSeriesSelection = [](TFormPrincipal& m, const RunKey& key, int) {
        TFormAsistente3 d(m, key);
        execActing<TFormAsistente3>(d, [](TFormAsistente3& d) {
            for (const char* c : {"A25", "E25", "P25", "R25"})
                wizard_run::tick(d, c, QString(c).replace("25", "26"));
            press(&d, "Siguiente");
            for (const char* c : {"A25", "B25", "E25", "F25", "FC25", "P25", "R25", "T25"})
                wizard_run::tick(d, c, QString(c).replace("25", "26"));
            press(&d, "Siguiente");  // Finalizar
        });
    };
    wizard.showUpdateDialog = [&](TFormPrincipal& m, const RunKey& key, int process) {
        TFormAsistente4 d(m, key, process);
        execActing<TFormAsistente4>(d, [&](TFormAsistente4& d) {
            if (process == 4 && server) {
                auto* year = child<TzkDBLookupComboBox>(&d, "DBLookupComboBoxEjercicioZ4");
                year->chooseRow(year->findText("2026"));
                year->closeUp();
            }
            press(&d, "Siguiente");
        });
    };
    wizard.run(*module, arguments());
    EXPECT_TRUE(choices.isEmpty());
    // Without the accounting administrator the link is not set, nor marked as done.
    const bool linked = accountingAdministratorReachable();
    if (linked)
        EXPECT_EQ(menus, QStringList({"------", "C-----", "CC----", "CCC---", "CCCC--", "CCCCC-", "CCCCCC"}));
    else
        EXPECT_EQ(menus, QStringList({"------", "C-----", "CC----", "CCC---", "CCC---", "CCC-C-", "CCC-CC"}));
    EXPECT_FALSE(module->IBDNegocio.connected());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIES WHERE EJERCICIO = 2026 AND EMPRESA = 1 AND "
                     "SERIESACTIVIDAD_SN = 1 AND SERIESFILTROS_SN = 1 AND "
                     "SERIESPREFERENCIAS_SN = 1 AND SERIESPRODUCCION_SN = 1"),
              8);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIES WHERE EJERCICIO = 2026 AND EMPRESA = 1 AND "
                     "ENLACECONTABLE_SN = 1"),
              linked ? 8 : 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ACTIVIDADSERIE WHERE SERIE IN (SELECT IDSERIESDOCUMENTOS FROM "
                     "SERIESDOCUMENTOS WHERE EJERCICIO = 2026)"),
              11);
    if (server) {
        EXPECT_EQ(row("SELECT EJERCICIOZ4 FROM EMPRESAS WHERE IDEMPRESAS = 1").at("EJERCICIOZ4").toString(), "2026");
    }
    const QStringList afterFirst = everything();

    // Second pass: each process chosen again, as if its button were still offered.
    module = std::make_unique<TFormPrincipal>();
    openingStepFor2026();
    QList<int> again{1, 2, 3, 4, 5, 6, -1};
    menus.clear();
    wizard.showProcessMenu = [&](TFormPrincipal& m, const RunKey& key) {
        TFormAsistente2 d(m, key);
        TFormAsistente2::Choice forced;
        execActing<TFormAsistente2>(d, [&](TFormAsistente2& d) {
            menus << ticks(&d);
            const int next = again.takeFirst();
            if (next < 0) {
                press(&d, "zkButton1");
            } else {
                forced.process = next;
                d.accept();
            }
        });
        return forced.process != 0 ? forced : d.choice();
    };
    wizard.showSeriesSelection = [](TFormPrincipal& m, const RunKey& key, int) {
        TFormAsistente3 d(m, key);
        execActing<TFormAsistente3>(d, [](TFormAsistente3& d) {
            EXPECT_EQ(d.stage(), TFormAsistente3::Stage::Documents);
            press(&d, "Siguiente");  // Finalizar with nothing ticked
        });
    };
    wizard.showUpdateDialog = [](TFormPrincipal& m, const RunKey& key, int process) {
        TFormAsistente4 d(m, key, process);
        execActing<TFormAsistente4>(d, [](TFormAsistente4& d) { press(&d, "Siguiente"); });
    };
    wizard.run(*module, arguments());
    EXPECT_TRUE(again.isEmpty());
    EXPECT_EQ(menus, QStringList(7, linked ? "CCCCCC" : "CCC-CC"));
    EXPECT_EQ(everything(), afterFirst);

    // The only messages of both passes: where the accounting administrator cannot be
    // reached, process 4 says so once per pass, with the path and the server's text, and
    // "Actualizar" then says the link stays pending; and each pass ends offering the
    // year's report.
    const QString unreachable = "Atención, No consiguió conectar a la Base de Datos del Administrador de Zubal4 SQL\r\n"
                                "Ruta: SERVIDOR:C:\\Zubal4SQL\\Administrador\\AdministradorZubal4SQL.GDB\r\n";
    const QString offer = TFormAsistente2::reportOffer(2026);
    QStringList expected{offer, offer};
    if (!accountingAdministratorReachable())
        expected = {unreachable, updates::kAccountingLinkPending, offer,
                    unreachable, updates::kAccountingLinkPending, offer};
    QStringList shown;
    for (const QString& m : messages.shown)  // the server's own text after the path is not ours to fix
        shown << (m.startsWith(unreachable) && m.size() > unreachable.size() ? unreachable : m);
    EXPECT_EQ(shown, expected) << messages.shown.join("|").toStdString();
}

} // namespace
