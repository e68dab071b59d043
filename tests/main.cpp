// Test entry: one QApplication for the whole run, so widget tests can create dialogs.
#include "app/AppStyle.h"
#include "app/Application.h"
#include "wizard/InformeApertura.h"

#include <gtest/gtest.h>

#include <limits>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    AsistenteApplication app(argc, argv);
    // Screenshots show the program's own look; the tests themselves run on Qt's defaults.
    if (!qEnvironmentVariableIsEmpty("ASISTENTE_SCREENSHOTS"))
        applyApplicationStyle(app);
    // A progress window shows once its work has lasted a moment, which on a loaded machine even
    // the tests' small databases may take: a test that answers the next window would meet the
    // progress window first. Tests see it where they ask for it.
    TFormInformeApertura::progressShownAfterMs = std::numeric_limits<int>::max();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
