/*
 * Drives a StudioStore on the fixture's fake system and checks its preferences against what the
 * store holds in memory and what is read back from the stored workspace. The hardware settings are
 * gathered into one comparable, printable value, so a whole preset is checked with a single
 * equality. Core count and memory size come from the fakes, so the expected numbers do not depend
 * on the machine that runs the tests.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "l10n/l10n.h"
#include "store_fixture.h"

namespace {

// Initialised by position in hardware() and in the tables below, so reordering the fields means
// reordering those too.
struct HardwareSettings {
    std::optional<QString> preset;
    bool useCPU;
    std::optional<qint64> cpuThreads;
    std::optional<qint64> gpuLayers;
    std::optional<QString> memoryProfile;
    bool operator==(const HardwareSettings&) const = default;
};

HardwareSettings hardware(const Workspace& w) {
    return {w.performancePreset, w.useCPU, w.cpuThreads, w.gpuLayers, w.memoryProfile};
}

// Lets a failed comparison print readable values. A missing number prints as -1 and a missing text
// as "-"; the equality still tells missing from present.
std::ostream& operator<<(std::ostream& out, const HardwareSettings& s) {
    return out << s.preset.value_or("-").toStdString() << " cpu=" << s.useCPU << " threads=" << s.cpuThreads.value_or(-1)
               << " layers=" << s.gpuLayers.value_or(-1) << " memory=" << s.memoryProfile.value_or("-").toStdString();
}

class StorePreferencesTest : public StoreFixture {};

TEST_F(StorePreferencesTest, PresetsFollowTheTableWithTheCoresOfTheMachine) {
    struct Case {
        int cores;
        PerformancePreset preset;
        HardwareSettings expected;
    };
    // Eco asks for 2 threads on both machines, Balanced goes from 2 to 4, and Turbo never drops to
    // 2: two cores still give 4 threads, ten give 10.
    const Case cases[] = {
        {2, PerformancePreset::eco, {"Eco", false, 2, 16, "Conservation"}},
        {10, PerformancePreset::eco, {"Eco", false, 2, 16, "Conservation"}},
        {2, PerformancePreset::balanced, {"Balanced", false, 2, 32, "Balanced"}},
        {10, PerformancePreset::balanced, {"Balanced", false, 4, 32, "Balanced"}},
        {2, PerformancePreset::turbo, {"Turbo", false, 4, 32, "Performance"}},
        {10, PerformancePreset::turbo, {"Turbo", false, 10, 32, "Performance"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PerformancePresetInfo::rawValue(c.preset).toStdString() + " on " + std::to_string(c.cores));
        fakes.system->cores = c.cores;
        const auto store = makeStore();
        // The starting values differ from those of each row, so no assignment made by the preset
        // can pass unnoticed.
        store->editWorkspace([](Workspace& w) {
            w.useCPU = true;
            w.cpuThreads = 7;
            w.gpuLayers = 3;
            w.memoryProfile.reset();
        });
        // Each field is its own change, in the table's order.
        std::vector<HardwareSettings> steps;
        // Connected after the starting edit, so that edit is not recorded. Each snapshot is a
        // copy, which keeps the states in between.
        QObject::connect(store.get(), &StudioStore::workspaceChanged,
                         [&] { steps.push_back(hardware(store->workspace())); });
        store->setPerformancePreset(c.preset);

        const HardwareSettings& e = c.expected;
        // For Eco on ten cores: the name changes first, then CPU true to false, threads 7 to 2,
        // layers 3 to 16, and last the memory profile from none to Conservation.
        const std::vector<HardwareSettings> expected = {
            {e.preset, true, 7, 3, std::nullopt},      {e.preset, false, 7, 3, std::nullopt},
            {e.preset, false, e.cpuThreads, 3, std::nullopt}, {e.preset, false, e.cpuThreads, e.gpuLayers, std::nullopt},
            e,
        };
        EXPECT_EQ(steps, expected);
        EXPECT_EQ(hardware(storedWorkspace()), e);
    }
}

TEST_F(StorePreferencesTest, CustomRecordsOnlyItsNameAndKeepsTheSettingsOfThePresetBefore) {
    fakes.system->cores = 6;
    const auto store = makeStore();
    store->setPerformancePreset(PerformancePreset::turbo);
    store->setPerformancePreset(PerformancePreset::custom);
    // Turbo on six cores gave 6 threads; Custom must leave that number and the other three
    // settings alone.
    const HardwareSettings expected{"Custom", false, 6, 32, "Performance"};
    EXPECT_EQ(hardware(store->workspace()), expected);
    EXPECT_EQ(hardware(storedWorkspace()), expected);
}

TEST_F(StorePreferencesTest, TheLanguageChangesEveryTextAndIsWrittenAtOnce) {
    const auto store = makeStore();
    // Delivers what the start-up left in the event queue, so it is not counted below.
    QCoreApplication::processEvents();
    int changes = 0;
    QObject::connect(store.get(), &StudioStore::changed, [&] { ++changes; });
    ASSERT_EQ(store->tr(L10n::Key::settings), "Settings");

    store->setLanguage("de");
    EXPECT_EQ(store->tr(L10n::Key::settings), "Einstellungen");
    EXPECT_EQ(storedWorkspace().language, "de");
    // The new text is already there before events run; the count is read after them, so a signal
    // that was queued is included.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);

    // A code without a translation falls back to the English text.
    store->setLanguage("xx");
    EXPECT_EQ(store->tr(L10n::Key::settings), "Settings");
}

TEST_F(StorePreferencesTest, ReadOnlyModeAppliesPreferencesInMemoryOnly) {
    // Must be in place before the store opens, since these unreadable bytes are what makes it
    // read-only.
    writeWorkspaceBytes("not a workspace");
    const auto store = makeStore();
    ASSERT_TRUE(store->readOnly());
    // The alert left by opening; the preference changes may neither clear nor replace it.
    const std::optional<QString> alert = store->alert();

    store->setLanguage("de");
    store->setPerformancePreset(PerformancePreset::eco);
    EXPECT_EQ(store->tr(L10n::Key::settings), "Einstellungen");
    EXPECT_EQ(hardware(store->workspace()), (HardwareSettings{"Eco", false, 2, 16, "Conservation"}));
    EXPECT_EQ(store->alert(), alert);
    EXPECT_EQ(workspaceBytes(), "not a workspace");
}

TEST_F(StorePreferencesTest, ColourSchemeAndMemoryAreDerivedExactly) {
    const auto store = makeStore();
    // The match is exact: "Dark" gives the dark scheme, "dark" gives none.
    const std::pair<const char*, std::optional<ColorScheme>> schemes[] = {
        {"Light", ColorScheme::light}, {"Dark", ColorScheme::dark}, {"dark", std::nullopt},
        {"System", std::nullopt},      {"", std::nullopt},
    };
    for (const auto& [appearance, scheme] : schemes) {
        store->editWorkspace([&](Workspace& w) { w.appearance = appearance; });
        EXPECT_EQ(store->colorScheme(), scheme) << appearance;
    }

    // Whole gibibytes, rounded down: 17179869184 is 16 times 2^30, and one byte less gives 15.
    const std::pair<quint64, qint64> memories[] = {
        {17179869183ull, 15}, {17179869184ull, 16}, {(quint64(64) << 30) + 5, 64}, {1000, 0}};
    for (const auto& [bytes, gibibytes] : memories) {
        // The same store serves all rows, so the size has to be read afresh and not kept from the
        // start.
        fakes.system->memory = bytes;
        EXPECT_EQ(store->memoryGB(), gibibytes) << bytes;
    }
}

}  // namespace
