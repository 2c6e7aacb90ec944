// A controller on virtual time against a simulated household without sockets, with a scripted discovery:
// Bedroom alone, playing at 12; Kitchen and Office in a group that Office coordinates, paused, at 30 and 40.
// Shared by the controller's tests of its flows and of its commands.
#pragma once

#include "app/AppModel.h"

#include "platform/Job.h"
#include "platform/ManualExecutor.h"
#include "platform/Sleep.h"
#include "tests/support/HouseholdTransport.h"
#include "tests/support/SimulatedSpeaker.h"

#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <vector>

namespace tessary::test {

inline const QString kBedroom = QStringLiteral(u"127.0.0.2");
inline const QString kKitchen = QStringLiteral(u"127.0.0.3");
inline const QString kOffice = QStringLiteral(u"127.0.0.4");
inline const QString kGroupID = QStringLiteral(u"group:RINCON_000E58A0000401400");
inline const QString kBedroomID = QStringLiteral(u"speaker:RINCON_000E58A0000201400");
inline constexpr sim::SpeakerIndex kBedroomIndex = 0;
inline constexpr sim::SpeakerIndex kOfficeIndex = 2;

inline sim::Household household() {
    sim::Household household;
    household.speakers = {
        test::simulatedSpeaker(QStringLiteral(u"Bedroom"), QStringLiteral(u"000E58A00002"), kBedroom),
        test::simulatedSpeaker(QStringLiteral(u"Kitchen"), QStringLiteral(u"000E58A00003"), kKitchen),
        test::simulatedSpeaker(QStringLiteral(u"Office"), QStringLiteral(u"000E58A00004"), kOffice)};
    household.speakers[0].volume = 12;
    household.speakers[0].transport = sim::TransportState::playing;
    household.speakers[1].volume = 30;
    household.speakers[2].volume = 40;
    household.speakers[2].transport = sim::TransportState::pausedPlayback;
    household.groups.push_back({QStringLiteral(u"RINCON_000E58A0000301400:7"), kOfficeIndex, {1, 2}});
    return household;
}

inline const QString kStationID = QStringLiteral(u"FV:2/31");
inline const QString kPlaylistID = QStringLiteral(u"FV:2/32");

// The fixture's household, with Bedroom on a radio station, Office on its queue (shuffle can be offered there
// only) and two favorites.
inline sim::Household queueHousehold() {
    auto h = household();
    h.speakers[kBedroomIndex].source.kind = sim::SourceKind::radio;
    h.speakers[kBedroomIndex].source.station = QStringLiteral(u"Jazz Radio");
    auto& office = h.speakers[kOfficeIndex];
    office.queue = {{QStringLiteral(u"One"), QStringLiteral(u"A"), QStringLiteral(u"X"),
                     QStringLiteral(u"x-file-cifs://nas/1.flac"), 200},
                    {QStringLiteral(u"Two"), QStringLiteral(u"B"), QStringLiteral(u"Y"),
                     QStringLiteral(u"x-file-cifs://nas/2.flac"), 180}};
    office.source.kind = sim::SourceKind::queue;
    sim::Favorite station;
    station.kind = sim::FavoriteKind::station;
    station.id = kStationID;
    station.title = QStringLiteral(u"Jazz Radio");
    station.uri = QStringLiteral(u"x-sonosapi-stream:s1?sid=254");
    station.description = QStringLiteral(u"TuneIn Station");
    sim::Favorite playlist;
    playlist.kind = sim::FavoriteKind::playlist;
    playlist.id = kPlaylistID;
    playlist.title = QStringLiteral(u"Evening");
    playlist.uri =
        QStringLiteral(u"x-rincon-cpcontainer:1006206cspotify%3aplaylist%3aevening?sid=9&flags=8300&sn=1");
    playlist.tracks = {{QStringLiteral(u"Three"), QStringLiteral(u"C"), QStringLiteral(u"Z"),
                        QStringLiteral(u"x-file-cifs://nas/3.flac"), 240}};
    h.favorites = {station, playlist};
    return h;
}

class FakeLoginItem final : public LoginItemService {
public:
    LoginItemStatus status() const override { return current; }
    Result<void, QString> registerItem() override { return change(LoginItemStatus::enabled); }
    Result<void, QString> unregisterItem() override { return change(LoginItemStatus::notRegistered); }
    Result<void, QString> change(LoginItemStatus to) {
        if (refusal) {
            return Failure{*refusal};
        }
        current = to;
        return {};
    }
    LoginItemStatus current = LoginItemStatus::notRegistered;
    // Every change fails with this description while it is set.
    std::optional<QString> refusal;
};

// A controller over the household, its discovery scripted: it listens 2 s and finds `found`.
struct Controller {
    explicit Controller(std::optional<QString> defaultTarget = kGroupID,
                        sim::Household speakers = household())
        : transport(std::make_shared<test::HouseholdTransport>(executor, std::move(speakers),
                                                               std::chrono::seconds(5))) {
        const QString file = dir.filePath(QStringLiteral(u"settings.json"));
        if (defaultTarget) {
            UserDefaults(file).set(QStringLiteral(u"defaultTargetID"), *defaultTarget);
        }
        for (const auto& speaker : transport->household().speakers) {
            found.push_back({QStringLiteral(u"uuid:RINCON_") + speaker.mac + QStringLiteral(u"01400"),
                             speaker.room, speaker.ip});
        }
        useTransport(transport);
    }

    // A fresh model whose speaker requests go through `speakers`, a wrapper of `transport`; before start().
    void useTransport(std::shared_ptr<HTTPTransport> speakers) {
        model = std::make_unique<AppModel>(
            executor, AppModel::Parts{.client = SonosClient(speakers),
                                      .discover = [this] { return discover(this); },
                                      .userDefaultsFile = dir.filePath(QStringLiteral(u"settings.json")),
                                      .loginItem = loginItem,
                                      .showAbout = [this] { ++aboutShown; },
                                      .quit = [this] { ++quitRequests; },
                                      .random = [this] { return randomWords.at(nextWord++); },
                                      .artTransport = speakers,
                                      .artFolder = dir.filePath(QStringLiteral(u"art")),
                                      .events = events});
        model->setOnChange([this] { changes.push_back(executor.elapsed()); });
    }

    static Task<std::vector<SonosDevice>> discover(Controller* self) {
        self->discoveries.push_back(self->executor.elapsed());
        const auto slept = co_await sleepFor(Timeouts::discoveryWindow);
        co_return slept ? self->found : std::vector<SonosDevice>{};
    }

    // Starts and runs start-up to its end (discovery, topology, favorites, one poll).
    void start() {
        spawn(executor, model->start());
        executor.advance(Timeouts::discoveryWindow);
        executor.runReady();
    }

    // When each request for `action` went out, in ms since the household's start.
    std::vector<qint64> sentAt(const QString& action) const {
        std::vector<qint64> times;
        for (const auto& request : transport->requests()) {
            if (request.action == action) {
                times.push_back(request.timeMs);
            }
        }
        return times;
    }

    void refuseEverything(bool refuse) {
        for (auto& speaker : transport->household().speakers) {
            if (refuse) {
                speaker.faults[QString(sim::kAnyRequest)] = {sim::FaultKind::refuse, 0, 0};
            } else {
                speaker.faults.clear();
            }
        }
    }

    ManualExecutor executor;
    QTemporaryDir dir;
    std::shared_ptr<test::HouseholdTransport> transport;
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
    std::vector<SonosDevice> found;
    std::vector<Duration> discoveries;
    std::vector<Duration> changes;
    int aboutShown = 0;
    int quitRequests = 0;
    // What the shuffle item draws, in order.
    std::vector<std::uint64_t> randomWords;
    std::size_t nextWord = 0;
    // The speakers' events for the next useTransport(); none unless a test says so.
    std::optional<EventSubscriptions::Parts> events;
    std::unique_ptr<AppModel> model; // last: goes first
};

} // namespace tessary::test
