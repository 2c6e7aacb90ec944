/*
 * Tests SonosClient against a FakeHTTPTransport. One table, built by everyOperation, drives every
 * operation to check the SOAP action and arguments it sends, the reply size cap it asks for, and
 * that HTTP, UPnP and connection failures come back unchanged. A second table feeds hand-made
 * response bodies to check how each reply is read. The describe overloads turn every result into
 * text, so one string column can hold any operation's outcome. Multi-member setVolume and
 * playFavorite run on a ManualExecutor in virtual time, so that delays, settle and retry waits and
 * cancellation are checked at exact instants.
 */
#include "SonosKit/SonosClient.h"

#include "platform/Job.h"
#include "platform/ManualExecutor.h"
#include "tests/support/FakeHTTPTransport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RunTask.h"
#include "tests/support/SOAPReply.h"
#include "tests/support/SentAction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <map>
#include <string>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

using test::FakeHTTPTransport;
using test::SentAction;
using test::upnpFault;
using testing::Contains;

// The default speaker address used by single-address operations and by sent().
const QString kIP = u"192.168.1.30"_s;

// --- Outcomes as text, so that one table column can hold any operation's result.

std::string describe(int value) {
    return std::to_string(value);
}
std::string describe(bool value) {
    return value ? "true" : "false";
}
std::string describe(TransportState state) {
    // Uses the enum's raw protocol text, for example PAUSED_PLAYBACK.
    return rawValue(state).toStdString();
}
std::string describe(const std::optional<PlayMode>& mode) {
    // A missing play mode prints as "absent", as distinct from any mode's raw value.
    return mode ? rawValue(*mode).toStdString() : "absent";
}
std::string describe(const QSet<QString>& names) {
    // QSet has no stable order, so the names are sorted first. For example, {Stop, Play} prints as
    // "{Play|Stop}".
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return "{" + sorted.join(u'|').toStdString() + "}";
}
std::string describe(const std::optional<QString>& text) {
    // Present text is quoted, so an empty string ("") reads differently from absent.
    return text ? '"' + text->toStdString() + '"' : "absent";
}
std::string describe(const MediaInfo& info) {
    return "uri " + describe(info.uri) + ", title " + describe(info.title);
}
std::string describe(const TrackInfo& info) {
    return "uri " + describe(info.uri) + ", title " + describe(info.title) + ", artist " +
           describe(info.artist) + ", streamContent " + describe(info.streamContent);
}
std::string describe(const Topology& topology) {
    QStringList groups;
    for (const ZoneGroup& group : topology.groups) {
        QStringList ips;
        for (const ZoneMember& member : group.members) {
            ips.append(member.ip);
        }
        // One entry per group: the coordinator UUID, a colon, then the member addresses separated
        // by spaces.
        groups.append(group.coordinatorUUID + u": "_s + ips.join(u' '));
    }
    return groups.join(u"; "_s).toStdString();
}
std::string describe(const QList<Favorite>& favorites) {
    QStringList titles;
    for (const Favorite& favorite : favorites) {
        titles.append(favorite.title);
    }
    return titles.join(u" | "_s).toStdString();
}

// A failure prints as its error description. A void success prints as "ok". A value prints as "ok
// " plus its text, for example "ok 35".
template <typename T>
std::string describe(const SonosResult<T>& result) {
    if (!result) {
        return result.error().description().toStdString();
    }
    if constexpr (std::is_void_v<T>) {
        return "ok";
    } else {
        return "ok " + describe(result.value());
    }
}

template <typename T>
Task<std::string> described(Task<SonosResult<T>> task) {
    const auto result = co_await std::move(task);
    co_return describe(result);
}

// One operation of the client on one address, with its outcome as text.
using Operation = std::function<Task<std::string>(const SonosClient&, QString ip)>;

template <typename T>
Operation operation(Task<SonosResult<T>> (SonosClient::*member)(QString) const) {
    return [member](const SonosClient& client, QString ip) {
        return described((client.*member)(std::move(ip)));
    };
}

// --- Replies.

const HTTPResult kAccepted = test::soapReply(u"X"_s, QString());

// Builds a fresh transport and client for every run, so requests from one run never mix with
// another's. runToEnd drives the task to completion. When transportOut is given, the shared_ptr
// copied into it keeps the recorded requests readable after the client is gone.
std::string runAgainst(FakeHTTPTransport::Handler handler, const Operation& run,
                       std::shared_ptr<FakeHTTPTransport>* transportOut = nullptr) {
    auto transport = std::make_shared<FakeHTTPTransport>(std::move(handler));
    const SonosClient client(transport);
    std::string outcome = test::runToEnd(run(client, kIP));
    if (transportOut != nullptr) {
        *transportOut = transport;
    }
    return outcome;
}

// --- What each operation sends.

SentAction sent(SonosService service, const QString& action, SOAPArguments arguments,
                const QString& ip = kIP) {
    return {ip, service, action, std::move(arguments)};
}

// Every action in these tests carries InstanceID 0, always as its first argument.
const SOAPArgument kInstance{u"InstanceID"_s, u"0"_s};
// The channel argument sent by the volume and mute actions.
const SOAPArgument kMaster{u"Channel"_s, u"Master"_s};

struct OperationRow {
    // Labels the row in failure messages. The table on
    // TheHouseholdDocumentsLimitTheirRepliesToTheirCaps also matches on it.
    const char* name;
    Operation run;
    std::vector<SentAction> expected;
};

// The setVolume and setMute rows ignore the address passed to run and target their own lists, so
// their expected requests can name several addresses.
std::vector<OperationRow> everyOperation() {
    const QStringList members = {u"10.0.0.2"_s, u"10.0.0.3"_s, u"10.0.0.4"_s};
    // The volume and the address list are captured by value, because the Operation outlives this
    // call.
    auto setVolume = [](int volume, QStringList ips) -> Operation {
        return [=](const SonosClient& client, QString) { return described(client.setVolume(volume, ips)); };
    };
    auto setMute = [](bool muted, QStringList ips) -> Operation {
        return [=](const SonosClient& client, QString) { return described(client.setMute(muted, ips)); };
    };
    // One rendering-control request per address, in list order, each with the same arguments.
    auto onEach = [](const QStringList& ips, const QString& action, const SOAPArguments& arguments) {
        std::vector<SentAction> all;
        for (const QString& ip : ips) {
            all.push_back(sent(SonosService::renderingControl, action, arguments, ip));
        }
        return all;
    };
    const SonosService av = SonosService::avTransport;
    return {
        {"play", operation(&SonosClient::play), {sent(av, u"Play"_s, {kInstance, {u"Speed"_s, u"1"_s}})}},
        {"pause", operation(&SonosClient::pause), {sent(av, u"Pause"_s, {kInstance})}},
        {"stop", operation(&SonosClient::stop), {sent(av, u"Stop"_s, {kInstance})}},
        {"next", operation(&SonosClient::next), {sent(av, u"Next"_s, {kInstance})}},
        {"previous", operation(&SonosClient::previous), {sent(av, u"Previous"_s, {kInstance})}},
        {"transportState",
         operation(&SonosClient::transportState),
         {sent(av, u"GetTransportInfo"_s, {kInstance})}},
        {"mediaInfo", operation(&SonosClient::mediaInfo), {sent(av, u"GetMediaInfo"_s, {kInstance})}},
        {"trackInfo", operation(&SonosClient::trackInfo), {sent(av, u"GetPositionInfo"_s, {kInstance})}},
        {"transportActions",
         operation(&SonosClient::transportActions),
         {sent(av, u"GetCurrentTransportActions"_s, {kInstance})}},
        {"playMode", operation(&SonosClient::playMode), {sent(av, u"GetTransportSettings"_s, {kInstance})}},
        {"setPlayMode",
         [](const SonosClient& client, QString ip) {
             // setPlayMode needs a mode besides the address, which operation() cannot adapt, so it
             // is wrapped by hand.
             return described(client.setPlayMode(PlayMode::shuffleNoRepeat, std::move(ip)));
         },
         {sent(av, u"SetPlayMode"_s, {kInstance, {u"NewPlayMode"_s, u"SHUFFLE_NOREPEAT"_s}})}},
        {"speakerVolume",
         operation(&SonosClient::speakerVolume),
         {sent(SonosService::renderingControl, u"GetVolume"_s, {kInstance, kMaster})}},
        {"groupVolume",
         operation(&SonosClient::groupVolume),
         {sent(SonosService::groupRenderingControl, u"GetGroupVolume"_s, {kInstance})}},
        {"isMuted",
         operation(&SonosClient::isMuted),
         {sent(SonosService::renderingControl, u"GetMute"_s, {kInstance, kMaster})}},
        {"setVolume 35 on three members", setVolume(35, members),
         onEach(members, u"SetVolume"_s, {kInstance, kMaster, {u"DesiredVolume"_s, u"35"_s}})},
        {"setVolume 120 is clamped", setVolume(120, {kIP}),
         onEach({kIP}, u"SetVolume"_s, {kInstance, kMaster, {u"DesiredVolume"_s, u"100"_s}})},
        {"setVolume -10 is clamped", setVolume(-10, {kIP}),
         onEach({kIP}, u"SetVolume"_s, {kInstance, kMaster, {u"DesiredVolume"_s, u"0"_s}})},
        {"setVolume 7 has no leading zero", setVolume(7, {kIP}),
         onEach({kIP}, u"SetVolume"_s, {kInstance, kMaster, {u"DesiredVolume"_s, u"7"_s}})},
        {"setMute on", setMute(true, members),
         onEach(members, u"SetMute"_s, {kInstance, kMaster, {u"DesiredMute"_s, u"1"_s}})},
        {"setMute off", setMute(false, {kIP}),
         onEach({kIP}, u"SetMute"_s, {kInstance, kMaster, {u"DesiredMute"_s, u"0"_s}})},
        {"topology",
         operation(&SonosClient::topology),
         {sent(SonosService::zoneGroupTopology, u"GetZoneGroupState"_s, {})}},
        {"favorites: one page of at most 100",
         operation(&SonosClient::favorites),
         {sent(SonosService::contentDirectory, u"Browse"_s,
               {{u"ObjectID"_s, u"FV:2"_s},
                {u"BrowseFlag"_s, u"BrowseDirectChildren"_s},
                {u"Filter"_s, u"*"_s},
                {u"StartingIndex"_s, u"0"_s},
                {u"RequestedCount"_s, u"100"_s},
                {u"SortCriteria"_s, u""_s}})}},
    };
}

// With every request accepted, each operation must send exactly its expected actions, in order.
// For setVolume 120 that means DesiredVolume 100, because values are clamped before they are sent.
TEST(SonosClient, EachOperationSendsItsActionWithItsArgumentsInOrder) {
    for (const auto& row : everyOperation()) {
        std::shared_ptr<FakeHTTPTransport> transport;
        runAgainst([](const HTTPRequest&) { return kAccepted; }, row.run, &transport);
        EXPECT_EQ(test::sentActions(transport->requests()), row.expected) << row.name;
    }
}

// The household documents have caps of their own, so their replies are refused by size before they are held;
// every other reply is small and has only the transport's limit.
TEST(SonosClient, TheHouseholdDocumentsLimitTheirRepliesToTheirCaps) {
    // The topology row expects kMaxZoneGroupStateReplySize and the favorites row expects
    // kMaxFavoritesReplySize. Every other row expects no cap of its own. The ASSERT keeps the
    // inner loop from passing vacuously on a row that sent nothing.
    for (const auto& row : everyOperation()) {
        std::shared_ptr<FakeHTTPTransport> transport;
        runAgainst([](const HTTPRequest&) { return kAccepted; }, row.run, &transport);
        const std::string_view name = row.name;
        const std::optional<qint64> expected = name == "topology"              ? kMaxZoneGroupStateReplySize
                                               : name.starts_with("favorites") ? kMaxFavoritesReplySize
                                                                               : std::optional<qint64>();
        ASSERT_FALSE(transport->requests().empty()) << row.name;
        for (const auto& request : transport->requests()) {
            EXPECT_EQ(request.maximumBodySize, expected) << row.name;
        }
    }
}

// Every operation is crossed with every failure, so each row is checked against the same three
// outcome texts.
TEST(SonosClient, EveryOperationPassesTheCallFailuresOnUnchanged) {
    struct Failing {
        const char* name;
        HTTPResult answer;
        std::string expected;
    };
    const std::vector<Failing> failures = {
        {"a UPnP fault", upnpFault(800), "upnp(code: 800)"},
        {"local control off", FakeHTTPTransport::reply(403), "http(status: 403)"},
        {"no connection", FakeHTTPTransport::failure(TransportError::Kind::cannotConnect), "unreachable"},
    };
    for (const auto& row : everyOperation()) {
        for (const auto& failure : failures) {
            // Copied so that the handler lambda can capture it by value.
            const auto answer = failure.answer;
            EXPECT_EQ(runAgainst([answer](const HTTPRequest&) { return answer; }, row.run), failure.expected)
                << row.name << ", " << failure.name;
        }
    }
    // A bad address fails before anything is sent, for the multi-address operations as well.
    std::shared_ptr<FakeHTTPTransport> transport;
    const auto badAddress = [](const SonosClient& client, QString) {
        return described(client.setMute(true, {u"10.0.0.2"_s, u"10.0.0.3/x"_s}));
    };
    // The error text names the address that failed to parse.
    EXPECT_EQ(runAgainst([](const HTTPRequest&) { return kAccepted; }, badAddress, &transport),
              R"(malformed("invalid speaker address: 10.0.0.3/x"))");
    EXPECT_EQ(transport->requests().size(), 1u);
}

// --- What each reply means.

QString escaped(const QString& document) {
    // HTML escaping lets a nested XML document sit as text inside a SOAP element, as these replies
    // carry it.
    return document.toHtmlEscaped();
}

const QString kZoneGroupState =
    uR"(<ZoneGroupState><ZoneGroups><ZoneGroup Coordinator="RINCON_B" ID="RINCON_A:7">)"
    uR"(<ZoneGroupMember UUID="RINCON_A" Location="http://192.168.1.10:1400/xml/device_description.xml" ZoneName="Kitchen"/>)"
    uR"(<ZoneGroupMember UUID="RINCON_B" Location="http://192.168.1.11:1400/xml/device_description.xml" ZoneName="Den"/>)"
    uR"(</ZoneGroup></ZoneGroups><VanishedDevices/></ZoneGroupState>)"_s;

// Two favorites. The first resource URI holds an escaped ampersand.
const QString kFavoritesResult =
    uR"(<DIDL-Lite xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:r="urn:schemas-rinconnetworks-com:metadata-1-0/" xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/">)"
    uR"(<item id="FV:2/1" parentID="FV:2"><dc:title>Radio One</dc:title><res>x-sonosapi-stream:s1?sid=254&amp;flags=32</res></item>)"
    uR"(<item id="FV:2/2" parentID="FV:2"><dc:title>Radio Two</dc:title><res>x-sonosapi-stream:s2?sid=254</res></item>)"
    uR"(</DIDL-Lite>)"_s;

TEST(SonosClient, RepliesReadByTheirRules) {
    const Operation speakerVolume = operation(&SonosClient::speakerVolume);
    const Operation groupVolume = operation(&SonosClient::groupVolume);
    const Operation isMuted = operation(&SonosClient::isMuted);
    const Operation transportState = operation(&SonosClient::transportState);
    const Operation transportActions = operation(&SonosClient::transportActions);
    const Operation playMode = operation(&SonosClient::playMode);
    const Operation mediaInfo = operation(&SonosClient::mediaInfo);
    const Operation trackInfo = operation(&SonosClient::trackInfo);
    const Operation topology = operation(&SonosClient::topology);
    const Operation favorites = operation(&SonosClient::favorites);
    // Volume is read as trimmed decimal text, and a leading plus is allowed. Anything that fits a
    // signed 64-bit integer is then clamped to 0..100, so -3 gives 0, 250 gives 100 and
    // 9223372036854775807 gives 100. One past that range, decimals, inner spaces, other
    // characters, a lone sign, an empty element or a missing element all give this error.
    const std::string badVolume = R"(malformed("missing or invalid CurrentVolume"))";
    // Mute accepts only "1" or "0" after trimming. "true", "01", an empty element or a missing
    // element all give this error.
    const std::string badMute = R"(malformed("missing or invalid CurrentMute"))";

    struct Row {
        // Refers to the Operation locals above, which outlive the rows.
        const Operation& run;
        QString values; // the elements of the response
        std::string expected;
    };
    // The transport state is trimmed and matched case-sensitively. An unknown, empty or missing
    // state reads as UNKNOWN rather than an error. Actions are split on commas and trimmed, empty
    // entries dropped and exact duplicates merged, while "Play" and "play" stay apart. A missing
    // Actions element gives an empty set. An unknown play mode reads as absent, but a missing
    // PlayMode element is an error. Media and track info read absent fields from an unreadable
    // reply instead of failing. Favorites reads one page only, even when TotalMatches is larger.
    const std::vector<Row> rows = {
        {speakerVolume, u"<CurrentVolume>35</CurrentVolume>"_s, "ok 35"},
        {speakerVolume, u"<CurrentVolume> \t35\n </CurrentVolume>"_s, "ok 35"},
        {speakerVolume, u"<CurrentVolume>+35</CurrentVolume>"_s, "ok 35"},
        {speakerVolume, u"<CurrentVolume>-3</CurrentVolume>"_s, "ok 0"},
        {speakerVolume, u"<CurrentVolume>250</CurrentVolume>"_s, "ok 100"},
        {speakerVolume, u"<CurrentVolume>100</CurrentVolume>"_s, "ok 100"},
        {speakerVolume, u"<CurrentVolume>9223372036854775807</CurrentVolume>"_s, "ok 100"},
        {speakerVolume, u"<CurrentVolume>-9223372036854775808</CurrentVolume>"_s, "ok 0"},
        {speakerVolume, u"<CurrentVolume>9223372036854775808</CurrentVolume>"_s, badVolume},
        {speakerVolume, u"<CurrentVolume>35.0</CurrentVolume>"_s, badVolume},
        {speakerVolume, u"<CurrentVolume>3 5</CurrentVolume>"_s, badVolume},
        {speakerVolume, u"<CurrentVolume>\u0663\u0665</CurrentVolume>"_s, badVolume},
        {speakerVolume, u"<CurrentVolume>+</CurrentVolume>"_s, badVolume},
        {speakerVolume, u"<CurrentVolume></CurrentVolume>"_s, badVolume},
        {speakerVolume, u"<Volume>35</Volume>"_s, badVolume},
        {groupVolume, u"<CurrentVolume>\n 250 </CurrentVolume>"_s, "ok 100"},
        {groupVolume, u"<CurrentVolume>loud</CurrentVolume>"_s, badVolume},

        {isMuted, u"<CurrentMute>1</CurrentMute>"_s, "ok true"},
        {isMuted, u"<CurrentMute>0</CurrentMute>"_s, "ok false"},
        {isMuted, u"<CurrentMute> 1\n</CurrentMute>"_s, "ok true"},
        {isMuted, u"<CurrentMute>true</CurrentMute>"_s, badMute},
        {isMuted, u"<CurrentMute>01</CurrentMute>"_s, badMute},
        {isMuted, u"<CurrentMute></CurrentMute>"_s, badMute},
        {isMuted, u"<Mute>1</Mute>"_s, badMute},

        {transportState, u"<CurrentTransportState>PAUSED_PLAYBACK</CurrentTransportState>"_s,
         "ok PAUSED_PLAYBACK"},
        {transportState, u"<CurrentTransportState>\n  PLAYING \n</CurrentTransportState>"_s, "ok PLAYING"},
        {transportState, u"<CurrentTransportState>TRANSITIONING</CurrentTransportState>"_s,
         "ok TRANSITIONING"},
        {transportState, u"<CurrentTransportState>playing</CurrentTransportState>"_s, "ok UNKNOWN"},
        {transportState, u"<CurrentTransportState></CurrentTransportState>"_s, "ok UNKNOWN"},
        {transportState, u"<CurrentTransportStatus>OK</CurrentTransportStatus>"_s, "ok UNKNOWN"},

        {transportActions, u"<Actions>Set, Stop, Pause, Play, Next, Previous</Actions>"_s,
         "ok {Next|Pause|Play|Previous|Set|Stop}"},
        {transportActions, u"<Actions>\n Stop ,Play\t,X_DLNA_SeekTime\n</Actions>"_s,
         "ok {Play|Stop|X_DLNA_SeekTime}"},
        {transportActions, u"<Actions>Play, Play,play</Actions>"_s, "ok {Play|play}"},
        {transportActions, u"<Actions>, ,\n,Stop,</Actions>"_s, "ok {Stop}"},
        {transportActions, u"<Actions>,,,</Actions>"_s, "ok {}"},
        {transportActions, u"<Actions></Actions>"_s, "ok {}"},
        {transportActions, QString(), "ok {}"},

        {playMode, u"<PlayMode>SHUFFLE_NOREPEAT</PlayMode><RecQualityMode>x</RecQualityMode>"_s,
         "ok SHUFFLE_NOREPEAT"},
        {playMode, u"<PlayMode> REPEAT_ONE\n</PlayMode>"_s, "ok REPEAT_ONE"},
        {playMode, u"<PlayMode>shuffle</PlayMode>"_s, "ok absent"},
        {playMode, u"<PlayMode>RANDOM</PlayMode>"_s, "ok absent"},
        {playMode, u"<PlayMode></PlayMode>"_s, "ok absent"},
        {playMode, u"<RecQualityMode>x</RecQualityMode>"_s, R"(malformed("missing PlayMode"))"},

        {mediaInfo,
         u"<CurrentURI>x-sonosapi-stream:s6712?sid=254&amp;flags=32</CurrentURI><CurrentURIMetaData>"_s +
             escaped(u"<DIDL-Lite><item><dc:title> Radio 1 </dc:title></item></DIDL-Lite>"_s) +
             u"</CurrentURIMetaData>"_s,
         R"(ok uri "x-sonosapi-stream:s6712?sid=254&flags=32", title "Radio 1")"},
        {mediaInfo, u"not a reply"_s, "ok uri absent, title absent"},
        {trackInfo,
         u"<TrackURI>x-file-cifs://nas/a.flac</TrackURI><TrackMetaData>"_s +
             escaped(u"<DIDL-Lite><item><dc:title>Says</dc:title><dc:creator>Nils Frahm</dc:creator>"
                     u"</item></DIDL-Lite>"_s) +
             u"</TrackMetaData>"_s,
         R"(ok uri "x-file-cifs://nas/a.flac", title "Says", artist "Nils Frahm", streamContent absent)"},
        {trackInfo, u"<TrackURI"_s, "ok uri absent, title absent, artist absent, streamContent absent"},

        {topology, u"<ZoneGroupState>"_s + escaped(kZoneGroupState) + u"</ZoneGroupState>"_s,
         "ok RINCON_B: 192.168.1.10 192.168.1.11"},
        {topology, u"<ZoneGroupState>"_s + escaped(u"<ZoneGroups><ZoneGroup"_s) + u"</ZoneGroupState>"_s,
         R"(malformed("invalid zone group state"))"},
        {topology, u"<ZoneGroups/>"_s, R"(malformed("missing ZoneGroupState"))"},

        {favorites,
         u"<Result>"_s + escaped(kFavoritesResult) +
             u"</Result><NumberReturned>2</NumberReturned><TotalMatches>150</TotalMatches>"_s,
         "ok Radio One | Radio Two"},
        {favorites, u"<Result>"_s + escaped(u"<DIDL-Lite><item>"_s) + u"</Result>"_s,
         R"(malformed("invalid DIDL"))"},
        {favorites, u"<NumberReturned>0</NumberReturned>"_s, R"(malformed("missing Result"))"},
    };
    for (const auto& row : rows) {
        // Wraps the row's elements in a SOAP response for an action named Get, answered with
        // status 200.
        const QByteArray body = test::soapResponse(u"Get"_s, row.values);
        EXPECT_EQ(
            runAgainst([body](const HTTPRequest&) { return FakeHTTPTransport::reply(200, body); }, row.run),
            row.expected)
            << row.values.toStdString();
    }
}

// --- setVolume and setMute on several members at once.

// A household whose members answer after their own delays; the volume a member accepted is kept.
struct Members {
    // Per address, how long the member takes to answer and what it answers.
    std::map<QString, std::pair<Duration, HTTPResult>> answers;
    // The last argument of each request whose answer is a 200 success, keyed by address. For
    // SetVolume that is DesiredVolume.
    std::map<QString, QString> volumes;

    FakeHTTPTransport::AsyncHandler handler() {
        // The handler runs when the request is sent, so an accepting member's volume is recorded
        // at once, while its answer is delivered only after its delay. answers.at throws for an
        // address without an entry. The lambda captures this, so the Members must outlive the
        // transport.
        return [this](const HTTPRequest& request) {
            const SentAction action = test::sentAction(request);
            const auto& [delay, answer] = answers.at(action.ip);
            if (answer && answer.value().statusCode == 200) {
                volumes[action.ip] = action.arguments.back().value;
            }
            // The scripted result is handed back only after this member's delay.
            return FakeHTTPTransport::after(delay, answer);
        };
    }
};

struct Timed {
    std::string outcome;
    // The virtual time on the executor when the operation ended.
    Duration endedAt{};
};

Task<void> timed(Task<SonosResult<void>> task, ManualExecutor& executor, std::optional<Timed>& out) {
    const auto result = co_await std::move(task);
    // Records the outcome and the virtual time it was reached, so tests can check when an
    // operation ended, not only how.
    out = Timed{describe(result), executor.elapsed()};
}

TEST(SonosClient, SetVolumeSetsTheOthersWhileOneMemberHangsThenFailsUnreachable) {
    Members members;
    const HTTPResult timedOut = FakeHTTPTransport::failure(TransportError::Kind::timedOut);
    members.answers = {
        {u"10.0.0.2"_s, {0s, kAccepted}}, {u"10.0.0.3"_s, {5s, timedOut}}, {u"10.0.0.4"_s, {0s, kAccepted}}};
    auto transport = std::make_shared<FakeHTTPTransport>(members.handler());
    const SonosClient client(transport);
    ManualExecutor executor;
    std::optional<Timed> ended;
    spawn(executor,
          timed(client.setVolume(35, {u"10.0.0.2"_s, u"10.0.0.3"_s, u"10.0.0.4"_s}), executor, ended));

    executor.advance(1s);
    EXPECT_EQ(transport->requests().size(), 3u) << "all members are asked at once";
    const std::map<QString, QString> setSoFar = {{u"10.0.0.2"_s, u"35"_s}, {u"10.0.0.4"_s, u"35"_s}};
    EXPECT_EQ(members.volumes, setSoFar);
    EXPECT_FALSE(ended) << "must wait for the member that has not answered";

    executor.runUntilIdle();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->outcome, "unreachable");
    // The operation ends only when the slow member's timeout arrives, at 5 s, and reports it as
    // "unreachable".
    EXPECT_EQ(ended->endedAt, 5s);
}

TEST(SonosClient, SetVolumeFailsWithTheFirstFailureInTimeAfterAllMembersEnded) {
    struct Row {
        const char* name;
        std::map<QString, std::pair<Duration, HTTPResult>> answers;
        std::string expected;
        Duration endedAt;
    };
    const std::vector<Row> rows = {
        {"the later-listed member fails first",
         {{u"10.0.0.2"_s, {2s, upnpFault(402)}},
          {u"10.0.0.3"_s, {1s, FakeHTTPTransport::reply(503)}},
          {u"10.0.0.4"_s, {3s, kAccepted}}},
         "http(status: 503)",
         3s},
        {"the earlier-listed member fails first",
         {{u"10.0.0.2"_s, {1s, upnpFault(402)}},
          {u"10.0.0.3"_s, {2s, FakeHTTPTransport::reply(503)}},
          {u"10.0.0.4"_s, {0s, kAccepted}}},
         "upnp(code: 402)",
         2s},
        {"all accept",
         {{u"10.0.0.2"_s, {1s, kAccepted}},
          {u"10.0.0.3"_s, {2s, kAccepted}},
          {u"10.0.0.4"_s, {0s, kAccepted}}},
         "ok",
         2s},
    };
    for (const auto& row : rows) {
        Members members;
        members.answers = row.answers;
        const SonosClient client(std::make_shared<FakeHTTPTransport>(members.handler()));
        ManualExecutor executor;
        std::optional<Timed> ended;
        spawn(executor,
              timed(client.setVolume(60, {u"10.0.0.2"_s, u"10.0.0.3"_s, u"10.0.0.4"_s}), executor, ended));
        executor.runUntilIdle();
        ASSERT_TRUE(ended) << row.name;
        EXPECT_EQ(ended->outcome, row.expected) << row.name;
        EXPECT_EQ(ended->endedAt, row.endedAt) << row.name;
    }
}

// One member hangs for a day. Cancelling at 1 s has to end the whole operation then, not wait for
// that member.
TEST(SonosClient, CancellingSetVolumeEndsAHungMemberAtOnce) {
    Members members;
    members.answers = {{u"10.0.0.2"_s, {0s, kAccepted}}, {u"10.0.0.3"_s, {24h, kAccepted}}};
    const SonosClient client(std::make_shared<FakeHTTPTransport>(members.handler()));
    ManualExecutor executor;
    std::optional<Timed> ended;
    const JobHandle job =
        spawn(executor, timed(client.setVolume(35, {u"10.0.0.2"_s, u"10.0.0.3"_s}), executor, ended));
    executor.advance(1s);
    job.cancel();
    // runReady() is enough, with no further time advanced, so the end must follow the cancel
    // without any wait.
    executor.runReady();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->outcome, "cancelled");
    EXPECT_EQ(ended->endedAt, 1s);
}

// An empty address list succeeds with "ok" and sends no request.
TEST(SonosClient, SetVolumeAndSetMuteWithoutAddressesSucceedWithoutARequest) {
    for (const auto& run : std::initializer_list<Operation>{
             [](const SonosClient&client, QString) { return described(client.setVolume(40, {})); },
             [](const SonosClient&client, QString) { return described(client.setMute(true, {})); },
         }) {
        std::shared_ptr<FakeHTTPTransport> transport;
        EXPECT_EQ(runAgainst([](const HTTPRequest&) { return kAccepted; }, run, &transport), "ok");
        EXPECT_TRUE(transport->requests().empty());
    }
}

// --- playFavorite.

const QString kCoordinator = u"192.168.1.20"_s;
// Used to build the queue URI x-rincon-queue:<uuid>#0 that a container favorite is played from.
const QString kCoordinatorUUID = u"RINCON_000E58A0123401400"_s;
// Its URI starts with the lowercase container prefix, so playing it goes through the queue.
const Favorite kPlaylist(
    u"FV:2/34"_s, u"Discover Weekly"_s, u"x-rincon-cpcontainer:1006206cplaylist?sid=12&flags=8300"_s,
    uR"(<DIDL-Lite><item id="1006206c"><dc:title>Discover &amp; Weekly</dc:title></item></DIDL-Lite>)"_s,
    u"Spotify"_s);
// A stream URI, which is set as the source directly.
const Favorite kStation(
    u"FV:2/21"_s, u"Radio Paradise"_s, u"x-sonosapi-stream:s13606?sid=254&flags=8224"_s,
    uR"(<DIDL-Lite><item id="F00092020s13606"><dc:title>Radio Paradise</dc:title></item></DIDL-Lite>)"_s,
    u"TuneIn Station"_s);

// Answers each action from its script, in order; an action without a (further) scripted answer is accepted.
// Records every request with the virtual time it arrived at.
struct FavoriteRun {
    // Each entry is the virtual time in milliseconds and the action name, for example "200 Play".
    std::vector<std::string> timeline; // "<ms> <action>"
    std::vector<SentAction> sent;
    std::string outcome;
    Duration endedAt{};
};

// Runs playFavorite on a virtual-time executor. Each action's scripted answers are used front
// first, and once they run out the action is accepted. If cancelAt is given, virtual time is
// advanced to it and the job is cancelled, and the run is then driven until idle. The handler
// captures run and executor by reference, which both outlive the transport's use here.
FavoriteRun playFavorite(const Favorite& favorite, std::map<QString, std::vector<HTTPResult>> script,
                         std::optional<Duration> cancelAt = std::nullopt,
                         SleepFunction sleep = runtimeSleep()) {
    ManualExecutor executor;
    FavoriteRun run;
    auto transport = std::make_shared<FakeHTTPTransport>([&](const HTTPRequest& request) {
        const QString action = test::sentAction(request).action;
        run.timeline.push_back(
            std::to_string(
                std::chrono::duration_cast<std::chrono::milliseconds>(executor.elapsed()).count()) +
            ' ' + action.toStdString());
        // operator[] adds an empty list for an unscripted action, which is then accepted.
        auto& answers = script[action];
        if (answers.empty()) {
            return kAccepted;
        }
        HTTPResult answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
    const SonosClient client(transport, std::move(sleep));
    std::optional<Timed> ended;
    const JobHandle job = spawn(
        executor, timed(client.playFavorite(favorite, kCoordinator, kCoordinatorUUID), executor, ended));
    if (cancelAt) {
        executor.advance(*cancelAt);
        job.cancel();
    }
    executor.runUntilIdle();
    // EXPECT rather than ASSERT, so the caller still receives the timeline and requests when the
    // operation never ended.
    EXPECT_TRUE(ended) << "the operation must end";
    run.sent = test::sentActions(transport->requests());
    if (ended) {
        run.outcome = ended->outcome;
        run.endedAt = ended->endedAt;
    }
    return run;
}

SentAction toCoordinator(const QString& action, SOAPArguments arguments) {
    return sent(SonosService::avTransport, action, std::move(arguments), kCoordinator);
}

// A container favorite clears the queue, enqueues the item, sets the queue as the source and
// plays. A stream favorite sets the source directly. Either way, Play comes 200 ms after the
// source is set.
TEST(SonosClient, PlayFavoriteSetsTheSourceThenPlaysAfterTheSettleWait) {
    const SentAction play = toCoordinator(u"Play"_s, {kInstance, {u"Speed"_s, u"1"_s}});
    struct Row {
        const char* name;
        const Favorite& favorite;
        std::vector<SentAction> expected;
    };
    const std::vector<Row> rows = {
        {"a container goes through the coordinator's queue",
         kPlaylist,
         {toCoordinator(u"RemoveAllTracksFromQueue"_s, {kInstance}),
          toCoordinator(u"AddURIToQueue"_s, {kInstance,
                                             {u"EnqueuedURI"_s, kPlaylist.uri},
                                             {u"EnqueuedURIMetaData"_s, kPlaylist.metadata},
                                             {u"DesiredFirstTrackNumberEnqueued"_s, u"1"_s},
                                             {u"EnqueueAsNext"_s, u"1"_s}}),
          toCoordinator(u"SetAVTransportURI"_s,
                        {kInstance,
                         {u"CurrentURI"_s, u"x-rincon-queue:RINCON_000E58A0123401400#0"_s},
                         {u"CurrentURIMetaData"_s, u""_s}}),
          play}},
        {"a stream becomes the source directly",
         kStation,
         {toCoordinator(
              u"SetAVTransportURI"_s,
              {kInstance, {u"CurrentURI"_s, kStation.uri}, {u"CurrentURIMetaData"_s, kStation.metadata}}),
          play}},
    };
    for (const auto& row : rows) {
        const FavoriteRun run = playFavorite(row.favorite, {});
        EXPECT_EQ(run.sent, row.expected) << row.name;
        EXPECT_EQ(run.timeline.back(), "200 Play") << row.name;
        EXPECT_EQ(run.outcome, "ok") << row.name;
    }
    // The prefix is case-sensitive: this is no container and does not touch the queue.
    Favorite upper = kPlaylist;
    // Upper case does not match the prefix, so only SetAVTransportURI at 0 ms and Play at 200 ms
    // are sent.
    upper.uri = u"X-RINCON-CPCONTAINER:1006206c"_s;
    const std::vector<std::string> direct = {"0 SetAVTransportURI", "200 Play"};
    EXPECT_EQ(playFavorite(upper, {}).timeline, direct);
}

// Play is retried every 500 ms after a 701 fault, giving Plays at 200, 700, 1200 and 1700 ms, and
// at most four are sent. After the fourth 701, the operation stops at once and reports "ok", so
// the scripted 714 is never used. Any other failure after a 701 ends the operation with that
// failure.
TEST(SonosClient, PlayFavoriteRetriesPlayOnlyWhileTheSpeakerAnswers701) {
    const HTTPResult refused = upnpFault(701);
    struct Row {
        const char* name;
        std::vector<HTTPResult> playAnswers;
        std::vector<std::string> plays; // after "0 SetAVTransportURI"
        std::string outcome;
        Duration endedAt;
    };
    const std::vector<Row> rows = {
        {"accepted at once", {}, {"200 Play"}, "ok", 200ms},
        {"701 twice, then accepted", {refused, refused}, {"200 Play", "700 Play", "1200 Play"}, "ok", 1200ms},
        {"701 four times: given up without a last wait, not reported",
         {refused, refused, refused, refused, upnpFault(714)},
         {"200 Play", "700 Play", "1200 Play", "1700 Play"},
         "ok",
         1700ms},
        {"another code is not retried", {upnpFault(714)}, {"200 Play"}, "upnp(code: 714)", 200ms},
        {"701, then another code",
         {refused, upnpFault(402)},
         {"200 Play", "700 Play"},
         "upnp(code: 402)",
         700ms},
        {"701, then an HTTP error",
         {refused, FakeHTTPTransport::reply(500)},
         {"200 Play", "700 Play"},
         "http(status: 500)",
         700ms},
        {"701, then no answer",
         {refused, FakeHTTPTransport::failure(TransportError::Kind::cannotConnect)},
         {"200 Play", "700 Play"},
         "unreachable",
         700ms},
    };
    for (const auto& row : rows) {
        const FavoriteRun run = playFavorite(kStation, {{u"Play"_s, row.playAnswers}});
        std::vector<std::string> expected = {"0 SetAVTransportURI"};
        expected.insert(expected.end(), row.plays.begin(), row.plays.end());
        EXPECT_EQ(run.timeline, expected) << row.name;
        EXPECT_EQ(run.outcome, row.outcome) << row.name;
        EXPECT_EQ(run.endedAt, row.endedAt) << row.name;
    }
}

// A failure while setting the source ends the operation at once, and no Play is sent. Every step
// runs at 0 ms, because there is no wait before Play. A 701 on SetAVTransportURI is not retried.
TEST(SonosClient, PlayFavoriteEndsAtTheFirstFailureWhileSettingTheSource) {
    struct Row {
        const char* name;
        const Favorite& favorite;
        std::map<QString, std::vector<HTTPResult>> script;
        std::vector<std::string> timeline;
        std::string outcome;
    };
    const std::vector<Row> rows = {
        {"clearing the queue fails",
         kPlaylist,
         {{u"RemoveAllTracksFromQueue"_s, {upnpFault(800)}}},
         {"0 RemoveAllTracksFromQueue"},
         "upnp(code: 800)"},
        {"adding fails after the queue was cleared",
         kPlaylist,
         {{u"AddURIToQueue"_s, {FakeHTTPTransport::reply(500)}}},
         {"0 RemoveAllTracksFromQueue", "0 AddURIToQueue"},
         "http(status: 500)"},
        {"the queue does not become the source",
         kPlaylist,
         {{u"SetAVTransportURI"_s, {upnpFault(714)}}},
         {"0 RemoveAllTracksFromQueue", "0 AddURIToQueue", "0 SetAVTransportURI"},
         "upnp(code: 714)"},
        {"701 while setting the source is not retried",
         kStation,
         {{u"SetAVTransportURI"_s, {upnpFault(701)}}},
         {"0 SetAVTransportURI"},
         "upnp(code: 701)"},
    };
    for (const auto& row : rows) {
        const FavoriteRun run = playFavorite(row.favorite, row.script);
        EXPECT_EQ(run.timeline, row.timeline) << row.name;
        EXPECT_EQ(run.outcome, row.outcome) << row.name;
    }
}

// Cancelling at 100 ms falls in the settle wait, before any Play. Cancelling at 900 ms falls in
// the wait between the 700 ms and 1200 ms Plays. In both cases the operation ends exactly at the
// cancel time and sends nothing further.
TEST(SonosClient, CancellingPlayFavoriteEndsItsWaitAndSendsNothingMore) {
    const HTTPResult refused = upnpFault(701);
    struct Row {
        const char* name;
        Duration cancelAt;
        std::vector<std::string> timeline;
    };
    for (const auto& row : std::initializer_list<Row>{
             {"in the settle wait", 100ms, {"0 SetAVTransportURI"}},
             {"in a retry wait", 900ms, {"0 SetAVTransportURI", "200 Play", "700 Play"}},
         }) {
        const FavoriteRun run =
            playFavorite(kStation, {{u"Play"_s, {refused, refused, refused}}}, row.cancelAt);
        EXPECT_EQ(run.timeline, row.timeline) << row.name;
        EXPECT_EQ(run.outcome, "cancelled") << row.name;
        EXPECT_EQ(run.endedAt, row.cancelAt) << row.name;
    }
}

// An already-finished sleep result, failed with Cancelled when asked.
Task<Result<void, Cancelled>> sleepResult(bool cancelled) {
    if (cancelled) {
        co_return Failure{Cancelled{}};
    }
    co_return Result<void, Cancelled>{};
}

// The injected sleep returns at once, so every request lands at virtual 0 ms. Its third call, the
// second retry wait, fails. The waits asked for are 200, 500 and 500 ms, only two Plays go out,
// and the operation ends as "cancelled".
TEST(SonosClient, PlayFavoriteWaitsWithTheInjectedSleepAndStopsWhenItFails) {
    std::vector<Duration> waits;
    const auto sleep = [&waits](Duration duration) {
        waits.push_back(duration);
        return sleepResult(waits.size() == 3);
    };
    const HTTPResult refused = upnpFault(701);
    const FavoriteRun run =
        playFavorite(kStation, {{u"Play"_s, {refused, refused, refused}}}, std::nullopt, sleep);
    EXPECT_EQ(waits, (std::vector<Duration>{200ms, 500ms, 500ms}));
    EXPECT_EQ(run.timeline, (std::vector<std::string>{"0 SetAVTransportURI", "0 Play", "0 Play"}));
    EXPECT_EQ(run.outcome, "cancelled");
}

TEST(SonosClient, PlayFavoriteLogsTheTitleAsPrivate) {
    for (const auto& [mode, expected] : std::initializer_list<std::pair<PrivacyMode, QString>>{
             {PrivacyMode::redact, u"playing favorite <private>"_s},
             {PrivacyMode::reveal, u"playing favorite Radio Paradise"_s},
         }) {
        // The capture's privacy mode decides whether the favorite's title is logged or replaced
        // with <private>.
        LogCapture capture(mode);
        playFavorite(kStation, {});
        EXPECT_THAT(capture.lines(), Contains(Log::favorites().line(LogLevel::info, expected)));
    }
}

} // namespace
} // namespace tessary
