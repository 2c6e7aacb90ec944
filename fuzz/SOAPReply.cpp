// Reads a speaker's answer to a SOAP request, as every query of the client does: the fault of a non-2xx
// answer, or the value the operation reads from a 2xx reply. The first byte chooses the status, the second
// the operation; the rest is the body. The exchange is in memory: no socket is opened.
#include "SonosKit/SonosClient.h"
#include "fuzz/FuzzInput.h"
#include "tests/support/FakeHTTPTransport.h"
#include "tests/support/RunTask.h"

#include <array>
#include <functional>

using namespace Qt::Literals::StringLiterals;

using tessary::SonosClient;
using tessary::test::runToEnd;

namespace {

// Each query, run to its end; what it returns is of no interest, only that reading it is safe.
template <typename T>
void run(tessary::Task<T> task) {
    static_cast<void>(runToEnd(std::move(task)));
}

const std::array<std::function<void(const SonosClient&)>, 10> kQueries = {
    [](const SonosClient& c) { run(c.transportState(u"10.0.0.1"_s)); },
    [](const SonosClient& c) { run(c.mediaInfo(u"10.0.0.1"_s)); },
    [](const SonosClient& c) { run(c.trackInfo(u"10.0.0.1"_s)); },
    [](const SonosClient& c) { run(c.transportActions(u"10.0.0.1"_s)); },
    [](const SonosClient& c) { run(c.playMode(u"10.0.0.1"_s)); },
    [](const SonosClient& c) { run(c.speakerVolume(u"10.0.0.1"_s)); },
    [](const SonosClient& c) { run(c.groupVolume(u"10.0.0.1"_s)); },
    [](const SonosClient& c) { run(c.isMuted(u"10.0.0.1"_s)); },
    [](const SonosClient& c) { run(c.topology(u"10.0.0.1"_s)); },
    [](const SonosClient& c) { run(c.favorites(u"10.0.0.1"_s)); },
};

const std::array<int, 4> kStatuses = {200, 500, 403, 204};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessary::fuzz::Input input(data, size);
    const int status = kStatuses[input.choice() % kStatuses.size()];
    const auto& query = kQueries[input.choice() % kQueries.size()];
    const QByteArray body = input.rest();
    const SonosClient client(std::make_shared<tessary::test::FakeHTTPTransport>(
        [&](const tessary::HTTPRequest&) { return tessary::test::FakeHTTPTransport::reply(status, body); }));
    query(client);
    return 0;
}
