// The keyboard-navigating controls of the library: the data edit's decimal separator
// and label highlighting, Enter moving on, the grid's column and row moves, check-box
// cells, cell colours and the column layout file, the buttons, check boxes and radio
// groups.
#include "components/data/DataSet.h"
#include "components/zkButton.h"
#include "components/zkDBCheckBox.h"
#include "components/zkDBEdit.h"
#include "components/zkDBGrid.h"
#include "components/zkDBRadioGroup.h"
#include "components/zkRadioGroup.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using zk::FieldType;
using zk::Value;

namespace {

// Turns a QString into UTF-8 std::string, so that the checks can compare it with plain literals
// and print readable text when they fail.
std::string s(const QString& text) { return text.toStdString(); }

// A shown, active window, so that focus moves can be seen.
class Window : public QWidget {
public:
    // The object name matters beyond display: the grid joins the window's name to its own to make
    // the group under which its column layout is stored, as the layout test checks.
    explicit Window(const char* name = "FormPrueba") {
        setObjectName(name);
        resize(640, 400);
    }
    // Returns false when the window has not become active in time. Callers assert on it before
    // they test the focus, because hasFocus() stays false for a widget whose window is not active.
    bool showActive() {
        show();
        QApplication::setActiveWindow(this);
        return QTest::qWaitForWindowActive(this);
    }
};

// The default locale belongs to the whole process. TearDown puts the C locale back so that later
// tests without this fixture don't start with a decimal comma.
class SpanishLocale : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// --- data edit ---------------------------------------------------------------

class DBEditTest : public SpanishLocale {
protected:
    // An override replaces the base SetUp, so the locale has to be set by calling it here. One
    // blank record is posted, which leaves the dataset in browse mode with a current record for
    // the edits to change.
    void SetUp() override {
        SpanishLocale::SetUp();
        ds.addField("Importe", FieldType::Double);
        ds.addField("Nombre", FieldType::String, 35);
        ds.open();
        ds.append();
        ds.post();
        source.setDataSet(&ds);
    }
    zk::DataSet ds;
    // Declared after ds and therefore destroyed before it, so the source never outlives the
    // dataset it points to.
    zk::DataSource source;
};

TEST_F(DBEditTest, FloatFieldsTakeTheLocaleDecimalSeparator) {
    struct Case {
        const char* typed;
        const char* shown;
    };
    // Each row is typed key by key into an empty edit. "3.5.2" goes "3", "3,", "3,5", then the
    // second stop is dropped and the 2 still lands, giving "3,52". "x1" starts with a refused
    // letter while there is no separator yet, so it gives ",1".
    const Case cases[] = {
        {"3.5", "3,5"},     // a full stop becomes the comma
        {"3,5", "3,5"},
        {"3.5.2", "3,52"},  // a second separator is refused
        {"3,5,", "3,5"},
        {"3a", "3,"},       // a refused letter becomes the separator
        {"3,a5", "3,5"},    // ... unless there is one already
        {"x1", ",1"},
        {"1e5", "1e5"},     // the exponent letter is the field's own
        {"-2.25", "-2,25"},
    };
    Window w;
    auto* edit = new TzkDBEdit(&w);
    edit->setDataSource(&source);
    edit->setDataField("Importe");
    ASSERT_TRUE(edit->isFloatInput());
    for (const Case& c : cases) {
        // Without clearing, the separator left by the previous case would count as the one already
        // present and the first one typed here would be refused.
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(s(edit->text()), c.shown) << c.typed;
    }
    // what was typed is in the field (the edit started the edit through AutoEdit)
    edit->clear();
    QTest::keyClicks(edit, "3.5");
    EXPECT_EQ(ds.state(), zk::DataSetState::Edit);
    // The edit shows "3,5", but the field must hold the number 3.5, so the text has to be read
    // back with the same locale that supplied the comma.
    EXPECT_DOUBLE_EQ(ds.fieldByName("Importe").asFloat(), 3.5);
}

TEST_F(DBEditTest, SeparatorRulesByLocaleAndPlace) {
    struct Case {
        QLocale locale;
        bool inGrid;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {QLocale::c(), false, "3,5", "3.5"},  // a comma becomes the full stop where that is the separator
        {QLocale::c(), false, "3a", "3."},
        {QLocale(QLocale::Spanish, QLocale::Spain), true, "3.5", "3,5"},
        {QLocale(QLocale::Spanish, QLocale::Spain), true, "3a", "3"},  // in a grid a refused letter stays refused
        {QLocale(QLocale::Spanish, QLocale::Spain), true, "3,,", "3,"},
    };
    for (const Case& c : cases) {
        // Set before the controls are made, so that they work under the case's locale from the
        // start. The fixture's TearDown puts the default back after the last case.
        QLocale::setDefault(c.locale);
        Window w;
        // On the stack after its parent window, so it is destroyed first and takes itself off the
        // parent's child list; in the other order the window would try to delete it.
        TzkDBGrid grid(&w);
        // In a grid, the cell editor as the grid makes it.
        TzkDBEdit* edit =
            c.inGrid ? qobject_cast<TzkDBEdit*>(grid.itemDelegate()->createEditor(grid.viewport(), {}, QModelIndex()))
                     : new TzkDBEdit(&w);
        // The cast gives null when the delegate makes some other kind of editor. The assertion
        // stops the test before the pointer is used.
        ASSERT_NE(edit, nullptr);
        // Neither edit is bound to a field, and the cell editor gets an invalid index, so no field
        // type can switch the separator rules on. They are switched on by hand.
        edit->setFloatInput(true);
        EXPECT_EQ(edit->insideGrid(), c.inGrid);
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(s(edit->text()), c.shown) << c.typed << " in grid " << c.inGrid;
    }
}

TEST_F(DBEditTest, TextFieldsTakeAnythingAndUnboundEditsArePlain) {
    Window w;
    auto* bound = new TzkDBEdit(&w);
    bound->setDataSource(&source);
    bound->setDataField("Nombre");
    auto* plain = new TzkDBEdit(&w);
    // The stop and the comma both go through untouched under the Spanish locale, because the field
    // is a string and the float rules don't apply.
    QTest::keyClicks(bound, "a.b,c");
    QTest::keyClicks(plain, "x.y");
    EXPECT_EQ(s(bound->text()), "a.b,c");
    EXPECT_EQ(s(ds.fieldByName("Nombre").asString()), "a.b,c");
    EXPECT_EQ(s(plain->text()), "x.y");
    EXPECT_FALSE(plain->isFloatInput());

    // no AutoEdit and a dataset in browse mode: the edit takes no typing
    ds.post();
    // The post above matters: after the earlier typing the dataset was still being edited and
    // would have gone on accepting keys. Only from browse mode does AutoEdit decide whether a key
    // may start an edit.
    source.AutoEdit = false;
    QTest::keyClicks(bound, "zz");
    EXPECT_EQ(s(bound->text()), "a.b,c");
    EXPECT_EQ(ds.state(), zk::DataSetState::Browse);

    // the edit follows the record
    ds.edit();
    // The value is written through the field rather than typed, so the new text can reach the edit
    // only by way of the dataset.
    ds.fieldByName("Nombre").setAsString("otro");
    EXPECT_EQ(s(bound->text()), "otro");
}

TEST_F(DBEditTest, EnterAndDownMoveOnUpMovesBack) {
    Window w;
    auto* layout = new QVBoxLayout(&w);
    // The edits are created in order, and Qt's tab chain follows creation order, so index 0 leads
    // to 1 and 1 to 2. The window owns them.
    TzkDBEdit* edits[3];
    for (auto*& e : edits)
        layout->addWidget(e = new TzkDBEdit(&w));
    ASSERT_TRUE(w.showActive());
    QList<int> keys;  // the user's key-down event
    QObject::connect(edits[0], &TzkDBEdit::keyDown, edits[0], [&](int& key, Qt::KeyboardModifiers) { keys << key; });
    struct Step {
        int from;
        Qt::Key key;
        int to;
    };
    // Each step sets its own starting focus, so the rows don't depend on one another. Together
    // they cover both Enter keys, Down in two places and Up.
    const Step steps[] = {{0, Qt::Key_Return, 1}, {1, Qt::Key_Down, 2}, {2, Qt::Key_Up, 1},
                          {1, Qt::Key_Enter, 2}, {0, Qt::Key_Down, 1}};
    for (const Step& st : steps) {
        edits[st.from]->setFocus();
        QTest::keyClick(edits[st.from], st.key);
        EXPECT_TRUE(edits[st.to]->hasFocus()) << st.from << " " << st.key;
    }
    // Only edits[0] has the handler. Two of the five steps start there, the first with Return and
    // the last with Down, hence exactly these two keys in this order.
    EXPECT_EQ(keys, (QList<int>{Qt::Key_Return, Qt::Key_Down}));  // raised for those keys too

    // With EnterToTab off, Return must leave the focus where it is.
    edits[0]->setEnterToTab(false);
    edits[0]->setFocus();
    QTest::keyClick(edits[0], Qt::Key_Return);
    EXPECT_TRUE(edits[0]->hasFocus());

    // a key-down handler that moves the focus itself decides where it goes
    QObject::connect(edits[1], &TzkDBEdit::keyDown, edits[0], [&](int&, Qt::KeyboardModifiers) { edits[0]->setFocus(); });
    // Return on edits[1] would normally go on to edits[2]. Ending on edits[0] shows that the move
    // is not made on top of the one the handler made.
    edits[1]->setFocus();
    QTest::keyClick(edits[1], Qt::Key_Return);
    EXPECT_TRUE(edits[0]->hasFocus());
}

TEST_F(DBEditTest, LabelsLightUpWhileFocusedAndGetTheirOwnLookBack) {
    struct Case {
        QColor colour;
        bool bold, italic, underline;
    };
    // An invalid colour means the label keeps its default look. The other two rows give it a
    // colour and font of its own, which tells a true restore from a mere reset to defaults. The
    // last label is already bold, so it must still be bold after losing the highlight.
    const Case cases[] = {{QColor(), false, false, false},
                          {QColor(0, 0, 255), false, true, false},
                          {QColor(0, 128, 0), true, false, true}};
    for (const Case& c : cases) {
        Window w;
        auto* layout = new QVBoxLayout(&w);
        auto* label = new QLabel("Cód. Nuevo", &w);
        auto* second = new QLabel("Nueva Descripción", &w);
        auto* edit = new TzkDBEdit(&w);
        auto* other = new TzkDBEdit(&w);
        // The casts give the braced list a single element type; a range-for over mixed pointer
        // types would not compile.
        for (QWidget* x : {(QWidget*)label, (QWidget*)second, (QWidget*)edit, (QWidget*)other})
            layout->addWidget(x);
        QFont f = label->font();
        f.setBold(c.bold);
        f.setItalic(c.italic);
        f.setUnderline(c.underline);
        label->setFont(f);
        if (c.colour.isValid()) {
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, c.colour);
            label->setPalette(p);
        }
        // Read back from the palette instead of taken from the case, because the first case has no
        // valid colour to compare with.
        const QColor own = label->palette().color(QPalette::WindowText);
        // One label and the switch are set by property name and the other label by its setter, so
        // both ways in are exercised.
        edit->setProperty("Etiqueta1", QVariant::fromValue(label));
        edit->setEtiqueta2(second);
        edit->setProperty("Etiqueta", true);
        ASSERT_TRUE(w.showActive());

        edit->setFocus();
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        EXPECT_TRUE(label->font().bold());
        // Highlighting adds red and bold only; a label that was italic stays italic and one that
        // was not doesn't become so.
        EXPECT_EQ(label->font().italic(), c.italic);
        EXPECT_EQ(second->palette().color(QPalette::WindowText), QColor(255, 0, 0));

        other->setFocus();
        EXPECT_EQ(label->palette().color(QPalette::WindowText), own);
        EXPECT_EQ(label->font().bold(), c.bold);
        EXPECT_EQ(label->font().italic(), c.italic);
        EXPECT_EQ(label->font().underline(), c.underline);
        // The second label was never given a font of its own, so the bold it had during the focus
        // must be gone again.
        EXPECT_FALSE(second->font().bold());
    }
}

TEST_F(DBEditTest, DestroyedLabelsAreForgottenAndTheLastOneSwitchesHighlightingOff) {
    Window w;
    auto* edit = new TzkDBEdit(&w);
    auto* first = new QLabel(&w);
    auto* second = new QLabel(&w);
    edit->setEtiqueta1(first);
    edit->setEtiqueta2(second);
    edit->setEtiqueta(true);
    // The labels belong to the window, not to the edit, so one can die first. The edit must drop
    // its pointer, yet highlighting stays on while the second label is left. Deleting that one as
    // well turns it off.
    delete first;
    EXPECT_EQ(edit->etiqueta1(), nullptr);
    EXPECT_TRUE(edit->etiqueta());
    delete second;
    EXPECT_EQ(edit->etiqueta2(), nullptr);
    EXPECT_FALSE(edit->etiqueta());
}

TEST(DBEditDefaults, ConstructionValuesAndAlignment) {
    TzkDBEdit edit;
    EXPECT_TRUE(edit.property("EnterToTab").toBool());
    EXPECT_FALSE(edit.property("Etiqueta").toBool());
    EXPECT_EQ(edit.etiqueta1(), nullptr);
    EXPECT_EQ(edit.etiqueta2(), nullptr);
    EXPECT_EQ(edit.textAlignment(), Qt::AlignLeft);
    for (Qt::Alignment a : {Qt::AlignRight, Qt::AlignHCenter, Qt::AlignLeft}) {
        edit.setProperty("Alignment", QVariant::fromValue(a));
        // QLineEdit's alignment also carries vertical flags, so the horizontal part is masked out
        // before comparing.
        EXPECT_EQ(edit.alignment() & Qt::AlignHorizontal_Mask, a);
    }
}

// --- grid ----------------------------------------------------------------------

class GridTest : public SpanishLocale {
protected:
    void SetUp() override {
        SpanishLocale::SetUp();
        // The order fixes the column numbers the grid tests use: Codigo 0, Descripcion 1,
        // Seleccionar 2, CodigoNuevo 3, Importe 4. The type and size are chosen by name:
        // Descripcion gets size 35 and the others 4.
        for (const char* name : {"Codigo", "Descripcion", "Seleccionar", "CodigoNuevo", "Importe"})
            ds.addField(name, QByteArray(name) == "Seleccionar" ? FieldType::Integer
                                                               : QByteArray(name) == "Importe" ? FieldType::Double
                                                                                               : FieldType::String,
                        QByteArray(name) == "Descripcion" ? 35 : 4);
        ds.open();
        // Makes four records with the codes C0 to C3, so the rows run from 0 to 3 and row 3 is the
        // last. CodigoNuevo and Importe are left unset.
        for (int i = 0; i < 4; ++i) {
            ds.append();
            ds.fieldByName("Codigo").setAsString(QString("C%1").arg(i));
            ds.fieldByName("Descripcion").setAsString(QString("Serie %1").arg(i));
            ds.fieldByName("Seleccionar").setAsInteger(0);
            ds.post();
        }
        ds.first();
        source.setDataSet(&ds);
        grid = new TzkDBGrid(&w);
        grid->setObjectName("zkDBGridSeries");
        // Switched off before the grid can get the focus, since gaining or losing it is what reads
        // and writes the layout file. A test that wants the file turns this on itself.
        grid->setGuardarColumnas(false);
        grid->setDataSource(&source);
        grid->setCheckBoxField("Seleccionar");
        grid->resize(600, 300);
        // Removes a file left by an earlier run that was cut short; the tests that check whether
        // the file exists depend on this.
        QFile::remove(TzkDBGrid::layoutFilePath());
    }
    // The window and grid are still alive here, as members go after TearDown. Storing is switched
    // off before the file is removed, so a later loss of focus cannot write it again.
    void TearDown() override {
        grid->setGuardarColumnas(false);  // closing the window takes the focus away too
        QFile::remove(TzkDBGrid::layoutFilePath());
        SpanishLocale::TearDown();
    }
    // Makes a cell current through the view, the same road a user's move takes, so the dataset
    // follows to that row.
    void at(int row, int column) { grid->setCurrentIndex(grid->model()->index(row, column)); }
    // The point is in viewport coordinates, so mouse events built from it have to be sent to
    // grid->viewport() and not to the grid.
    QPoint cellCentre(int row, int column) {
        return grid->visualRect(grid->model()->index(row, column)).center();
    }

    // Members are destroyed in reverse order, so the window, and with it the grid, is still there
    // when source and ds go. The name given here is the first half of the layout group.
    Window w{"FormAsistente3"};
    zk::DataSet ds;
    zk::DataSource source;
    TzkDBGrid* grid = nullptr;
};

TEST_F(GridTest, FollowsTheDataSetBothWays) {
    ASSERT_EQ(grid->model()->columnCount(), 5);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    // Record numbers count from 1 and grid rows from 0: record 3 is row 2, and below, row 1 is
    // record 2.
    ds.setRecNo(3);
    EXPECT_EQ(grid->currentIndex().row(), 2);
    at(1, 1);
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(grid->currentField()->fieldName(), "Descripcion");
    ds.append();  // the new record gets a row and the grid goes to it
    EXPECT_EQ(grid->model()->rowCount(), 5);
    EXPECT_EQ(grid->currentIndex().row(), 4);
    EXPECT_EQ(grid->currentColumn(), 1);
    // Cancelling drops the unsaved record's row. The check then asks only that the grid and the
    // dataset agree, not that a given row is current.
    ds.cancel();
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(grid->currentIndex().row(), ds.currentRow());
}

TEST_F(GridTest, EnterAndTabMoveAcrossTheColumnsThenByRow) {
    struct Case {
        bool moveByRow;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row, column;        // where the key is pressed
        int toRow, toColumn;    // where the grid is afterwards
        bool raisesEvent;
    };
    // A move inside a row raises no key-down event, while one that leaves the row, or is stopped
    // at its edge, does. From (1,4) Enter goes to (2,0) with MoveByRow and stays at (1,4) without
    // it. Going back is tried both as Shift with Tab and as Backtab, since the key can arrive in
    // either form.
    const Case cases[] = {
        {true, Qt::Key_Return, Qt::NoModifier, 1, 2, 1, 3, false},  // third column: to the fourth, same row
        {true, Qt::Key_Return, Qt::NoModifier, 1, 4, 2, 0, true},   // fifth: on to the next row
        {true, Qt::Key_Enter, Qt::NoModifier, 1, 4, 2, 0, true},
        {true, Qt::Key_Tab, Qt::NoModifier, 1, 0, 1, 1, false},
        {true, Qt::Key_Tab, Qt::NoModifier, 1, 4, 2, 0, true},
        {true, Qt::Key_Tab, Qt::ShiftModifier, 2, 0, 1, 4, true},  // back to the previous row's last column
        {true, Qt::Key_Backtab, Qt::ShiftModifier, 2, 3, 2, 2, false},
        {true, Qt::Key_Return, Qt::NoModifier, 3, 4, 3, 4, true},   // the last row has no row after it
        {false, Qt::Key_Return, Qt::NoModifier, 1, 2, 1, 3, false},
        {false, Qt::Key_Return, Qt::NoModifier, 1, 4, 1, 4, true},  // swallowed, event still raised
        {false, Qt::Key_Tab, Qt::NoModifier, 1, 4, 1, 4, true},
        {false, Qt::Key_Backtab, Qt::ShiftModifier, 1, 0, 1, 0, true},
    };
    ASSERT_TRUE(w.showActive());
    grid->setFocus();
    int events = 0;
    QObject::connect(grid, &TzkDBGrid::keyDown, grid, [&](int& key, Qt::KeyboardModifiers) {
        if (key != Qt::Key_Shift)  // the test sends Shift as a key of its own
            ++events;
    });
    for (const Case& c : cases) {
        grid->setMoveByRow(c.moveByRow);
        at(c.row, c.column);
        // Reset after the cell is set, so that only what this key raises is counted.
        events = 0;
        QTest::keyClick(grid, c.key, c.modifiers);
        EXPECT_EQ(grid->currentIndex().row(), c.toRow) << c.key << " at " << c.row << "," << c.column;
        EXPECT_EQ(grid->currentIndex().column(), c.toColumn) << c.key << " at " << c.row << "," << c.column;
        EXPECT_EQ(ds.currentRow(), c.toRow);
        EXPECT_EQ(events > 0, c.raisesEvent) << c.key << " at " << c.row << "," << c.column;
        // Qt normally lets Tab carry the focus to another widget; the grid has to keep it in every
        // case, even where it cannot move.
        EXPECT_TRUE(grid->hasFocus());
    }
}

TEST_F(GridTest, WithoutMoveByRowTheArrowAndPageKeysDoNothing) {
    struct Case {
        bool moveByRow;
        bool enterToTab;
        Qt::Key key;
        int toRow;  // from row 1
    };
    // The keys are blocked only when MoveByRow is off and EnterToTab is on. With both off, Down
    // goes from row 1 to 2 as in a plain grid. Page Down with MoveByRow ends on row 3, the last of
    // the four.
    const Case cases[] = {
        {false, true, Qt::Key_Down, 1}, {false, true, Qt::Key_Up, 1},      {false, true, Qt::Key_PageDown, 1},
        {false, true, Qt::Key_PageUp, 1}, {true, true, Qt::Key_Down, 2},   {true, true, Qt::Key_Up, 0},
        {false, false, Qt::Key_Down, 2},  {true, true, Qt::Key_PageDown, 3},
    };
    ASSERT_TRUE(w.showActive());
    grid->setFocus();
    int events = 0;
    QObject::connect(grid, &TzkDBGrid::keyDown, grid, [&](int&, Qt::KeyboardModifiers) { ++events; });
    for (const Case& c : cases) {
        grid->setMoveByRow(c.moveByRow);
        grid->setEnterToTab(c.enterToTab);
        at(1, 1);
        events = 0;
        QTest::keyClick(grid, c.key);
        EXPECT_EQ(grid->currentIndex().row(), c.toRow) << c.key << " byRow " << c.moveByRow;
        EXPECT_EQ(ds.currentRow(), c.toRow);
        EXPECT_EQ(grid->currentIndex().column(), 1);
        // The event comes exactly once whether or not the key moves anything, so a user's handler
        // still sees the blocked keys.
        EXPECT_EQ(events, 1);
    }
}

TEST_F(GridTest, CheckBoxCellsChangeOnDoubleClickAndSpaceOnly) {
    ASSERT_TRUE(w.showActive());
    grid->setFocus();
    const int col = 2;
    // Counts a row as ticked when its record holds 1 or, on the current row, when the field does.
    // That way the check works both before and after a change is posted. The 2 is the position of
    // Seleccionar.
    auto ticked = [&](int row) { return ds.recordAt(row).at(2).toInt() == 1 || (ds.currentRow() == row && ds.fieldByName("Seleccionar").asInteger() == 1); };
    // Starts at a value the field never takes, so a handler that did not run cannot pass for one
    // that saw 0.
    int seenWhenDoubleClicked = -1;
    QObject::connect(grid, &QAbstractItemView::doubleClicked, grid,
            [&] { seenWhenDoubleClicked = ds.fieldByName("Seleccionar").asInteger(); });

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(1, col));
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, col));
    EXPECT_FALSE(ticked(1));  // a single click changes nothing

    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(1, col));
    EXPECT_EQ(seenWhenDoubleClicked, 0);  // the handler runs before the box changes
    EXPECT_TRUE(ticked(1));
    EXPECT_EQ(ds.state(), zk::DataSetState::Edit);  // left for the next post

    int valueOnKeyUp = -1;
    QObject::connect(grid, &TzkDBGrid::keyUp, grid, [&](int& key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Space)
            valueOnKeyUp = ds.fieldByName("Seleccionar").asInteger();
    });
    // The value goes from 1, left by the double click, to 0 here and to 1 with the next space.
    // keyClick sends press and release, and the key-up handler reads the field in the release, so
    // it sees the result of the press.
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_FALSE(ticked(1));
    EXPECT_EQ(valueOnKeyUp, 0);  // already changed when the key went down
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(valueOnKeyUp, 1);

    at(2, 1);  // not a check-box column: space and double click leave the value alone
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_FALSE(ticked(2));
    EXPECT_TRUE(ticked(1));  // moving away posted the change
    EXPECT_EQ(ds.recordAt(1).at(2).toInt(), 1);
}

/// A dataset that cannot store new records, as a query without an insert statement.
class ReadOnlyDataSet : public zk::DataSet {
public:
    // This is the one difference from the plain dataset, so the third refusal in the next test can
    // come only from this answer.
    bool canInsert() const override { return false; }
};

TEST_F(GridTest, InsertAddsARecordWhereTheGridAndItsDataSetAllowIt) {
    ASSERT_TRUE(w.showActive());
    grid->setFocus();
    EXPECT_TRUE(grid->allowInsert());  // on from construction
    // Starts from a middle row to tell inserting from appending: the new record takes row 2 and
    // the old one, C2, moves down to row 3.
    at(2, 1);
    QTest::keyClick(grid, Qt::Key_Insert);
    EXPECT_EQ(ds.state(), zk::DataSetState::Insert);
    EXPECT_EQ(grid->model()->rowCount(), 5);
    EXPECT_EQ(grid->currentIndex().row(), 2);  // the new record stands where the current one was
    EXPECT_EQ(ds.currentRow(), 2);
    ds.fieldByName("Codigo").setAsString("N");
    ds.post();
    EXPECT_EQ(ds.recordAt(2).at(0).toString(), "N");
    EXPECT_EQ(ds.recordAt(3).at(0).toString(), "C2");

    // The set-ups run in order on the same grid, and each undoes the one before: the second turns
    // inserting back on and the third restores the edit triggers. So in each round just one
    // condition stands in the way.
    struct Case { const char* what; std::function<void()> setUp; };
    ReadOnlyDataSet readOnly;
    readOnly.addField("Codigo", FieldType::String, 4);
    readOnly.open();
    // One record is put in by code, so that the grid has a row for at(0, 0) when it shows this
    // dataset.
    readOnly.append();
    readOnly.post();
    zk::DataSource readOnlySource(&readOnly);
    const Case refused[] = {
        {"allow-insert off", [&] { grid->setAllowInsert(false); }},
        {"a grid that cannot be edited",
         [&] {
             grid->setAllowInsert(true);
             grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
         }},
        {"a dataset that takes no new record",
         [&] {
             grid->setEditTriggers(QAbstractItemView::DoubleClicked);
             grid->setDataSource(&readOnlySource);
         }},
    };
    for (const Case& c : refused) {
        c.setUp();
        // Taken from the grid in each round, because the last set-up switches it to the other
        // dataset and the checks must look at the one on show.
        zk::DataSet& shown = *grid->dataSource()->dataSet();
        const int rows = grid->model()->rowCount();
        at(0, 0);
        QTest::keyClick(grid, Qt::Key_Insert);
        EXPECT_EQ(shown.state(), zk::DataSetState::Browse) << c.what;
        EXPECT_EQ(grid->model()->rowCount(), rows) << c.what;
    }
    // readOnly and readOnlySource are local and die at the end of this test, while the grid lives
    // on until the fixture goes. It must not be left attached to them.
    grid->setDataSource(&source);
}

TEST_F(GridTest, DecimalSeparatorInAFloatColumn) {
    ASSERT_TRUE(w.showActive());
    grid->setFocus();
    at(0, 4);
    // Typing on the cell opens the editor with that key already in it, so ".25" sent to the editor
    // completes "7,25". Enter then moves from (0,4) to (1,0), and leaving the row posts the 7.25
    // into record 0.
    QTest::keyClick(grid, '7');
    auto* editor = grid->findChild<TzkDBEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, ".25");
    EXPECT_EQ(s(editor->text()), "7,25");
    QTest::keyClick(editor, Qt::Key_Return);  // commits and moves as Enter on the grid does
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(grid->currentIndex().column(), 0);
    EXPECT_DOUBLE_EQ(ds.recordAt(0).at(4).toDouble(), 7.25);

    at(1, 4);
    QTest::keyClick(grid, '.');  // the first key already goes in as the separator
    // Found through the focus instead of findChild, since a view deletes its closed editors later
    // and the first one may still be among the grid's children.
    editor = qobject_cast<TzkDBEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(s(editor->text()), ",");
    // Escape closes the editor, so the lone separator is not committed as a value.
    QTest::keyClick(editor, Qt::Key_Escape);

    // Enter on the very last cell has nowhere to go, but still stores what was typed
    at(3, 4);
    QTest::keyClick(grid, '5');
    editor = qobject_cast<TzkDBEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(3, 4));
    EXPECT_TRUE(grid->hasFocus());
    // Read from the field and not from the record: no row was left, so nothing has forced a post.
    EXPECT_DOUBLE_EQ(ds.fieldByName("Importe").asFloat(), 5.0);
}

TEST_F(GridTest, ConstructionLook) {
    TzkDBGrid fresh;
    EXPECT_TRUE(fresh.property("EnterToTab").toBool());
    EXPECT_TRUE(fresh.property("MoveByRow").toBool());
    EXPECT_TRUE(fresh.property("GuardarColumnas").toBool());
    EXPECT_TRUE(fresh.property("FiltrarRejillas").toBool());
    EXPECT_FALSE(fresh.layoutFileAttributes());
    EXPECT_EQ(fresh.titleColor(), QColor(253, 224, 138));
    EXPECT_EQ(fresh.titleLines(), 2);
    EXPECT_EQ(fresh.titleFont().families().value(0), "Verdana");
    EXPECT_EQ(fresh.titleFont().pointSize(), 9);
    EXPECT_TRUE(fresh.titleFont().bold());
    EXPECT_EQ(fresh.horizontalHeader()->palette().color(QPalette::ButtonText), QColor(42, 42, 42));
    EXPECT_EQ(fresh.font().families().value(0), "Verdana");
    EXPECT_EQ(fresh.font().pointSize(), 8);
    EXPECT_FALSE(fresh.font().bold());
    EXPECT_EQ(fresh.palette().color(QPalette::Text), QColor(42, 42, 42));
    // two title lines tall, and columns as wide as their characters ask
    const int line = QFontMetrics(fresh.titleFont()).height();
    EXPECT_GE(fresh.horizontalHeader()->sizeHint().height(), 2 * line);
    // Each entry is field name, width in characters and title, parted by tabs. 24 characters
    // against 6 is a ratio of 4; asking for more than 3 leaves room for fixed padding in the
    // column widths.
    grid->setSelected({"Codigo\t6\tCodigo", "Descripcion\t24\tDescripción"});
    EXPECT_GT(grid->columnWidth(1), 3 * grid->columnWidth(0));
    // the title row runs on in the title colour past the last column
    const QImage titles = grid->horizontalHeader()->viewport()->grab().toImage();
    // The first point lies near the right edge, past the two narrow columns, and the second inside
    // the first title. Both are near the top, to keep off the lettering.
    EXPECT_EQ(titles.pixelColor(titles.width() - 3, 4), QColor(253, 224, 138));
    EXPECT_EQ(titles.pixelColor(3, 4), QColor(253, 224, 138));
}

TEST_F(GridTest, CellColoursComeFromOnDrawColumnCell) {
    std::vector<std::tuple<int, QString, bool>> seen;
    // The handler notes each cell it is asked about and colours through style. The focused branch
    // comes last, so it would win over the Codigo colour if both applied. The field is checked for
    // null before its name is read.
    grid->OnDrawColumnCell = [&](const QRect&, int column, zk::Field* field, const TzkGridDrawState& state,
                                 TzkCellStyle& style) {
        seen.emplace_back(column, field ? field->fieldName() : QString(), state.focused);
        if (field && field->fieldName() == "Codigo")
            style.background = QColor(255, 230, 204);
        if (state.focused) {
            style.background = QColor(0, 0, 128);
            style.text = Qt::white;
            style.font.setBold(true);
        }
    };
    ASSERT_TRUE(w.showActive());
    at(1, 3);
    // Grabbing paints the viewport at once, so the handler has run and seen is filled by the time
    // the checks below are made.
    const QImage image = grid->viewport()->grab().toImage();
    const QRect codigo = grid->visualRect(grid->model()->index(2, 0));
    const QRect current = grid->visualRect(grid->model()->index(1, 3));
    // One pixel in from the corner is cell background, clear of the grid lines and the text.
    EXPECT_EQ(image.pixelColor(codigo.topLeft() + QPoint(1, 1)), QColor(255, 230, 204));
    EXPECT_EQ(image.pixelColor(current.topLeft() + QPoint(1, 1)), QColor(0, 0, 128));
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::make_tuple(3, QString("CodigoNuevo"), true)), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::make_tuple(1, QString("Descripcion"), false)), seen.end());
}

TEST_F(GridTest, LayoutFileOnlyWithGuardarColumnas) {
    auto* other = new TzkDBEdit(&w);
    // Placed below the grid, which is 300 high in a window of 400. It serves only to take the
    // focus away, which is when a changed layout is stored.
    other->move(0, 350);
    ASSERT_TRUE(w.showActive());
    const QString path = TzkDBGrid::layoutFilePath();
    EXPECT_TRUE(path.endsWith("/Rejillas.ini"));

    // off, as in the wizard's grids: nothing read or written
    grid->setFocus();
    other->setFocus();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(grid->layoutFileAttributes());

    // on: the focus stores the layout under the window's and the grid's names
    grid->setGuardarColumnas(true);
    grid->setFocus();
    EXPECT_TRUE(grid->layoutFileAttributes());
    ASSERT_TRUE(QFile::exists(path));
    // Doubled while the grid has the focus, so the new width reaches the file when the focus goes
    // to the other edit.
    grid->setColumnWidth(1, grid->columnWidth(1) * 2);
    other->setFocus();
    {
        QSettings ini(path, QSettings::IniFormat);
        ini.beginGroup("FormAsistente3zkDBGridSeries");
        // One key for each of the grid's five columns, Columna001 to Columna005.
        EXPECT_EQ(ini.childKeys().size(), 5);
        const QStringList second = ini.value("Columna002").toString().split('\t');
        EXPECT_EQ(s(second.value(0)), "Descripcion");
        // Widths are stored in characters, so 35 doubled gives 70. The pixel width is converted
        // back to characters, and the margin of one allows for rounding.
        EXPECT_NEAR(second.value(1).toInt(), 70, 1);  // twice the field's 35 characters
    }

    // a stored layout is loaded on the next focus; one that does not fit is replaced
    grid->setSelected({"Codigo\t4\tCodigo"});
    {
        // The inner scope matters: QSettings writes its changes out at the latest when it is
        // destroyed, which has to happen before the grid reads the file on focus.
        QSettings ini(path, QSettings::IniFormat);
        ini.beginGroup("FormAsistente3zkDBGridSeries");
        ini.remove("Columna005");
    }
    grid->setFocus();
    EXPECT_EQ(grid->model()->columnCount(), 1);  // four stored entries against one column: replaced
    other->setFocus();
    // With this off, a stored layout may differ in column count from the grid. The replaced file
    // holds one entry, Codigo; adding Columna002 makes two, and the one-column grid now takes both
    // instead of overwriting them.
    grid->setFiltrarRejillas(false);
    {
        QSettings ini(path, QSettings::IniFormat);
        ini.beginGroup("FormAsistente3zkDBGridSeries");
        ini.setValue("Columna002", "Descripcion\t30\tNombre");
    }
    grid->setFocus();
    ASSERT_EQ(grid->model()->columnCount(), 2);
    // The third part of the stored entry becomes the header, so the title comes from the file and
    // not from the field's name.
    EXPECT_EQ(s(grid->model()->headerData(1, Qt::Horizontal).toString()), "Nombre");
}

// --- button, check box, radio groups --------------------------------------------

TEST(ButtonTest, DialogKeys) {
    Window w;
    auto* row = new QHBoxLayout(&w);
    // Two buttons share this panel and a third stands outside it, directly in the window. If an
    // arrow key left the panel, the third would get the focus and the steps below would fail.
    auto* panel = new QWidget(&w);
    auto* inner = new QHBoxLayout(panel);
    auto* siguiente = new TzkButton("Siguiente  >", panel);
    auto* cancelar = new TzkButton("&Cancelar", panel);
    inner->addWidget(siguiente);
    inner->addWidget(cancelar);
    auto* outside = new TzkButton("Fuera", &w);
    row->addWidget(panel);
    row->addWidget(outside);
    cancelar->setCancel(true);
    EXPECT_TRUE(siguiente->property("EnterToTab").toBool());
    ASSERT_TRUE(w.showActive());
    QSignalSpy nextClicks(siguiente, &QPushButton::clicked);
    QSignalSpy cancelClicks(cancelar, &QPushButton::clicked);

    siguiente->setFocus();
    QTest::keyClick(siguiente, Qt::Key_Return);
    EXPECT_EQ(nextClicks.count(), 1);
    QTest::keyClick(siguiente, Qt::Key_Space);
    EXPECT_EQ(nextClicks.count(), 2);
    // The focus is on the other button, yet Escape clicks the one marked as Cancel. The focused
    // button's count stays at 2, from Return and Space.
    QTest::keyClick(siguiente, Qt::Key_Escape);
    EXPECT_EQ(cancelClicks.count(), 1);
    EXPECT_EQ(nextClicks.count(), 2);

    // the arrows stay inside the buttons' own panel, wrapping round
    struct Step {
        TzkButton* from;
        Qt::Key key;
        TzkButton* to;
    };
    // With just two buttons every second move wraps: Down on the last goes to the first, and Left
    // on the first goes to the last.
    const Step steps[] = {{siguiente, Qt::Key_Right, cancelar}, {cancelar, Qt::Key_Down, siguiente},
                          {siguiente, Qt::Key_Left, cancelar}, {cancelar, Qt::Key_Up, siguiente}};
    for (const Step& st : steps) {
        st.from->setFocus();
        QTest::keyClick(st.from, st.key);
        EXPECT_TRUE(st.to->hasFocus()) << st.key;
    }
}

TEST(ButtonTest, EnterInAnEditOfADialogPressesNoButton) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit(&dialog);
    auto* siguiente = new TzkButton("Siguiente  >", &dialog);
    auto* cancelar = new TzkButton("&Cancelar", &dialog);
    layout->addWidget(edit);
    layout->addWidget(siguiente);
    layout->addWidget(cancelar);
    cancelar->setCancel(true);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QSignalSpy nextClicks(siguiente, &QPushButton::clicked);
    QSignalSpy cancelClicks(cancelar, &QPushButton::clicked);
    // Qt makes a push button inside a QDialog auto-default unless told otherwise, and Enter in a
    // line edit would then press it.
    EXPECT_FALSE(siguiente->autoDefault());
    // Focus on a button and back: Qt would make an auto-default button the default.
    siguiente->setFocus();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_EQ(nextClicks.count(), 0);
    EXPECT_EQ(cancelClicks.count(), 0);
    // Enter must not close the dialog either, which a pressed default button could have done.
    EXPECT_TRUE(dialog.isVisible());
}

TEST(CheckBoxTest, EnterMovesOnWithoutTogglingAndTheFieldFollows) {
    zk::DataSet ds;
    ds.addField("PEDIDOVENTASN", FieldType::SmallInt);
    ds.open();
    ds.append();
    ds.fieldByName("PEDIDOVENTASN").setAsInteger(1);
    ds.post();
    zk::DataSource source(&ds);

    Window w;
    auto* layout = new QVBoxLayout(&w);
    auto* box = new TzkDBCheckBox("Número Pedido Ventas", &w);
    auto* next = new TzkDBEdit(&w);
    layout->addWidget(box);
    layout->addWidget(next);
    box->setDataSource(&source);
    box->setDataField("PEDIDOVENTASN");
    EXPECT_TRUE(box->isChecked());
    ASSERT_TRUE(w.showActive());

    int keys = 0;
    QObject::connect(box, &TzkDBCheckBox::keyDown, box, [&](int&, Qt::KeyboardModifiers) { ++keys; });
    box->setFocus();
    // Return moves on and raises the key-down event once, but the tick and the field value behind
    // it stay as they were.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(next->hasFocus());
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(keys, 1);

    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_TRUE(next->hasFocus());

    box->setFocus();
    // Space does toggle: AutoEdit starts an edit and the field goes from 1 to 0. Cancelling brings
    // back the stored 1, and the box follows it.
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(ds.fieldByName("PEDIDOVENTASN").asInteger(), 0);
    ds.cancel();
    EXPECT_TRUE(box->isChecked());

    // The cancel above left the dataset in browse mode and the box still has the focus, so the
    // next space would need AutoEdit to start an edit.
    source.AutoEdit = false;  // nothing to edit: the box keeps its state
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_TRUE(box->isChecked());
}

TEST(RadioGroupTest, DataGroupShowsAndWritesItsValuesAndEnterLeavesTheGroup) {
    zk::DataSet ds;
    ds.addField("PRIVADOSN", FieldType::SmallInt);
    ds.open();
    ds.append();
    ds.fieldByName("PRIVADOSN").setAsInteger(1);
    ds.post();
    zk::DataSource source(&ds);

    Window w;
    auto* layout = new QVBoxLayout(&w);
    auto* group = new TzkDBRadioGroup(&w);
    auto* next = new TzkDBEdit(&w);
    layout->addWidget(group);
    layout->addWidget(next);
    group->setCaption("  Tipo  ");
    group->setItems({"Normal", "Proforma"});
    // Values pair with items by position: a field holding 1 matches "1" and selects index 1,
    // Proforma.
    group->setValues({"0", "1"});
    // Connected before the data source is set, so the first load from the field is counted as
    // well: one change here, and a second one after the click.
    QSignalSpy changes(group, &TzkDBRadioGroup::changed);
    group->setDataSource(&source);
    group->setDataField("PRIVADOSN");
    EXPECT_EQ(group->itemIndex(), 1);
    EXPECT_EQ(changes.count(), 1);
    ASSERT_TRUE(w.showActive());

    group->button(0)->click();
    EXPECT_EQ(ds.fieldByName("PRIVADOSN").asInteger(), 0);
    EXPECT_EQ(changes.count(), 2);
    ds.cancel();
    EXPECT_EQ(group->itemIndex(), 1);

    source.AutoEdit = false;
    // A radio button checks itself when clicked, so the group has to put the old choice back when
    // the dataset cannot be edited. Both its own index and the button are checked, since they
    // could disagree.
    group->button(0)->click();
    EXPECT_EQ(group->itemIndex(), 1);
    EXPECT_TRUE(group->button(1)->isChecked());

    group->button(1)->setFocus();
    // Enter leaves the group as a whole and doesn't step to another of its buttons.
    QTest::keyClick(group->button(1), Qt::Key_Return);
    EXPECT_TRUE(next->hasFocus());
}

TEST(RadioGroupTest, FrameInBorderColourBrokenByTheCaption) {
    TzkRadioGroup group;
    group.resize(200, 80);
    group.setItems({"Defecto", "Cliente"});
    group.setColor(QColor(255, 255, 255));
    group.setBorderColor(QColor(200, 0, 0));
    EXPECT_EQ(TzkRadioGroup().borderColor(), TzkRadioGroup().palette().color(QPalette::Dark));
    const int h = group.fontMetrics().height();
    // The top line of the frame runs through the middle of the caption's height: with a font 16
    // high, it is at y = 7.
    const int lineY = h / 2 - 1;

    QImage image = group.grab().toImage();
    // The group is 200 by 80, so its outermost columns are 0 and 199, and y = 50 is well below the
    // caption. Image pixels match widget coordinates only at a device pixel ratio of 1.
    EXPECT_EQ(image.pixelColor(0, 50), QColor(200, 0, 0));    // left edge of the frame
    EXPECT_EQ(image.pixelColor(199, 50), QColor(200, 0, 0));  // right edge
    EXPECT_EQ(image.pixelColor(12, lineY), QColor(200, 0, 0));  // no caption: the top line is whole

    group.setCaption("      ");  // blanks only, so the gap shows plainly
    image = group.grab().toImage();
    // The line is broken at x = 12, where the background shows, and runs on at 150, beyond the
    // caption.
    EXPECT_EQ(image.pixelColor(12, lineY), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(150, lineY), QColor(200, 0, 0));
    // The caption moves to the other side with the layout direction, so the gap is mirrored from x
    // = 12 to 199 - 12 = 187 and the left end of the line is whole again.
    group.setLayoutDirection(Qt::RightToLeft);
    image = group.grab().toImage();
    EXPECT_EQ(image.pixelColor(12, lineY), QColor(200, 0, 0));
    EXPECT_EQ(image.pixelColor(199 - 12, lineY), QColor(255, 255, 255));
}

} // namespace
