// Who shows what: the datasets open no window. What the design has them show themselves
// goes through the presenter the program installs; without one the error goes on to the
// caller of the operation.
#include "TestDatabase.h"
#include "TestMessages.h"

#include "components/data/ErrorPresenter.h"
#include "components/data/zkIBDataSet.h"
#include "components/data/zkIBQuery.h"
#include "components/data/zkRxMemoryData.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace testing_support;

// Reads the .h and .cpp files directly in the data folder and tries one pattern on each. The list
// must not be empty, otherwise a wrong source path would let the loop pass without checking a
// file.
TEST(ErrorPolicy, TheDatasetsIncludeNoDialog) {
    const QDir data(QStringLiteral(ASISTENTE_SOURCE_DIR "/src/components/data"));
    const QStringList sources = data.entryList({"*.h", "*.cpp"}, QDir::Files);
    ASSERT_FALSE(sources.isEmpty());
    // MultilineOption lets ^ match at the start of each line, not just of the file. The closing
    // quote or bracket belongs to the pattern, so an include of QWidget matches while a longer
    // name starting with QWidget does not.
    const QRegularExpression dialogInclude(
        R"(^\s*#\s*include\s+["<](components/Dialogs\.h|QMessageBox|QDialog|QInputDialog|QtWidgets|QWidget|QApplication)[">])",
        QRegularExpression::MultilineOption);
    for (const QString& name : sources) {
        QFile f(data.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QRegularExpressionMatch m = dialogInclude.match(QString::fromUtf8(f.readAll()));
        EXPECT_FALSE(m.hasMatch()) << name.toStdString() << " includes " << m.captured(1).toStdString();
    }
}

TEST(ErrorPolicy, TheProgramsPresenterShowsWhatTheDatasetsReport) {
    // The application object installs it: the open goes on after the message.
    Messages messages;
    zk::TzkRxMemoryData t;
    t.addField("Codigo", db::FieldType::String, 4);
    // The handler's exception does not leave open(): it becomes a message prefixed with
    // DoBeforeOpen, and the data set still ends up active.
    t.BeforeOpen = [](zk::DataSet&) { throw db::Error("sin memoria"); };
    t.open();
    EXPECT_TRUE(t.active());
    EXPECT_EQ(messages.shown, QStringList{"Error en DoBeforeOpen: sin memoria"});
}

TEST(ErrorPolicy, WithoutAPresenterTheErrorReachesTheCaller) {
    Messages messages;
    // Replaces the installed presenter by one without callbacks for the rest of the scope.
    // Messages stays in place, so its empty list shows that the error took no other way to the
    // screen.
    zk::ScopedErrorPresenter none({});
    zk::TzkRxMemoryData t;
    t.addField("Codigo", db::FieldType::String, 4);
    t.BeforeOpen = [](zk::DataSet&) { throw db::Error("sin memoria"); };
    EXPECT_THROW(t.open(), db::Error);
    EXPECT_FALSE(t.active());
    EXPECT_TRUE(messages.shown.isEmpty());

    // A question nobody can be asked counts as agreed, as when no question is set.
    EXPECT_TRUE(zk::presentQuestion(QStringLiteral("¿Confirma?")));
}

TEST(ErrorPolicy, AQuestionBeforeACommitGoesThroughThePresenter) {
    auto database = TestDatabase::createEmpty();
    auto session = database->open();
    session->exec("CREATE TABLE SERIES (IDSERIES INTEGER NOT NULL PRIMARY KEY, CODIGO VARCHAR(4))");
    QStringList asked;
    // The first callback takes errors and drops them; the second records each question and agrees
    // to it.
    zk::ScopedErrorPresenter presenter({[](const QString&) {},
                                        [&](const QString& question) {
                                            asked << question;
                                            return true;
                                        }});
    zk::TzkIBDataSet ds;
    ds.setDatabase(&session->connection);
    ds.setTransaction(&session->transaction);
    ds.SelectSQL() << "SELECT IDSERIES, CODIGO FROM SERIES";
    ds.InsertSQL() << "INSERT INTO SERIES (IDSERIES, CODIGO) VALUES (:IDSERIES, :CODIGO)";
    // All three switches are set because the post is to commit by itself and to ask first.
    ds.ControlTransacciones = true;
    ds.CommitOnPost = true;
    ds.AvisoCommit = true;
    ds.TextoAvisoCommit = QStringLiteral("¿Guardar los cambios?");
    ds.open();
    ds.append();
    ds.fieldByName("IDSERIES").setAsInteger(1);
    ds.fieldByName("CODIGO").setAsString("A");
    ds.post();
    EXPECT_EQ(asked, QStringList{"¿Guardar los cambios?"});
    // The answer was yes, so the commit has run and nothing is left pending.
    EXPECT_FALSE(ds.pending());
}
