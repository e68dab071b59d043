// The dialogs of process 1, driven offscreen on copies of the demo database: the series
// selection with its grid, panel and stages, the invoice-series prompt, the new invoice
// and document series dialogs, and the whole process from the menu and back to it.
#include "SeriesFixture.h"

#include "components/zkBoton.h"
#include "components/zkDBCheckBox.h"
#include "components/zkDBEdit.h"
#include "components/zkDBEditLookupSrc.h"
#include "components/zkDBGrid.h"
#include "components/zkDBRadioGroup.h"
#include "wizard/AltaSeries.h"
#include "wizard/AltaSeriesDocumentos.h"
#include "wizard/AltaSeriesFacturas.h"
#include "wizard/Asistente2.h"
#include "wizard/Asistente3.h"
#include "opening/SelectionChecks.h"
#include "opening/SeriesDuplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace series_testing;

namespace {

// The tests compare this text whole with the list of messages shown, so the dialog's wording,
// capitals and accents must match it letter for letter. The panel shows it when Enter is pressed
// in the description while one of the two new values is still missing.
const QString kMissingNewData =
    "Se Debe de introducir Obligatoriamente el Código y Descripción de la Nueva Serie.";
const QString kMissingCodeOrName =
    "Para Aceptar el Alta de una Nueva Serie se debe de introducir obligatoriamente S. Fact y Descripción.";
// Shown by the invoice-series prompt when "Aceptar" is pressed with both lookups empty; the prompt
// then stays open.
const QString kMissingInvoiceSeries = "Debe Seleccionar Serie para las Facturas de Compra y Venta Obligatoriamente.";

/// Runs `f` on the next modal dialog of type T once it is shown (a stage dispatches events
/// while it runs, so the dialog may come a little later); any other modal window still
/// there after five seconds is closed so that the test cannot hang on it.
template <typename T>
void whenShown(std::function<void(T*)> f, int triesLeft = 500) {
    // The call must come before the click that opens the dialog: that click does not return while
    // the modal dialog is open, and the timer fires inside the dialog's own event loop. The first
    // look comes after 0 ms and the later ones every 10 ms, so 500 retries make about five
    // seconds. `f` is copied into the lambda because whenShown returns before it runs; what `f`
    // captures by reference must still be alive then.
    QTimer::singleShot(triesLeft == 500 ? 0 : 10, [f, triesLeft] {
        QWidget* modal = QApplication::activeModalWidget();
        // qobject_cast gives null both for no modal window and for one of another class, so either
        // case falls through to another try.
        if (T* dialog = qobject_cast<T*>(modal)) {
            f(dialog);
            return;
        }
        if (triesLeft > 0) {
            whenShown<T>(f, triesLeft - 1);
            return;
        }
        // The failure is recorded first and the stray dialog rejected after it, so the click that
        // waits on that dialog can return and the test ends with a message instead of blocking.
        ADD_FAILURE() << "expected dialog not shown";
        if (auto* d = qobject_cast<QDialog*>(modal))
            d->reject();
    });
}

/// Types a text key by key, accented letters too.
void typeText(QWidget* widget, const QString& text) {
    // The events go straight to the widget with sendEvent, so it need not have the focus, and
    // typing does not move the focus either. The key code is the upper-case code point, which is
    // how Qt numbers Latin keys: 'a' gives 0x41 (Key_A) and 'ó' gives 0xD3 (Key_Oacute). The
    // letter's real case travels in the event's text, so no Shift is sent for capitals.
    for (QChar ch : text) {
        const int key = ch.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

/// Gives a lookup a typed text and leaves it, as the user does.
void typeIntoLookup(TzkDBEditLookup* lookup, const QString& text) {
    // Enter, text and exit are made by calls, without key or focus events, so a lookup can be
    // filled wherever the focus is. Callers read the outcome right after DoExit: "e26" reads back
    // as "E26", and a text that is not on offer leaves the target value as it was.
    lookup->DoEnter();
    lookup->setText(text);
    lookup->DoExit();
}

// Base fixture of the selection tests: it owns one TFormAsistente3 built on the fixture's module
// and run key, and offers helpers that act through its widgets. Rows are numbered from 0 in the
// grid and in the helpers, but from 1 in the data set's recNo().
class SelectionDialog : public SeriesFixture {
protected:
    // The base SetUp comes first because makeDialog() builds the dialog on its module and key.
    void SetUp() override {
        SeriesFixture::SetUp();
        makeDialog();
    }
    /// The dialog for the fixture's run key (made again after the key changes).
    void makeDialog() {
        // The new dialog is built before the assignment destroys the old one, so for a moment both
        // exist on the same module. The pointers below still name children of the old dialog until
        // they are looked up again, which is why they are renewed together here.
        dialog = std::make_unique<TFormAsistente3>(*module, key);
        grid = dialog->findChild<TzkDBGrid*>("zkDBGridSeries");
        panel = dialog->findChild<QFrame*>("PanelNuevaSerie");
        code = dialog->findChild<TzkDBEdit*>("zkDBEditCodigoSerie");
        description = dialog->findChild<TzkDBEdit*>("zkDBEditNombreSerie");
        siguiente = dialog->findChild<QPushButton*>("Siguiente");
        // findChild returns null for an objectName that is not there, so a renamed widget stops
        // here instead of at a null pointer later. A fatal assertion leaves this helper alone, but
        // one that fails during SetUp also keeps the test body from running.
        ASSERT_TRUE(grid && panel && code && description && siguiente);
    }
    void TearDown() override {
        // The dialog was built on *module, so it goes before the base fixture is torn down. Left
        // to the destructor it would outlive that teardown, since TearDown runs before the fixture
        // object is destroyed.
        dialog.reset();
        SeriesFixture::TearDown();
    }
    void showDialog() {
        // A widget reports the focus only while its window is the active one, so the window is
        // activated and waited for before the grid is focused. The hasFocus() checks of the tests
        // depend on this order.
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        grid->setFocus();
    }
    // visualRect gives viewport coordinates, so the mouse events that use this point must be sent
    // to grid->viewport() and not to the grid.
    QPoint cellCentre(int row, int column) { return grid->visualRect(grid->model()->index(row, column)).center(); }
    // Finds a row by its outgoing code, counted from 0. An unknown code records a failure and
    // returns 0, so the caller goes on with the first row. Series added by hand have no outgoing
    // code and cannot be found here; tests reach them as recordCount() - 1.
    int row(const QString& oldCode) {
        zk::DataSet& rx = module->RxSeries;
        for (int r = 0; r < rx.recordCount(); ++r)
            if (rx.recordAt(r).at(size_t(rx.fieldByName("Codigo").index())).toString() == oldCode)
                return r;
        ADD_FAILURE() << oldCode.toStdString();
        return 0;
    }
    /// The row's value of a field, pending edits included.
    Value rowValue(int r, const char* field) {
        // While a row is being edited its new values are in the fields and not yet in the stored
        // record. The test on currentRow() matters as much as editing(): without it, asking for
        // another row would return the values of the row under edit.
        zk::DataSet& rx = module->RxSeries;
        if (rx.editing() && rx.currentRow() == r)
            return rx.fieldByName(field).value();
        return rx.recordAt(r).at(size_t(rx.fieldByName(field).index()));
    }
    /// Ticks a row with the space bar and types its new data in the panel.
    void tickWithKeyboard(const QString& oldCode, const QString& newCode, const QString& newDescription) {
        // Takes a row through the whole keyboard path: Space ticks it and opens the panel, Enter
        // moves from the code to the description, and a second Enter stores both and closes the
        // panel. The row must be unticked beforehand, as Space on a ticked row unticks it, the
        // panel stays closed and the next assertion fails.
        grid->setFocus();
        // Column 2 is "Seleccionar", the check box; Space acts on the current cell.
        grid->setCurrentIndex(grid->model()->index(row(oldCode), 2));
        QTest::keyClick(grid, Qt::Key_Space);
        ASSERT_TRUE(panel->isVisible());
        ASSERT_TRUE(code->hasFocus());
        typeText(code, newCode);
        QTest::keyClick(code, Qt::Key_Return);
        ASSERT_TRUE(description->hasFocus());
        typeText(description, newDescription);
        QTest::keyClick(description, Qt::Key_Return);
        ASSERT_FALSE(panel->isVisible());
    }
    QString memoText() { return dialog->findChild<QPlainTextEdit*>("Memo1")->toPlainText(); }
    QString bandLabel() { return dialog->findChild<QLabel*>("fcLabelVentana")->text(); }
    QColor memoColour() { return dialog->findChild<QPlainTextEdit*>("Memo1")->palette().color(QPalette::Base); }
    QColor panelColour() { return dialog->findChild<QFrame*>("Panel6")->palette().color(QPalette::Window); }
    /// The colours the header band is drawn in: inside the memo, below its text, and on
    /// the band itself, left of the band label.
    QColor drawnMemoColour() {
        // Reads a pixel of the painted band instead of a palette, because a palette colour may be
        // set and still not be what is drawn. The point lies 4 pixels in from the memo's bottom
        // right corner, clear of the text that starts at the top left.
        auto* memo = dialog->findChild<QPlainTextEdit*>("Memo1");
        const QPoint inside = memo->geometry().bottomRight() - QPoint(4, 4);
        return dialog->findChild<QFrame*>("Panel6")->grab().toImage().pixelColor(inside);
    }
    QColor drawnBandColour() {
        // The bottom left corner, 4 pixels in from both edges: away from the memo and the band
        // label, so the pixel shows the frame's own background.
        auto* band = dialog->findChild<QFrame*>("Panel6");
        return band->grab().toImage().pixelColor(4, band->height() - 4);
    }

    std::unique_ptr<TFormAsistente3> dialog;
    // These five point to children that `dialog` owns. They are good until the dialog is reset or
    // replaced, after which makeDialog() must run before a helper uses them.
    TzkDBGrid* grid = nullptr;
    QFrame* panel = nullptr;
    TzkDBEdit* code = nullptr;
    TzkDBEdit* description = nullptr;
    QPushButton* siguiente = nullptr;
};

// --- the series selection ------------------------------------------------------------

TEST_F(SelectionDialog, OpensInTheInvoiceStageAsDesigned) {
    showDialog();
    EXPECT_EQ(dialog->windowTitle(), "  Selección de Series a Dupllicar");
    EXPECT_EQ(dialog->stage(), TFormAsistente3::Stage::Invoices);
    EXPECT_EQ(bandLabel(), "SERIES PARA FACTURACIÓN");
    EXPECT_EQ(memoText(), "\n      A)  Seleccione las Series de FACTURAS que desea Duplicar\n            para el nuevo año");
    EXPECT_EQ(memoColour(), QColor(Qt::white));
    EXPECT_EQ(panelColour(), QColor(Qt::white));
    // The palettes were checked just above; these two checks ask for the same colour in the
    // painted pixels, which a parent or a style could change without touching the palette.
    EXPECT_EQ(drawnMemoColour(), QColor(Qt::white));
    EXPECT_EQ(drawnBandColour(), QColor(Qt::white));
    EXPECT_EQ(dialog->findChild<QLabel*>("LabelTituloNuevaSerie")->text(), "Introducir los Nuevos Datos");
    EXPECT_EQ(dialog->findChild<QLabel*>("Label1")->text(),
              "Las siguientes Series son las utilizadas en el ejercicio saliente, seleccionar \n"
              "las series que se desean duplicar para el ejercicio entrante.");
    EXPECT_EQ(dialog->findChild<QLabel*>("Label4")->text(), "Ejercicio Entrante");
    EXPECT_EQ(dialog->findChild<QSpinBox*>("RxSpinEditEjercicio")->value(), 2026);
    EXPECT_TRUE(dialog->findChild<QSpinBox*>("RxSpinEditEjercicio")->isReadOnly());
    EXPECT_EQ(siguiente->text(), "&Siguiente  >");
    EXPECT_EQ(dialog->findChild<QPushButton*>("zkButton4")->text(), "&Añadir nueva Serie");
    EXPECT_EQ(dialog->findChild<QPushButton*>("zkButton2")->text(), "&Cancelar");
    EXPECT_EQ(dialog->findChild<TzkBoton*>("zkBotonCerrar")->caption(), "X");
    EXPECT_TRUE(dialog->findChild<TzkBoton*>("zkBotonAyudaFicha"));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(code->property("Tag").toInt(), 1);
    EXPECT_EQ(description->property("Tag").toInt(), 2);

    QStringList titles, codes;
    // The order of the columns is part of what is checked, because other tests address them by
    // number: 2 for the tick, 3 for the new code.
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"Codigo", "Descripción", "Seleccionar", "Código Nuevo", "Descripción Nueva"}));
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        codes << grid->model()->index(r, 0).data().toString();
    EXPECT_EQ(codes, (QStringList{"A25", "E25", "P25", "R25"}));
    EXPECT_EQ(grid->titleLines(), 2);
}

TEST_F(SelectionDialog, ChangingTheYearAfterTheShowReloadsTheStage) {
    showDialog();
    ASSERT_EQ(grid->model()->rowCount(), 4);
    // The spin box is read-only for typing, yet setValue still changes it and emits its signal.
    // With 2025 as the incoming year the outgoing one is 2024, so the grid must go from four rows
    // to A24 and P24.
    dialog->findChild<QSpinBox*>("RxSpinEditEjercicio")->setValue(2025);
    QStringList codes;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        codes << grid->model()->index(r, 0).data().toString();
    EXPECT_EQ(codes, (QStringList{"A24", "P24"}));
}

TEST_F(SelectionDialog, CellsTakeTheColoursOfTheirColumnsAndTheCurrentCellIsNavy) {
    showDialog();
    struct Case { const char* field; QColor background; };
    const Case cases[] = {{"Codigo", QColor(255, 230, 204)},
                          {"Descripcion", QColor(255, 230, 204)},
                          {"Seleccionar", grid->palette().color(QPalette::ToolTipBase)},
                          {"CodigoNuevo", QColor(192, 220, 192)},
                          {"DescripcionNueva", QColor(192, 220, 192)}};
    for (const Case& c : cases) {
        // The style starts grey, a colour none of the cases expects, so a handler that leaves the
        // background alone fails. The handler is called directly with an empty rectangle and
        // column 0 for each case, which shows that it picks the colour by the field and not by the
        // column number.
        TzkCellStyle style{Qt::gray, Qt::black, grid->font()};
        grid->OnDrawColumnCell({}, 0, &module->RxSeries.fieldByName(c.field), TzkGridDrawState{}, style);
        EXPECT_EQ(style.background, c.background) << c.field;
        EXPECT_EQ(style.text, QColor(Qt::black));
        // A focused, selected cell of the current row takes the navy style over the column's own
        // colour. `style` is reused on purpose of the check: it still carries the column colour
        // from the call above, which the second call has to replace.
        TzkGridDrawState current;
        current.focused = current.selected = current.currentRow = true;
        grid->OnDrawColumnCell({}, 0, &module->RxSeries.fieldByName(c.field), current, style);
        EXPECT_EQ(style.background, QColor(0, 0, 128));
        EXPECT_EQ(style.text, QColor(Qt::white));
        EXPECT_TRUE(style.font.bold());
    }
}

TEST_F(SelectionDialog, ADoubleClickTicksAndOpensThePanelWhoseEnterStoresTheNewData) {
    showDialog();
    const int a = row("A25");
    // The single click goes first, while the row is still unticked, so that a tick seen afterwards
    // can come from the double click alone.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(a, 2));
    EXPECT_EQ(rowValue(a, "Seleccionar").toInt(), 0);  // a single click changes nothing
    EXPECT_FALSE(panel->isVisible());

    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(a, 2));
    EXPECT_EQ(rowValue(a, "Seleccionar").toInt(), 1);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(siguiente->isEnabled());
    EXPECT_TRUE(code->hasFocus());

    Messages messages;
    typeText(code, "A2026");  // longer than a code: cut to 4
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_TRUE(description->hasFocus());
    QTest::keyClick(description, Qt::Key_Return);  // no description yet
    EXPECT_EQ(messages.shown, QStringList{kMissingNewData});
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(code->hasFocus());
    // The refusal put the focus back on the code. typeText does not move the focus, so the
    // description is focused explicitly before typing, as a user would do with the mouse or Enter.
    description->setFocus();
    typeText(description, "Facturas Ventas Año 2026");
    QTest::keyClick(description, Qt::Key_Return);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(siguiente->isEnabled());
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_EQ(rowValue(a, "CodigoNuevo").toString(), "A202");
    EXPECT_EQ(rowValue(a, "DescripcionNueva").toString(), "Facturas Ventas Año 2026");
    EXPECT_EQ(grid->model()->index(a, 3).data().toString(), "A202");

    // A double click on the ticked row unticks it and clears its new data.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(a, 2));
    // Unticking by double click empties both new values, as the space bar does; closing the panel
    // with "X" unticks too but keeps them.
    EXPECT_EQ(rowValue(a, "Seleccionar").toInt(), 0);
    EXPECT_TRUE(rowValue(a, "CodigoNuevo").isNull());
    EXPECT_TRUE(rowValue(a, "DescripcionNueva").isNull());
    EXPECT_FALSE(panel->isVisible());
    // Elsewhere than the check box a double click does nothing of this.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(a, 1));
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(SelectionDialog, ProposingWhileThePanelIsOpenLeavesTheCurrentRowWhereItWas) {
    showDialog();
    auto* proponer = dialog->findChild<QPushButton*>("zkButtonProponer");
    ASSERT_TRUE(proponer);
    grid->setCurrentIndex(grid->model()->index(row("P25"), 2));
    QTest::keyClick(grid, Qt::Key_Space);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_FALSE(proponer->isEnabled());
    // click() on a disabled button does nothing in Qt. Had the proposal run, the current row could
    // have moved while the panel was open, and the "PX" typed next would have gone to another row;
    // the checks on P25 and A25 below look for exactly that.
    proponer->click();
    EXPECT_EQ(module->RxSeries.currentRow(), row("P25"));
    typeText(code, "PX");
    QTest::keyClick(code, Qt::Key_Return);
    typeText(description, "Mis proformas");
    QTest::keyClick(description, Qt::Key_Return);
    ASSERT_FALSE(panel->isVisible());
    EXPECT_TRUE(proponer->isEnabled());
    EXPECT_EQ(rowValue(row("P25"), "CodigoNuevo").toString(), "PX");
    EXPECT_TRUE(rowValue(row("A25"), "CodigoNuevo").toString().isEmpty());
}

TEST_F(SelectionDialog, ProposingKeepsTheCurrentRow) {
    series_selection::loadRows(*module, key, false);
    // Records count from 1, so this is the third row, P25. The proposal is called without the
    // dialog, which leaves the current record as the one thing under test: it must be 3 again
    // afterwards.
    module->RxSeries.setRecNo(3);
    series_selection::proposeCodes(*module, key, false, {});
    EXPECT_EQ(module->RxSeries.recNo(), 3);
}

TEST_F(SelectionDialog, SpaceTicksAndUnticksEscapeAndXCloseThePanelUnticking) {
    showDialog();
    // E25 is the second of the four rows, so `e` is 1. The test leaves the ticked state in three
    // ways, one after another on this same row: Space, Escape and the "X" button.
    const int e = row("E25");
    tickWithKeyboard("E25", "E26", "Exportación 2026");
    EXPECT_EQ(rowValue(e, "Seleccionar").toInt(), 1);
    EXPECT_EQ(rowValue(e, "CodigoNuevo").toString(), "E26");

    // Space on the ticked row: unticked, new data cleared.
    grid->setCurrentIndex(grid->model()->index(e, 2));
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(rowValue(e, "Seleccionar").toInt(), 0);
    EXPECT_TRUE(rowValue(e, "CodigoNuevo").isNull());

    // Ticked again and left with Escape: unticked, the dialog stays.
    tickWithKeyboard("E25", "E26", "Exportación 2026");
    grid->setCurrentIndex(grid->model()->index(e, 2));
    QTest::keyClick(grid, Qt::Key_Space);  // off
    QTest::keyClick(grid, Qt::Key_Space);  // on: panel open
    ASSERT_TRUE(panel->isVisible());
    QTest::keyClick(code, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(siguiente->isEnabled());
    EXPECT_EQ(rowValue(e, "Seleccionar").toInt(), 0);

    // "X" unticks and keeps the new data that was there.
    module->RxSeries.setRecNo(e + 1);
    module->RxSeries.edit();
    module->RxSeries.fieldByName("CodigoNuevo").setAsString("E26");
    module->RxSeries.post();
    grid->setCurrentIndex(grid->model()->index(e, 2));
    QTest::keyClick(grid, Qt::Key_Space);
    ASSERT_TRUE(panel->isVisible());
    QTest::mouseClick(dialog->findChild<TzkBoton*>("zkBotonCerrar"), Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(rowValue(e, "Seleccionar").toInt(), 0);
    EXPECT_EQ(rowValue(e, "CodigoNuevo").toString(), "E26");
}

TEST_F(SelectionDialog, SiguienteDuplicatesAndTurnsToTheDocumentStage) {
    showDialog();
    tickWithKeyboard("A25", "A26", "Facturas Ventas Año 2026");
    // One press does two things: it stores the ticked invoice series, and it turns the same dialog
    // to the document stage. The window is neither closed nor made again; the caption, the
    // colours, the button's text and the rows change in place.
    QTest::mouseClick(siguiente, Qt::LeftButton);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE EJERCICIO = 2026 AND CODIGO = 'A26'"), 1);
    EXPECT_EQ(dialog->stage(), TFormAsistente3::Stage::Documents);
    EXPECT_EQ(bandLabel(), "SERIES PARA DOCUMENTOS");
    EXPECT_EQ(memoText(), "      B)  Seleccione las Series de DOCUMENTOS que desea Duplicar\n            para el nuevo año");
    EXPECT_EQ(memoColour(), QColor(146, 204, 239));
    EXPECT_EQ(panelColour(), QColor(146, 204, 239));
    EXPECT_EQ(drawnMemoColour(), QColor(146, 204, 239));  // the memo is as blue as its band
    EXPECT_EQ(drawnBandColour(), QColor(146, 204, 239));
    EXPECT_EQ(siguiente->text(), "&Finalizar");
    // The rows are now the eight document series of 2025, no longer the four invoice series.
    EXPECT_EQ(grid->model()->rowCount(), 8);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(SelectionDialog, ASecondShowingOpensStraightInTheDocumentStage) {
    showDialog();
    tickWithKeyboard("R25", "R26", "Rectificativas 2026");
    QTest::mouseClick(siguiente, Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QPushButton*>("zkButton2"), Qt::LeftButton);  // &Cancelar
    EXPECT_FALSE(dialog->isVisible());

    // The second dialog gets just the module and the run key and shares no widget with the first,
    // so the stage it opens in comes from what the first stage left behind. The invoice stage was
    // completed before "Cancelar" and is not offered again.
    TFormAsistente3 again(*module, key);
    again.show();
    EXPECT_EQ(again.stage(), TFormAsistente3::Stage::Documents);
    EXPECT_EQ(again.findChild<QPushButton*>("Siguiente")->text(), "&Finalizar");
    EXPECT_EQ(again.findChild<QLabel*>("fcLabelVentana")->text(), "SERIES PARA DOCUMENTOS");
    EXPECT_EQ(module->RxSeries.recordCount(), 8);
}

TEST_F(SelectionDialog, EmptyOutgoingYearPassesToTheDocumentStageWritingNothing) {
    // The incoming year 2031 makes 2030 the outgoing one, and the demo has no series for it. The
    // run is prepared for the new key before the dialog is made, as for any change of key.
    key.incomingYear = 2031;
    module->prepareRun(key);
    makeDialog();
    showDialog();
    EXPECT_EQ(grid->model()->rowCount(), 0);
    QTest::mouseClick(siguiente, Qt::LeftButton);
    EXPECT_EQ(dialog->stage(), TFormAsistente3::Stage::Documents);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIES WHERE EJERCICIO = 2031"), 0);
}

TEST_F(SelectionDialog, ARefusalShowsTheServersTextKeepsTheStageAndTheRepeatSaysWhatItSkips) {
    showDialog();
    tickWithKeyboard("A25", "A26", "Facturas Ventas Año 2026");
    tickWithKeyboard("R25", "R26", "Rectificativas 2026");
    // Another user stores R26 meanwhile and has not committed yet: the checks before the
    // writes cannot see it, the server refuses it.
    auto other = database->open();
    db::Statement pending(&other->connection, &other->transaction);
    pending.setSql("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, EJERCICIO) "
                   "VALUES (100, 'R26', 'Ya existe', 1, 2026)");
    pending.execute();
    Messages messages;
    // The rows are taken in order: A26 is stored before R26 is refused, and it stays stored. That
    // is why the second press names A26 as skipped, and why the total in SERIESFACTURAS for A26
    // remains one.
    QTest::mouseClick(siguiente, Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.kinds.front(), zk::MessageKind::Error);
    EXPECT_TRUE(messages.shown.front().contains("UQ_SERIESFACTURAS_CODIGO")) << messages.shown.front().toStdString();
    // From here on R26 really exists for 2026, so pressing again with the same code could not
    // succeed; the correction below uses RE26.
    other->transaction.commit();
    EXPECT_EQ(dialog->stage(), TFormAsistente3::Stage::Invoices);
    EXPECT_EQ(siguiente->text(), "&Siguiente  >");

    // Corrected through the panel and pressed again.
    grid->setCurrentIndex(grid->model()->index(row("R25"), 2));
    // The refused row is still ticked with its old data. Space unticks and clears it first,
    // because tickWithKeyboard expects an unticked row.
    QTest::keyClick(grid, Qt::Key_Space);  // off
    tickWithKeyboard("R25", "RE26", "Rectificativas 2026");
    messages.shown.clear();
    QTest::mouseClick(siguiente, Qt::LeftButton);
    EXPECT_EQ(messages.shown, QStringList{SeriesDuplication::skippedRowsText({"A26 - Facturas Ventas Año 2026"})});
    EXPECT_EQ(dialog->stage(), TFormAsistente3::Stage::Documents);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE CODIGO = 'A26'"), 1);
    // One record for A26 from the first press and one for RE26 from the second: the skipped row is
    // not recorded twice.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIES WHERE EJERCICIO = 2026"), 2);
}

TEST_F(SelectionDialog, CancelarTouchesNothing) {
    showDialog();
    tickWithKeyboard("A25", "A26", "Facturas Ventas Año 2026");
    // The tick and the new data live in the selection's rows until "Siguiente" is pressed, so
    // leaving before that writes no series.
    QTest::mouseClick(dialog->findChild<QPushButton*>("zkButton2"), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE EJERCICIO = 2026"), 0);
}

TEST_F(SelectionDialog, TheDocumentStagePromptsThroughTheRealPromptAndCloses) {
    showDialog();
    // Only E25 is carried over, and its copy gets the id 14, which the last query looks for. A25's
    // document series is then ticked while its invoice series has no copy, which is the condition
    // that brings up the prompt.
    tickWithKeyboard("E25", "E26", "Exportación 2026");  // 14
    QTest::mouseClick(siguiente, Qt::LeftButton);
    tickWithKeyboard("A25", "A26", "Documentos 2026");  // its invoice series were not carried over
    QString label;
    Messages messages;
    // The handler is set before "Finalizar" is pressed. It uses `label` and `messages` by
    // reference, which is sound because the press returns after the prompt has closed, while both
    // are still in scope.
    whenShown<TFormAltaSeries>([&](TFormAltaSeries* prompt) {
        EXPECT_EQ(prompt->windowTitle(), "  Alta de Series");
        label = prompt->findChild<QLabel*>("LabelSerie")->text();
        EXPECT_TRUE(prompt->findChild<TzkDBEditLookup*>("SerieVenta")->text().isEmpty());
        auto* aceptar = prompt->findChild<QPushButton*>("zkButtonAceptar");
        QTest::mouseClick(aceptar, Qt::LeftButton);  // nothing chosen yet
        EXPECT_EQ(messages.shown, QStringList{kMissingInvoiceSeries});
        EXPECT_TRUE(prompt->isVisible());
        // The text is typed in lower case and must read back as "E26", so the lookup finds the
        // series whatever the case and shows its stored code.
        typeIntoLookup(prompt->findChild<TzkDBEditLookup*>("SerieVenta"), "e26");
        typeIntoLookup(prompt->findChild<TzkDBEditLookup*>("SerieCompra"), "E26");
        EXPECT_EQ(prompt->findChild<TzkDBEditLookup*>("SerieVenta")->text(), "E26");
        QTest::mouseClick(aceptar, Qt::LeftButton);
    });
    QTest::mouseClick(siguiente, Qt::LeftButton);  // Finalizar
    EXPECT_EQ(label, "Serie Documento: A26 - Documentos 2026");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The two answers fill four columns: the sales series goes into both sales columns and the
    // purchase series into both purchase ones. E26 was given for both, so 14 must be in all four.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESDOCUMENTOS WHERE CODIGO = 'A26' AND SERIEFACTURAOFICIAL = 14 AND "
                     "SERIEFACTURAPRIVADO = 14 AND SERIEFACTURACOMPRAOFICIAL = 14 AND SERIEFACTURACOMPRAPRIVADO = 14"),
              1);
}

TEST_F(SelectionDialog, TheWholeProcessFromTheMenuAndBackToIt) {
    // Company 2 is captured before anything is done and compared at the end, so a write that
    // forgets to filter by company shows up.
    const QStringList before = companyTwo();
    showDialog();
    tickWithKeyboard("A25", "A26", "Facturas Ventas Año 2026");
    tickWithKeyboard("E25", "E26", "Exportación 2026");
    tickWithKeyboard("P25", "P26", "Proformas 2026");
    tickWithKeyboard("R25", "R26", "Rectificativas 2026");
    QTest::mouseClick(siguiente, Qt::LeftButton);
    ASSERT_EQ(dialog->stage(), TFormAsistente3::Stage::Documents);
    // All four invoice series were carried over just before, so each document series finds the
    // copies of its own and no prompt is due. No whenShown is set for one, and no message is
    // expected either.
    for (const char* c : {"A25", "B25", "E25", "F25", "FC25", "P25", "R25", "T25"}) {
        QString newCode = QString(c).replace("25", "26");
        tickWithKeyboard(c, newCode, "Documentos " + newCode);
    }
    Messages messages;
    QTest::mouseClick(siguiente, Qt::LeftButton);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join("|").toStdString();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE EMPRESA = 1 AND EJERCICIO = 2026"), 4);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESDOCUMENTOS WHERE EMPRESA = 1 AND EJERCICIO = 2026"), 8);
    // Both marks are asked for on the same record. There are eight such records for the eight
    // document series, although the first stage carried over just four invoice series.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIES WHERE EMPRESA = 1 AND EJERCICIO = 2026 AND "
                     "SERIESFACTURAS_SN = 1 AND SERIESDOCUMENTOS_SN = 1"),
              8);
    EXPECT_EQ(companyTwo(), before);

    // A menu made after the process reads how it ended: process 1 is ticked and its button
    // disabled, and the buttons of the later processes are enabled.
    TFormAsistente2 menu(*module, key);
    menu.show();
    EXPECT_TRUE(menu.findChild<QCheckBox*>("CheckBoxCrearSeries")->isChecked());
    EXPECT_FALSE(menu.findChild<TzkBoton*>("zkBotonSeries")->isEnabled());
    for (const char* button : {"zkBotonSeriesActividad", "zkBotonFiltros", "zkBotonEnlaceContable",
                               "zkBotonPreferencias", "zkBotonProduccion"})
        EXPECT_TRUE(menu.findChild<TzkBoton*>(button)->isEnabled()) << button;

    // A copy of the result for a look with isql-fb, when asked for.
    const QString keep = qEnvironmentVariable("ASISTENTE_KEEP_DATABASE");
    if (!keep.isEmpty()) {
        // The program's connection is closed before the file is copied, so the copy is not taken
        // from a database it still has open. An earlier copy is removed first because QFile::copy
        // does not overwrite an existing file.
        module->closeBusinessConnection();
        QFile::remove(keep);
        EXPECT_TRUE(QFile::copy(database->path(), keep));
    }
}

TEST_F(SelectionDialog, AnAddedInvoiceSeriesJoinsTheGridTickedAndIsRecordedOnce) {
    showDialog();
    whenShown<TFormAltaSeriesFacturas>([](TFormAltaSeriesFacturas* d) {
        typeText(d->findChild<TzkDBEdit*>("zkDBEditSerie"), "N26");
        typeText(d->findChild<TzkDBEdit*>("zkDBEditDescripcion"), "Nueva 2026");
        // In this dialog the button whose object name is "Siguiente" reads "Aceptar"; tests find
        // it by the object name.
        QTest::mouseClick(d->findChild<QPushButton*>("Siguiente"), Qt::LeftButton);
    });
    QTest::mouseClick(dialog->findChild<QPushButton*>("zkButton4"), Qt::LeftButton);
    // Four outgoing series plus the added one, which comes last at row 4. It has no outgoing code,
    // since it is a copy of nothing, and it arrives already ticked.
    ASSERT_EQ(grid->model()->rowCount(), 5);
    EXPECT_EQ(grid->model()->index(4, 0).data().toString(), "");
    EXPECT_EQ(grid->model()->index(4, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(grid->model()->index(4, 3).data().toString(), "N26");
    // The series is already stored when its dialog closes, before the stage runs. The stage must
    // then record this id and not insert the series again, which the count of one below confirms.
    const int id = scalar("SELECT IDSERIESFACTURAS FROM SERIESFACTURAS WHERE CODIGO = 'N26'");
    QTest::mouseClick(siguiente, Qt::LeftButton);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE CODIGO = 'N26'"), 1);
    // QString::arg replaces every %1 at once, so the one id is required in all four columns. A
    // series without an outgoing counterpart is recorded under its own id in the _N1 columns as
    // well.
    EXPECT_EQ(scalar(QString("SELECT COUNT(*) FROM ASISTENTESERIES WHERE IDSERIEFACTURAVENTA = %1 AND "
                             "IDSERIEFACTURAVENTA_N1 = %1 AND IDSERIEFACTURACOMPRA = %1 AND IDSERIEFACTURACOMPRA_N1 = %1")
                         .arg(id)),
              1);
}

// --- the invoice-series prompt ---------------------------------------------------------

TEST_F(SelectionDialog, ThePromptShowsAKnownSalesSeriesAndOffersOnlyTheIncomingYear) {
    exec("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, PRIVADOSN, EMPRESA, EJERCICIO) "
         "VALUES (100, 'V26', 'Ventas 2026', 0, 1, 2026)");
    exec("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, PRIVADOSN, EMPRESA, EJERCICIO) "
         "VALUES (101, 'PF26', 'Proformas 2026', 1, 1, 2026)");
    // The target ids in module->values carry data both ways between the selection and the prompt.
    // The 100 set here must appear as V26 in the sales lookup, while 0 means that no purchase
    // series is known yet; a choice in a lookup is written back to the same fields.
    module->values.targetSalesInvoiceSeriesId = 100;
    module->values.targetPurchaseInvoiceSeriesId = 0;
    TFormAltaSeries prompt(*module, key);
    prompt.setLabelSerie("Serie Documento: X26 - Prueba");
    // The mark decides which invoice series are on offer and how the labels read: with 0 the
    // labels say OFICIAL and PF26, stored with PRIVADOSN 1, is left out.
    prompt.PrivadoSN = 0;
    prompt.show();
    auto* venta = prompt.findChild<TzkDBEditLookup*>("SerieVenta");
    auto* compra = prompt.findChild<TzkDBEditLookup*>("SerieCompra");
    EXPECT_EQ(venta->text(), "V26");
    EXPECT_EQ(prompt.findChild<QLabel*>("LabelSerieVentas")->text(), "Serie Ventas OFICIAL");
    EXPECT_EQ(prompt.findChild<QLabel*>("LabelSerieCompras")->text(), "Serie Compras OFICIAL");
    EXPECT_EQ(prompt.findChild<QPlainTextEdit*>("Memo1")->toPlainText(),
              "\n      Indicar las Nuevas Series de Facturas de Venta y Compra.");
    EXPECT_TRUE(prompt.windowFlags() & Qt::WindowCloseButtonHint);

    Messages messages;
    typeIntoLookup(compra, "A25");   // another year: not offered
    typeIntoLookup(compra, "PF26");  // proforma: not offered with the mark at 0
    EXPECT_EQ(module->values.targetPurchaseInvoiceSeriesId, 0);
    typeIntoLookup(compra, "V26");
    EXPECT_EQ(module->values.targetPurchaseInvoiceSeriesId, 100);
    // Both ids are 100 by now, so "Aceptar" goes through without a message; nothing stops one
    // series from serving for sales and purchases alike.
    QTest::mouseClick(prompt.findChild<QPushButton*>("zkButtonAceptar"), Qt::LeftButton);
    EXPECT_EQ(prompt.result(), QDialog::Accepted);
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(SelectionDialog, ThePromptIgnoresEscAndClosesByItsCloseBoxOnly) {
    module->values.targetSalesInvoiceSeriesId = 0;
    module->values.targetPurchaseInvoiceSeriesId = 0;
    TFormAltaSeries prompt(*module, key);
    prompt.setLabelSerie("Serie Documento: X26 - Prueba");
    prompt.show();
    QApplication::setActiveWindow(&prompt);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&prompt));
    auto* venta = prompt.findChild<TzkDBEditLookup*>("SerieVenta");
    Messages messages;
    venta->setFocus();
    // Escape is sent to a lookup and then to the prompt itself, since a plain QDialog would reject
    // on the key wherever it came from. Neither may close it or bring up a message.
    QTest::keyClick(venta, Qt::Key_Escape);
    QTest::keyClick(&prompt, Qt::Key_Escape);
    EXPECT_TRUE(prompt.isVisible());
    EXPECT_EQ(prompt.result(), 0);
    EXPECT_TRUE(messages.shown.isEmpty());
    // The close box closes it whatever the target ids hold.
    EXPECT_TRUE(prompt.close());
    // Both target ids are 0 here, a state in which "Aceptar" refuses. The close box does not ask
    // for them, and it leaves the sales id at 0.
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_EQ(prompt.result(), QDialog::Rejected);
    EXPECT_EQ(module->values.targetSalesInvoiceSeriesId, 0);
}

// --- labels lit up by the edits ----------------------------------------------------------

/// Gives the focus to every edit of the dialog that lights its labels up and checks that
/// each lit (red, bold) label shows its whole text.
void expectLitLabelsFit(QDialog& dialog) {
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // Counts the labels that were really measured. Without the last check a dialog in which no
    // edit had a label, or in which all were hidden, would pass having tested nothing.
    int checked = 0;
    auto check = [&](QWidget* edit, std::initializer_list<QLabel*> labels) {
        // Edits on a tab page that is not in front, or swapped out for another, are skipped.
        // Callers must therefore bring each page and each set of lookups to the front and call the
        // function again.
        if (!edit->isVisible())
            return;
        edit->setFocus();
        for (QLabel* label : labels) {
            if (!label)
                continue;
            ASSERT_TRUE(label->font().bold()) << label->objectName().toStdString();
            // The width is taken with the label's own font after the edit got the focus, when it
            // is already bold; bold text is wider, so a label that fits at rest may be cut when
            // lit.
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            EXPECT_LE(needed, label->contentsRect().width())
                << label->objectName().toStdString() << " \"" << label->text().toStdString() << "\"";
            ++checked;
        }
    };
    for (TzkDBEdit* edit : dialog.findChildren<TzkDBEdit*>())
        if (edit->etiqueta())
            check(edit, {edit->etiqueta1(), edit->etiqueta2()});
    for (TzkDBEditLookup* lookup : dialog.findChildren<TzkDBEditLookup*>())
        if (lookup->Etiqueta())
            check(lookup, {lookup->Etiqueta1(), lookup->Etiqueta2()});
    EXPECT_GT(checked, 0);
}

TEST_F(SelectionDialog, EveryLitLabelOfTheNewSeriesDialogsFits) {
    showDialog();
    grid->setCurrentIndex(grid->model()->index(row("A25"), 2));
    QTest::keyClick(grid, Qt::Key_Space);  // the new-data panel
    ASSERT_TRUE(panel->isVisible());
    expectLitLabelsFit(*dialog);
    {
        // Each dialog lives in a block of its own, so it is destroyed before the next one is built
        // on the same module.
        TFormAltaSeriesFacturas d(*module, key);
        expectLitLabelsFit(d);
        d.reject();
    }
    {
        TFormAltaSeriesDocumentos d(*module, key);
        expectLitLabelsFit(d);
        auto* pages = d.findChild<QTabWidget*>("PageControlSerieDocumentos");
        pages->setCurrentIndex(1);
        expectLitLabelsFit(d);
        // The kind of series decides whether the OFICIAL or the PRIVADO lookups are shown. The
        // first call measured the first page with the OFICIAL ones, so after this click the page
        // is brought back and measured again with the others.
        d.findChild<TzkDBRadioGroup*>("zkDBRadioGroupTipo")->button(1)->click();  // the PRIVADO lookups
        pages->setCurrentIndex(0);
        expectLitLabelsFit(d);
        d.reject();
    }
}

// --- the new invoice series dialog ------------------------------------------------------

class NewSeriesDialogs : public SeriesFixture {
protected:
    void SetUp() override {
        SeriesFixture::SetUp();
        // Closing and opening leaves RxSeries active and without rows. These tests do without the
        // selection dialog, so a record count of 1 later on is the new series and nothing else.
        module->RxSeries.close();
        module->RxSeries.open();
    }
};

TEST_F(NewSeriesDialogs, NewInvoiceSeriesIsStoredWithWhatWasTypedAndJoinsTheSelection) {
    TFormAltaSeriesFacturas d(*module, key);
    // The dialog is opened with show() and not exec(), so the test keeps control between steps and
    // reads result() once the dialog has closed.
    d.show();
    EXPECT_EQ(d.windowTitle(), "Alta Series Facturas");
    EXPECT_EQ(d.findChild<QPlainTextEdit*>("MemoTitulo")->toPlainText(), "\n      A)  Alta nueva Serie para FACTURAS.");
    EXPECT_EQ(d.findChild<QLabel*>("LabelSerie")->text(), "S. Fact");
    EXPECT_EQ(d.findChild<QLabel*>("LabelDefectoOficial")->text(), "Formularios por Defecto");
    EXPECT_EQ(d.findChild<QLabel*>("LabelFactCompraOficial")->text(), "Nº Factura Compra");
    EXPECT_EQ(d.findChild<QLabel*>("LabelFactVentaOficial")->text(), "Nº Factura Venta");
    EXPECT_EQ(d.findChild<QPushButton*>("Siguiente")->text(), "Aceptar");
    auto* tipo = d.findChild<TzkDBRadioGroup*>("zkDBRadioGroupTipo");
    EXPECT_EQ(tipo->caption(), "  Tipo  ");
    EXPECT_EQ(tipo->itemIndex(), 0);
    auto* ventas = d.findChild<TzkDBEdit*>("zkDBEditNumeroFactVentO");
    auto* compras = d.findChild<TzkDBEdit*>("zkDBEditNumeroFactCompO");
    EXPECT_EQ(ventas->text(), "1");
    EXPECT_EQ(compras->text(), "1");
    EXPECT_EQ(ventas->palette().color(QPalette::Base), ventas->palette().color(QPalette::ToolTipBase));

    Messages messages;
    typeText(d.findChild<TzkDBEdit*>("zkDBEditSerie"), "N26");
    QTest::mouseClick(d.findChild<QPushButton*>("Siguiente"), Qt::LeftButton);  // no description
    EXPECT_EQ(messages.shown, QStringList{kMissingCodeOrName});
    // After a refusal the data set is still inserting, so the code typed above is kept and the
    // description typed next completes the same record.
    EXPECT_EQ(module->tSeriesFacturas.state(), zk::DataSetState::Insert);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE EJERCICIO = 2026"), 0);

    typeText(d.findChild<TzkDBEdit*>("zkDBEditDescripcion"), "Nueva 2026");
    tipo->button(1)->click();  // Proforma
    // The counter starts at 1; selecting it makes the typed digits replace it. Typed beside it,
    // they would have given another number than 500.
    ventas->selectAll();
    typeText(ventas, "500");
    // The form is chosen by its name and stored by its id. The second name is typed in lower case
    // and must be found all the same; the ids expected below are 9 for sales and 14 for purchases.
    typeIntoLookup(d.findChild<TzkDBEditLookup*>("zkDBEditLookupModeloFacturaVenta"), "Factura de Venta con Recibo Bancario");
    typeIntoLookup(d.findChild<TzkDBEditLookup*>("zkDBEditLookupModeloFacturaCompra"), "factura de compra");
    QTest::mouseClick(d.findChild<QPushButton*>("Siguiente"), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);

    const Row s = row("SELECT * FROM SERIESFACTURAS WHERE CODIGO = 'N26'");
    EXPECT_EQ(toInt(s, "PRIVADOSN"), 1);
    EXPECT_EQ(toInt(s, "FACTURAVENTA"), 500);
    EXPECT_EQ(toInt(s, "FACTURACOMPRA"), 1);
    EXPECT_EQ(toInt(s, "MODELOFACTURAVENTA"), 9);
    EXPECT_EQ(toInt(s, "MODELOFACTURACOMPRA"), 14);
    EXPECT_EQ(toInt(s, "EJERCICIO"), 2026);
    EXPECT_EQ(toInt(s, "EMPRESA"), 1);
    EXPECT_TRUE(isNull(s, "FECHAALTA"));
    zk::DataSet& rx = module->RxSeries;
    ASSERT_EQ(rx.recordCount(), 1);
    rx.first();
    // The new series goes into the selection with its own id, while the outgoing id and code stay
    // null. That is how an added row differs from one that copies an outgoing series, which the
    // stage needs to know to avoid storing it again.
    EXPECT_EQ(rx.fieldByName("IdNuevaSerieFactura").asInteger(), toInt(s, "IDSERIESFACTURAS"));
    EXPECT_TRUE(rx.fieldByName("IdSerieFactura").isNull());
    EXPECT_TRUE(rx.fieldByName("Codigo").isNull());
    EXPECT_EQ(rx.fieldByName("CodigoNuevo").asString(), "N26");
    EXPECT_EQ(rx.fieldByName("DescripcionNueva").asString(), "Nueva 2026");
    EXPECT_EQ(rx.fieldByName("Seleccionar").asInteger(), 1);
}

TEST_F(NewSeriesDialogs, CancelarStoresNothing) {
    TFormAltaSeriesFacturas d(*module, key);
    d.show();
    typeText(d.findChild<TzkDBEdit*>("zkDBEditSerie"), "N26");
    typeText(d.findChild<TzkDBEdit*>("zkDBEditDescripcion"), "Nueva 2026");
    QTest::mouseClick(d.findChild<QPushButton*>("zkButton2"), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // Cancelling also closes the data set, so the insert that was begun is dropped together with
    // what was typed.
    EXPECT_FALSE(module->tSeriesFacturas.active());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE EJERCICIO = 2026"), 0);
    EXPECT_EQ(module->RxSeries.recordCount(), 0);
}

TEST_F(NewSeriesDialogs, ARefusedNewSeriesKeepsTheDialogOpen) {
    // This N26 is stored beforehand through the fixture, so the refusal comes from the unique
    // constraint named in the message and not from a check of the dialog.
    exec("INSERT INTO SERIESFACTURAS (IDSERIESFACTURAS, CODIGO, NOMBRE, EMPRESA, EJERCICIO) "
         "VALUES (100, 'N26', 'Ya existe', 1, 2026)");
    TFormAltaSeriesFacturas d(*module, key);
    d.show();
    typeText(d.findChild<TzkDBEdit*>("zkDBEditSerie"), "N26");
    typeText(d.findChild<TzkDBEdit*>("zkDBEditDescripcion"), "Nueva 2026");
    Messages messages;
    QTest::mouseClick(d.findChild<QPushButton*>("Siguiente"), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.kinds.front(), zk::MessageKind::Error);
    EXPECT_TRUE(messages.shown.front().contains("UQ_SERIESFACTURAS_CODIGO"));
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(module->tSeriesFacturas.state(), zk::DataSetState::Insert);
    // The row joins the selection after a successful store, so a refused series must leave no
    // trace in it.
    EXPECT_EQ(module->RxSeries.recordCount(), 0);
}

TEST_F(NewSeriesDialogs, BlankTextOrAControlCharacterIsRefusedBeforeStoring) {
    struct Case {
        const char* name;
        QString code, description, message;
    };
    // Each case has one value that cannot be stored and one that can, so the message must name the
    // right field. Text made of blanks counts as missing. A control character is named by its code
    // point: the tab in "N\t26" gives U+0009 and the line feed gives U+000A.
    const Case cases[] = {
        {"a code of blanks", "   ", "Nueva 2026", kMissingCodeOrName},
        {"a description of blanks", "N26", "  ", kMissingCodeOrName},
        {"a tab in the code", "N\t26", "Nueva 2026",
         "El código contiene un carácter de control (U+0009): escríbalo sin él."},
        {"a line feed in the description", "N26", "Nueva\n2026",
         "La descripción contiene un carácter de control (U+000A): escríbalo sin él."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFormAltaSeriesFacturas d(*module, key);
        d.show();
        // Pasted text reaches the record as it is.
        module->tSeriesFacturas.fieldByName("CODIGO").setAsString(c.code);
        // The values are set on the data set directly, as typing could not bring a tab or a line
        // feed into the edits: those keys mean something else there.
        module->tSeriesFacturas.fieldByName("NOMBRE").setAsString(c.description);
        Messages messages;
        QTest::mouseClick(d.findChild<QPushButton*>("Siguiente"), Qt::LeftButton);
        EXPECT_EQ(messages.shown, QStringList{c.message});
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(module->tSeriesFacturas.state(), zk::DataSetState::Insert);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE EJERCICIO = 2026"), 0);
        // The dialog is left by rejecting it, so the next case starts an insert of its own.
        d.reject();
    }
}

// --- the new document series dialog -------------------------------------------------------

TEST_F(NewSeriesDialogs, NewDocumentSeriesShowsItsDefaultsAndSwitchesTheInvoiceLookups) {
    TFormAltaSeriesDocumentos d(*module, key);
    d.show();
    EXPECT_EQ(d.windowTitle(), "  Alta Series de Documentos");
    EXPECT_EQ(d.findChild<QPlainTextEdit*>("MemoTitulo")->toPlainText(), "      B)  Alta nueva Serie para DOCUMENTOS.");
    auto* tipo = d.findChild<TzkDBRadioGroup*>("zkDBRadioGroupTipo");
    EXPECT_EQ(tipo->caption(), "  Se facturará como  ");
    EXPECT_EQ(tipo->itemIndex(), 0);
    auto* pages = d.findChild<QTabWidget*>("PageControlSerieDocumentos");
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(pages->tabText(0), "&1 Contadores");
    EXPECT_EQ(pages->tabText(1), "&2 Formularios");
    for (TzkDBCheckBox* box : d.findChildren<TzkDBCheckBox*>()) {
        // The boxes start checked and can be reached by click but not with Tab, so the Tab key
        // goes from one counter to the next.
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
        EXPECT_FALSE(box->focusPolicy() & Qt::TabFocus) << box->objectName().toStdString();
    }
    for (const char* counter : {"zkDBEditNPresupuesto", "zkDBEditNPedidoV", "zkDBEditNAlbaran", "zkDBEditSalAlmacen",
                                "zkDBEditNDepVenta", "zkDBEditNPedidoC", "zkDBEditDocEntrada", "zkDBEditEntAlmacen"})
        EXPECT_EQ(d.findChild<TzkDBEdit*>(counter)->text(), "1") << counter;
    EXPECT_EQ(d.findChild<TzkDBCheckBox*>("zkDBCheckBoxPermitirFacturarSN")->toolTip(),
              "Si se marca, permite facturar un albarán de venta desde el mantenimiento \nde albaranes de venta.\n\n"
              "En cualquier caso, un albarán de venta se puede facturar desde cualquiera\n"
              "de las opciones del menú \"Ventas / Facturas\"");

    auto* oficial = d.findChild<TzkDBEditLookup*>("zkDBEditLookupSerieFacturaOficial");
    auto* privado = d.findChild<TzkDBEditLookup*>("zkDBEditLookupSerieFacturaPrivado");
    auto* compO = d.findChild<TzkDBEditLookup*>("zkDBEditLookupSerieFacturaCompO");
    auto* compP = d.findChild<TzkDBEditLookup*>("zkDBEditLookupSerieFacturaCompP");
    // isVisibleTo asks whether the widget would show if the dialog did. One lookup of each pair is
    // shown and the other hidden, according to the kind of series.
    EXPECT_TRUE(oficial->isVisibleTo(&d));
    EXPECT_FALSE(privado->isVisibleTo(&d));
    EXPECT_TRUE(compO->isVisibleTo(&d));
    EXPECT_FALSE(compP->isVisibleTo(&d));
    EXPECT_EQ(oficial->pos(), QPoint(102, 33));
    EXPECT_EQ(compO->pos(), QPoint(115, 33));
    EXPECT_EQ(d.findChild<QLabel*>("LabelSerieFacturaOficial")->pos(), QPoint(6, 37));
    EXPECT_EQ(d.findChild<QLabel*>("LabelCompraOficial")->pos(), QPoint(4, 37));

    // A single choice fills two columns: A25 has id 1, and both the oficial and the privado column
    // take it. The user sees one of the two lookups, but the record needs both values.
    typeIntoLookup(oficial, "A25");
    zk::TzkIBDataSet& ds = module->tSeriesDocumentos;
    EXPECT_EQ(ds.fieldByName("SERIEFACTURAOFICIAL").asInteger(), 1);
    EXPECT_EQ(ds.fieldByName("SERIEFACTURAPRIVADO").asInteger(), 1);

    tipo->button(1)->click();  // Proforma
    EXPECT_EQ(ds.fieldByName("DOCUMENTOINTERNO").asInteger(), 1);
    EXPECT_FALSE(oficial->isVisibleTo(&d));
    EXPECT_TRUE(privado->isVisibleTo(&d));
    EXPECT_TRUE(compP->isVisibleTo(&d));
    // The PRIVADO lookup takes the exact place the OFICIAL one had, (102, 33), so switching the
    // kind looks like one field changing its content.
    EXPECT_EQ(privado->pos(), QPoint(102, 33));
    EXPECT_EQ(compP->pos(), QPoint(115, 33));
    EXPECT_EQ(d.findChild<QLabel*>("LabelSerieFacturaPrivada")->pos(), QPoint(6, 37));
    EXPECT_EQ(d.findChild<QLabel*>("LabelCompraPrivado")->pos(), QPoint(4, 37));
    EXPECT_EQ(ds.fieldByName("SERIEFACTURAPRIVADO").asInteger(), 1);  // kept
    EXPECT_TRUE(privado->text().isEmpty());                          // its own column, not filled
    d.reject();
}

TEST_F(NewSeriesDialogs, NewDocumentSeriesFormsFollowTheKindOfSeriesAndAreStored) {
    TFormAltaSeriesDocumentos d(*module, key);
    d.show();
    zk::TzkIBDataSet& ds = module->tSeriesDocumentos;
    Messages messages;
    typeText(d.findChild<TzkDBEdit*>("zkDBEditSerie"), "D26");
    typeText(d.findChild<TzkDBEdit*>("zkDBEditDescripcion"), "Documentos nuevos 2026");
    // Without invoice series the store is refused by the dataset and the dialog stays.
    QTest::mouseClick(d.findChild<QPushButton*>("Siguiente"), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.kinds.front(), zk::MessageKind::Error);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(ds.state(), zk::DataSetState::Insert);

    // A25 has id 1 and E25 has id 4. Using two different series tells the sales columns from the
    // purchase columns in the stored row: 1 and 1 against 4 and 4.
    typeIntoLookup(d.findChild<TzkDBEditLookup*>("zkDBEditLookupSerieFacturaOficial"), "A25");
    typeIntoLookup(d.findChild<TzkDBEditLookup*>("zkDBEditLookupSerieFacturaCompO"), "E25");
    // Normal series: a form chosen in the right-hand column goes into the normal column.
    typeIntoLookup(d.findChild<TzkDBEditLookup*>("zkDBEditLookupFormularioPedidoVP"), "Pedido de Venta Proforma");
    // The kind of series decides the column, not the lookup used. The name was typed into the
    // lookup ending in VP, yet id 4 goes to MODELOPEDIDOSVENTA and the column ending in P stays
    // null.
    EXPECT_EQ(ds.fieldByName("MODELOPEDIDOSVENTA").asInteger(), 4);
    EXPECT_TRUE(ds.fieldByName("MODELOPEDIDOSVENTAP").isNull());
    typeIntoLookup(d.findChild<TzkDBEditLookup*>("zkDBEditLookupFormularioAlbaranC"), "Albarán de Compra");
    // A form of another type is not offered by the lookup of this row.
    typeIntoLookup(d.findChild<TzkDBEditLookup*>("zkDBEditLookupFormularioPresupuestoV"), "Pedido de Venta");
    EXPECT_TRUE(ds.fieldByName("MODELOPRESUPUESTOSVENTA").isNull());
    // Proforma series: a form chosen in the left-hand column goes into the proforma column.
    d.findChild<TzkDBRadioGroup*>("zkDBRadioGroupTipo")->button(1)->click();
    typeIntoLookup(d.findChild<TzkDBEditLookup*>("zkDBEditLookupFormularioPresupuestoV"), "Presupuesto de Venta");
    // The mirror case after switching to proforma: the left-hand lookup now writes to the column
    // ending in P. The 4 stored earlier in MODELOPEDIDOSVENTA is not moved by the switch, and the
    // stored row is expected to keep it.
    EXPECT_EQ(ds.fieldByName("MODELOPRESUPUESTOSVENTAP").asInteger(), 1);
    EXPECT_TRUE(ds.fieldByName("MODELOPRESUPUESTOSVENTA").isNull());
    // Clicking a checked box sets DEPOSITOVENTASN to 0, while the counter DEPOSITOVENTA keeps its
    // 1; both are expected in the table below.
    d.findChild<TzkDBCheckBox*>("zkDBCheckBoxDepositoVenta")->click();  // switched off
    auto* pedidos = d.findChild<TzkDBEdit*>("zkDBEditNPedidoV");
    pedidos->selectAll();
    typeText(pedidos, "25");

    // The list still holds the error of the first attempt, so it is emptied before the press that
    // must show nothing.
    messages.shown.clear();
    QTest::mouseClick(d.findChild<QPushButton*>("Siguiente"), Qt::LeftButton);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join("|").toStdString();
    EXPECT_EQ(d.result(), QDialog::Accepted);

    const Row s = row("SELECT * FROM SERIESDOCUMENTOS WHERE CODIGO = 'D26'");
    const std::vector<std::pair<const char*, int>> values = {
        {"DOCUMENTOINTERNO", 1}, {"SERIEFACTURAOFICIAL", 1}, {"SERIEFACTURAPRIVADO", 1},
        {"SERIEFACTURACOMPRAOFICIAL", 4}, {"SERIEFACTURACOMPRAPRIVADO", 4}, {"MODELOPEDIDOSVENTA", 4},
        {"MODELOALBARANESCOMPRA", 12}, {"MODELOPRESUPUESTOSVENTAP", 1}, {"PEDIDOVENTA", 25}, {"DEPOSITOVENTASN", 0},
        {"DEPOSITOVENTA", 1}, {"TICKETVENTA", 1}, {"TICKETCOMPRA", 1}, {"PARTEPRODUCCION", 1}, {"PARFABABIERTO", 1},
        {"PARFABCERRADO", 1}, {"RMAPROVEEDOR", 1}, {"RMACLIENTE", 1}, {"EJERCICIO", 2026}, {"EMPRESA", 1},
        {"PERMITIR_FACTURAR_SERIE", 1}, {"ACTUALIZAR_PMC_PUC_SN", 1}};
    for (auto [column, value] : values)
        EXPECT_EQ(toInt(s, column), value) << column;
    // Columns for which the dialog offers no value, or whose value went to another column, must be
    // null and not 0, which would read as an id.
    for (const char* column : {"MODELOFACTURAOFICIAL", "MODELOFACTURAPRIVADO", "MODELOFACTURACOMPRAOFICIA",
                               "MODELOFACTURACOMPRAPRIVAD", "FECHAALTA", "USUARIOALTA", "MODELOPRESUPUESTOSVENTA"})
        EXPECT_TRUE(isNull(s, column)) << column;
    zk::DataSet& rx = module->RxSeries;
    ASSERT_EQ(rx.recordCount(), 1);
    rx.first();
    // A document series is linked through its own field, IdNuevaSerieDocumento, where an invoice
    // series uses IdNuevaSerieFactura.
    EXPECT_EQ(rx.fieldByName("IdNuevaSerieDocumento").asInteger(), toInt(s, "IDSERIESDOCUMENTOS"));
    EXPECT_EQ(rx.fieldByName("Seleccionar").asInteger(), 1);
    EXPECT_EQ(rx.fieldByName("CodigoNuevo").asString(), "D26");
}

// --- pictures for the README, taken only when asked for ----------------------------------

TEST_F(SelectionDialog, Screenshots) {
    const QString folder = qEnvironmentVariable("ASISTENTE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set ASISTENTE_SCREENSHOTS to a folder to take them";
    QDir().mkpath(folder);
    showDialog();
    tickWithKeyboard("A25", "A26", "Facturas Ventas Año 2026");
    tickWithKeyboard("P25", "P26", "Proformas 2026");
    grid->setCurrentIndex(grid->model()->index(row("E25"), 2));
    // E25 is ticked but its panel is left open with the code half done, so that the picture shows
    // the panel. Escape then unticks it, and the stage later carries just A25 and P25.
    QTest::keyClick(grid, Qt::Key_Space);
    typeText(code, "E26");
    QApplication::processEvents();  // the summary line follows the ticks
    dialog->grab().save(folder + "/seleccion-facturas.png");
    QTest::keyClick(code, Qt::Key_Escape);
    // The window made larger: the grid and the descriptions take the room.
    dialog->resize(1000, 640);
    QApplication::processEvents();
    dialog->grab().save(folder + "/seleccion-grande.png");
    // The bar while the stage runs.
    dialog->redrawInterval = 0;
    auto* bar = dialog->findChild<QProgressBar*>("BarraProgreso");
    // The picture is taken from inside the stage, at the moment the bar reaches 1 of the two
    // ticked rows, as the stage has no other pause in which to take it.
    auto shot = QObject::connect(bar, &QProgressBar::valueChanged, [&](int done) {
        if (done == 1)
            dialog->grab().save(folder + "/seleccion-progreso.png");
    });
    QTest::mouseClick(siguiente, Qt::LeftButton);
    QObject::disconnect(shot);
    dialog->resize(600, 486);
    tickWithKeyboard("A25", "A26", "Documentos Generales 2026");
    QApplication::processEvents();
    dialog->grab().save(folder + "/seleccion-documentos.png");
    {
        TFormAltaSeriesFacturas d(*module, key);
        d.show();
        typeText(d.findChild<TzkDBEdit*>("zkDBEditSerie"), "N26");
        typeText(d.findChild<TzkDBEdit*>("zkDBEditDescripcion"), "Nueva serie 2026");
        d.grab().save(folder + "/alta-series-facturas.png");
        d.reject();
    }
    {
        TFormAltaSeriesDocumentos d(*module, key);
        d.show();
        typeText(d.findChild<TzkDBEdit*>("zkDBEditSerie"), "D26");
        typeText(d.findChild<TzkDBEdit*>("zkDBEditDescripcion"), "Documentos nuevos 2026");
        d.grab().save(folder + "/alta-series-documentos.png");
        d.reject();
    }
    {
        // One id is given and the other left at 0, so the picture shows one lookup with a series
        // and one still to be chosen.
        module->values.targetSalesInvoiceSeriesId = 14;
        module->values.targetPurchaseInvoiceSeriesId = 0;
        TFormAltaSeries d(*module, key);
        d.setLabelSerie("Serie Documento: T26 - Tickets 2026");
        d.show();
        d.grab().save(folder + "/alta-series.png");
    }
}

} // namespace

namespace {

/// "Añadir nueva Serie" and what becomes of its series: kept when the stage records it,
/// removed when the selection does not use it, offered again after a run ended between.
class NewSeriesInTheSelection : public SelectionDialog {
protected:
    // The hook takes the place of the real dialog: it stores N26 at once, with no modal window to
    // drive, and keeps the id in madeId for the later queries. It belongs to the dialog object, so
    // it must be set again after each makeDialog() in a test that presses "Añadir nueva Serie".
    void SetUp() override {
        SelectionDialog::SetUp();
        dialog->showNewInvoiceSeries = [this] { madeId = addInvoiceSeriesAsTheDialogDoes("N26", "Nueva"); };
    }
    int stored() { return scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE CODIGO = 'N26' AND EJERCICIO = 2026"); }
    int records() {
        // Counts by the sales column of the run's records, so the result says whether the stage
        // took the series made by hand and how many times.
        return scalar(QString("SELECT COUNT(*) FROM ASISTENTESERIES WHERE IDSERIEFACTURAVENTA = %1").arg(madeId));
    }
    int madeId = 0;
};

TEST_F(NewSeriesInTheSelection, AnUnusedNewSeriesIsRemovedAndAUsedOneIsRecorded) {
    enum class Then { Cancel, NextTicked, NextUnticked };
    struct Case {
        const char* name;
        Then then;
        int storedAfter, recordsAfter;
    };
    // The three ways out and what each leaves as stored series and as records: cancelling or
    // unticking gives 0 and 0, and a ticked series gives 1 and 1. Stored without a record would be
    // a series that no run knows of.
    const Case cases[] = {
        {"Cancelar", Then::Cancel, 0, 0},
        {"Siguiente with the new series ticked", Then::NextTicked, 1, 1},
        {"Siguiente with the new series unticked", Then::NextUnticked, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the year untouched.
        exec("DELETE FROM ASISTENTESERIES");
        // The journal is emptied as well, because the last check counts its rows; the records go
        // before the series they name.
        exec("DELETE FROM ASISTENTESERIESDIARIO");
        exec("DELETE FROM SERIESFACTURAS WHERE EJERCICIO = 2026");
        makeDialog();
        dialog->showNewInvoiceSeries = [this] { madeId = addInvoiceSeriesAsTheDialogDoes("N26", "Nueva"); };
        showDialog();
        dialog->findChild<QPushButton*>("zkButton4")->click();
        ASSERT_EQ(stored(), 1);
        if (c.then == Then::Cancel) {
            dialog->findChild<QPushButton*>("zkButton2")->click();
        } else {
            if (c.then == Then::NextUnticked) {
                // The space bar on the added row unticks it and clears its new id.
                grid->setCurrentIndex(grid->model()->index(module->RxSeries.recordCount() - 1, 2));
                QTest::keyClick(grid, Qt::Key_Space);
            }
            siguiente->click();
            EXPECT_EQ(dialog->stage(), TFormAsistente3::Stage::Documents);
        }
        EXPECT_EQ(stored(), c.storedAfter);
        EXPECT_EQ(records(), c.recordsAfter);
        // A removal must leave a trace: exactly one BAJA row in the journal that names the removed
        // id. The check is skipped for the kept series.
        if (c.storedAfter == 0)
            EXPECT_EQ(scalar(QString("SELECT COUNT(*) FROM ASISTENTESERIESDIARIO WHERE OPERACION = 'BAJA' "
                                     "AND TABLA = 'SERIESFACTURAS' AND IDREGISTRO = %1")
                                 .arg(madeId)),
                      1);
    }
}

TEST_F(NewSeriesInTheSelection, ASeriesLeftByARunEndedRightAfterAceptarIsOfferedAgainAndRecorded) {
    showDialog();
    dialog->findChild<QPushButton*>("zkButton4")->click();
    ASSERT_EQ(stored(), 1);
    // The run ends here as a kill would: what was committed stays, nothing else runs.
    dialog.reset();
    // The dialog goes before the module it was built on. The new module below starts on the same
    // database file, so what it finds can come from committed data alone and not from memory.
    module.reset();
    module = std::make_unique<TFormPrincipal>();
    ASSERT_TRUE(start_up::startUp(*module, {"1", "1", database->path(), "7", testing_support::kUser,
                                            testing_support::kPassword, "x"}));
    module->prepareRun(key);
    makeDialog();
    showDialog();
    zk::DataSet& rx = module->RxSeries;
    EXPECT_EQ(rx.recNo(), 1);  // the grid opens at its first row
    // The series left behind is listed after the outgoing ones, so it is the last record. It comes
    // back ticked, and one press records it without storing it a second time.
    rx.last();
    EXPECT_EQ(rx.fieldByName("IdNuevaSerieFactura").asInteger(), madeId);
    EXPECT_EQ(rx.fieldByName("CodigoNuevo").asString(), "N26");
    EXPECT_EQ(rx.fieldByName("Seleccionar").asInteger(), 1);
    siguiente->click();
    EXPECT_EQ(dialog->stage(), TFormAsistente3::Stage::Documents);
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(records(), 1);
}

/// The same through the real dialogs of "Añadir nueva Serie", as a user goes: the invoice
/// stage carries A25 and makes an invoice series by hand; the document stage carries A25
/// and makes a document series by hand whose invoice series are those the case names.
class SeriesMadeByHand : public SelectionDialog {
protected:
    /// The journal rows of process 1, in the order written: "OPERACION TABLA IDREGISTRO".
    QStringList processOneJournal() {
        QStringList rows;
        // The journal is read over a connection of its own, so it shows what was committed and not
        // what the program still has pending.
        auto s = database->open();
        db::Statement q(&s->connection, &s->transaction);
        // ALTA rows that name a column are left out, so a series created counts as one line
        // however many of its columns were journaled. Rows of other operations stay in, with or
        // without a column.
        q.setSql("SELECT OPERACION, TABLA, IDREGISTRO FROM ASISTENTESERIESDIARIO WHERE PROCESO = 1 "
                 "AND (COLUMNA IS NULL OR OPERACION <> 'ALTA') ORDER BY IDASISTENTESERIESDIARIO");
        q.open();
        // A null table or id becomes an empty text. An INICIO row with neither joins to the word
        // and two spaces, and trimming leaves "INICIO", which is what the tests compare with.
        while (q.fetch())
            rows << QStringList{q.value(0).toString(), q.value(1).isNull() ? QString() : q.value(1).toString(),
                                q.value(2).isNull() ? QString() : q.value(2).toString()}
                        .join(' ')
                        .trimmed();
        return rows;
    }
    int storedDocument(const QString& code) {
        return scalar(QString("SELECT COUNT(*) FROM SERIESDOCUMENTOS WHERE CODIGO = '%1' AND EJERCICIO = 2026").arg(code));
    }
    /// Fills the new series dialog of the stage shown and accepts it.
    void makeInvoiceSeriesByHand(const QString& newCode) {
        whenShown<TFormAltaSeriesFacturas>([newCode](TFormAltaSeriesFacturas* d) {
            typeText(d->findChild<TzkDBEdit*>("zkDBEditSerie"), newCode);
            typeText(d->findChild<TzkDBEdit*>("zkDBEditDescripcion"), "Hecha a mano");
            QTest::mouseClick(d->findChild<QPushButton*>("Siguiente"), Qt::LeftButton);
        });
        QTest::mouseClick(dialog->findChild<QPushButton*>("zkButton4"), Qt::LeftButton);
        backToTheSelection();
    }
    /// The selection is the active window again once the new series dialog has closed.
    void backToTheSelection() {
        // The keyboard helpers check hasFocus(), which needs an active window, so the selection is
        // made active before the test goes on typing in it.
        QApplication::setActiveWindow(dialog.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    void makeDocumentSeriesByHand(const QString& newCode, const QString& invoiceSeries) {
        whenShown<TFormAltaSeriesDocumentos>([newCode, invoiceSeries](TFormAltaSeriesDocumentos* d) {
            typeText(d->findChild<TzkDBEdit*>("zkDBEditSerie"), newCode);
            typeText(d->findChild<TzkDBEdit*>("zkDBEditDescripcion"), "Documentos a mano");
            // Both lookups are filled because the data set refuses a document series without its
            // invoice series.
            typeIntoLookup(d->findChild<TzkDBEditLookup*>("zkDBEditLookupSerieFacturaOficial"), invoiceSeries);
            typeIntoLookup(d->findChild<TzkDBEditLookup*>("zkDBEditLookupSerieFacturaCompO"), invoiceSeries);
            QTest::mouseClick(d->findChild<QPushButton*>("Siguiente"), Qt::LeftButton);
        });
        QTest::mouseClick(dialog->findChild<QPushButton*>("zkButton4"), Qt::LeftButton);
        backToTheSelection();
    }
};

TEST_F(SeriesMadeByHand, ATickedOneStaysWhateverRecordIsFoundForItAndGoesOnlyUntickedOrCancelled) {
    enum class Then { Finalizar, UntickThenFinalizar, Cancelar, Signal };
    struct Case {
        const char* name;
        const char* invoiceSeries;  ///< what the new document series' invoice lookups are given
        Then then;
        bool kept;
    };
    // The first three cases differ in where the invoice series comes from: the copy made in this
    // run, the outgoing year, or one made by hand. The run's records know these in different ways,
    // and a ticked series must be kept in all of them. It goes when it is unticked or the dialog
    // cancelled; a signal keeps it.
    const Case cases[] = {
        {"the incoming year's copy, Finalizar", "A26", Then::Finalizar, true},
        {"an outgoing series, Finalizar", "A25", Then::Finalizar, true},
        {"an invoice series made by hand, Finalizar", "N26", Then::Finalizar, true},
        {"unticked, Finalizar", "A26", Then::UntickThenFinalizar, false},
        {"Cancelar", "A26", Then::Cancelar, false},
        {"a signal during the stage", "A26", Then::Signal, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM ASISTENTESERIES");
        exec("DELETE FROM ASISTENTESERIESDIARIO");
        // Document series refer to invoice series, so they are deleted first, and the records that
        // name both go before either.
        exec("DELETE FROM SERIESDOCUMENTOS WHERE EJERCICIO = 2026");
        exec("DELETE FROM SERIESFACTURAS WHERE EJERCICIO = 2026");
        makeDialog();
        showDialog();
        tickWithKeyboard("A25", "A26", "Ventas 2026");
        makeInvoiceSeriesByHand("N26");
        siguiente->click();
        ASSERT_EQ(dialog->stage(), TFormAsistente3::Stage::Documents);
        // Two in total: A26, copied from A25, and N26, made by hand. A series made by hand counts
        // as created by the stage that records it.
        ASSERT_EQ(dialog->invoiceResult(), "2 series de facturas creadas");

        tickWithKeyboard("A25", "A26", "Documentos 2026");
        makeDocumentSeriesByHand("D26", c.invoiceSeries);
        ASSERT_EQ(storedDocument("D26"), 1);
        Messages messages;
        switch (c.then) {
        case Then::Finalizar:
            siguiente->click();
            break;
        case Then::UntickThenFinalizar:
            // D26 was added last, so it is the final row; it is unticked while the copy of A25
            // stays ticked.
            grid->setCurrentIndex(grid->model()->index(module->RxSeries.recordCount() - 1, 2));
            QTest::keyClick(grid, Qt::Key_Space);
            siguiente->click();
            break;
        case Then::Cancelar:
            dialog->findChild<QPushButton*>("zkButton2")->click();
            break;
        case Then::Signal:
            // The program is asked to end while the stage runs: it stops at its first row.
            dialog->endRequested = [] { return true; };
            siguiente->click();
            break;
        }
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join("|").toStdString();
        EXPECT_EQ(storedDocument("D26"), c.kept ? 1 : 0);
        const QStringList journal = processOneJournal();
        // The count is 0 for a kept series and 1 for a removed one, so a series that is removed
        // and stored again would also be noticed. The pattern is anchored and names the table,
        // which leaves other removals out.
        EXPECT_EQ(journal.filter(QRegularExpression("^BAJA SERIESDOCUMENTOS")).size(), c.kept ? 0 : 1)
            << journal.join(" | ").toStdString();
        // The process's rows, its series made and removed among them, stand inside its run.
        ASSERT_FALSE(journal.isEmpty());
        EXPECT_EQ(journal.front(), "INICIO");
        if (c.then == Then::Finalizar || c.then == Then::UntickThenFinalizar)
            EXPECT_EQ(journal.back(), "FIN");
        // Making a series by hand writes to the journal as well. One INICIO, standing first, shows
        // that those rows fall inside the process's run and do not start another; FIN is expected
        // last in the two cases that finish the stage.
        EXPECT_EQ(journal.filter("INICIO").size(), 1);

        // The text is checked against what was stored: the copy of A25 and D26 make two document
        // series, both in the dialog's result and in the line of a menu opened afterwards.
        if (c.then == Then::Finalizar) {
            // What is said is what is stored.
            EXPECT_EQ(dialog->documentResult(), "2 series de documentos creadas");
            TFormAsistente2 menu(*module, key);
            menu.show();
            QApplication::processEvents();
            EXPECT_EQ(menu.findChild<QLabel*>("LabelProceso1")->text(),
                      "Proceso 1 terminado: 2 series de facturas creadas, 2 series de documentos creadas");
        }
        if (c.then == Then::Signal) {
            // The next run offers it again, ticked, and takes it.
            dialog.reset();
            module.reset();
            module = std::make_unique<TFormPrincipal>();
            ASSERT_TRUE(start_up::startUp(*module, {"1", "1", database->path(), "7", testing_support::kUser,
                                                    testing_support::kPassword, "x"}));
            module->prepareRun(key);
            makeDialog();
            showDialog();
            // The invoice stage was finished before the signal, so the new run opens at the
            // documents. D26 is the last row and still ticked.
            ASSERT_EQ(dialog->stage(), TFormAsistente3::Stage::Documents);
            zk::DataSet& rx = module->RxSeries;
            rx.last();
            EXPECT_EQ(rx.fieldByName("CodigoNuevo").asString(), "D26");
            EXPECT_EQ(rx.fieldByName("Seleccionar").asInteger(), 1);
            // This time nothing asks the program to end, so the stage runs through. D26 must be
            // there once, and the journal must hold no removal from either run.
            siguiente->click();
            EXPECT_EQ(storedDocument("D26"), 1);
            EXPECT_EQ(processOneJournal().filter(QRegularExpression("^BAJA")).size(), 0);
        }
    }
}

} // namespace

namespace {

/// What the dialogs say of the run: the company, what each stage created, where an
/// interrupted process 1 goes on, and an outgoing year with nothing to carry.
class WhatHappened : public SelectionDialog {
protected:
    QString text(QWidget* parent, const char* name) {
        auto* label = parent->findChild<QLabel*>(name);
        EXPECT_TRUE(label) << name;
        // A missing label is recorded as a failure and read as an empty text, so the test goes on
        // to its other checks without using a null pointer.
        return label ? label->text() : QString();
    }
    QString companyName() {
        auto s = database->open();
        return s->scalar("SELECT NOMBRE FROM EMPRESAS WHERE IDEMPRESAS = 1").toString();
    }
    QString menuLine() {
        // A new menu is made for each reading, so the line comes from what is stored for the run
        // and not from an earlier menu. Each call also checks that the menu names the company.
        TFormAsistente2 menu(*module, key);
        menu.show();
        QApplication::processEvents();
        EXPECT_EQ(text(&menu, "LabelEmpresa"), companyName());
        return text(&menu, "LabelProceso1");
    }
};

TEST_F(WhatHappened, EachStageSaysWhatItCreatedAndTheMenuWhereProcessOneStands) {
    ASSERT_FALSE(companyName().isEmpty());
    EXPECT_EQ(menuLine(), "");
    showDialog();
    EXPECT_EQ(text(dialog.get(), "LabelEmpresa"), companyName());
    EXPECT_EQ(text(dialog.get(), "LabelEstado"), "");
    tick("A25", "A26", "Ventas 2026");
    tick("E25", "E26", "Exportación 2026");
    siguiente->click();
    ASSERT_EQ(dialog->stage(), TFormAsistente3::Stage::Documents);
    EXPECT_EQ(text(dialog.get(), "LabelEstado"), "2 series de facturas creadas");
    EXPECT_EQ(dialog->invoiceResult(), "2 series de facturas creadas");
    // The dialog is left here, as a kill would leave it: the menu says where it goes on.
    EXPECT_EQ(menuLine(), "Proceso 1 interrumpido: se continúa en la etapa de documentos");
    tick("A25", "A26", "Documentos 2026");
    siguiente->click();
    // One series takes the singular, "1 serie ... creada", where the invoice stage above said "2
    // series ... creadas".
    EXPECT_EQ(dialog->documentResult(), "1 serie de documentos creada");
    EXPECT_EQ(menuLine(), "Proceso 1 terminado: 2 series de facturas creadas, 1 serie de documentos creada");
}

TEST_F(WhatHappened, AnOutgoingYearWithoutSeriesIsSaidAtOnce) {
    // The outgoing year is the incoming one less one: 2031 gives the 2030 named in the text. The
    // line must be there as soon as the dialog is shown, before a button is pressed.
    key = RunKey{1, 1, 2031};
    module->prepareRun(key);
    makeDialog();
    showDialog();
    EXPECT_EQ(module->RxSeries.recordCount(), 0);
    EXPECT_EQ(text(dialog.get(), "LabelEstado"),
              "El ejercicio 2030 no tiene series de la empresa " + companyName() + ": no hay series que duplicar.");
}

// --- large lists: a stage's bar and Cancelar, the keyboard, the window's size -----------

/// The selection as a person at the keyboard drives it: no mouse event anywhere.
class SelectionByKeyboard : public SelectionDialog {
protected:
    void SetUp() override {
        SelectionDialog::SetUp();
        prepareDialog();
    }
    void prepareDialog() {
        dialog->redrawInterval = 0;  // the bar moves and events are taken after every row
        // A document series whose invoice series were not carried over is given A26.
        dialog->showInvoiceSeriesPrompt = [this](const QString&, int) {
            // The id is looked up when the prompt is due and not when the hook is set, because A26
            // does not exist until the invoice stage has run.
            const int a26 = scalar("SELECT IDSERIESFACTURAS FROM SERIESFACTURAS WHERE CODIGO = 'A26' AND EJERCICIO = 2026");
            module->values.targetSalesInvoiceSeriesId = module->values.targetPurchaseInvoiceSeriesId = a26;
        };
    }
    /// The next showing of the selection, as the menu opens it again.
    void nextShowing() {
        // A new dialog has neither the redraw interval nor the prompt hook, so prepareDialog()
        // must follow makeDialog() before the dialog is shown.
        makeDialog();
        prepareDialog();
        showDialog();
    }
    /// The program started on a fresh copy of the demo.
    void freshDatabase() {
        // The dialog and then the module are released before the database is replaced, since each
        // was built on the next. The run key stays the same, so the second run can be compared
        // with the first.
        dialog.reset();
        module.reset();
        database = TestDatabase::fromTemplate("demo.fdb");
        module = std::make_unique<TFormPrincipal>();
        ASSERT_TRUE(start_up::startUp(*module, {"1", "1", database->path(), "7", testing_support::kUser,
                                     testing_support::kPassword, "x"}));
        module->prepareRun(key);
        makeDialog();
        prepareDialog();
    }
    /// Moves the grid's current cell with the keys alone.
    void keysToCell(int toRow, int toColumn) {
        // Rows are reached with Up and Down and columns with Tab and Shift+Tab, which the grid
        // keeps for moving between its cells. The target must be a cell the grid has, as each loop
        // ends when the current cell gets there.
        ASSERT_TRUE(grid->hasFocus());
        while (grid->currentIndex().row() > toRow)
            QTest::keyClick(grid, Qt::Key_Up);
        while (grid->currentIndex().row() < toRow)
            QTest::keyClick(grid, Qt::Key_Down);
        while (grid->currentIndex().column() > toColumn)
            QTest::keyClick(grid, Qt::Key_Tab, Qt::ShiftModifier);
        while (grid->currentIndex().column() < toColumn)
            QTest::keyClick(grid, Qt::Key_Tab);
        ASSERT_EQ(grid->currentIndex().row(), toRow);
        ASSERT_EQ(grid->currentIndex().column(), toColumn);
    }
    /// Ticks every listed row with the space bar and types its new data: the outgoing code
    /// with 25 made 26.
    void tickEveryRowByKeys() {
        for (int r = 0; r < module->RxSeries.recordCount(); ++r) {
            const QString old = rowValue(r, "Codigo").toString();
            keysToCell(r, 2);
            QTest::keyClick(grid, Qt::Key_Space);
            ASSERT_TRUE(code->hasFocus()) << old.toStdString();
            // The new code comes from the old one: A25 becomes A26 and FC25 becomes FC26. Ticking
            // does not add or remove rows, so the loop's count holds.
            typeText(code, QString(old).replace("25", "26"));
            QTest::keyClick(code, Qt::Key_Return);
            typeText(description, "Serie " + QString(old).replace("25", "26"));
            QTest::keyClick(description, Qt::Key_Return);
            ASSERT_TRUE(grid->hasFocus());
        }
    }
    /// Alt+S or Alt+F: the stage's button by its mnemonic. With `stopAfter` rows, Cancelar is
    /// pressed with the space bar as the bar shows that many done.
    void runStage(int stopAfter = -1) {
        auto* bar = dialog->findChild<QProgressBar*>("BarraProgreso");
        auto* cancel = dialog->findChild<QPushButton*>("zkButton2");
        auto* line = dialog->findChild<QLabel*>("LabelProgreso");
        progressSeen.clear();
        // The text of the progress line is noted at each move of the bar. The default stopAfter of
        // -1 equals no number of rows done, so nothing is cancelled then.
        auto c = QObject::connect(bar, &QProgressBar::valueChanged, [&, cancel, line](int done) {
            progressSeen << line->text();
            // The key press is queued for the next pass of the event loop and not sent from inside
            // the bar's signal. The stage takes it when it next processes events, as it would a
            // real key.
            if (done == stopAfter)
                QTimer::singleShot(0, cancel, [cancel] { QTest::keyClick(cancel, Qt::Key_Space); });
        });
        const bool documents = dialog->stage() == TFormAsistente3::Stage::Documents;
        // The mnemonics come from the button's text, "&Siguiente" or "&Finalizar", so the letter
        // depends on the stage. `documents` is read before the press because the stage may have
        // changed by the time it is compared below.
        QTest::keyClick(QApplication::focusWidget(), documents ? Qt::Key_F : Qt::Key_S, Qt::AltModifier);
        // A mnemonic presses its button as a click shown on screen, after a moment.
        for (int i = 0; i < 200 && dialog->isVisible() && (dialog->stage() == TFormAsistente3::Stage::Documents) == documents;
             ++i)
            QTest::qWait(10);
        // The lambda refers to stopAfter, a parameter of this call, so it must not stay connected
        // after the return.
        QObject::disconnect(c);
    }
    /// What the opening stored, series named by their codes, sorted: equal for two runs
    /// that stored the same.
    QStringList openingState() {
        // Ids are left out and series are named by their codes, because an interrupted run may
        // number its rows differently. Each line starts with a tag for its kind, and a null is
        // written as "<null>" so that it differs from an empty text.
        QStringList out;
        auto add = [&](const QString& tag, const QString& sql) {
            for (const Row& r : rows(sql)) {
                QStringList cells;
                for (const auto& [column, value] : r)
                    cells << column + "=" + (value.isNull() ? QString("<null>") : value.toString());
                out << tag + " " + cells.join("|");
            }
        };
        add("SF", "SELECT CODIGO, NOMBRE, PRIVADOSN, FACTURAVENTA, FACTURACOMPRA, MODELOFACTURAVENTA "
                  "FROM SERIESFACTURAS WHERE EJERCICIO = 2026");
        add("SD", "SELECT d.CODIGO, d.NOMBRE, d.DOCUMENTOINTERNO, d.ALBARANVENTA, "
                  "(SELECT CODIGO FROM SERIESFACTURAS WHERE IDSERIESFACTURAS = d.SERIEFACTURAOFICIAL) AS VENTA, "
                  "(SELECT CODIGO FROM SERIESFACTURAS WHERE IDSERIESFACTURAS = d.SERIEFACTURACOMPRAOFICIAL) AS COMPRA "
                  "FROM SERIESDOCUMENTOS d WHERE d.EJERCICIO = 2026");
        add("AS", "SELECT (SELECT CODIGO FROM SERIESDOCUMENTOS WHERE IDSERIESDOCUMENTOS = a.IDSERIEDOCUMENTO) AS D, "
                  "(SELECT CODIGO FROM SERIESDOCUMENTOS WHERE IDSERIESDOCUMENTOS = a.IDSERIEDOCUMENTO_N1) AS D1, "
                  "(SELECT CODIGO FROM SERIESFACTURAS WHERE IDSERIESFACTURAS = a.IDSERIEFACTURAVENTA) AS V, "
                  "(SELECT CODIGO FROM SERIESFACTURAS WHERE IDSERIESFACTURAS = a.IDSERIEFACTURAVENTA_N1) AS V1, "
                  "(SELECT CODIGO FROM SERIESFACTURAS WHERE IDSERIESFACTURAS = a.IDSERIEFACTURACOMPRA) AS C, "
                  "a.SERIESFACTURAS_SN, a.SERIESDOCUMENTOS_SN, a.SERIESACTIVIDAD_SN FROM ASISTENTESERIES a "
                  "WHERE a.EJERCICIO = 2026");
        // The number of finished runs is compared too: a resumed process must end with the same
        // count of FIN rows as one never stopped.
        add("FIN", "SELECT COUNT(*) AS N FROM ASISTENTESERIESDIARIO WHERE PROCESO = 1 AND OPERACION = 'FIN'");
        // The queries give no order, so the lines are sorted to make two lists comparable.
        out.sort();
        return out;
    }
    int stored(const char* table) {
        return scalar(QString("SELECT COUNT(*) FROM %1 WHERE EMPRESA = 1 AND EJERCICIO = 2026").arg(table));
    }
    // Filled by runStage(), which empties it first, so it holds the progress lines of the last
    // stage run.
    QStringList progressSeen;
};

TEST_F(SelectionByKeyboard, BothStagesFromTheKeyboardAlone) {
    showDialog();
    EXPECT_EQ(siguiente->text(), "&Siguiente  >");
    EXPECT_EQ(dialog->findChild<QPushButton*>("zkButtonProponer")->text(), "&Proponer códigos");
    tickEveryRowByKeys();
    QApplication::processEvents();
    EXPECT_TRUE(dialog->findChild<QLabel*>("LabelResumen")->text().startsWith("4 series marcadas: A25 → A26"));
    // Ctrl+Tab leaves the grid for the next control, Ctrl+Shift+Tab comes back to it.
    const QModelIndex cell = grid->currentIndex();
    // Plain Tab moves between the grid's cells, so leaving the grid takes Ctrl+Tab. The button has
    // no cells to move through, and Shift+Tab is enough to come back. The current cell must be the
    // one it was before.
    QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), dialog->findChild<QPushButton*>("zkButton4"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(grid->currentIndex(), cell);

    runStage();
    EXPECT_EQ(dialog->stage(), TFormAsistente3::Stage::Documents);
    EXPECT_EQ(siguiente->text(), "&Finalizar");
    EXPECT_EQ(progressSeen.last(), "Creando series de facturas: 4 de 4");
    EXPECT_EQ(stored("SERIESFACTURAS"), 4);
    ASSERT_TRUE(grid->hasFocus());
    tickEveryRowByKeys();
    runStage();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(progressSeen.last(), "Creando series de documentos: 8 de 8");
    EXPECT_EQ(stored("SERIESDOCUMENTOS"), 8);
}

// Cancelar while a stage runs stops it at a row, as a signal does: what is stored is whole,
// the stage is not finished, and the next showings go on with the rows left to the same
// end as a run never stopped.
TEST_F(SelectionByKeyboard, CancelarStopsAStageAtARowAndTheNextRunEndsAsAnUnstoppedOne) {
    showDialog();
    tickEveryRowByKeys();
    runStage();
    tickEveryRowByKeys();
    runStage();
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    // The reference: both stages run without a stop, and the result is kept before the database is
    // replaced by a fresh copy.
    const QStringList unstopped = openingState();
    ASSERT_EQ(stored("SERIESDOCUMENTOS"), 8);

    freshDatabase();
    showDialog();
    tickEveryRowByKeys();
    {
        Messages messages;
        // Stopped at the second of four rows. Two series and two records are expected, equal in
        // number because a row is stored together with its record.
        runStage(2);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_TRUE(progressSeen.contains("Creando series de facturas: 2 de 4"));
        EXPECT_EQ(messages.shown.size(), 1);
    }
    EXPECT_EQ(stored("SERIESFACTURAS"), 2);
    EXPECT_EQ(stored("ASISTENTESERIES"), 2);
    // Element 0 is process 1: still enabled, so the menu lets the user go on with it.
    EXPECT_TRUE(TFormAsistente2::processStates(*module, key)[0].enabled);

    nextShowing();
    EXPECT_EQ(dialog->stage(), TFormAsistente3::Stage::Invoices);
    // Of the four invoice series two are already carried over, so the next showing lists the other
    // two and stays in the invoice stage.
    EXPECT_EQ(module->RxSeries.recordCount(), 2);
    tickEveryRowByKeys();
    runStage();
    ASSERT_EQ(dialog->stage(), TFormAsistente3::Stage::Documents);
    tickEveryRowByKeys();
    {
        Messages messages;
        // The document stage is stopped at the third of eight rows: three are stored, no FIN is
        // journaled, and the next showing lists the remaining five.
        runStage(3);
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
    }
    EXPECT_EQ(stored("SERIESDOCUMENTOS"), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ASISTENTESERIESDIARIO WHERE PROCESO = 1 AND OPERACION = 'FIN'"), 0);

    nextShowing();
    EXPECT_EQ(dialog->stage(), TFormAsistente3::Stage::Documents);
    EXPECT_EQ(module->RxSeries.recordCount(), 5);
    tickEveryRowByKeys();
    runStage();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // After two stops and three showings the stored series, the records and the number of FIN rows
    // must equal those of the run that was never stopped.
    EXPECT_EQ(openingState(), unstopped);
}

// A series made with "Añadir nueva Serie" and left ticked is kept by a stop, as by a signal.
TEST_F(SelectionByKeyboard, CancelarDuringAStageKeepsATickedSeriesMadeByHand) {
    showDialog();
    dialog->showNewInvoiceSeries = [this] {
        addInvoiceSeriesAsTheDialogDoes("N26", "Nueva a mano");
    };
    QTest::keyClick(dialog.get(), Qt::Key_A, Qt::AltModifier);
    // A mnemonic presses its button after a short moment, so the test waits until the fifth row
    // appears, for 100 turns of 10 ms at most.
    for (int i = 0; i < 100 && module->RxSeries.recordCount() < 5; ++i)
        QTest::qWait(10);
    ASSERT_EQ(module->RxSeries.recordCount(), 5);
    grid->setFocus();
    // Just the four outgoing rows are ticked here. Row 4 is N26, which arrives ticked, and Space
    // on it would untick it.
    for (int r = 0; r < 4; ++r) {
        keysToCell(r, 2);
        QTest::keyClick(grid, Qt::Key_Space);
        typeText(code, "K" + QString::number(r));
        QTest::keyClick(code, Qt::Key_Return);
        typeText(description, "Serie " + QString::number(r));
        QTest::keyClick(description, Qt::Key_Return);
    }
    Messages messages;
    runStage(1);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    // The stop comes after one row, whereas N26 is the last of five. It must still be stored,
    // though the stage never got to it.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERIESFACTURAS WHERE CODIGO = 'N26'"), 1);
}

TEST_F(SelectionByKeyboard, EscWithTickedOrTypedRowsAsksBeforeLeavingThem) {
    const QString question = "¿Desea salir sin crear las series marcadas?";
    {
        // Nothing ticked: Esc leaves at once, as before.
        showDialog();
        // The argument is the answer given to a question: false for No, true for Yes. Here none
        // may be asked, as there is nothing to lose.
        Messages messages(false);
        QTest::keyClick(grid, Qt::Key_Escape);
        EXPECT_TRUE(messages.shown.isEmpty());
        EXPECT_FALSE(dialog->isVisible());
    }
    nextShowing();
    // A row that was ticked and then left with Escape counts as untouched. The question must come
    // from the third row, ticked next with a code and a description.
    keysToCell(1, 2);
    QTest::keyClick(grid, Qt::Key_Space);
    QTest::keyClick(code, Qt::Key_Escape);  // the panel closes: the row is unticked, nothing typed
    ASSERT_FALSE(panel->isVisible());
    keysToCell(2, 2);
    QTest::keyClick(grid, Qt::Key_Space);
    typeText(code, "E26");
    QTest::keyClick(code, Qt::Key_Return);
    typeText(description, "Serie E26");
    QTest::keyClick(description, Qt::Key_Return);
    // Escape must ask from the grid and from a button alike. Each pass has its own message list,
    // so exactly one question is expected each time.
    for (QWidget* where : {static_cast<QWidget*>(grid), static_cast<QWidget*>(siguiente)}) {
        where->setFocus();
        Messages no(false);
        QTest::keyClick(where, Qt::Key_Escape);
        EXPECT_EQ(no.shown, QStringList{question});
        EXPECT_TRUE(dialog->isVisible());  // No, the default: the rows stay
    }
    Messages yes(true);
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_EQ(yes.shown, QStringList{question});
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    // Yes leaves the dialog and creates nothing: the ticked row was never stored.
    EXPECT_EQ(stored("SERIESFACTURAS"), 0);
}

TEST_F(SelectionByKeyboard, TheWindowGrowsAndTheGridWithIt) {
    showDialog();
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
    const QSize before = dialog->size();
    const QRect gridBefore = grid->geometry();
    const QRect buttonsBefore = dialog->findChild<QFrame*>("PanelBotones")->geometry();
    dialog->resize(before + QSize(400, 300));
    QApplication::processEvents();
    // The grid takes all the added room, 400 by 300, and the button panel keeps its height and
    // moves down by 300.
    EXPECT_EQ(grid->geometry().size(), gridBefore.size() + QSize(400, 300));
    EXPECT_EQ(dialog->findChild<QFrame*>("PanelBotones")->geometry().top(), buttonsBefore.top() + 300);
    EXPECT_EQ(siguiente->geometry().right(), dialog->findChild<QFrame*>("PanelBotones")->width() - 10);
    // The descriptions take the width to spare, and no description is cut.
    const int descriptionColumn = 1;
    // The grid has five columns, so a fifth of the old width is what an even split would have
    // given; the description must have more.
    EXPECT_GT(grid->columnWidth(descriptionColumn), gridBefore.width() / 5);
    // Measured in bold because the current cell is drawn bold, which is the widest the text gets.
    QFont bold = grid->font();
    bold.setBold(true);
    for (int r = 0; r < module->RxSeries.recordCount(); ++r)
        EXPECT_LE(QFontMetrics(bold).horizontalAdvance(rowValue(r, "Descripcion").toString()),
                  grid->columnWidth(descriptionColumn));
    // Never smaller than designed.
    dialog->resize(300, 200);
    QApplication::processEvents();
    // The 300 by 200 asked for is below the minimum, so the window returns to the size it opened
    // with and the grid to its first geometry.
    EXPECT_EQ(dialog->size(), before);
    EXPECT_EQ(grid->geometry(), gridBefore);
}

TEST_F(SelectionByKeyboard, TheSummaryLineEndsAfterAWholeSeries) {
    showDialog();
    // The proposal ticks the four rows and gives them codes in one step, which makes the summary
    // line as long as this stage can have it.
    dialog->findChild<QPushButton*>("zkButtonProponer")->click();
    auto* line = dialog->findChild<QLabel*>("LabelResumen");
    QApplication::processEvents();
    const QString whole = line->text();
    ASSERT_TRUE(whole.startsWith("4 series marcadas: "));
    ASSERT_FALSE(whole.endsWith("…"));
    // A narrower line: whole series only, then "…".
    line->setFixedWidth(QFontMetrics(line->font()).horizontalAdvance(whole) - 10);
    // One pixel of width makes the dialog lay itself out again and so work out the line for its
    // new, narrower label.
    dialog->resize(dialog->size() + QSize(1, 0));
    QApplication::processEvents();
    const QString cut = line->text();
    EXPECT_TRUE(cut.endsWith("…")) << cut.toStdString();
    // Without its final "…" the shortened line must be the beginning of the whole one and end in
    // "26", the end of a new code such as A26. A cut in the middle of a series would fail one of
    // the two. The tool tip keeps the full text.
    EXPECT_TRUE(whole.startsWith(cut.chopped(1))) << cut.toStdString();
    EXPECT_TRUE(cut.chopped(1).endsWith("26")) << cut.toStdString();
    EXPECT_EQ(line->toolTip(), whole);
}

} // namespace
