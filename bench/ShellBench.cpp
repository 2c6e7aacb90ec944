// What a publish costs the shell's menu exporter on the main thread: every change the controller publishes
// (each poll, each wheel step) asks for fresh entries, and lays the menu out again only when they or the
// icons changed. A large household (32 targets, 70 favorites) whose menu did not change must cost little
// and send nothing. Beside it: a publish that changes one figure (the volume), which sends the changed
// properties; the layout itself with the images kept; and as the yardstick, what every publish did before,
// the layout with each favorite's image drawn anew.
// No bus is needed: the exporter runs on a connection that never connected, and its signals are counted
// where QtDBus would pick them up.
#include "bench/LargeHousehold.h"
#include "shell/Artwork.h"
#include "shell/DBusMenuExporter.h"
#include "shell/DBusMenuLayout.h"

#include <QDBusConnection>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

// The menu's ink on a light theme.
const QColor kInk(0x23, 0x26, 0x29);

// The favorites' icons as the program gives them: the name, and the image drawn once and then kept.
FavoriteIconSource keptImages(FavoriteImages& images) {
    return [&images](FavoriteKind kind) {
        return FavoriteIcon{.name = iconName(kind), .image = images.image(kind, 16, kInk)};
    };
}

// An exporter of the large household's menu that has published it once.
struct Publishing {
    Publishing()
        : exporter(
              QDBusConnection::connectToBus(u"unix:path=/nonexistent"_s, u"bench"_s), u"/MenuBar"_s,
              [this] { return buildMenu(snapshot); }, [](const MenuAction&) {}, keptImages(images)) {
        QObject::connect(&exporter, &DBusMenuExporter::LayoutUpdated, [this] { ++signalsSent; });
        QObject::connect(&exporter, &DBusMenuExporter::ItemsPropertiesUpdated, [this] { ++signalsSent; });
        exporter.modelChanged();
        signalsSent = 0;
    }

    MenuSnapshot snapshot = largeHouseholdMenu();
    FavoriteImages images;
    DBusMenuExporter exporter;
    int signalsSent = 0;
};

bool largeEnough(benchmark::State& state, const MenuSnapshot& snapshot) {
    if (snapshot.targets.size() != 32 || snapshot.favorites.size() != 70) {
        state.SkipWithError("the household is not 32 targets and 70 favorites");
        return false;
    }
    return true;
}

void BM_PublishUnchangedMenu(benchmark::State& state) {
    Publishing publishing;
    if (!largeEnough(state, publishing.snapshot)) {
        return;
    }
    for (auto _ : state) {
        publishing.exporter.modelChanged();
    }
    if (publishing.signalsSent != 0) {
        state.SkipWithError("an unchanged menu sent a signal");
    }
}
BENCHMARK(BM_PublishUnchangedMenu)->Unit(benchmark::kMicrosecond);

// What every publish did before the images were kept and an unchanged menu was seen as such, the yardstick:
// the whole layout, with each favorite's image drawn and encoded for it, compared with the one hosts hold.
void layOutAgain(benchmark::State& state, const DBusMenuIconSource& icons) {
    const MenuSnapshot snapshot = largeHouseholdMenu();
    if (!largeEnough(state, snapshot)) {
        return;
    }
    DBusMenuIds ids;
    const DBusMenuLayout shown = dbusMenuLayout(buildMenu(snapshot), ids, icons);
    for (auto _ : state) {
        const DBusMenuLayout next = dbusMenuLayout(buildMenu(snapshot), ids, icons);
        if (!(next == shown)) {
            state.SkipWithError("the same menu was laid out differently");
            return;
        }
    }
}

void BM_LayOutMenuDrawingEveryImage(benchmark::State& state) {
    layOutAgain(state, [](FavoriteKind kind) {
        return DBusMenuIcon{.name = iconName(kind), .png = iconData(favoriteKindImage(kind, 16, kInk))};
    });
}
BENCHMARK(BM_LayOutMenuDrawingEveryImage)->Unit(benchmark::kMicrosecond);

// The same with the images kept: what a publish costs when the menu did change.
void BM_LayOutMenuWithKeptImages(benchmark::State& state) {
    FavoriteImages images;
    std::array<DBusMenuIcon, kAllFavoriteKinds.size()> encoded;
    for (const auto kind : kAllFavoriteKinds) {
        encoded[std::size_t(kind)] = {.name = iconName(kind), .png = iconData(images.image(kind, 16, kInk))};
    }
    layOutAgain(state, [&encoded](FavoriteKind kind) { return encoded[std::size_t(kind)]; });
}
BENCHMARK(BM_LayOutMenuWithKeptImages)->Unit(benchmark::kMicrosecond);

void BM_PublishVolumeChange(benchmark::State& state) {
    Publishing publishing;
    if (!largeEnough(state, publishing.snapshot)) {
        return;
    }
    int publishes = 0;
    for (auto _ : state) {
        publishing.snapshot.volume = publishing.snapshot.volume == 50 ? 55 : 50;
        publishing.exporter.modelChanged();
        ++publishes;
    }
    if (publishing.signalsSent != publishes) {
        state.SkipWithError("a changed volume did not send its properties once per publish");
    }
}
BENCHMARK(BM_PublishVolumeChange)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tessary

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // The images are drawn with QtGui; no display is needed for that.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
