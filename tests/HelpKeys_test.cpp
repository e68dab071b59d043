// F1 in every dialog of the wizard opens the same help page as its "?" button.
#include "SeriesFixture.h"

#include "wizard/HelpPages.h"
#include "wizard/AltaSeries.h"
#include "wizard/AltaSeriesDocumentos.h"
#include "wizard/AltaSeriesFacturas.h"
#include "wizard/Asistente1.h"
#include "wizard/Asistente2.h"
#include "wizard/Asistente3.h"
#include "wizard/Asistente4.h"

#include <QApplication>
#include <QTest>

#include <functional>

using namespace series_testing;

namespace {

// The fixture supplies the `module` and `key` that the dialogs are built with.
class HelpKeys : public SeriesFixture {};

TEST_F(HelpKeys, F1OpensTheDialogsHelpPage) {
    struct Case {
        const char* dialog;
        // A factory and not a finished dialog, so that each one is created with its launcher
        // override already in place and destroyed before the next.
        std::function<std::unique_ptr<QDialog>()> make;
        QString page;
    };
    TFormPrincipal& m = *module;
    const Case cases[] = {
        {"opening step", [&] { return std::make_unique<TFormAsistente1>(m); }, help::kIndexPage},
        {"process menu", [&] { return std::make_unique<TFormAsistente2>(m, key); }, help::kIndexPage},
        {"series selection", [&] { return std::make_unique<TFormAsistente3>(m, key); }, help::kNewSeriesPage},
        {"invoice-series prompt", [&] { return std::make_unique<TFormAltaSeries>(m, key); }, help::kNewSeriesPage},
        {"new invoice series", [&] { return std::make_unique<TFormAltaSeriesFacturas>(m, key); }, help::kNewSeriesPage},
        {"new document series", [&] { return std::make_unique<TFormAltaSeriesDocumentos>(m, key); }, help::kNewSeriesPage},
        {"update dialog, process 2",
         [&] { return std::make_unique<TFormAsistente4>(m, key, 2); },
         help::kUpdatePage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        QStringList pages;
        // Takes the place of the real help opening while it lives, noting just the file name,
        // without its folder. Declared before the dialog, it also outlives it.
        help::HelpLauncherOverride launcher{[&](const help::HelpRequest& r) {
            pages << QFileInfo(r.pagePath).fileName();
            return true;
        }};
        std::unique_ptr<QDialog> dialog = c.make();
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        // Without an active window there may be no focus widget, and the key would not take the
        // route a user's does.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        // Sent to the focused control, as when typing, so F1 must work from there; the dialog
        // itself receives it if nothing has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.get(), Qt::Key_F1);
        // Comparing the whole list also catches a page that opens twice or not at all.
        EXPECT_EQ(pages, QStringList{c.page});
        dialog->hide();
    }
}

} // namespace
