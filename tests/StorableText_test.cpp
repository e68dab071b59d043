// Text the database cannot store is refused at input: the data edit (bound and unbound),
// the lookup edit and the panel edits of the series selection take no character outside
// Windows-1252, however it comes in, and name it in a message; Windows-1252 text passes.
#include "SeriesFixture.h"

#include "components/data/DataSet.h"
#include "components/zkDBEdit.h"
#include "components/zkDBEditLookupSrc.h"
#include "components/zkDBGrid.h"
#include "wizard/Asistente3.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTest>

#include <functional>

namespace {

using testing_support::Messages;

QString refusal(const char* character) {
    return QString::fromUtf8("El carácter «%1» no se puede guardar en la base de datos.").arg(QString::fromUtf8(character));
}

/// One key press per character, as a keyboard sends it: a character outside the Basic
/// Multilingual Plane is one key press carrying both halves of its pair. The events of
/// each key are handled before the next one, as they are while a user types.
void typeCharacters(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        i += length - 1;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
        QApplication::sendEvent(widget, &release);
        QCoreApplication::processEvents();
    }
}

/// The ways text comes into an edit.
struct Input {
    const char* name;
    std::function<void(QLineEdit*, const QString&)> put;
    bool perCharacter;  ///< a refusal for each character instead of one for the whole text
};

const Input kInputs[] = {
    {"typed", [](QLineEdit* e, const QString& t) { typeCharacters(e, t); }, true},
    {"Ctrl+V",
     [](QLineEdit* e, const QString& t) {
         QGuiApplication::clipboard()->setText(t);
         QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
     },
     false},
    {"menu paste",
     [](QLineEdit* e, const QString& t) {
         QGuiApplication::clipboard()->setText(t);
         e->paste();
     },
     false},
    {"input method",
     [](QLineEdit* e, const QString& t) {
         QInputMethodEvent commit;
         commit.setCommitString(t);
         QApplication::sendEvent(e, &commit);
     },
     false},
};

struct Text {
    const char* text;
    const char* keptWhenTyped;    ///< what the edit holds after typing it key by key
    const char* keptWhenPasted;   ///< after putting it in at once
    std::vector<const char*> refusedWhenTyped;
    std::vector<const char*> refusedWhenPasted;
};

const Text kTexts[] = {
    {"😀A", "A", "", {"😀"}, {"😀"}},
    {"中文", "", "", {"中", "文"}, {"中"}},
    {"Compañía €", "Compañía €", "Compañía €", {}, {}},
};

/// A shown, active window holding the edit, so that keys and focus behave as for a user.
class EditWindow : public QWidget {
public:
    EditWindow() { resize(300, 60); }
    bool showActive(QWidget* focus) {
        show();
        QApplication::setActiveWindow(this);
        focus->setFocus();
        return QTest::qWaitForWindowActive(this);
    }
};

/// Puts every text into a fresh edit every way and checks what is kept and what is said.
void checkEveryInput(const std::function<QLineEdit*(QWidget* parent)>& makeEdit,
                     const std::function<QString()>& storedText = {}) {
    for (const Input& input : kInputs) {
        for (const Text& t : kTexts) {
            const std::string label = std::string(input.name) + " " + t.text;
            EditWindow window;
            QLineEdit* edit = makeEdit(&window);
            ASSERT_TRUE(window.showActive(edit)) << label;
            Messages messages;
            input.put(edit, QString::fromUtf8(t.text));
            QCoreApplication::processEvents();

            const QString kept = QString::fromUtf8(input.perCharacter ? t.keptWhenTyped : t.keptWhenPasted);
            QStringList expected;
            for (const char* c : input.perCharacter ? t.refusedWhenTyped : t.refusedWhenPasted)
                expected << refusal(c);
            EXPECT_EQ(edit->text(), kept) << label;
            EXPECT_EQ(messages.shown, expected) << label;
            if (storedText) {
                EXPECT_EQ(storedText(), kept) << label;
            }
        }
    }
}

TEST(StorableText, UnboundDataEditRefusesWhatTheDatabaseCannotStore) {
    checkEveryInput([](QWidget* parent) { return new TzkDBEdit(parent); });
}

TEST(StorableText, BoundDataEditRefusesItAndTheFieldNeverHoldsIt) {
    zk::DataSet ds;
    ds.addField("Nombre", zk::FieldType::String, 35);
    ds.open();
    ds.append();
    ds.post();
    zk::DataSource source;
    source.setDataSet(&ds);
    checkEveryInput(
        [&](QWidget* parent) {
            if (ds.editing())
                ds.cancel();
            ds.edit();
            ds.fieldByName("Nombre").setAsString(QString());
            ds.post();
            auto* edit = new TzkDBEdit(parent);
            edit->setDataSource(&source);
            edit->setDataField("Nombre");
            return edit;
        },
        [&] { return ds.fieldByName("Nombre").asString(); });
}

TEST(StorableText, LookupEditRefusesWhatTheDatabaseCannotStore) {
    checkEveryInput([](QWidget* parent) { return new TzkDBEditLookup(parent); });
}

// The new code and description typed in the panel of the series selection reach the
// selection table without the refused characters, and never as '?'.
class SelectionPanel : public series_testing::SeriesFixture {};

TEST_F(SelectionPanel, PanelEditsRefuseAndTheRowGetsOnlyWhatWasKept) {
    TFormAsistente3 dialog(*module, key);
    auto* grid = dialog.findChild<TzkDBGrid*>("zkDBGridSeries");
    auto* panel = dialog.findChild<QFrame*>("PanelNuevaSerie");
    auto* code = dialog.findChild<TzkDBEdit*>("zkDBEditCodigoSerie");
    auto* description = dialog.findChild<TzkDBEdit*>("zkDBEditNombreSerie");
    ASSERT_TRUE(grid && panel && code && description);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    zk::DataSet& rx = module->RxSeries;
    ASSERT_TRUE(rx.locate("Codigo", zk::Value("E25")));
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(rx.currentRow(), 2));
    QTest::keyClick(grid, Qt::Key_Space);
    ASSERT_TRUE(panel->isVisible());

    Messages messages;
    typeCharacters(code, QString::fromUtf8("X😀6"));
    QTest::keyClick(code, Qt::Key_Return);
    QGuiApplication::clipboard()->setText(QString::fromUtf8("Exportación 中文"));
    QTest::keyClick(description, Qt::Key_V, Qt::ControlModifier);
    typeCharacters(description, QString::fromUtf8("Exportación € 2026"));
    QTest::keyClick(description, Qt::Key_Return);
    QCoreApplication::processEvents();

    EXPECT_EQ(messages.shown, (QStringList{refusal("😀"), refusal("中")}));
    EXPECT_FALSE(panel->isVisible());
    ASSERT_TRUE(rx.locate("Codigo", zk::Value("E25")));
    EXPECT_EQ(rx.fieldByName("CodigoNuevo").asString(), "X6");
    EXPECT_EQ(rx.fieldByName("DescripcionNueva").asString(), QString::fromUtf8("Exportación € 2026"));
}

} // namespace
