// The grid's item model over a dataset: rows, columns, the edit buffer, writes through
// the data source, check-box columns and the notifications a view follows.
#include "components/Dialogs.h"
#include "components/data/DataSet.h"
#include "components/zkDataLink.h"
#include "components/zkDataSetModel.h"

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

using zk::DataSetModel;
using zk::FieldType;
using zk::Value;

namespace {

// The selection table of the series grid in small: two texts, a tick, a number.
class DataSetModelTest : public ::testing::Test {
protected:
    // The fields must exist before the dataset opens, and the rows are in place before the model
    // is linked, so each test starts with a filled model whose current record is A. The Spanish
    // default locale gives the decimal comma and the grouping dot that the expected texts rely on.
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        ds.addField("Codigo", FieldType::String, 4);
        ds.addField("Descripcion", FieldType::String, 35).setDisplayLabel("Descripción");
        ds.addField("Seleccionar", FieldType::Integer);
        ds.addField("Importe", FieldType::Double);
        ds.open();
        addRow("A", "Primera", 0, 1.5);
        addRow("B", "Segunda", 1, 2.0);
        addRow("C", "Tercera", 0, 1234.25);
        ds.first();
        source.setDataSet(&ds);
        model.setDataSource(&source);
    }
    // The default locale belongs to the whole process, so it goes back to C to keep other tests
    // from depending on run order.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Fills one record by way of the edit buffer: append starts it, the fields are set by name,
    // and post stores it.
    void addRow(const QString& code, const QString& name, int tick, double amount) {
        ds.append();
        ds.fieldByName("Codigo").setAsString(code);
        ds.fieldByName("Descripcion").setAsString(name);
        ds.fieldByName("Seleccionar").setAsInteger(tick);
        ds.fieldByName("Importe").setAsFloat(amount);
        ds.post();
    }
    QString text(int row, int col, int role = Qt::DisplayRole) {
        return model.data(model.index(row, col), role).toString();
    }

    // Declaration order matters: members are destroyed in reverse, so the model goes before the
    // source it points to, and the source before the dataset.
    zk::DataSet ds;
    zk::DataSource source;
    DataSetModel model;
};

TEST_F(DataSetModelTest, EveryFieldByDefaultWithTitlesAndRecords) {
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Codigo");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Descripción");
    EXPECT_EQ(text(1, 0), "B");
    EXPECT_EQ(text(2, 1), "Tercera");
    EXPECT_EQ(text(0, 3), "1,5");                 // the locale's decimal separator
    EXPECT_EQ(text(2, 3, Qt::EditRole), "1234,25");  // no grouping in the edit text
    // The role may carry a vertical flag too, so only the right-align bit is compared.
    EXPECT_EQ(model.data(model.index(0, 3), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
}

TEST_F(DataSetModelTest, ChosenColumnsInTheirOrderWithTitlesAndWidths) {
    // Each line holds tab-separated parts: field name, width, title and an optional T that makes
    // the column read-only. Names match without regard to case, and a ~ in the title becomes a
    // line break in the header.
    model.setSelectedLines({"DescripcionNueva\t24\tNo existe", "Descripcion\t24\tDescripción~larga", "codigo\t6\tCodigo"});
    ASSERT_EQ(model.columnCount(), 2);  // a field the dataset lacks is left out
    EXPECT_EQ(model.columns()[0].width, 24);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Descripción\nlarga");
    // The skipped line takes no position: Descripcion is column 0 and Codigo column 1.
    EXPECT_EQ(model.columnOf("CODIGO"), 1);
    EXPECT_EQ(text(0, 1), "A");
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    model.setSelectedLines({"Codigo\t6\tCodigo\tT", "Descripcion\t24\tDescripción\tF"});
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);  // read-only column
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    // The round trip is not literal: T is written back, but F is the default and is left off.
    EXPECT_EQ(model.selectedLines(), (QStringList{"Codigo\t6\tCodigo\tT", "Descripcion\t24\tDescripción"}));
    // An empty title and a width of 0 fall back to the field's own values.
    model.setColumns({{"Importe", {}, 0, false}});
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Importe");
    EXPECT_EQ(model.columns()[0].width, 10);  // the field's own display width
}

TEST_F(DataSetModelTest, CurrentRowShowsTheEditBufferAndInsertsHaveARowOfTheirOwn) {
    // Record numbers count from 1 while model rows and recordAt count from 0, so record 2 is row
    // 1.
    ds.setRecNo(2);
    ds.edit();
    ds.fieldByName("Codigo").setAsString("BX");
    EXPECT_EQ(text(1, 0), "BX");
    // The stored record keeps B until a post; only the model shows the pending BX.
    EXPECT_EQ(ds.recordAt(1).at(0).toString(), "B");
    ds.cancel();
    EXPECT_EQ(text(1, 0), "B");

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    ds.setRecNo(2);
    // The unposted record takes row 1 and pushes B to row 2, giving four rows over three stored
    // records.
    ds.insert();  // before B
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.currentRow(), 1);
    EXPECT_EQ(text(1, 0), "");
    EXPECT_EQ(text(2, 0), "B");
    ds.fieldByName("Codigo").setAsString("N");
    EXPECT_EQ(text(1, 0), "N");
    ds.cancel();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(text(1, 0), "B");
    // Insert and cancel each change the row count, hence at least two resets; extra ones are
    // tolerated.
    EXPECT_GE(resets.count(), 2);
}

// Leaving an untouched insert discards it, while a modified one is posted. With the new row at 1,
// C sits at row 3; after a discard it slides to row 2, after a post it stays at 3. The chosen row
// therefore has to be followed as a record, not as a fixed number.
TEST_F(DataSetModelTest, LeavingAnInsertedRowLandsOnTheRowThatWasChosen) {
    struct Case {
        bool modified;
        int chosenRow;   // in the view while the new row sits at row 1
        QString landsOn;
    };
    const Case cases[] = {{false, 3, "C"}, {true, 3, "C"}, {false, 0, "A"}, {true, 0, "A"}};
    for (const Case& c : cases) {
        ds.setRecNo(2);
        ds.insert();
        if (c.modified)
            ds.fieldByName("Codigo").setAsString("N");
        model.setCurrentRow(c.chosenRow);
        EXPECT_EQ(ds.fieldByName("Codigo").asString(), c.landsOn) << c.modified << " " << c.chosenRow;
        EXPECT_EQ(model.currentRow(), ds.currentRow());
        if (c.modified) {  // drop the posted row again for the next case
            // The cursor is on the chosen record by now, so without this search the delete would
            // remove A or C instead of N.
            ds.locate("Codigo", Value("N"));
            ds.deleteRecord();
        }
    }
}

// A write to row 2 moves the dataset to record 3, starts editing and parses the text with the
// locale's comma. The value stays in the edit buffer until something posts it.
TEST_F(DataSetModelTest, WritingACellMovesEditsAndSetsTheField) {
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.setData(model.index(2, 3), "2,25"));
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_EQ(ds.state(), zk::DataSetState::Edit);
    EXPECT_DOUBLE_EQ(ds.fieldByName("Importe").asFloat(), 2.25);
    EXPECT_EQ(text(2, 3), "2,25");
    EXPECT_GE(changed.count(), 1);

    // moving to another row posts the change first
    EXPECT_TRUE(model.setData(model.index(0, 0), "Z"));
    EXPECT_DOUBLE_EQ(ds.recordAt(2).at(3).toDouble(), 2.25);
    EXPECT_EQ(text(0, 0), "Z");
    ds.post();

    // Text that does not parse as a number is refused, and the stored 1.5 remains.
    EXPECT_FALSE(model.setData(model.index(0, 3), "no es un número"));
    EXPECT_DOUBLE_EQ(ds.recordAt(0).at(3).toDouble(), 1.5);
}

TEST_F(DataSetModelTest, WithoutAutoEditCellsAreNotWritten) {
    // With AutoEdit off the model may not start an edit itself, so the write is refused and the
    // dataset stays in Browse.
    source.AutoEdit = false;
    EXPECT_FALSE(model.setData(model.index(1, 0), "Q"));
    EXPECT_EQ(ds.state(), zk::DataSetState::Browse);
    EXPECT_EQ(text(1, 0), "B");
    ds.setRecNo(2);
    ds.edit();  // editing started elsewhere: the cell is written
    EXPECT_TRUE(model.setData(model.index(1, 0), "Q"));
    EXPECT_EQ(text(1, 0), "Q");
}

TEST_F(DataSetModelTest, CheckBoxColumnsTickWithTheirOwnValues) {
    const int col = model.columnOf("Seleccionar");
    EXPECT_FALSE(model.flags(model.index(0, col)) & Qt::ItemIsUserCheckable);
    // Without explicit values a tick is stored as 1 and its absence as 0.
    model.setCheckBoxField("SELECCIONAR");
    ASSERT_TRUE(model.isCheckBoxColumn(col));
    EXPECT_TRUE(model.flags(model.index(0, col)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, col)) & Qt::ItemIsEditable);
    EXPECT_EQ(model.data(model.index(0, col), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(model.data(model.index(1, col), Qt::CheckStateRole).toInt(), Qt::Checked);
    // No display text is given, so a view does not draw the number beside the box.
    EXPECT_FALSE(model.data(model.index(1, col), Qt::DisplayRole).isValid());

    EXPECT_TRUE(model.setData(model.index(0, col), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(ds.fieldByName("Seleccionar").asInteger(), 1);
    // Writing to row 1 leaves row 0, which posts its tick; that is why the stored record 0 reads 1
    // below.
    EXPECT_TRUE(model.setData(model.index(1, col), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(ds.fieldByName("Seleccionar").asInteger(), 0);
    EXPECT_EQ(ds.recordAt(0).at(2).toInt(), 1);

    // The first value stands for ticked and the second for unticked, so ticking stores 5.
    model.setCheckBoxField("Seleccionar", Value(int32_t(5)), Value(int32_t(7)));
    EXPECT_TRUE(model.setData(model.index(2, col), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(ds.fieldByName("Seleccionar").asInteger(), 5);
    // the tick survives a new column list
    model.setSelectedLines({"Seleccionar\t9\tSeleccionar"});
    // Seleccionar moved from column 2 to column 0, so the setting has to follow the field and not
    // the column number.
    EXPECT_TRUE(model.isCheckBoxColumn(0));
}

TEST_F(DataSetModelTest, NotificationsAViewFollows) {
    QSignalSpy current(&model, &DataSetModel::currentRowChanged);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    ds.last();
    ASSERT_FALSE(current.isEmpty());
    EXPECT_EQ(current.last().at(0).toInt(), 2);
    // The vertical header marks the current row with a triangle and leaves the others blank.
    EXPECT_EQ(model.headerData(2, Qt::Vertical).toString(), QString(QChar(0x25B6)));
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), "");

    ds.edit();
    // Signals from the cursor move and from entering edit are dropped, so the count below covers
    // the one field change alone.
    changed.clear();
    ds.fieldByName("Descripcion").setAsString("Otra");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(2, 1));
    ds.post();
    EXPECT_EQ(resets.count(), 0);  // same rows and columns: no rebuild

    ds.close();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    // With no rows there is no current one, which is reported as -1.
    EXPECT_EQ(model.currentRow(), -1);
    ds.open();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 4);  // a memory table keeps its fields
}

// Format strings use a neutral comma and dot that the locale replaces. A # digit appears only when
// needed and a 0 is forced: 1234.567 rounds to 1.234,57, while 0.5 under 0.00 gives 0,50. In date
// formats mm is the month and nn the minutes. A null value gives empty text whatever the format.
TEST(DataSetModelFormats, DisplayFormatsOfTheSearchWindow) {
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    struct Case {
        FieldType type;
        Value value;
        QString format;
        QString shown;
    };
    const Case cases[] = {
        {FieldType::Double, Value(1234.5), "#,##0.##", "1.234,5"},
        {FieldType::Double, Value(1234.567), "#,##0.##", "1.234,57"},
        {FieldType::Double, Value(1234.0), "#,##0.##", "1.234"},
        {FieldType::Integer, Value(int32_t(1234567)), "#,##0.##", "1.234.567"},
        {FieldType::Double, Value(0.5), "0.00", "0,50"},
        {FieldType::Double, Value(2.5), "", "2,5"},
        {FieldType::Date, Value(QDateTime(QDate(2024, 3, 7), QTime(0, 0))), "dd/mm/yyyy", "07/03/2024"},
        {FieldType::Timestamp, Value(QDateTime(QDate(2024, 3, 7), QTime(9, 5))), "dd/mm/yyyy hh:nn", "07/03/2024 09:05"},
        {FieldType::Timestamp, Value(QDateTime(QDate(2024, 3, 7), QTime(9, 5))), "", "07/03/2024 09:05:00"},
        {FieldType::Integer, Value(), "#,##0.##", ""},
        {FieldType::Double, Value(-1234.5), "#,##0.##", "-1.234,5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zk::formatValue(c.type, c.value, c.format).toStdString(), c.shown.toStdString())
            << c.format.toStdString();

    // The same format applied through a model: the field name matches in any case, and the edit
    // text ignores the format, so 9876.5 is edited without grouping.
    zk::DataSet ds;
    ds.addField("N", FieldType::Double);
    ds.open();
    ds.append();
    ds.fieldByName("N").setAsFloat(9876.5);
    ds.post();
    zk::DataSource source(&ds);
    DataSetModel model(&source);
    model.setDisplayFormat("n", "#,##0.##");
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "9.876,5");
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole).toString(), "9876,5");
    // There is no fixture here to restore the locale. The checks above are all EXPECT, so a failed
    // one still reaches this line.
    QLocale::setDefault(QLocale::c());
}

} // namespace
