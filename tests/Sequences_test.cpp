// Random user sequences through the real dialogs (SequencePlayer.h): a fixed set of seeds,
// plans interrupted by a stop signal or a kill and resumed, the sequences that once failed
// replayed as fixed tests, and, for long runs (tools/explore), as many random seeds as asked.
#include "SequencePlayer.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdio>

using namespace sequences;

namespace {

/// Seeds whose sequences, together, reach every dialog and step of the player (each update
/// process, the prompt, "Añadir nueva Serie" in both stages, stops, undos, a second year,
/// another user's edits and locks), chosen among the first seventy for what they cover and
/// for finding, within the suite's two minutes, each of three faults planted on purpose: a
/// ticked new series deleted (found by 6), a journal row skipped (35) and a stage's line
/// that counts wrongly (35). Seed 1 finds a ticked new document series deleted at
/// "Finalizar" when its invoice series are the new year's copies.
const uint64_t kFixedSeeds[] = {35, 6, 56, 23, 58, 7, 43, 22, 51, 37, 10, 20, 30, 1, 27, 29, 44, 28};

class FixedSeed : public ::testing::TestWithParam<uint64_t> {};

TEST_P(FixedSeed, HoldsWhatMustHoldWhateverTheUserDoes) {
    const Outcome out = playSeed(GetParam());
    EXPECT_TRUE(out.ok()) << out.report(QStringLiteral("semilla %1").arg(GetParam())).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sequences, FixedSeed, ::testing::ValuesIn(kFixedSeeds),
                         [](const ::testing::TestParamInfo<uint64_t>& info) {
                             return "semilla" + std::to_string(info.param);
                         });

/// Plans interrupted and resumed: (seed of the plan, kill or stop).
struct Interruption {
    uint64_t seed;
    bool kill;
};
const Interruption kInterruptions[] = {{1, true}, {2, false}, {3, true}, {4, false}};

class InterruptedPlan : public ::testing::TestWithParam<Interruption> {};

TEST_P(InterruptedPlan, ResumedEndsAsTheUninterruptedRun) {
    const Interruption i = GetParam();
    const PlanOutcome out = playPlan(drawPlan(i.seed), i.kill, 0, i.seed);
    EXPECT_TRUE(out.failures.isEmpty()) << out.report().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sequences, InterruptedPlan, ::testing::ValuesIn(kInterruptions),
                         [](const ::testing::TestParamInfo<Interruption>& info) {
                             return std::string(info.param.kill ? "muerte" : "senal") + std::to_string(info.param.seed);
                         });

// The child side of the kills: runs the plan the environment gives until its commit.
TEST(SequenceChild, RunsThePlanItIsGivenUntilItsKill) {
    if (!runPlanChild())
        GTEST_SKIP() << "only as the child of a kill";
}

// --- sequences that found a fault, replayed as they were printed --------------------------

void expectHolds(const QStringList& steps) {
    const Outcome out = playScript(steps);
    EXPECT_TRUE(out.ok()) << out.report(QStringLiteral("secuencia fija")).toStdString();
}

// A document series made with "Añadir nueva Serie" in the document stage, its invoice
// series the new year's copy of A25 (A26), left ticked: "Finalizar" said "2 series de
// documentos creadas" and removed it, journaling its removal. Found by seed 1 of the fixed
// set (and 8), and by the second random seed of a run from 1000, in 5 seconds.
TEST(SequenceReplays, ANewDocumentSeriesOnTheNewInvoiceCopiesLeftTickedStaysAfterFinalizar) {
    expectHolds({"programa", "abrir 2026", "menu 1", "marcar A25 A26 espacio", "siguiente", "marcar B25 B26 espacio",
                 "nueva", "alta D26 A26 A26", "siguiente", "finalizar", "respuesta no", "fin"});
}

// The same with the invoice series of the outgoing year, which no wizard-run record of the
// new year carries: kept, the series must also be counted by the menu's line.
TEST(SequenceReplays, ANewDocumentSeriesOnInvoiceSeriesNotCarriedStaysAndTheMenuCountsIt) {
    expectHolds({"programa", "abrir 2026", "menu 1", "siguiente", "nueva", "alta D26 A25 A25", "siguiente",
                 "finalizar", "fin"});
}

// SIGTERM right after "Añadir nueva Serie" stored N26: the stop removed the ticked series
// instead of keeping it for the next run, whose report is to name it as pending.
TEST(SequenceReplays, AStopKeepsANewSeriesLeftTickedAndTheNextReportNamesIt) {
    expectHolds({"programa", "abrir 2026", "menu 1", "nueva", "alta N26", "señal", "programa", "abrir 2026", "informe",
                 "cerrar-informe", "finalizar", "fin"});
}

// The prompt's answer for A26 (sales E26, purchase R26) is written into the wizard-run
// record of E25's copy, whose purchase series becomes R26: the document series E26, a copy
// of E25 whose purchase series E25 was carried as E26, is then given R26 for purchases.
TEST(SequenceReplays, ThePromptsAnswerForOneDocumentSeriesDoesNotRepointAnother) {
    expectHolds({"programa", "abrir 2026", "menu 1", "marcar E25 E26 espacio", "marcar R25 R26 espacio", "siguiente",
                 "marcar A25 A26 espacio", "marcar E25 E26 espacio", "siguiente", "aviso E26 R26", "finalizar",
                 "respuesta no", "fin"});
}

// 2027 opened from 2026's series, then "Deshacer apertura" of 2026: it went ahead and
// deleted the 2026 series that 2027's wizard-run records name as their outgoing series.
TEST(SequenceReplays, UndoingAYearIsRefusedWhileTheNextYearCarriesItsSeries) {
    expectHolds({"programa", "abrir 2026", "menu 1", "marcar A25 A26 espacio", "siguiente", "marcar A25 A26 espacio",
                 "siguiente", "finalizar", "respuesta no", "programa", "abrir 2027", "menu 1", "marcar A26 A27 espacio",
                 "siguiente", "marcar A26 A27 espacio", "siguiente", "finalizar", "respuesta no", "programa",
                 "abrir 2026", "deshacer", "deshacer-si", "finalizar", "respuesta no", "fin"});
}

// A sequence a failure printed, from the environment (tools/explore --replay).
TEST(SequenceReplays, FromTheEnvironment) {
    const QString steps = qEnvironmentVariable("ASISTENTE_SEQUENCE_REPLAY");
    if (steps.isEmpty())
        GTEST_SKIP() << "tools/explore --replay runs it";
    expectHolds(steps.split(QLatin1Char(',')));
}

// Long runs: tools/explore sets ASISTENTE_EXPLORE_SEEDS or ASISTENTE_EXPLORE_MINUTES.
TEST(SequenceExplore, RandomSeeds) {
    // A list of seeds, or a number of them from a first one.
    QList<uint64_t> list;
    for (const QString& s : qEnvironmentVariable("ASISTENTE_EXPLORE_LIST").split(QLatin1Char(','), Qt::SkipEmptyParts))
        list << s.trimmed().toULongLong();
    const int seeds = list.isEmpty() ? qEnvironmentVariableIntValue("ASISTENTE_EXPLORE_SEEDS") : int(list.size());
    const int minutes = qEnvironmentVariableIntValue("ASISTENTE_EXPLORE_MINUTES");
    if (seeds <= 0 && minutes <= 0)
        GTEST_SKIP() << "tools/explore runs it";
    bool fromGiven = false;
    uint64_t seed = qEnvironmentVariable("ASISTENTE_EXPLORE_FROM").toULongLong(&fromGiven);
    if (!fromGiven)
        seed = uint64_t(QDateTime::currentMSecsSinceEpoch());
    const int planEvery = std::max(1, qEnvironmentVariableIntValue("ASISTENTE_EXPLORE_PLAN_EVERY"));
    QElapsedTimer clock;
    clock.start();
    int played = 0, failed = 0;
    for (;; ++seed) {
        if (seeds > 0 && played >= seeds)
            break;
        if (!list.isEmpty())
            seed = list.at(played);
        if (minutes > 0 && clock.elapsed() > qint64(minutes) * 60000)
            break;
        ++played;
        if (qEnvironmentVariableIsSet("ASISTENTE_EXPLORE_PLAN_EVERY") && played % planEvery == 0) {
            const bool kill = (seed % 2) == 0;
            const PlanOutcome out = playPlan(drawPlan(seed), kill, 0, seed);
            if (!out.failures.isEmpty()) {
                ++failed;
                std::printf("\n=== FALLO plan semilla %llu (%s) tras %.1f s\n%s\n", (unsigned long long)seed,
                            kill ? "muerte" : "señal", clock.elapsed() / 1000.0, qPrintable(out.report()));
            }
            continue;
        }
        const qint64 started = clock.elapsed();
        const Outcome out = playSeed(seed);
        if (!out.ok()) {
            ++failed;
            std::printf("\n=== FALLO semilla %llu tras %.1f s\n%s\n", (unsigned long long)seed, clock.elapsed() / 1000.0,
                        qPrintable(out.report(QStringLiteral("semilla %1").arg(seed))));
        } else if (qEnvironmentVariableIsSet("ASISTENTE_EXPLORE_VERBOSE")) {
            std::printf("semilla %llu: %lld pasos, %d ejecuciones, bien, %.1f s: %s\n", (unsigned long long)seed,
                        (long long)out.steps.size(), out.runs, (clock.elapsed() - started) / 1000.0,
                        qPrintable(out.steps.join(QLatin1Char(','))));
        }
        std::fflush(stdout);
    }
    std::printf("\n%d secuencias en %.1f s, %d con fallos\n", played, clock.elapsed() / 1000.0, failed);
    EXPECT_EQ(failed, 0);
}

} // namespace
