// `tessary-cli watch` as a user runs it: the built program, left running against a simulated household while
// the test changes the household, stops a speaker, or sends the program a signal. Lines are read as the
// program writes them, so how soon a change shows is part of what is checked.
#include "tests/support/QtPrinters.h"
#include "tests/support/SimulatedSpeaker.h"
#include "tests/support/SimulatorFixture.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

// Office plays nothing on its own; the tray's poll interval is 5 s.
enum Room : sim::SpeakerIndex { office };
const QString kOfficeIP = u"127.0.0.2"_s;

class CliWatchTest : public test::SimulatorFixture {
protected:
    void SetUp() override {
        SimulatorFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        sim::Household household;
        household.speakers = {test::simulatedSpeaker(u"Office"_s, u"000E58A00003"_s, kOfficeIP)};
        household.speakers[office].volume = 25;
        adjust(household);
        start(household);
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    virtual void adjust(sim::Household&) {}

    QProcessEnvironment environment() const {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_CACHE_HOME"_s, cacheHome.path());
        return environment;
    }

    // Starts `tessary-cli watch` and leaves it running.
    void watch(const QStringList& arguments) {
        program.setProcessEnvironment(environment());
        program.start(QString::fromUtf8(TESSARY_CLI), QStringList{u"--listen=0.5"_s, u"watch"_s} + arguments);
        ASSERT_TRUE(program.waitForStarted());
    }

    // What `tessary-cli status` prints for the same arguments, run to its end.
    QString status(const QStringList& arguments) {
        QProcess once;
        once.setProcessEnvironment(environment());
        once.start(QString::fromUtf8(TESSARY_CLI), QStringList{u"--listen=0.5"_s, u"status"_s} + arguments);
        EXPECT_TRUE(once.waitForFinished(30000));
        EXPECT_EQ(once.exitCode(), 0) << once.readAllStandardError().toStdString();
        return QString::fromUtf8(once.readAllStandardOutput());
    }

    // The next line the program writes, without its line break; absent when none came within `limit`.
    std::optional<QString> nextLine(std::chrono::milliseconds limit) {
        QElapsedTimer clock;
        clock.start();
        while (!program.canReadLine()) {
            const auto left = limit.count() - clock.elapsed();
            if (left <= 0 || !program.waitForReadyRead(int(left))) {
                if (!program.canReadLine()) {
                    return std::nullopt;
                }
            }
        }
        return QString::fromUtf8(program.readLine()).chopped(1);
    }

    static QJsonObject json(const std::optional<QString>& line) {
        QJsonParseError error{};
        const auto document = QJsonDocument::fromJson(line.value_or(QString()).toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.value_or(u"(no line)"_s).toStdString();
        return document.object();
    }

    // Ends the program with `signal`; its exit status, or -1 when it did not end on its own.
    int stop(int signal) {
        ::kill(pid_t(program.processId()), signal);
        if (!program.waitForFinished(3000) || program.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        return program.exitCode();
    }

    long count(const QByteArray& method, const QString& action = {}) const {
        const auto requests = simulator->requests();
        return std::count_if(requests.begin(), requests.end(), [&](const sim::LoggedRequest& request) {
            return request.speaker == kOfficeIP && request.method == method &&
                   (action.isEmpty() || request.action == action);
        });
    }

    QTemporaryDir cacheHome;
    QProcess program;
};

TEST_F(CliWatchTest, JSONLinesShowAChangeAtOnceOnlyWhenThereIsOneAndSIGINTUnsubscribes) {
    const auto once = QJsonDocument::fromJson(status({u"--json"_s, kOfficeIP}).toUtf8()).object();
    ASSERT_EQ(once[u"volume"_s], 25);
    simulator->clearLog();
    watch({u"--json"_s, kOfficeIP});
    const auto first = nextLine(10s);
    EXPECT_EQ(json(first), once);

    // Subscribed, and the initial events have been polled for: nothing changed, so nothing was written.
    ASSERT_TRUE(test::spinUntil(
        [&] {
            return simulator->speaker(office).subscriptions.size() == 3 &&
                   count("POST", u"GetTransportInfo"_s) >= 2;
        },
        4s));
    EXPECT_EQ(nextLine(300ms), std::nullopt);

    QElapsedTimer clock;
    clock.start();
    simulator->change([](sim::Household& household) { household.speakers[office].volume = 40; });
    const auto changed = nextLine(6s);
    EXPECT_LT(clock.elapsed(), 2000) << "the change waited for the poll";
    auto expected = once;
    expected[u"volume"_s] = 40;
    EXPECT_EQ(json(changed), expected);

    simulator->clearLog();
    EXPECT_EQ(stop(SIGINT), 0) << program.readAllStandardError().toStdString();
    EXPECT_EQ(count("UNSUBSCRIBE"), 3);
    EXPECT_TRUE(simulator->speaker(office).subscriptions.empty());
    EXPECT_EQ(program.readAllStandardOutput(), QByteArray());
}

// A target named by its label, as status finds it; a change is the line that changed.
TEST_F(CliWatchTest, TextShowsTheStatusThenTheLinesThatChangeAndSIGTERMEndsIt) {
    const auto once = status({u"Office"_s});
    ASSERT_EQ(once.count(u'\n'), 10) << once.toStdString();
    watch({u"Office"_s});
    QString block;
    for (int row = 0; row < 10; ++row) {
        block += nextLine(10s).value_or(u"(no line)"_s) + u'\n';
    }
    EXPECT_EQ(block, once);
    ASSERT_TRUE(test::spinUntil([&] { return simulator->speaker(office).subscriptions.size() == 3; }, 4s));

    simulator->change([](sim::Household& household) { household.speakers[office].muted = true; });
    EXPECT_EQ(nextLine(6s), u"Muted:      yes"_s);
    EXPECT_EQ(nextLine(300ms), std::nullopt);
    EXPECT_EQ(stop(SIGTERM), 0);
}

// Office never sends its events: a change shows at the next poll, on the tray's timeline.
class CliWatchWithoutEventsTest : public CliWatchTest {
protected:
    void adjust(sim::Household& household) override {
        household.speakers[office].eventing.sending = sim::EventSending::never;
    }
};

TEST_F(CliWatchWithoutEventsTest, AChangeShowsAtTheNextPoll) {
    watch({u"--json"_s, kOfficeIP});
    ASSERT_TRUE(nextLine(10s));
    QElapsedTimer clock;
    clock.start();
    simulator->change([](sim::Household& household) { household.speakers[office].volume = 7; });
    const auto changed = nextLine(8s);
    EXPECT_EQ(json(changed)[u"volume"_s], 7);
    EXPECT_GT(clock.elapsed(), 3000) << "polled before the interval without an event";
    EXPECT_EQ(stop(SIGINT), 0);
}

// Kitchen plays its queue on its own, until Office joins it.
class CliWatchRegroupTest : public CliWatchTest {
protected:
    static constexpr sim::SpeakerIndex kitchen = 1;

    void adjust(sim::Household& household) override {
        auto speaker = test::simulatedSpeaker(u"Kitchen"_s, u"000E58A00001"_s, u"127.0.0.3"_s);
        speaker.transport = sim::TransportState::playing;
        speaker.source.kind = sim::SourceKind::queue;
        sim::Track track;
        track.title = u"So What"_s;
        track.artist = u"Miles Davis"_s;
        speaker.queue = {track};
        household.speakers.push_back(speaker);
    }
};

// The topology event reads the new group at once (the topology's own period is 10 s): the line after the
// change is what status says now.
TEST_F(CliWatchRegroupTest, ASpeakerThatJoinsAGroupIsReadWhereItsGroupPlays) {
    watch({u"--json"_s, kOfficeIP});
    const auto alone = json(nextLine(10s));
    ASSERT_TRUE(test::spinUntil([&] { return simulator->speaker(office).subscriptions.size() == 3; }, 4s));

    simulator->change([](sim::Household& household) { sim::joinGroup(household, office, kitchen); });
    std::optional<QString> last;
    while (const auto line = nextLine(3s)) {
        last = line;
    }
    const auto grouped = QJsonDocument::fromJson(status({u"--json"_s, kOfficeIP}).toUtf8()).object();
    ASSERT_NE(grouped, alone);
    EXPECT_EQ(json(last), grouped);
    EXPECT_EQ(stop(SIGINT), 0);
}

// A speaker that stops answering is given the poll's failure rule (three failed polls in a row, 5 s apart),
// then the program says what status would say, with status's exit status.
TEST_F(CliWatchTest, ATargetThatStopsAnsweringEndsTheWatchAsStatusWould) {
    watch({u"--json"_s, kOfficeIP});
    ASSERT_TRUE(nextLine(10s));
    QElapsedTimer clock;
    clock.start();
    simulator->setFault(office, sim::kAnyRequest, {sim::FaultKind::refuse, 0, 0});
    ASSERT_TRUE(program.waitForFinished(25000));
    EXPECT_GT(clock.elapsed(), 9000) << "one failed poll ended the watch";
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(program.readAllStandardError(), "Couldn't reach Office\n");
    EXPECT_EQ(program.readAllStandardOutput(), QByteArray());
}

} // namespace
} // namespace tessary
